"""The exceptions of the package: one per error code of the C API, all SongvaneError."""

from __future__ import annotations

from typing import Dict, Type

from . import _library

OK = 0
NULL_ARGUMENT = 1
INVALID_HANDLE = 2
WRONG_THREAD = 3
BUFFER_TOO_SMALL = 4
OUT_OF_RANGE = 5
INVALID_ARGUMENT = 6
LOAD_FAILED = 7
ENGINE = 8
OUT_OF_MEMORY = 9
FAILED = 10
INTERNAL = 11


class SongvaneError(Exception):
    """A failure of the library: ``code`` (the C API's), ``number`` (the library's own
    error number, 0 when the C API refused the call) and the library's message."""

    def __init__(self, message: str, code: int = FAILED, number: int = 0):
        super().__init__(message)
        self.code = code
        self.number = number
        self.message = message


class LoadError(SongvaneError, OSError):
    """The file is missing, unreadable or no module."""


class OutOfRangeError(SongvaneError, ValueError):
    """An index, a time or a value outside its range."""


class ClosedError(SongvaneError, RuntimeError):
    """The object was closed (or its handle is no longer valid)."""


class WrongThreadError(SongvaneError, RuntimeError):
    """A Player used from another thread than the one that created it."""


class EngineError(SongvaneError, OSError):
    """The engine library (libsongvane-engine.so.0) or one of its entry points is missing."""


_BY_CODE: Dict[int, Type[SongvaneError]] = {
    INVALID_HANDLE: ClosedError,
    WRONG_THREAD: WrongThreadError,
    OUT_OF_RANGE: OutOfRangeError,
    LOAD_FAILED: LoadError,
    ENGINE: EngineError,
}


def check(code: int) -> None:
    """Raises the exception of a failed call's code, with the library's message."""
    if code == OK:
        return
    lib = _library.library()
    message = _library.text(lib.songvane_last_error_message()) or _library.text(
        lib.songvane_error_string(code)
    )
    if code == OUT_OF_MEMORY:
        raise MemoryError(message)
    raise _BY_CODE.get(code, SongvaneError)(message, code, lib.songvane_last_error_number())
