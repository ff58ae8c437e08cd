"""The package itself: its version, where it finds the library, and that nothing
leaks over many opens and closes."""

from __future__ import annotations

import os
import re
import subprocess
import sys

import songvane
from conftest import CHECKOUT


def test_version_is_the_projects():
    cmake = (CHECKOUT / "CMakeLists.txt").read_text()
    version = re.search(r"project\(songvane VERSION ([0-9.]+)", cmake).group(1)
    assert songvane.__version__ == version
    assert songvane.library_version() == version


def test_songvane_library_overrides_and_fails_loudly(tmp_path):
    found = songvane.library_path()
    code = "import songvane; print(songvane.library_path())"
    env = dict(os.environ, SONGVANE_LIBRARY=os.path.dirname(found))
    result = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True)
    assert os.path.realpath(result.stdout.strip()) == os.path.realpath(found), result.stderr
    env["SONGVANE_LIBRARY"] = str(tmp_path / "nothing.so")
    code = "import songvane\ntry:\n    songvane.info('x')\nexcept OSError as e:\n    print(e)"
    result = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True)
    assert "libsongvane.so.0 not found" in result.stdout and "nothing.so" in result.stdout


def rss_kib() -> int:
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") // 1024


def test_ten_thousand_opens_and_closes_keep_memory_flat(songs):
    path = songs / "four.xm"
    for _ in range(500):  # warm up: the engine, the allocator's pools
        songvane.info(path)
        songvane.Renderer(path).close()
    before = rss_kib()
    for i in range(10_000):
        songvane.info(path)
        if i % 5 == 0:
            with songvane.Renderer(path) as renderer:
                renderer.read(64)
    grown = rss_kib() - before
    assert grown < 4096, f"RSS grew by {grown} KiB over 10,000 opens"
