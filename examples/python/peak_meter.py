#!/usr/bin/env python3
"""A peak meter with NumPy: renders a module block by block and draws the peak of
each tenth of a second, left and right, as bars (in dBFS), with the song's overall
peak and RMS at the end. No sound device is needed.

Usage: peak_meter.py MODULE [--width N]
"""

import argparse
import sys

import numpy as np

import songvane


def bar(level: float, width: int) -> str:
    db = 20 * np.log10(max(level, 1e-6))
    filled = int(round(width * max(0.0, 1 + db / 60)))  # -60 dBFS .. 0 dBFS
    return "#" * filled + "." * (width - filled)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("module")
    parser.add_argument("--width", type=int, default=30)
    args = parser.parse_args()
    try:
        renderer = songvane.Renderer(args.module, rate=48000)
    except songvane.LoadError as error:
        print(error, file=sys.stderr)
        return 1
    block = np.empty((4800, 2), dtype=np.float32)  # a tenth of a second
    peak = np.zeros(2)
    squares, frames = 0.0, 0
    with renderer:
        print(f"{renderer.info.title or args.module}: {renderer.info.duration:.1f} s")
        while True:
            got = renderer.read_into(block)
            if got == 0:
                break
            samples = block[:got]
            levels = np.abs(samples).max(axis=0)
            peak = np.maximum(peak, levels)
            squares += float(np.square(samples, dtype=np.float64).sum())
            frames += got
            seconds = frames / 48000
            print(f"{seconds:7.1f}  L {bar(levels[0], args.width)}  R {bar(levels[1], args.width)}")
    rms = np.sqrt(squares / max(1, 2 * frames))
    print(f"peak L {20 * np.log10(max(peak[0], 1e-6)):.1f} dBFS, "
          f"R {20 * np.log10(max(peak[1], 1e-6)):.1f} dBFS, RMS {20 * np.log10(max(rms, 1e-6)):.1f} dBFS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
