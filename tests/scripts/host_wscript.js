// WScript's file helpers and byte handling; the first argument is a scratch folder.
WScript.Include("prelude.js");
function join(bytes) { return Array.prototype.join.call(bytes, ","); }

var dir = WScript.Arguments[0];
check("scratch folder given", typeof dir, "string");

// Bytes written and read back unchanged, zeros and high bytes included.
var bytes = new Uint8Array([0, 1, 127, 128, 255, 0]);
WScript.WriteFile(dir + "/wscript-bytes.bin", bytes);
var back = WScript.ReadFile(dir + "/wscript-bytes.bin");
check("read type", back instanceof Uint8Array, true);
check("read bytes", join(back), "0,1,127,128,255,0");

// Text is written as UTF-8.
WScript.WriteFile(dir + "/wscript-text.txt", "zażółć \ud83d\ude00");
check("text bytes", join(WScript.ReadFile(dir + "/wscript-text.txt")),
      "122,97,197,188,195,179,197,130,196,135,32,240,159,152,128");

// An empty file is an empty array; a view writes only its own bytes.
WScript.WriteFile(dir + "/wscript-empty.bin", new Uint8Array(0));
check("empty", WScript.ReadFile(dir + "/wscript-empty.bin").length, 0);
WScript.WriteFile(dir + "/wscript-view.bin", bytes.subarray(2, 4));
check("view", join(WScript.ReadFile(dir + "/wscript-view.bin")), "127,128");

// A byte array read from a file goes to an object and comes back as bytes.
var o = new ActiveXObject("PixmoraTest.Object");
check("file bytes through an object", join(o.Reverse(back)), "0,255,128,127,1,0");

// Failures name the file.
var message = "";
try { WScript.ReadFile(dir + "/no-such-file"); } catch (e) { message = e.message; }
check("missing file", message, "Cannot open file " + dir + "/no-such-file");
message = "";
try { WScript.WriteFile(dir + "/no-such-folder/x.bin", bytes); } catch (e) { message = e.message; }
check("unwritable file", message, "Cannot create file " + dir + "/no-such-folder/x.bin");
var typeError = false;
try { WScript.WriteFile(dir + "/x.bin", 42); } catch (e) { typeError = e instanceof TypeError; }
check("bad data", typeError, true);

finish("host_wscript");
