"""songvane: tracker music modules (XM, IT, S3M, MOD) from Python.

- ``songvane.info(path)``: a module's title, format, channels, length, durations,
  subsongs, instrument and sample names, without playing it;
- ``songvane.Renderer(path, rate=48000, ...)``: its frames on demand, as bytes or NumPy
  arrays; ``songvane.render(path)``: the whole song;
- ``songvane.Player(...)``: plays it, with its events as callbacks
  (``player.on("RowChange", fn)``), from a script's loop or an asyncio loop.

The package binds the C API of libsongvane.so.0 with ctypes (see docs/python.md).
"""

from __future__ import annotations

from . import _library
from .errors import (
    ClosedError,
    EngineError,
    LoadError,
    OutOfRangeError,
    SongvaneError,
    WrongThreadError,
)
from .player import CHANGE_EVENTS, EVENTS, PlayState, Player
from .song import RenderSettings, Renderer, SongInfo, Subsong, info, render

try:
    from ._build_info import VERSION as __version__
except ImportError:  # running from a checkout that was never installed
    __version__ = "0+unknown"


def library_version() -> str:
    """The version of the libsongvane.so.0 in use, "MAJOR.MINOR.PATCH"."""
    return _library.text(_library.library().songvane_version())


def library_path() -> str:
    """The file the package loaded libsongvane.so.0 from."""
    return _library.path()


__all__ = [
    "CHANGE_EVENTS", "ClosedError", "EVENTS", "EngineError", "LoadError", "OutOfRangeError",
    "PlayState", "Player", "RenderSettings", "Renderer", "SongInfo", "SongvaneError", "Subsong",
    "WrongThreadError", "__version__", "info", "library_path", "library_version", "render",
]
