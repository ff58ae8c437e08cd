"""songvane.info against the C++ API's figures of every fixture."""

from __future__ import annotations

import pytest

import songvane

MODULES = ["four.xm", "four.mod", "four.s3m", "four.it", "message.it", "subsongs.xm", "endless.it"]


@pytest.mark.parametrize("file", MODULES)
def test_info_matches_the_cpp_api(songs, reference, file):
    expected = reference["info"][file]
    info = songvane.info(songs / file)
    assert isinstance(info, songvane.SongInfo)
    for field in ("title", "artist", "message", "format_name", "format_id", "tracker",
                  "channels", "patterns", "length", "duration_ms", "duration_complete"):
        assert getattr(info, field) == expected[field], field
    assert list(info.instrument_names) == expected["instrument_names"]
    assert list(info.sample_names) == expected["sample_names"]
    assert [(s.name, s.duration_ms, s.duration_complete) for s in info.subsongs] == [
        (s["name"], s["duration_ms"], s["duration_complete"]) for s in expected["subsongs"]]
    assert info.duration == pytest.approx(info.duration_ms / 1000)
    assert info.duration_complete is (file != "endless.it")


@pytest.mark.parametrize("file", ["not_a_module.xm", "missing.xm"])
def test_a_file_that_does_not_load_raises_the_library_message(songs, reference, file):
    expected = reference["info"][file]
    with pytest.raises(songvane.LoadError) as raised:
        songvane.info(songs / file)
    assert str(raised.value) == expected["message"]
    assert raised.value.number == expected["error"]
    assert isinstance(raised.value, OSError) and isinstance(raised.value, songvane.SongvaneError)


@pytest.mark.parametrize("bad, error", [(None, TypeError), (42, TypeError), ("", songvane.LoadError)])
def test_bad_paths(bad, error):
    with pytest.raises(error):
        songvane.info(bad)


def test_a_folder_is_no_module(songs):
    with pytest.raises(songvane.LoadError):
        songvane.info(songs)
