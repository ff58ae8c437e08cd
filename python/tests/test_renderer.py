"""The Renderer: its frames equal `songvane render`'s, its NumPy arrays, subsongs,
seeking and bad input."""

from __future__ import annotations

import os
import subprocess
import sys

import pytest

import songvane
from conftest import program

numpy = pytest.importorskip("numpy")

# (file, the command line's options, the Renderer's settings, subsong)
CASES = [
    ("four.xm", [], {}, 0),
    ("four.it", ["--rate", "22050", "--interpolation", "linear"], {"rate": 22050, "interpolation": 2}, 0),
    ("four.mod", ["--mono"], {"stereo": "mono"}, 0),
    ("four.s3m", ["--narrow", "--volume", "32"], {"stereo": "narrow", "volume": 32}, 0),
    ("subsongs.xm", ["--subsong", "2", "--interpolation", "sinc"], {"interpolation": 4}, 1),
    ("message.it", ["--repeat", "1", "--rate", "44100"], {"repeat": 1, "rate": 44100}, 0),
]


def rendered_by_the_command(songs, tmp_path, file, options):
    out = tmp_path / "out.raw"
    env = dict(os.environ, XDG_CONFIG_HOME=str(tmp_path / "config"))
    subprocess.run([program("songvane"), "render", str(songs / file), "-o", str(out),
                    "--format", "raw", *options], check=True, env=env, capture_output=True)
    return out.read_bytes()


@pytest.mark.parametrize("file, options, settings, subsong", CASES)
def test_frames_equal_songvane_render(songs, tmp_path, file, options, settings, subsong):
    expected = rendered_by_the_command(songs, tmp_path, file, options)
    with songvane.Renderer(songs / file, **settings) as renderer:
        renderer.subsong = subsong
        chunks = []
        while True:
            chunk = renderer.read(10007)  # a size that no block boundary shares
            if not chunk:
                break
            chunks.append(chunk)
        assert renderer.ended
    got = b"".join(chunks)
    assert len(got) == len(expected)
    assert got == expected


def test_arrays_are_the_float_frames_of_the_int16_ones(songs):
    with songvane.Renderer(songs / "four.xm") as a, songvane.Renderer(songs / "four.xm") as b:
        floats = a.read_array(5000)
        ints = numpy.frombuffer(b.read(5000), dtype="<i2").reshape(-1, 2)
    assert floats.dtype == numpy.float32 and floats.shape == (5000, 2)
    assert numpy.array_equal(numpy.rint(numpy.clip(floats, -1, 1) * 32767).astype(numpy.int16), ints)


def test_render_gives_the_whole_song(songs):
    whole = songvane.render(songs / "four.xm")
    with songvane.Renderer(songs / "four.xm") as renderer:
        blocks = list(renderer)
    assert numpy.array_equal(whole, numpy.concatenate(blocks))
    assert whole.shape[1] == 2 and len(whole) >= 3.84 * 48000
    mono = songvane.render(songs / "four.xm", channels=1, rate=8000)
    assert mono.shape[1] == 1
    assert abs(len(mono) - len(whole) / 6) < 200


def test_read_into_fills_a_caller_array(songs):
    with songvane.Renderer(songs / "four.xm") as a, songvane.Renderer(songs / "four.xm") as b:
        out = numpy.zeros((1024, 2), dtype=numpy.float32)
        assert a.read_into(out) == 1024
        assert numpy.array_equal(out, b.read_array(1024))
        pcm = numpy.zeros((512, 2), dtype=numpy.int16)
        assert a.read_into(pcm) == 512
        with pytest.raises(TypeError):
            a.read_into(numpy.zeros((4, 2), dtype=numpy.float64))
        with pytest.raises(ValueError):
            a.read_into(numpy.zeros((8, 2), dtype=numpy.float32)[::2])


def test_subsongs_and_seeking(songs):
    with songvane.Renderer(songs / "subsongs.xm") as renderer:
        assert len(renderer.info.subsongs) == 2
        renderer.subsong = 1
        assert renderer.subsong == 1
        renderer.seek(0.5)
        assert 0.4 < renderer.position <= 0.5
        for bad in (2, -2):  # -1 selects every subsong in turn
            with pytest.raises(songvane.OutOfRangeError):
                renderer.subsong = bad
        with pytest.raises(songvane.OutOfRangeError):
            renderer.seek(-1)
        with pytest.raises(songvane.OutOfRangeError):
            renderer.seek(100)
        assert renderer.subsong == 1


def test_settings_in_force_are_clamped(songs):
    with songvane.Renderer(songs / "four.xm", rate=1_000_000, gain=5000, volume=99) as renderer:
        s = renderer.settings
    assert (s.rate, s.gain, s.volume, s.channels) == (192000, 1000, 64, 2)


def test_bad_input(songs):
    with pytest.raises(songvane.LoadError):
        songvane.Renderer(songs / "not_a_module.xm")
    with pytest.raises(ValueError):
        songvane.Renderer(songs / "four.xm", channels=3)
    renderer = songvane.Renderer(songs / "four.xm")
    with pytest.raises(ValueError):
        renderer.read(-1)
    assert renderer.read(0) == b""
    renderer.close()
    renderer.close()  # twice is fine
    for call in (lambda: renderer.read(10), lambda: renderer.read_array(10),
                 lambda: renderer.position, lambda: setattr(renderer, "subsong", 0)):
        with pytest.raises(songvane.ClosedError):
            call()


def test_without_numpy_render_gives_bytes(songs):
    code = ("import sys; sys.modules['numpy'] = None\n"
            "import songvane\n"
            f"data = songvane.render({str(songs / 'four.xm')!r})\n"
            "assert isinstance(data, bytes) and len(data) > 3.84 * 48000 * 4, len(data)\n"
            f"r = songvane.Renderer({str(songs / 'four.xm')!r})\n"
            "try:\n    r.read_array(10)\nexcept ImportError:\n    print('ok')\n")
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert result.stdout.strip() == "ok", result.stderr
