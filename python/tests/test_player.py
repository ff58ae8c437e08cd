"""The Player: its events in the C++ Player's order, handlers that write back, raise,
call back or close it, the asyncio loop, a seeded random command sequence against a
model of the transport, and bad input."""

from __future__ import annotations

import asyncio
import random
import threading

import pytest

import songvane


@pytest.fixture()
def make_player(songs, quiet_home):
    made = []

    def make(**options):
        options.setdefault("settings_path", songs / "songvane.conf")  # silent, 200 ms fade
        options.setdefault("output", "silent")
        options.setdefault("on_message", lambda text: None)
        player = songvane.Player(**options)
        made.append(player)
        return player

    yield make
    for player in made:
        player.close()


def recording(player):
    log = []
    for name in songvane.EVENTS:
        if name in songvane.CHANGE_EVENTS:
            player.on(name, lambda value, name=name: log.append(f"{name}({value})"))
        else:
            player.on(name, lambda name=name: log.append(name))
    return log


def test_event_order_equals_the_cpp_players(make_player, songs, reference):
    player = make_player()
    log = recording(player)
    steps = [("load", lambda: player.load(songs / "four.xm")), ("pause", player.pause),
             ("play", player.play), ("stop", player.stop)]
    for name, command in steps:
        log.clear()
        command()
        assert log == reference["events"][name], name
    log.clear()
    with pytest.raises(songvane.LoadError) as raised:
        player.load(songs / "not_a_module.xm")
    assert log == reference["events"]["load_bad"]
    assert "not_a_module.xm" in str(raised.value)


def test_states_and_figures(make_player, songs):
    player = make_player()
    assert player.state is songvane.PlayState.STOPPED and not player.is_loaded
    assert player.title == "" and player.length == 0
    player.load(songs / "subsongs.xm")
    assert player.state is songvane.PlayState.PLAYING
    assert (player.title, player.length, player.channels, player.subsong_count) == ("two subsongs", 2, 4, 2)
    assert player.file_name.endswith("subsongs.xm") and player.format_name
    assert player.duration == pytest.approx(0.96, abs=0.02)
    player.subsong = 1
    assert player.subsong == 1
    with pytest.raises(songvane.OutOfRangeError):
        player.subsong = 2
    player.music_volume = 20
    assert player.music_volume == 20
    with pytest.raises(songvane.OutOfRangeError):
        player.music_volume = 65
    player.run(seconds=0.3)
    assert player.position >= 1 and player.row >= 1
    assert len(player.channel_levels) == 4
    assert all(0 <= v <= 1 for v in player.levels)
    player.pause()
    assert player.state is songvane.PlayState.PAUSED and player.row == 0
    player.resume()
    assert player.state is songvane.PlayState.PLAYING
    player.stop()
    assert player.state is songvane.PlayState.STOPPED and player.position == 0
    assert player.duration_complete
    player.load(songs / "endless.it")
    assert not player.duration_complete


def test_the_five_options(make_player):
    player = make_player()
    defaults = {"display_init_failure": True, "display_load_failure": True,
                "allow_multi_open": False, "unload_engine_on_close": True, "auto_play": True}
    for name, value in defaults.items():
        assert getattr(player, name) is value, name
        setattr(player, name, not value)
        assert getattr(player, name) is (not value), name


def test_a_handler_that_returns_a_figure_keeps_it(make_player, songs):
    player = make_player()
    seen = []

    @player.on("PositionChange")
    def seven(position):
        seen.append(position)
        return 7

    player.load(songs / "four.xm")
    assert player.position == 7 and seen == [1]
    player.off("PositionChange", seven)
    player.stop()
    assert player.position == 0 and seen == [1]


def test_a_handler_that_raises_raises_from_the_call(make_player, songs):
    player = make_player()
    seen = []
    player.on("AfterLoad", lambda: (_ for _ in ()).throw(KeyError("from AfterLoad")))
    player.on("AfterPlay", lambda: seen.append("AfterPlay"))
    with pytest.raises(KeyError, match="from AfterLoad"):
        player.load(songs / "four.xm")
    assert seen == ["AfterPlay"]  # the other events still came
    assert player.state is songvane.PlayState.PLAYING
    player.off("AfterLoad")
    player.on("RowChange", lambda row: 1 / 0)
    with pytest.raises(ZeroDivisionError):
        player.run(seconds=1)
    player.pump()  # nothing left over


def test_handlers_that_call_back(make_player, songs):
    player = make_player()
    moves = []

    def forward(row):  # once in each position, from its third row on
        if row >= 3 and player.position not in moves and len(moves) < 3:
            moves.append(player.position)
            player.fast_forward()

    player.on("RowChange", forward)
    player.load(songs / "four.xm")
    player.run(seconds=3, until=lambda: len(moves) >= 2)
    assert moves[:2] == [1, 2]


def test_a_handler_that_closes_the_player(make_player, songs):
    player = make_player()
    after = []
    player.on("PatternChange", lambda pattern: player.close())
    player.on("AfterPlay", lambda: after.append(1))
    player.load(songs / "four.xm")
    assert player.closed and after == []
    with pytest.raises(songvane.ClosedError):
        player.play()
    player.close()


def test_asyncio(make_player, songs):
    player = make_player()
    rows = []
    player.on("RowChange", rows.append)

    async def main():
        ticks = 0

        async def other():
            nonlocal ticks
            while True:
                ticks += 1
                await asyncio.sleep(0.01)

        task = asyncio.ensure_future(other())
        player.load(songs / "four.xm")
        reached = await player.run_async(seconds=5, until=lambda: player.position >= 2)
        task.cancel()
        return reached, ticks

    reached, ticks = asyncio.run(main())
    assert reached and ticks > 10 and len(rows) > 5


def test_quit_from_a_handler_ends_run(make_player, songs):
    player = make_player()
    restarts = []
    player.on("ModuleRestart", lambda: (restarts.append(player.time), player.quit()))
    player.load(songs / "subsongs.xm")  # 0.96 s
    assert player.run(seconds=30) is False
    assert len(restarts) == 1 and player.state is songvane.PlayState.PLAYING


def test_another_thread_is_refused(make_player, songs):
    player = make_player()
    player.load(songs / "four.xm")
    failures = []

    def other():
        for call in (player.pause, player.close):
            try:
                call()
            except songvane.WrongThreadError as e:
                failures.append(e)

    thread = threading.Thread(target=other)
    thread.start()
    thread.join()
    assert len(failures) == 2 and player.state is songvane.PlayState.PLAYING
    assert not player.closed


def test_host_callbacks(make_player, songs):
    messages, asked = [], []

    def choose(folder, filter_, multi):
        asked.append((folder, filter_, multi))
        return [songs / ("four.it" if len(asked) == 1 else "not_a_module.xm")]

    player = make_player(on_message=messages.append, on_open_files=choose)
    assert player.show_load() is True and player.title == "four positions"
    assert "*.XM" in asked[0][1] and asked[0][2] is False
    assert player.show_load() is False
    assert len(messages) == 1 and "Unable to load module" in messages[0]


def test_bad_input(make_player, songs):
    player = make_player()
    with pytest.raises(ValueError):
        player.on("NoSuchEvent", print)
    with pytest.raises(TypeError):
        player.load(None)
    with pytest.raises(songvane.LoadError):
        player.load(songs / "missing.xm")
    with pytest.raises(KeyError):
        songvane.Player(output="loud")
    player.close()
    with pytest.raises(songvane.ClosedError):
        player.load(songs / "four.xm")
    with pytest.raises(songvane.ClosedError):
        player.state


@pytest.mark.parametrize("seed", [1, 2, 3])
def test_random_command_sequences_follow_the_model(make_player, songs, seed):
    player = make_player()
    player.set_fadeout_ms(0)
    rng = random.Random(seed)
    Stopped, Playing, Paused = (songvane.PlayState.STOPPED, songvane.PlayState.PLAYING,
                                songvane.PlayState.PAUSED)
    loaded, state = False, Stopped
    files = ["four.xm", "four.it", "subsongs.xm", "not_a_module.xm"]
    for step in range(80):
        command = rng.choice(["load", "play", "pause", "resume", "stop", "close", "pump", "position"])
        if command == "load":
            file = rng.choice(files)
            try:
                player.load(songs / file)
                loaded, state = True, Playing
            except songvane.LoadError:
                assert file == "not_a_module.xm"
                loaded, state = False, Stopped
            player.set_fadeout_ms(0)  # a load reads the settings again
        elif command in ("play", "resume"):
            getattr(player, command)()
            state = Playing if loaded else state
        elif command == "pause":
            player.pause()
            state = Paused if state is Playing else state
        elif command == "stop":
            player.stop()
            state = Stopped
        elif command == "close":
            player.close_module()
            loaded, state = False, Stopped
        elif command == "position":
            player.set_position(rng.randrange(0, 6))
        else:
            player.pump(rng.choice([0, 10, 20]))
        assert (player.state, player.is_loaded) == (state, loaded), (seed, step, command)
        if state is not Playing:
            assert player.row == 0
