#!/usr/bin/env python3
"""Writes the app's two notification sounds (assets/sounds/) from scratch.

message_alert.wav: a soft two-note chime (G5 then C6 with a few overtones, decaying).
notification_click.wav: a short, muted click.
Both are 16-bit mono PCM at 22050 Hz. The output is deterministic; run it again after
changing a parameter and commit the files.
"""
import math
import os
import struct
import wave

RATE = 22050
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "assets", "sounds")


def note(t, start, freq, decay, partials):
    if t < start:
        return 0.0
    x = t - start
    attack = min(1.0, x / 0.006)
    env = attack * math.exp(-x / decay)
    return env * sum(a * math.sin(2 * math.pi * freq * k * x) for k, a in partials)


def chime():
    length = 0.55
    partials = [(1, 1.0), (2, 0.28), (3, 0.08), (4.2, 0.03)]
    out = []
    for i in range(int(RATE * length)):
        t = i / RATE
        v = 0.55 * note(t, 0.0, 783.99, 0.16, partials) + 0.6 * note(t, 0.11, 1046.50, 0.2, partials)
        fade = min(1.0, (length - t) / 0.05)
        out.append(0.5 * v * fade)
    return out


def click():
    length = 0.035
    out = []
    for i in range(int(RATE * length)):
        t = i / RATE
        attack = min(1.0, t / 0.0008)
        v = attack * (0.7 * math.exp(-t / 0.004) * math.sin(2 * math.pi * 1900 * t)
                      + 0.4 * math.exp(-t / 0.007) * math.sin(2 * math.pi * 620 * t))
        fade = min(1.0, (length - t) / 0.005)
        out.append(0.6 * v * fade)
    return out


def write(name, samples):
    path = os.path.join(OUT, name)
    with wave.open(path, "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(RATE)
        f.writeframes(b"".join(struct.pack("<h", max(-32767, min(32767, int(s * 32767))))
                               for s in samples))
    print(path)


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    write("message_alert.wav", chime())
    write("notification_click.wav", click())
