"""Records 3 seconds of video and sound from the first capture devices into an
AVI file, then reads the file's own headers back: its size, the number of
frames and the sound's format.

    python3 examples/python/capture.py [out-folder]   -> out-folder/capture.avi

Without a camera or a microphone, name test devices first:
    PIXMORA_TEST_DEVICES="video:Test Camera;audio:Test Microphone" python3 examples/python/capture.py out
"""
import struct
import sys

import pixmora

folder = sys.argv[1] if len(sys.argv) > 1 else "."

cap = pixmora.Dispatch("Pixmora.Capture")


def lines(text):
    return text.split("\r\n")[:-1]


print("Video devices: " + (", ".join(lines(cap.VideoDevices)) or "none"))
print("Audio devices: " + (", ".join(lines(cap.AudioDevices)) or "none"))
if cap.Init() == 0:
    print("No capture device here: nothing to record.")
    sys.exit(0)

cap.SetVideoFormat(320, 240, 24, 15)
cap.SetAudioFormat(22050, 1, 16)
out = folder + "/capture.avi"
if not cap.StartCapture(out):
    print("The capture did not start.")
    sys.exit(1)
pixmora.Sleep(3000)  # the capture runs while the thread waits and dispatches its messages
cap.StopCapture()

# The AVI's headers: the main header's frame count, and the sound stream's
# WAVEFORMATEX.
with open(out, "rb") as f:
    data = f.read()
frames, sound, kind = -1, None, ""
at = 12
while at + 8 <= len(data) and data[at:at + 4] != b"movi":
    chunk, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
    if chunk == b"LIST":  # step into the list
        at += 12
        continue
    if chunk == b"avih":
        frames = struct.unpack_from("<I", data, at + 8 + 16)[0]  # dwTotalFrames
    if chunk == b"strh":
        kind = data[at + 8:at + 12].decode("latin-1")  # "vids" or "auds"
    if chunk == b"strf" and kind == "auds":
        channels, rate = struct.unpack_from("<HI", data, at + 8 + 2)
        sound = (rate, channels, struct.unpack_from("<H", data, at + 8 + 14)[0])
    at += 8 + size + (size & 1)
print(f"Recorded {out}: {len(data)} bytes, {frames} frames of {cap.VideoWidth} x {cap.VideoHeight} "
      f"at {cap.VideoFrameRate} frames per second")
if sound:
    print(f"Sound: {sound[0]} Hz, {sound[1]} channel(s), {sound[2]} bits")
