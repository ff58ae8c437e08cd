"""Finds and loads libsongvane.so.0 and declares the C API's functions to ctypes.

Where the library is looked for, in this order:

1. ``$SONGVANE_LIBRARY``: the library file itself, or a folder that holds it;
2. the dynamic linker's own search (an installed package, ``LD_LIBRARY_PATH``);
3. the ``build/lib`` of the checkout the package was installed from;
4. ``../build/lib`` beside the package's own folder (running from a checkout).
"""

from __future__ import annotations

import ctypes
import os
import threading
from ctypes import (
    CFUNCTYPE,
    POINTER,
    Structure,
    c_char_p,
    c_float,
    c_int,
    c_int16,
    c_int32,
    c_int64,
    c_size_t,
    c_void_p,
)
from typing import List, Optional

SONAME = "libsongvane.so.0"


class SubsongInfoC(Structure):
    _fields_ = [("name", c_char_p), ("duration_ms", c_int64), ("duration_complete", c_int32)]


class SongInfoC(Structure):
    _fields_ = [
        ("title", c_char_p),
        ("artist", c_char_p),
        ("message", c_char_p),
        ("format_name", c_char_p),
        ("format_id", c_char_p),
        ("tracker", c_char_p),
        ("channels", c_int32),
        ("patterns", c_int32),
        ("length", c_int32),
        ("duration_ms", c_int64),
        ("duration_complete", c_int32),
        ("subsong_count", c_int32),
        ("subsongs", POINTER(SubsongInfoC)),
        ("instrument_count", c_int32),
        ("instrument_names", POINTER(c_char_p)),
        ("sample_count", c_int32),
        ("sample_names", POINTER(c_char_p)),
    ]


class RenderSettingsC(Structure):
    _fields_ = [
        ("sample_rate", c_int32),
        ("channels", c_int32),
        ("interpolation", c_int32),
        ("stereo", c_int32),
        ("gain_percent", c_int32),
        ("volume", c_int32),
        ("repeat_count", c_int32),
    ]


EVENT_CALLBACK = CFUNCTYPE(None, c_void_p, c_int, POINTER(c_int32), c_void_p)
MESSAGE_CALLBACK = CFUNCTYPE(None, c_char_p, c_void_p)
OPEN_FILES_CALLBACK = CFUNCTYPE(None, c_void_p, c_char_p, c_char_p, c_int32, c_void_p)


class PlayerOptionsC(Structure):
    _fields_ = [
        ("settings_path", c_char_p),
        ("output_mode", c_int32),
        ("on_message", MESSAGE_CALLBACK),
        ("on_open_files", OPEN_FILES_CALLBACK),
        ("user", c_void_p),
    ]


# name: (result type, argument types); every songvane_result is a c_int.
_R = c_int
_P = c_void_p
_PROTOTYPES = {
    "songvane_version": (c_char_p, []),
    "songvane_version_number": (c_int32, []),
    "songvane_error_string": (c_char_p, [c_int]),
    "songvane_last_error_message": (c_char_p, []),
    "songvane_last_error_number": (c_int32, []),
    "songvane_info_open": (_R, [c_char_p, POINTER(POINTER(SongInfoC))]),
    "songvane_info_close": (_R, [POINTER(SongInfoC)]),
    "songvane_render_settings_init": (None, [POINTER(RenderSettingsC)]),
    "songvane_renderer_open": (_R, [c_char_p, POINTER(RenderSettingsC), POINTER(c_void_p)]),
    "songvane_renderer_close": (_R, [_P]),
    "songvane_renderer_info": (_R, [_P, POINTER(POINTER(SongInfoC))]),
    "songvane_renderer_settings": (_R, [_P, POINTER(RenderSettingsC)]),
    "songvane_renderer_select_subsong": (_R, [_P, c_int32]),
    "songvane_renderer_subsong": (_R, [_P, POINTER(c_int32)]),
    "songvane_renderer_seek_ms": (_R, [_P, c_int64]),
    "songvane_renderer_position_ms": (_R, [_P, POINTER(c_int64)]),
    "songvane_renderer_read_int16": (_R, [_P, c_void_p, c_size_t, POINTER(c_size_t)]),
    "songvane_renderer_read_float": (_R, [_P, c_void_p, c_size_t, POINTER(c_size_t)]),
    "songvane_renderer_ended": (_R, [_P, POINTER(c_int32)]),
    "songvane_event_name": (c_char_p, [c_int]),
    "songvane_file_choice_add": (_R, [_P, c_char_p]),
    "songvane_player_options_init": (None, [POINTER(PlayerOptionsC)]),
    "songvane_player_create": (_R, [POINTER(PlayerOptionsC), POINTER(c_void_p)]),
    "songvane_player_close": (_R, [_P]),
    "songvane_player_set_event_callback": (_R, [_P, EVENT_CALLBACK, c_void_p]),
    "songvane_player_pump": (_R, [_P, c_int32]),
    "songvane_player_quit": (_R, [_P]),
    "songvane_player_load": (_R, [_P, c_char_p]),
    "songvane_player_show_load": (_R, [_P, POINTER(c_int32)]),
    "songvane_player_close_module": (_R, [_P]),
    "songvane_player_play": (_R, [_P]),
    "songvane_player_pause": (_R, [_P]),
    "songvane_player_resume": (_R, [_P]),
    "songvane_player_stop": (_R, [_P]),
    "songvane_player_set_position": (_R, [_P, c_int32]),
    "songvane_player_fast_forward": (_R, [_P, c_int32]),
    "songvane_player_rewind": (_R, [_P, c_int32]),
    "songvane_player_seek_ms": (_R, [_P, c_int64]),
    "songvane_player_select_subsong": (_R, [_P, c_int32]),
    "songvane_player_figure_value": (_R, [_P, c_int32, POINTER(c_int32)]),
    "songvane_player_duration_ms": (_R, [_P, POINTER(c_int64)]),
    "songvane_player_time_ms": (_R, [_P, POINTER(c_int64)]),
    "songvane_player_set_music_volume": (_R, [_P, c_int32]),
    "songvane_player_set_fadeout_ms": (_R, [_P, c_int32]),
    "songvane_player_master_levels": (_R, [_P, POINTER(c_float), POINTER(c_float)]),
    "songvane_player_channel_levels": (_R, [_P, POINTER(c_float), c_size_t, POINTER(c_size_t)]),
    "songvane_player_text_value": (_R, [_P, c_int32, c_char_p, c_size_t, POINTER(c_size_t)]),
    "songvane_player_get_option": (_R, [_P, c_int32, POINTER(c_int32)]),
    "songvane_player_set_option": (_R, [_P, c_int32, c_int32]),
}

_lock = threading.Lock()
_library: Optional[ctypes.CDLL] = None


def candidates() -> List[str]:
    """The places looked at, in order (for the message when none holds the library)."""
    places = []
    override = os.environ.get("SONGVANE_LIBRARY")
    if override:
        places.append(os.path.join(override, SONAME) if os.path.isdir(override) else override)
    places.append(SONAME)
    try:
        from . import _build_info

        places.append(os.path.join(_build_info.BUILD_LIB, SONAME))
    except ImportError:
        pass
    here = os.path.dirname(os.path.abspath(__file__))
    places.append(os.path.normpath(os.path.join(here, "..", "..", "build", "lib", SONAME)))
    return places


def library() -> ctypes.CDLL:
    """The loaded library, loaded at the first call. Raises OSError when none is found."""
    global _library
    if _library is not None:
        return _library
    with _lock:
        if _library is None:
            errors = []
            places = candidates()
            # With SONGVANE_LIBRARY set only that one counts: an override that fails
            # must not fall back silently to another library.
            if os.environ.get("SONGVANE_LIBRARY"):
                places = places[:1]
            for place in places:
                if place != SONAME and not os.path.exists(place):
                    errors.append(f"{place}: no such file")
                    continue
                try:
                    loaded = ctypes.CDLL(place)
                except OSError as e:
                    errors.append(str(e))
                    continue
                _declare(loaded)
                _library = loaded
                break
            else:
                raise OSError(
                    "songvane: libsongvane.so.0 not found (set SONGVANE_LIBRARY to the "
                    "library or its folder):\n  " + "\n  ".join(errors)
                )
    return _library


def _declare(lib: ctypes.CDLL) -> None:
    for name, (restype, argtypes) in _PROTOTYPES.items():
        function = getattr(lib, name)
        function.restype = restype
        function.argtypes = argtypes


def path() -> str:
    """The file the library was loaded from."""
    lib = library()
    address = ctypes.cast(lib.songvane_version, c_void_p).value
    with open("/proc/self/maps", encoding="utf-8", errors="replace") as maps:
        for line in maps:
            fields = line.split(maxsplit=5)
            start, end = (int(x, 16) for x in fields[0].split("-"))
            if start <= address < end and len(fields) == 6:
                return fields[5].strip()
    return lib._name


def text(raw: Optional[bytes]) -> str:
    return raw.decode("utf-8", errors="replace") if raw else ""


Int16Pointer = POINTER(c_int16)
