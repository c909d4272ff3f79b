// The Capture object from a script on the test devices: lists, Init, a
// recording made while WScript.Sleep dispatches the messages, the file's
// headers, and a false result for a folder that is not there.
var folder = WScript.Arguments[0];
WScript.Include("../scripts/prelude.js");
var cap = new ActiveXObject("Pixmora.Capture");
check("VideoDevices", cap.VideoDevices, "Test Camera\r\nLost Camera\r\n");
check("AudioDevices", cap.AudioDevices, "Test Microphone\r\n");
check("Init", cap.Init(), 1);
check("ChooseDevices", cap.ChooseDevices("Test Camera", "Test Microphone"), true);
cap.SetVideoFormat(160, 120, 24, 10);
cap.SetAudioFormat(44100, 2, 16);
check("StartCapture in a missing folder", cap.StartCapture(folder + "/missing/x.avi"), false);

var file = folder + "/capture_script.avi";
check("StartCapture", cap.StartCapture(file), true);
WScript.Sleep(1000);
cap.StopCapture();
check("VideoWidth", cap.VideoWidth, 160);
check("AudioSampleRate", cap.AudioSampleRate, 44100);

var bytes = WScript.ReadFile(file);
function u32(at) { return (bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16) + bytes[at + 3] * 16777216; }
function fourcc(at) { return String.fromCharCode(bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]); }
check("RIFF", fourcc(0) + fourcc(8), "RIFFAVI ");
var frames = -1, width = -1;
for (var at = 12; at + 8 <= bytes.length && fourcc(at) != "movi";) {
    var id = fourcc(at), size = u32(at + 4);
    if (id == "LIST") { at += 12; continue; }
    if (id == "avih") { frames = u32(at + 8 + 16); width = u32(at + 8 + 32); }
    at += 8 + size + (size & 1);
}
check("width in the file", width, 160);
if (frames < 8 || frames > 13) check("frames of one second at 10 per second", frames, 10);

var timed = folder + "/capture_script_2.avi";
check("second capture", cap.StartCapture(timed), true);
check("a second start while capturing", cap.StartCapture(folder + "/never.avi"), true);
WScript.Sleep(300);
cap.StopCapture();
var written = true;
try { WScript.ReadFile(folder + "/never.avi"); } catch (e) { written = false; }
check("never written", written, false);
finish("capture script");
