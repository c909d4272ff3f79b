// Property gets per second from a script through the host:
//   build/pixmora run bench/dispatch.js [count]
var n = WScript.Arguments.length > 0 ? parseInt(WScript.Arguments[0], 10) : 2000000;
var img = new ActiveXObject("Pixmora.Image");
img.Width = 10;
var sum = 0;
var start = Date.now();
for (var i = 0; i < n; i++) sum += img.Width;
var seconds = (Date.now() - start) / 1000;
WScript.Echo("script property gets: " + n + " in " + seconds.toFixed(3) + " s = " +
             Math.round(n / seconds) + " per second" + (sum === 10 * n ? "" : " (wrong sum)"));
