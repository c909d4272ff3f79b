// Records 3 seconds of video and sound from the first capture devices into an
// AVI file, then reads the file's own headers back: its size, the number of
// frames and the sound's format.
//
//   build/pixmora register                               (once)
//   build/pixmora run examples/capture.js [out-folder]   -> out-folder/capture.avi
//
// Without a camera or a microphone, name test devices first:
//   PIXMORA_TEST_DEVICES="video:Test Camera;audio:Test Microphone" build/pixmora run examples/capture.js out
var folder = WScript.Arguments.length > 0 ? WScript.Arguments[0] : ".";

var cap = new ActiveXObject("Pixmora.Capture");
var lines = function (text) { return text.split("\r\n").slice(0, -1); };
WScript.Echo("Video devices: " + (lines(cap.VideoDevices).join(", ") || "none"));
WScript.Echo("Audio devices: " + (lines(cap.AudioDevices).join(", ") || "none"));
if (cap.Init() == 0) {
    WScript.Echo("No capture device here: nothing to record.");
    WScript.Quit(0);
}

cap.SetVideoFormat(320, 240, 24, 15);
cap.SetAudioFormat(22050, 1, 16);
var out = folder + "/capture.avi";
if (!cap.StartCapture(out)) {
    WScript.Echo("The capture did not start.");
    WScript.Quit(1);
}
WScript.Sleep(3000);  // the capture runs while the script waits
cap.StopCapture();

// The AVI's headers: the main header's frame count, and the sound stream's
// WAVEFORMATEX.
var bytes = WScript.ReadFile(out);
function u32(at) { return (bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16) + bytes[at + 3] * 16777216; }
function u16(at) { return bytes[at] | bytes[at + 1] << 8; }
function fourcc(at) { return String.fromCharCode(bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]); }
var frames = -1, sound = null, kind = "";
for (var at = 12; at + 8 <= bytes.length && fourcc(at) != "movi";) {
    var id = fourcc(at), size = u32(at + 4);
    if (id == "LIST") { at += 12; continue; }            // step into the list
    if (id == "avih") frames = u32(at + 8 + 16);          // dwTotalFrames
    if (id == "strh") kind = fourcc(at + 8);              // "vids" or "auds"
    if (id == "strf" && kind == "auds")
        sound = { rate: u32(at + 8 + 4), channels: u16(at + 8 + 2), bits: u16(at + 8 + 14) };
    at += 8 + size + (size & 1);
}
WScript.Echo("Recorded " + out + ": " + bytes.length + " bytes, " + frames + " frames of " +
             cap.VideoWidth + " x " + cap.VideoHeight + " at " + cap.VideoFrameRate + " frames per second");
if (sound)
    WScript.Echo("Sound: " + sound.rate + " Hz, " + sound.channels + " channel(s), " + sound.bits + " bits");
