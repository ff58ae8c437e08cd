"""Song information (``info``) and the Renderer (``Renderer``, ``render``)."""

from __future__ import annotations

import ctypes
import os
from dataclasses import dataclass
from typing import Any, Optional, Tuple, Union

from . import _library
from ._library import POINTER, RenderSettingsC, SongInfoC, c_int32, c_int64, c_size_t, c_void_p
from .errors import ClosedError, check

PathLike = Union[str, "os.PathLike[str]"]

try:  # NumPy is optional: read_array, render and read_into it need it
    import numpy as _numpy
except ImportError:  # pragma: no cover - exercised where NumPy is missing
    _numpy = None

STEREO_MODES = {"stereo": 0, "mono": 1, "narrow": 2}


def _encode(path: PathLike) -> bytes:
    if path is None:
        raise TypeError("path must be a str or os.PathLike, not None")
    return os.fsencode(path)


@dataclass(frozen=True)
class Subsong:
    """One subsong: its name (may be empty) and its duration of one pass."""

    name: str
    duration_ms: int
    duration_complete: bool

    @property
    def duration(self) -> float:
        """The duration in seconds."""
        return self.duration_ms / 1000.0


@dataclass(frozen=True)
class SongInfo:
    """What a module says about itself (text in UTF-8, lines split by ``\\n``)."""

    title: str
    artist: str
    message: str
    format_name: str
    format_id: str
    tracker: str
    channels: int
    patterns: int
    length: int  #: song length in positions
    duration_ms: int  #: of the first subsong
    duration_complete: bool  #: False: the duration is a lower bound (a song without end)
    subsongs: Tuple[Subsong, ...]
    instrument_names: Tuple[str, ...]
    sample_names: Tuple[str, ...]

    @property
    def duration(self) -> float:
        """The duration in seconds."""
        return self.duration_ms / 1000.0


def _song_info(record: SongInfoC) -> SongInfo:
    text = _library.text
    return SongInfo(
        title=text(record.title),
        artist=text(record.artist),
        message=text(record.message),
        format_name=text(record.format_name),
        format_id=text(record.format_id),
        tracker=text(record.tracker),
        channels=record.channels,
        patterns=record.patterns,
        length=record.length,
        duration_ms=record.duration_ms,
        duration_complete=bool(record.duration_complete),
        subsongs=tuple(
            Subsong(text(s.name), s.duration_ms, bool(s.duration_complete))
            for s in record.subsongs[: record.subsong_count]
        ),
        instrument_names=tuple(text(n) for n in record.instrument_names[: record.instrument_count]),
        sample_names=tuple(text(n) for n in record.sample_names[: record.sample_count]),
    )


def info(path: PathLike) -> SongInfo:
    """Reads a module's information without playing it.

    Raises LoadError when the file is missing or no module, EngineError without the
    engine library."""
    lib = _library.library()
    record = POINTER(SongInfoC)()
    check(lib.songvane_info_open(_encode(path), ctypes.byref(record)))
    try:
        return _song_info(record.contents)
    finally:
        lib.songvane_info_close(record)


@dataclass(frozen=True)
class RenderSettings:
    """The settings in force in a Renderer (out-of-range values were clamped)."""

    rate: int
    channels: int
    interpolation: int
    stereo: int
    gain: int
    volume: int
    repeat: int


class Renderer:
    """A song's frames on demand, as fast as they are asked for, with no sound device.

    ``rate`` in Hz (8000..192000), ``channels`` 2 (interleaved left, right) or 1,
    ``interpolation`` 0 the engine's default, 1 none, 2 linear, 3 cubic, 4 sinc,
    ``stereo`` "stereo", "mono" or "narrow", ``gain`` in percent (100 = unity),
    ``volume`` 0..64, ``repeat`` extra passes after the first (-1 for ever).
    One Renderer is used from one thread at a time; use it as a context manager or
    call close(). Raises LoadError when the file does not load."""

    def __init__(
        self,
        path: PathLike,
        rate: int = 48000,
        channels: int = 2,
        interpolation: int = 0,
        stereo: Union[str, int] = "stereo",
        gain: int = 100,
        volume: int = 64,
        repeat: int = 0,
    ):
        self._handle: Optional[int] = None
        self._lib = lib = _library.library()
        if channels not in (1, 2):
            raise ValueError("channels must be 1 or 2")
        settings = RenderSettingsC()
        lib.songvane_render_settings_init(ctypes.byref(settings))
        settings.sample_rate = rate
        settings.channels = channels
        settings.interpolation = interpolation
        settings.stereo = STEREO_MODES[stereo] if isinstance(stereo, str) else int(stereo)
        settings.gain_percent = gain
        settings.volume = volume
        settings.repeat_count = repeat
        handle = c_void_p()
        check(lib.songvane_renderer_open(_encode(path), ctypes.byref(settings), ctypes.byref(handle)))
        self._handle = handle.value
        self._channels = channels
        record = POINTER(SongInfoC)()
        check(lib.songvane_renderer_info(self._handle, ctypes.byref(record)))
        self._info = _song_info(record.contents)
        self._written = c_size_t()

    # -- life ---------------------------------------------------------------------
    def close(self) -> None:
        """Releases the renderer; later calls raise ClosedError. Closing twice is fine."""
        if self._handle is not None:
            handle, self._handle = self._handle, None
            self._lib.songvane_renderer_close(handle)

    def __enter__(self) -> "Renderer":
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()

    def __del__(self) -> None:
        try:
            self.close()
        except Exception:
            pass

    def _open(self) -> int:
        if self._handle is None:
            raise ClosedError("the renderer is closed")
        return self._handle

    # -- what it renders ------------------------------------------------------------
    @property
    def info(self) -> SongInfo:
        """The song's information."""
        return self._info

    @property
    def channels(self) -> int:
        return self._channels

    @property
    def settings(self) -> RenderSettings:
        s = RenderSettingsC()
        check(self._lib.songvane_renderer_settings(self._open(), ctypes.byref(s)))
        return RenderSettings(s.sample_rate, s.channels, s.interpolation, s.stereo,
                              s.gain_percent, s.volume, s.repeat_count)

    @property
    def subsong(self) -> int:
        """The selected subsong (0-based), or -1 for every subsong one after another;
        setting it restarts at its beginning (OutOfRangeError for any other index)."""
        index = c_int32()
        check(self._lib.songvane_renderer_subsong(self._open(), ctypes.byref(index)))
        return index.value

    @subsong.setter
    def subsong(self, index: int) -> None:
        check(self._lib.songvane_renderer_select_subsong(self._open(), index))

    def seek(self, seconds: float) -> None:
        """Moves to the start of the row that plays at ``seconds`` (OutOfRangeError
        below 0 or past the duration)."""
        check(self._lib.songvane_renderer_seek_ms(self._open(), int(round(seconds * 1000))))

    @property
    def position_ms(self) -> int:
        """Time of the next frame read, from the subsong's start."""
        ms = c_int64()
        check(self._lib.songvane_renderer_position_ms(self._open(), ctypes.byref(ms)))
        return ms.value

    @property
    def position(self) -> float:
        return self.position_ms / 1000.0

    @property
    def ended(self) -> bool:
        """True once the song has ended (reads then give nothing)."""
        ended = c_int32()
        check(self._lib.songvane_renderer_ended(self._open(), ctypes.byref(ended)))
        return bool(ended.value)

    # -- reading ----------------------------------------------------------------------
    def read(self, frames: int) -> bytes:
        """Up to ``frames`` frames as 16-bit little-endian interleaved samples; fewer
        only at the song's end, then b""."""
        if frames < 0:
            raise ValueError("frames must be 0 or more")
        buffer = ctypes.create_string_buffer(frames * self._channels * 2)
        check(self._lib.songvane_renderer_read_int16(self._open(), buffer, frames,
                                                     ctypes.byref(self._written)))
        return buffer.raw[: self._written.value * self._channels * 2]

    def read_into(self, out: Any) -> int:
        """Fills ``out`` (a C-contiguous NumPy array of float32 or int16, of shape
        (frames, channels), or a writable buffer of either) and returns the frames
        written."""
        view = memoryview(out)
        if not view.contiguous or view.readonly:
            raise ValueError("out must be a writable, contiguous buffer")
        if view.format not in ("f", "h"):
            raise TypeError("out must hold float32 or int16 samples")
        frames = view.nbytes // (view.itemsize * self._channels)
        address = ctypes.addressof(ctypes.c_char.from_buffer(view)) if frames else None
        read = (self._lib.songvane_renderer_read_float if view.format == "f"
                else self._lib.songvane_renderer_read_int16)
        check(read(self._open(), address, frames, ctypes.byref(self._written)))
        return self._written.value

    def read_array(self, frames: int) -> "Any":
        """Up to ``frames`` frames as a NumPy float32 array of shape (frames, channels),
        -1..1 (more with gain); needs NumPy."""
        if _numpy is None:
            raise ImportError("read_array needs NumPy (pip install numpy)")
        if frames < 0:
            raise ValueError("frames must be 0 or more")
        out = _numpy.empty((frames, self._channels), dtype=_numpy.float32)
        written = self._read_float(out, frames)
        return out if written == frames else out[:written]

    def _read_float(self, out: Any, frames: int) -> int:
        check(self._lib.songvane_renderer_read_float(
            self._open(), out.ctypes.data, frames, ctypes.byref(self._written)))
        return self._written.value

    def __iter__(self):
        """Blocks of 4096 frames as NumPy arrays (bytes without NumPy) to the end."""
        while True:
            block = self.read_array(4096) if _numpy is not None else self.read(4096)
            if len(block) == 0:
                return
            yield block


def render(path: PathLike, **settings: Any) -> Any:
    """The whole song (its first subsong, with ``repeat`` extra passes): a NumPy float32
    array of shape (frames, channels) when NumPy is there, 16-bit interleaved bytes
    otherwise. ``settings`` are the Renderer's."""
    with Renderer(path, **settings) as renderer:
        if _numpy is None:
            chunks = []
            while True:
                chunk = renderer.read(65536)
                if not chunk:
                    return b"".join(chunks)
                chunks.append(chunk)
        rate = renderer.settings.rate
        expected = int(renderer.info.duration_ms * rate / 1000) + rate  # the end's fade
        out = _numpy.empty((max(expected, 4096), renderer.channels), dtype=_numpy.float32)
        done = 0
        while True:
            if done == len(out):
                out = _numpy.concatenate([out, _numpy.empty_like(out)])
            got = renderer._read_float(out[done:], len(out) - done)
            done += got
            if got == 0:
                return out[:done]
