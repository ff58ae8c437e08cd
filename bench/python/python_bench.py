#!/usr/bin/env python3
"""The Python package against the C++ programs, side by side in one run:

- Renderer.read_into a NumPy float32 array (4096-frame blocks) over the dense 61 s
  song, against the C++ Renderer's own loop (capi_bench --render): rounds alternate,
  medians, speed ratio (Python's speed over C++'s; 1.0 = as fast);
- songvane.info of 1,000 generated files, against `songvane info -j 1` of the same
  files (one process, one thread, as the Python loop): time ratio.

Usage: python_bench.py [build folder]   (default: the checkout's build/), with the
package installed (pip install ./python) in the Python that runs it.
"""

from __future__ import annotations

import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np

import songvane

CHECKOUT = Path(__file__).resolve().parents[2]
ROUNDS = 7


def main() -> int:
    build = Path(sys.argv[1] if len(sys.argv) > 1 else CHECKOUT / "build").resolve()
    bench = build / "bin" / "capi_bench"
    cli = build / "bin" / "songvane"
    print(f"songvane {songvane.__version__}, library {songvane.library_path()}")
    with tempfile.TemporaryDirectory() as work:
        dense = Path(work) / "dense.xm"
        subprocess.run([bench, "--write-dense", dense], check=True)

        python_times, cpp_times = [], []
        block = np.empty((4096, 2), dtype=np.float32)
        for _ in range(ROUNDS):
            start = time.perf_counter()
            with songvane.Renderer(dense) as renderer:
                frames = 0
                while True:
                    got = renderer.read_into(block)
                    if got == 0:
                        break
                    frames += got
            python_times.append(time.perf_counter() - start)
            line = subprocess.run([bench, "--render", dense, "1"], check=True,
                                  capture_output=True, text=True).stdout.split()
            cpp_times.append(float(line[0]))
            assert int(line[1]) == frames, (line, frames)
        p, c = statistics.median(python_times), statistics.median(cpp_times)
        print(f"Renderer.read_into NumPy: Python {p * 1e3:.1f} ms, C++ {c * 1e3:.1f} ms "
              f"for {frames} frames ({frames / 48000 / p:.0f}x real time): speed ratio {c / p:.3f}")

        # The same read with a new array per block (read_array), for reference.
        start = time.perf_counter()
        with songvane.Renderer(dense) as renderer:
            while len(renderer.read_array(4096)):
                pass
        print(f"Renderer.read_array (a new array a block): {(time.perf_counter() - start) * 1e3:.1f} ms")

        many = Path(work) / "many"
        subprocess.run([bench, "--write-many", many, "1000"], check=True)
        files = sorted(str(f) for f in many.iterdir())
        python_times, cli_times = [], []
        env = dict(os.environ, XDG_CONFIG_HOME=str(Path(work) / "config"))
        for _ in range(3):
            start = time.perf_counter()
            infos = [songvane.info(f) for f in files]
            python_times.append(time.perf_counter() - start)
            start = time.perf_counter()
            subprocess.run([cli, "info", "-j", "1", *files], check=True, env=env,
                           stdout=subprocess.DEVNULL)
            cli_times.append(time.perf_counter() - start)
        assert len(infos) == 1000
        p, c = statistics.median(python_times), statistics.median(cli_times)
        print(f"info of 1000 files: Python {p * 1e3:.0f} ms, songvane info -j 1 {c * 1e3:.0f} ms: "
              f"time ratio {p / c:.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
