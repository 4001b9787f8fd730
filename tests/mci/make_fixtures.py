#!/usr/bin/env python3
"""Writes the media the MCI service tests play, into the folder given as the first argument.

Everything is small and made here: WAVE files in every encoding FFmpeg reads (through ffmpeg,
plus a few headers written by hand), MIDI files with a tempo change, SMPTE timing and the RIFF
wrapper, AVI files in several codecs, and damaged files of each kind.
"""
import math
import os
import struct
import subprocess
import sys

OUT = sys.argv[1] if len(sys.argv) > 1 else "mci-fixtures"
os.makedirs(OUT, exist_ok=True)


def path(name):
    return os.path.join(OUT, name)


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", *args], check=True)


# ---- WAVE -------------------------------------------------------------------------------------
def pcm16_sine(seconds, rate=44100, freq=440.0, channels=1, amp=0.5):
    n = int(seconds * rate)
    frames = bytearray()
    for i in range(n):
        v = int(amp * 32767 * math.sin(2 * math.pi * freq * i / rate))
        frames += struct.pack("<h", v) * channels
    return bytes(frames)


def riff(form, chunks):
    body = form
    for cid, data in chunks:
        body += cid + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")
    return b"RIFF" + struct.pack("<I", len(body)) + body


def fmt_pcm(channels, rate, bits):
    align = channels * bits // 8
    return struct.pack("<HHIIHH", 1, channels, rate, rate * align, align, bits)


def write(name, data):
    with open(path(name), "wb") as f:
        f.write(data)


SINE_750 = pcm16_sine(0.75)
write("tone.wav", riff(b"WAVE", [(b"fmt ", fmt_pcm(1, 44100, 16)), (b"data", SINE_750)]))
# Stereo 16-bit, 1.2 s, 1 kHz: a second length for the path tests.
write("tone_1200.wav", riff(b"WAVE", [(b"fmt ", fmt_pcm(2, 44100, 16)), (b"data", pcm16_sine(1.2, freq=1000.0, channels=2))]))
# 300 ms at 22050 Hz.
write("tone_300.wav", riff(b"WAVE", [(b"fmt ", fmt_pcm(1, 22050, 16)), (b"data", pcm16_sine(0.3, rate=22050))]))

# WAVE_FORMAT_EXTENSIBLE, 24-bit stereo, written by hand.
KSDATAFORMAT_SUBTYPE_PCM = bytes.fromhex("0100000000001000800000aa00389b71")
ext = struct.pack("<HHIIHHHHI", 0xFFFE, 2, 44100, 44100 * 6, 6, 24, 22, 24, 3) + KSDATAFORMAT_SUBTYPE_PCM
samples = bytearray()
for i in range(int(0.75 * 44100)):
    v = int(0.5 * 8388607 * math.sin(2 * math.pi * 440 * i / 44100))
    samples += struct.pack("<i", v)[:3] * 2
write("extensible24.wav", riff(b"WAVE", [(b"fmt ", ext), (b"data", bytes(samples))]))

# Encodings through ffmpeg, each 0.75 s of a 440 Hz tone.
SRC = path("tone.wav")
for name, args in [
    ("u8.wav", ["-c:a", "pcm_u8"]),
    ("s24.wav", ["-c:a", "pcm_s24le"]),
    ("s32.wav", ["-c:a", "pcm_s32le"]),
    ("f32.wav", ["-c:a", "pcm_f32le"]),
    ("adpcm_ms.wav", ["-c:a", "adpcm_ms"]),
    ("adpcm_ima.wav", ["-c:a", "adpcm_ima_wav"]),
    ("mulaw.wav", ["-ar", "8000", "-c:a", "pcm_mulaw"]),
    ("alaw.wav", ["-ar", "8000", "-c:a", "pcm_alaw"]),
    ("gsm.wav", ["-ar", "8000", "-c:a", "libgsm_ms"]),
    ("mp3.wav", ["-c:a", "libmp3lame", "-b:a", "64k"]),
    ("rf64.wav", ["-c:a", "pcm_s16le", "-rf64", "always"]),
]:
    ffmpeg("-i", SRC, *args, "-f", "wav", path(name))

# Damaged WAVE files.
write("empty.wav", b"")
good = open(SRC, "rb").read()
write("truncated.wav", good[: len(good) // 3])
# The data chunk claims an hour (44100 * 2 * 3600 bytes) but 5 KB follow.
write("liar.wav", b"RIFF" + struct.pack("<I", 0x7FFFFFFF) + b"WAVE" + b"fmt " + struct.pack("<I", 16)
      + fmt_pcm(1, 44100, 16) + b"data" + struct.pack("<I", 44100 * 2 * 3600) + SINE_750[:5120])
# A format chunk whose size runs far past the end of the file.
# A sample rate of 1.95 GHz (a fuzzer's find): converting from it would take a filter of 344 MB.
write("rate_past_any.wav", riff(b"WAVE", [(b"fmt ", fmt_pcm(1, 1952670054, 16)), (b"data", pcm16_sine(0.3))]))
write("absurd_chunk.wav", b"RIFF" + struct.pack("<I", 100) + b"WAVE" + b"fmt " + struct.pack("<I", 0xFFFFFFF0)
      + fmt_pcm(1, 44100, 16) + SINE_750[:256])
write("header_only.wav", good[:44])
# A compressed WAVE whose fact chunk claims an hour of samples.
adpcm = bytearray(open(path("adpcm_ms.wav"), "rb").read())
fact = adpcm.find(b"fact")
struct.pack_into("<I", adpcm, fact + 8, 44100 * 3600)
write("fact_liar.wav", bytes(adpcm))


# ---- MIDI -------------------------------------------------------------------------------------
def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, 0x80 | (n & 0x7F))
        n >>= 7
    return bytes(out)


def track(events):
    """events: (delta, bytes)"""
    data = b"".join(vlq(d) + e for d, e in events)
    return b"MTrk" + struct.pack(">I", len(data)) + data


def smf(fmt, division, tracks):
    return b"MThd" + struct.pack(">IHHH", 6, fmt, len(tracks), division) + b"".join(tracks)


TEMPO_120 = b"\xFF\x51\x03" + (500000).to_bytes(3, "big")
TEMPO_60 = b"\xFF\x51\x03" + (1000000).to_bytes(3, "big")
EOT = b"\xFF\x2F\x00"

# Format 1, 480 ticks a quarter: two quarters at 120 (1 s), then a change to 60 and one quarter
# more (1 s): 2000 ms. An organ holds one note the whole time.
tempo_track = track([(0, TEMPO_120), (960, TEMPO_60), (480, EOT)])
note_track = track([(0, b"\xC0\x13"), (0, b"\x90\x45\x64"), (1440, b"\x80\x45\x40"), (0, EOT)])
tempo_mid = smf(1, 480, [tempo_track, note_track])
write("tempo.mid", tempo_mid)
write("tempo_rmid.mid", riff(b"RMID", [(b"data", tempo_mid)]))

# Format 0 with running status: four notes of 250 ms (120 bpm, 96 ppq eighth notes): 1000 ms.
events = [(0, TEMPO_120), (0, b"\xC0\x00"), (0, b"\x90\x3C\x60")]
events += [(48, b"\x3C\x00"), (0, b"\x3E\x60"), (48, b"\x3E\x00"), (0, b"\x40\x60"), (48, b"\x40\x00"),
           (0, b"\x41\x60"), (48, b"\x41\x00"), (0, EOT)]
write("running.mid", smf(0, 96, [track(events)]))

# SMPTE: 25 frames a second, 40 ticks a frame = 1000 ticks a second; 1500 ticks = 1500 ms. The
# tempo event must not change anything.
smpte = track([(0, TEMPO_60), (0, b"\xC0\x00"), (0, b"\x90\x48\x64"), (1500, b"\x80\x48\x40"), (0, EOT)])
write("smpte.mid", smf(0, ((-25) & 0xFF) << 8 | 40, [smpte]))

# Damaged MIDI files.
write("empty.mid", b"")
full = smf(0, 96, [track(events)])
# The track's length points past the end of the file: half the track is there.
write("track_past_end.mid", full[: 14 + 8 + 20])
write("bad_division.mid", b"MThd" + struct.pack(">IHHH", 6, 0, 1, 0) + track(events))
write("no_tracks.mid", b"MThd" + struct.pack(">IHHH", 6, 1, 0, 96))
write("huge_delta.mid", smf(0, 1, [track([(0, b"\xFF\x51\x03\xFF\xFF\xFF"), (0x0FFFFFFF, b"\x90\x3C\x60"), (0, EOT)])]))
# Program changes, two bytes each (running status), one past the 4,194,304 events a song may
# hold (8 MB), and a song at the limit whose last event is at 10 s.
changes = b"\x00\xC0\x05" + b"\x00\x05" * (1 << 22) + b"\x00" + EOT
write("too_many_events.mid", smf(0, 96, [b"MTrk" + struct.pack(">I", len(changes)) + changes]))
changes = b"\x00\xC0\x05" + b"\x00\x05" * ((1 << 22) - 2) + vlq(1920) + b"\x05" + b"\x00" + EOT
write("events_at_limit.mid", smf(0, 96, [b"MTrk" + struct.pack(">I", len(changes)) + changes]))


# ---- AVI --------------------------------------------------------------------------------------
LAVFI_V = ["-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=1"]
LAVFI_A = ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050:duration=1"]
for name, vcodec in [
    ("mjpeg.avi", ["-c:v", "mjpeg", "-q:v", "10"]),
    ("mpeg4.avi", ["-c:v", "mpeg4"]),
    ("h264.avi", ["-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"]),
    ("cinepak.avi", ["-c:v", "cinepak"]),
    ("raw.avi", ["-c:v", "rawvideo", "-pix_fmt", "bgr24"]),
]:
    ffmpeg(*LAVFI_V, *LAVFI_A, *vcodec, "-c:a", "pcm_s16le", "-shortest", path(name))
# Video only, and anamorphic (square pixels 2:1 wide).
ffmpeg(*LAVFI_V, "-c:v", "mjpeg", path("silent.avi"))
ffmpeg(*LAVFI_V, "-vf", "setsar=2/1", "-c:v", "mjpeg", path("wide_pixels.avi"))

write("empty.avi", b"")
mj = open(path("mjpeg.avi"), "rb").read()
write("header_only.avi", mj[: mj.find(b"movi") + 4])
write("truncated.avi", mj[: len(mj) // 2])
# Main and stream headers that claim an hour; the index tells the truth.
liar = bytearray(mj)
struct.pack_into("<I", liar, liar.find(b"avih") + 8 + 16, 36000)
at = 0
while (at := liar.find(b"strh", at)) >= 0:
    struct.pack_into("<I", liar, at + 8 + 32, 3600 * 44100)
    at += 4
write("liar.avi", bytes(liar))

# ---- Names that must stay names ----------------------------------------------------------------
tricky = os.path.join(OUT, "names")
os.makedirs(tricky, exist_ok=True)
t1200 = open(path("tone_1200.wav"), "rb").read()
t300 = open(path("tone_300.wav"), "rb").read()
for name, data in [
    ('with "quotes".wav', t1200),
    ("blank and alias Alias Other.wav", t1200),
    ('a" Alias Other "b.wav', t1200),
    ('x" Alias MediaFile\nclose MediaFile "y.wav', t1200),
    ("line\nbreak.wav", t1200),
    ("日本語の名前.wav", t1200),
    ('ends with quote".wav', t1200),
    # Decoys: what a parser that stops at the first quote or blank would open instead.
    ("a", t300), ("with ", t300), ("blank", t300), ("x", t300), ("line", t300), ("ends with quote", t300),
]:
    with open(os.path.join(tricky, name), "wb") as f:
        f.write(data)

print(OUT)
