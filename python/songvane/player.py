"""The Player: loads a module, plays it on the sound device (or silently) and reports
where it is through its seventeen events.

Threading: a Player is used from the thread that created it (others get
WrongThreadError). Its timers, the 100 ms position poll among them, run only while the
Player is pumped: ``pump()`` once per frame of a game loop, ``run()`` in a script, or
``await run_async()`` in an asyncio program. Handlers run on that thread, inside the
call that raised their event, and may call the Player again (close it included).
"""

from __future__ import annotations

import asyncio
import ctypes
import enum
import os
import time
import weakref
from typing import Any, Callable, Dict, Iterable, List, Optional, Sequence, Tuple, Union

from . import _library
from ._library import (
    EVENT_CALLBACK,
    MESSAGE_CALLBACK,
    OPEN_FILES_CALLBACK,
    PlayerOptionsC,
    c_float,
    c_int32,
    c_int64,
    c_size_t,
    c_void_p,
)
from .errors import WRONG_THREAD, ClosedError, check
from .song import PathLike, _encode

#: The seventeen events by name, with their identifiers (those of the C API).
EVENTS: Dict[str, int] = {
    "BeforeLoad": 1, "AfterLoad": 2, "BeforePlay": 3, "AfterPlay": 4, "BeforeStop": 5,
    "AfterStop": 6, "BeforePause": 7, "AfterPause": 8, "BeforeClose": 9, "AfterClose": 10,
    "BeforeFadeout": 11, "AfterFadeout": 12, "ModuleRestart": 13, "InitFailed": 14,
    "PositionChange": 15, "PatternChange": 16, "RowChange": 17,
}
_NAMES = {number: name for name, number in EVENTS.items()}
#: The events that carry a figure: their handlers get it, and may return a new one.
CHANGE_EVENTS = ("PositionChange", "PatternChange", "RowChange")

OUTPUTS = {"settings": -1, "device": 0, "silent": 1, "sdl": 2}
_OPTIONS = {
    "display_init_failure": 0, "display_load_failure": 1, "allow_multi_open": 2,
    "unload_engine_on_close": 3, "auto_play": 4,
}
_TEXTS = {"title": 0, "file_name": 1, "artist": 2, "message": 3, "format_name": 4, "tracker": 5}
_FIGURES = {
    "state": 0, "is_loaded": 1, "length": 2, "patterns": 3, "channels": 4, "position": 5,
    "pattern": 6, "row": 7, "loop": 8, "music_volume": 9, "subsong_count": 10, "subsong": 11,
    "duration_complete": 12, "engine_open": 13,
}

Handler = Callable[..., Any]


class PlayState(enum.Enum):
    STOPPED = 0
    PLAYING = 1
    PAUSED = 2


def _trampoline(player_ref: "weakref.ReferenceType[Player]"):
    def on_event(handle: int, event: int, args: Any, user: Any) -> None:
        player = player_ref()
        if player is not None:
            player._dispatch(event, args)

    return EVENT_CALLBACK(on_event)


class Player:
    """A Player with the standard companions: the settings file (``settings_path``, or
    the user's own), messages on stderr unless ``on_message(text)`` takes them, and an
    open dialog that cancels unless ``on_open_files(initial_dir, filter, multi)``
    returns the files chosen. ``output``: "settings" (the settings file's output),
    "device", "silent" or "sdl", for this Player only."""

    def __init__(
        self,
        *,
        output: Union[str, int] = "settings",
        settings_path: Optional[PathLike] = None,
        on_message: Optional[Callable[[str], Any]] = None,
        on_open_files: Optional[Callable[[str, str, bool], Iterable[PathLike]]] = None,
    ):
        self._handle: Optional[int] = None
        self._lib = lib = _library.library()
        self._handlers: Dict[int, List[Handler]] = {}
        self._pending: Optional[BaseException] = None
        self._quit = False
        options = PlayerOptionsC()
        lib.songvane_player_options_init(ctypes.byref(options))
        options.output_mode = OUTPUTS[output] if isinstance(output, str) else int(output)
        if settings_path is not None:
            self._settings_path = _encode(settings_path)  # kept alive with the Player
            options.settings_path = self._settings_path
        ref = weakref.ref(self)
        if on_message is not None:
            def message(text: bytes, user: Any) -> None:
                player = ref()
                if player is not None:
                    player._guard(on_message, _library.text(text))

            self._message_callback = MESSAGE_CALLBACK(message)
            options.on_message = self._message_callback
        if on_open_files is not None:
            def open_files(choice: int, folder: bytes, filter_: bytes, multi: int, user: Any) -> None:
                player = ref()
                if player is None:
                    return
                files = player._guard(on_open_files, _library.text(folder),
                                      _library.text(filter_), bool(multi))
                for file in files or ():
                    lib.songvane_file_choice_add(choice, _encode(file))

            self._open_files_callback = OPEN_FILES_CALLBACK(open_files)
            options.on_open_files = self._open_files_callback
        handle = c_void_p()
        check(lib.songvane_player_create(ctypes.byref(options), ctypes.byref(handle)))
        self._handle = handle.value
        self._event_callback = _trampoline(ref)
        self._call(lib.songvane_player_set_event_callback, self._event_callback, None)

    # -- life -----------------------------------------------------------------------
    def close(self) -> None:
        """Stops at once (no fade-out, no events), closes the module and releases it.
        Closing twice is fine; other calls then raise ClosedError. From another thread
        it raises WrongThreadError and the Player stays open."""
        if self._handle is None:
            return
        code = self._lib.songvane_player_close(self._handle)
        if code == WRONG_THREAD:
            check(code)  # WrongThreadError; the Player stays open on its own thread
        self._handle = None
        self._handlers.clear()

    def __enter__(self) -> "Player":
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()

    def __del__(self) -> None:
        try:
            self.close()
        except Exception:
            pass

    @property
    def closed(self) -> bool:
        return self._handle is None

    # -- events ---------------------------------------------------------------------
    def on(self, event: str, handler: Optional[Handler] = None) -> Any:
        """Calls ``handler`` on every ``event`` (a name of EVENTS). The handlers of
        PositionChange, PatternChange and RowChange get the new figure and may return
        an int to keep instead; the others get no argument. An exception a handler
        raises comes out of the Player call that raised the event (or of pump/run),
        once that call has finished. Returns the handler; without one, a decorator:
        ``@player.on("RowChange")``."""
        if event not in EVENTS:
            raise ValueError(f"no event {event!r}; the events are {', '.join(EVENTS)}")
        if handler is None:
            return lambda function: self.on(event, function)
        self._handlers.setdefault(EVENTS[event], []).append(handler)
        return handler

    def off(self, event: str, handler: Optional[Handler] = None) -> None:
        """Removes ``handler`` from ``event`` (every handler of it when None)."""
        number = EVENTS[event]
        if handler is None:
            self._handlers.pop(number, None)
        elif handler in self._handlers.get(number, []):
            self._handlers[number].remove(handler)

    def _dispatch(self, event: int, args: Any) -> None:
        for handler in list(self._handlers.get(event, ())):
            if args:
                result = self._guard(handler, args[0])
                if isinstance(result, int) and not isinstance(result, bool):
                    args[0] = result
            else:
                self._guard(handler)

    def _guard(self, function: Callable[..., Any], *args: Any) -> Any:
        # Nothing may unwind through the C library: the first exception is kept and
        # raised when the Player call returns.
        try:
            return function(*args)
        except BaseException as e:  # noqa: B902 - KeyboardInterrupt too, raised later
            if self._pending is None:
                self._pending = e
            return None

    def _call(self, function: Callable[..., int], *args: Any) -> None:
        if self._handle is None:
            raise ClosedError("the player is closed")
        code = function(self._handle, *args)
        pending, self._pending = self._pending, None
        if pending is not None:
            raise pending
        check(code)

    # -- the loop -------------------------------------------------------------------
    def pump(self, max_ms: int = 0) -> None:
        """Runs the timers and events that are due; with ``max_ms`` waits up to that
        long for more."""
        self._call(self._lib.songvane_player_pump, int(max_ms))

    def run(self, seconds: Optional[float] = None,
            until: Optional[Callable[[], bool]] = None, step_ms: int = 20) -> bool:
        """Pumps until ``until()`` holds, ``seconds`` have passed, quit() is called or
        the Player is closed. True when ``until`` held."""
        self._quit = False
        deadline = None if seconds is None else time.monotonic() + seconds
        while self._handle is not None and not self._quit:
            if until is not None and until():
                return True
            left = None if deadline is None else deadline - time.monotonic()
            if left is not None and left <= 0:
                return False
            self.pump(step_ms if left is None else max(0, min(step_ms, int(left * 1000))))
        return until is not None and until()

    async def run_async(self, seconds: Optional[float] = None,
                        until: Optional[Callable[[], bool]] = None,
                        interval: float = 0.01) -> bool:
        """As run(), in an asyncio loop: pumps what is due every ``interval`` seconds
        and lets the loop's other tasks run between."""
        self._quit = False
        loop = asyncio.get_running_loop()
        deadline = None if seconds is None else loop.time() + seconds
        while self._handle is not None and not self._quit:
            if until is not None and until():
                return True
            if deadline is not None and loop.time() >= deadline:
                return False
            self.pump(0)
            await asyncio.sleep(interval)
        return until is not None and until()

    def quit(self) -> None:
        """Ends a running pump, run() or run_async() early (a handler may call it).
        Any thread."""
        self._quit = True
        if self._handle is not None:
            self._lib.songvane_player_quit(self._handle)

    # -- commands -------------------------------------------------------------------
    def load(self, path: PathLike) -> None:
        """Loads the module (and plays it with auto_play). Raises LoadError with the
        load failure message when it does not load."""
        self._call(self._lib.songvane_player_load, _encode(path))

    def show_load(self) -> bool:
        """Asks on_open_files for files, fills the play list and loads the first;
        True when it loaded."""
        loaded = c_int32()
        self._call(self._lib.songvane_player_show_load, ctypes.byref(loaded))
        return bool(loaded.value)

    def play(self) -> None:
        self._call(self._lib.songvane_player_play)

    def pause(self) -> None:
        self._call(self._lib.songvane_player_pause)

    def resume(self) -> None:
        """Goes on from where it was paused; nothing unless paused."""
        self._call(self._lib.songvane_player_resume)

    def stop(self) -> None:
        """Stops with the fade-out of the settings."""
        self._call(self._lib.songvane_player_stop)

    def close_module(self) -> None:
        self._call(self._lib.songvane_player_close_module)

    def set_position(self, position: int) -> None:
        """Moves to the 1-based ``position`` while playing."""
        self._call(self._lib.songvane_player_set_position, position)

    def fast_forward(self, amount: int = 1) -> None:
        self._call(self._lib.songvane_player_fast_forward, amount)

    def rewind(self, amount: int = 1) -> None:
        self._call(self._lib.songvane_player_rewind, amount)

    def seek(self, seconds: float) -> None:
        """Moves to ``seconds`` from the song's start while playing or paused."""
        self._call(self._lib.songvane_player_seek_ms, int(round(seconds * 1000)))

    def set_fadeout_ms(self, ms: int) -> None:
        """This Player's fade-out before a stop, until the settings next change."""
        self._call(self._lib.songvane_player_set_fadeout_ms, ms)

    # -- figures ----------------------------------------------------------------------
    def _figure(self, name: str) -> int:
        value = c_int32()
        self._call(self._lib.songvane_player_figure_value, _FIGURES[name], ctypes.byref(value))
        return value.value

    def _text(self, name: str) -> str:
        needed = c_size_t()
        self._call(self._lib.songvane_player_text_value, _TEXTS[name], None, 0, ctypes.byref(needed))
        buffer = ctypes.create_string_buffer(needed.value)
        self._call(self._lib.songvane_player_text_value, _TEXTS[name], buffer, needed.value, None)
        return _library.text(buffer.value)

    @property
    def state(self) -> PlayState:
        return PlayState(self._figure("state"))

    is_loaded = property(lambda self: bool(self._figure("is_loaded")))
    length = property(lambda self: self._figure("length"), doc="Song length in positions.")
    patterns = property(lambda self: self._figure("patterns"))
    channels = property(lambda self: self._figure("channels"))
    position = property(lambda self: self._figure("position"), doc="1-based; 0 when stopped.")
    pattern = property(lambda self: self._figure("pattern"), doc="1-based; 0 when stopped.")
    row = property(lambda self: self._figure("row"), doc="1-based; 0 when stopped or paused.")
    loop = property(lambda self: self._figure("loop"), doc="How often the song came round.")
    subsong_count = property(lambda self: self._figure("subsong_count"))
    duration_complete = property(lambda self: bool(self._figure("duration_complete")))
    engine_open = property(lambda self: bool(self._figure("engine_open")))
    title = property(lambda self: self._text("title"))
    file_name = property(lambda self: self._text("file_name"))
    artist = property(lambda self: self._text("artist"))
    message = property(lambda self: self._text("message"))
    format_name = property(lambda self: self._text("format_name"))
    tracker = property(lambda self: self._text("tracker"))

    @property
    def subsong(self) -> int:
        """The current subsong (0-based); setting it restarts a playing song there."""
        return self._figure("subsong")

    @subsong.setter
    def subsong(self, index: int) -> None:
        self._call(self._lib.songvane_player_select_subsong, index)

    @property
    def music_volume(self) -> int:
        """This Player's music volume, 0..64."""
        return self._figure("music_volume")

    @music_volume.setter
    def music_volume(self, volume: int) -> None:
        self._call(self._lib.songvane_player_set_music_volume, volume)

    @property
    def duration_ms(self) -> int:
        ms = c_int64()
        self._call(self._lib.songvane_player_duration_ms, ctypes.byref(ms))
        return ms.value

    @property
    def duration(self) -> float:
        """The current subsong's duration in seconds."""
        return self.duration_ms / 1000.0

    @property
    def time_ms(self) -> int:
        ms = c_int64()
        self._call(self._lib.songvane_player_time_ms, ctypes.byref(ms))
        return ms.value

    @property
    def time(self) -> float:
        """The time heard now, seconds from the song's start; 0 when nothing plays."""
        return self.time_ms / 1000.0

    @property
    def levels(self) -> Tuple[float, float]:
        """The left and right level heard now, 0..1."""
        left, right = c_float(), c_float()
        self._call(self._lib.songvane_player_master_levels, ctypes.byref(left), ctypes.byref(right))
        return left.value, right.value

    @property
    def channel_levels(self) -> List[float]:
        """One level per channel, 0..1."""
        needed = c_size_t()
        levels = (c_float * 64)()
        self._call(self._lib.songvane_player_channel_levels, levels, 64, ctypes.byref(needed))
        return list(levels[: needed.value])


def _option(name: str) -> property:
    def get(self: Player) -> bool:
        value = c_int32()
        self._call(self._lib.songvane_player_get_option, _OPTIONS[name], ctypes.byref(value))
        return bool(value.value)

    def put(self: Player, value: bool) -> None:
        self._call(self._lib.songvane_player_set_option, _OPTIONS[name], 1 if value else 0)

    return property(get, put, doc=f"The option {name} (saved by a container).")


for _name in _OPTIONS:
    setattr(Player, _name, _option(_name))
