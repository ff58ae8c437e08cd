#!/usr/bin/env bash
# The desktop player on a private session bus, driven by playerctl as a desktop would:
# play-pause, next, position, volume, loop, shuffle and metadata, each checked in what
# playerctl reads back and in what the player did (its event log, its state file).
# Quit over D-Bus and SIGTERM end it cleanly with the play list saved; without a bus
# it plays all the same and says so in one line.
#   mpris_playerctl_test.sh PLAYER WRITE_SONGS
# Exits 77 (skipped) where dbus-run-session or playerctl is missing.
set -uo pipefail
player=$1
write_songs=$2

if [ -z "${INSIDE_PRIVATE_BUS:-}" ]; then
  for tool in dbus-run-session dbus-send playerctl; do
    command -v "$tool" > /dev/null || { echo "skipped: $tool is not installed"; exit 77; }
  done
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state
  export XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data
  mkdir -p "$HOME" "$XDG_CONFIG_HOME/songvane" "$XDG_RUNTIME_DIR" "$work/songs"
  chmod 700 "$XDG_RUNTIME_DIR"
  printf '[Playback]\nOutputMode=1\nMixRate=48000\nFadeoutTime=0\n' \
    > "$XDG_CONFIG_HOME/songvane/songvane.conf"
  # Three songs of about 7.7 s (two positions of 64 rows) and a file that is no module.
  "$write_songs" "$work/songs" 3 64 || exit 1
  export QT_QPA_PLATFORM=offscreen WORK=$work
  INSIDE_PRIVATE_BUS=1 dbus-run-session -- bash "$0" "$@"
  status=$?
  [ $status -ne 0 ] && exit $status

  # No session bus: it plays all the same, with one line in the log.
  rm -rf "$XDG_STATE_HOME"
  env -u DBUS_SESSION_BUS_ADDRESS DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus \
    "$player" --silent "$work/songs/song1.xm" > "$work/nobus.out" 2> "$work/nobus.err" &
  pid=$!
  for _ in $(seq 100); do
    grep -q . "$work/nobus.err" 2> /dev/null && break
    sleep 0.1
  done
  sleep 1
  kill -TERM $pid
  wait $pid
  code=$?
  lines=$(grep -ci 'd-bus' "$work/nobus.err")
  if [ "$code" -ne 0 ] || [ "$lines" -ne 1 ]; then
    echo "FAIL without a bus: exit $code, $lines lines about D-Bus:"; cat "$work/nobus.err"
    exit 1
  fi
  grep -q 'song1.xm' "$XDG_STATE_HOME/songvane-qt/state.json" ||
    { echo "FAIL: SIGTERM did not save the play list"; exit 1; }
  echo "ok: without a session bus (exit 0 on SIGTERM, one line, play list saved)"
  exit 0
fi

# --- on the private bus ----------------------------------------------------------------
fails=0
log=$WORK/events.log
pc() { playerctl -p songvane "$@" 2> /dev/null; }
near() {  # what, expected, actual, tolerance (s)
  if awk -v e="$2" -v a="$3" -v t="$4" 'BEGIN { d = a - e; if (d < 0) d = -d; exit !(d <= t) }'; then
    echo "ok: $1 ($3, $2 expected)"
  else
    echo "FAIL: $1: expected $2 within $4 s, got '$3'"; fails=$((fails + 1))
  fi
}
check() {  # what, expected, actual
  if [ "$2" = "$3" ]; then echo "ok: $1 ($3)"; else echo "FAIL: $1: expected '$2', got '$3'"; fails=$((fails + 1)); fi
}
wait_for() {  # what, expected, command...  (polls: a guard against a hang, not a timing)
  local what=$1 expected=$2 got=""
  shift 2
  for _ in $(seq 100); do
    got=$("$@")
    [ "$got" = "$expected" ] && break
    sleep 0.1
  done
  check "$what" "$expected" "$got"
}
start_player() {
  "$player" --silent --print-events "$@" >> "$log" 2> "$WORK/player.err" &
  pid=$!
  wait_for "the player is on the bus" "songvane" bash -c "playerctl -l 2> /dev/null | grep -x songvane"
}

dbus-monitor --session "type='signal',path='/org/mpris/MediaPlayer2'" > "$WORK/monitor.log" 2>&1 &
monitor=$!
trap 'kill $monitor 2> /dev/null' EXIT
start_player "$WORK/songs"
songs=$WORK/songs
wait_for "status after the start" "Playing" pc status
check "title" "Song 1" "$(pc metadata xesam:title)"
# broken.xm sorts first: it was marked and skipped, with one line in the status bar.
check "url" "file://$songs/song1.xm" "$(pc metadata xesam:url)"
grep -q 'LoadFailed.*broken.xm' "$log" || { echo "FAIL: broken.xm was not reported"; fails=$((fails + 1)); }
length=$(pc metadata mpris:length)
if [ "${length:-0}" -ge 7000000 ] && [ "${length:-0}" -le 8500000 ]; then
  echo "ok: length in microseconds ($length)"
else
  echo "FAIL: length $length"; fails=$((fails + 1))
fi
case "$(pc metadata mpris:trackid | tr -d "'")" in
  /org/songvane/track/*) echo "ok: track id" ;;
  *) echo "FAIL: track id '$(pc metadata mpris:trackid)'"; fails=$((fails + 1)) ;;
esac

for _ in $(seq 100); do  # a second into the song, so that the resume has a time to keep
  awk -v p="$(pc position)" 'BEGIN { exit !(p >= 1.0) }' && break
  sleep 0.1
done
pc play-pause
wait_for "play-pause pauses" "Paused" pc status
grep -q AfterPause "$log" || { echo "FAIL: the control did not pause"; fails=$((fails + 1)); }
first=$(pc position)
sleep 0.3
check "a paused song stays where it is" "$first" "$(pc position)"
pc play-pause
wait_for "play-pause plays again" "Playing" pc status
near "the resume goes on from the time before the pause" "$first" "$(pc position)" 0.3
sleep 0.5
later=$(pc position)
if awk -v p="$later" -v f="$first" 'BEGIN { exit !(p > f + 0.2) }'; then
  echo "ok: the time runs on after the resume ($later)"
else
  echo "FAIL: the time after the resume stands at $later (paused at $first)"; fails=$((fails + 1))
fi
# A seek after the resume moves the music: its position change is reported at once.
lines=$(wc -l < "$log")
pc position 5
tail -n +$((lines + 1)) "$log" | grep -Eq 'PositionChange +2$' && echo "ok: the seek moved the music" ||
  { echo "FAIL: 'position 5' after the resume did not move the music"; fails=$((fails + 1)); }

pc position 3
at=$(pc position)
if awk -v p="$at" 'BEGIN { exit !(p >= 3.0 && p < 4.5) }'; then
  echo "ok: position set to 3 s reads back $at"
else
  echo "FAIL: position after 'position 3': $at"; fails=$((fails + 1))
fi
pc position 1-
at=$(pc position)
if awk -v p="$at" 'BEGIN { exit !(p >= 1.5 && p < 3.5) }'; then
  echo "ok: seek back 1 s reads $at"
else
  echo "FAIL: position after 'position 1-': $at"; fails=$((fails + 1))
fi

pc position 60+   # past the end: the next song
wait_for "a seek past the end goes on" "Song 2" pc metadata xesam:title
# Previous restarts a song heard for over 3 s; from its start it goes back a song (a
# loaded machine may answer the wait above later than that).
pc position 0
pc previous
wait_for "back" "Song 1" pc metadata xesam:title

pc volume 0.5
check "volume" "0.50" "$(printf '%.2f' "$(pc volume)")"
pc loop Playlist
check "loop" "Playlist" "$(pc loop)"
pc shuffle On
check "shuffle" "On" "$(pc shuffle)"
pc shuffle Off

pc next
wait_for "next" "Song 2" pc metadata xesam:title
grep -q 'AfterLoad.*song2.xm' "$log" || { echo "FAIL: the control did not load song2.xm"; fails=$((fails + 1)); }
pc position 0
pc previous
wait_for "previous" "Song 1" pc metadata xesam:title
# A stop drops a seek, whether made while paused or after a pause and a resume: play
# starts again at the song's start.
for resumed in no yes; do
  pc pause
  wait_for "pause" "Paused" pc status
  if [ $resumed = yes ]; then
    pc play
    wait_for "resumed" "Playing" pc status
  fi
  pc position 5
  pc stop
  wait_for "stop" "Stopped" pc status
  pc play
  wait_for "play after the stop" "Playing" pc status
  near "play after seek, stop (resumed first: $resumed) starts at the song's start" "0" \
    "$(pc position)" 0.5
done
pc stop
wait_for "stop" "Stopped" pc status

pc open "file://$songs/song3.xm"
wait_for "open a URI" "Song 3" pc metadata xesam:title
wait_for "it plays" "Playing" pc status

# A second launch (as the file manager does) hands its file over and exits; the file is
# appended to the list and plays.
"$player" --silent "$songs/song2.xm" > /dev/null 2>&1
check "a second launch exits at once" "0" "$?"
wait_for "the handed file plays" "Song 2" pc metadata xesam:title
check "the first player still runs" "$pid" "$(kill -0 "$pid" 2> /dev/null && echo "$pid")"

# Every change was announced.
for property in PlaybackStatus Metadata Volume LoopStatus Shuffle; do
  if grep -q "string \"$property\"" "$WORK/monitor.log"; then
    echo "ok: PropertiesChanged tells $property"
  else
    echo "FAIL: no PropertiesChanged for $property"; fails=$((fails + 1))
  fi
done
grep -q 'member=Seeked' "$WORK/monitor.log" && echo "ok: Seeked" ||
  { echo "FAIL: no Seeked signal"; fails=$((fails + 1)); }

# Quit over D-Bus ends it cleanly, with the play list saved.
dbus-send --session --type=method_call --dest=org.mpris.MediaPlayer2.songvane \
  /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Quit
wait "$pid"
check "exit status after Quit" "0" "$?"
state=$XDG_STATE_HOME/songvane-qt/state.json
[ "$(grep -c 'song[0-9].xm' "$state")" -ge 5 ] ||
  { echo "FAIL: the play list was not saved on Quit"; fails=$((fails + 1)); }

# A restart finds the list, the song and its time again, paused; SIGTERM ends it.
start_player
wait_for "restored paused" "Paused" pc status
check "restored song" "Song 2" "$(pc metadata xesam:title)"
check "restored volume" "0.50" "$(printf '%.2f' "$(pc volume)")"
kill -TERM "$pid"
wait "$pid"
check "exit status after SIGTERM" "0" "$?"

[ $fails -eq 0 ] || { echo "$fails check(s) failed"; cat "$WORK/player.err"; exit 1; }
exit 0
