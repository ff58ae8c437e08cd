#!/usr/bin/env bash
# The desktop player stays answering with the settings a user has (the default 1 s
# fade-out): a Stop, a pause and SIGTERM, driven by playerctl on a private session bus;
# a folder opened twice is in the list once, as are files handed over again; the file's
# URL is percent-encoded; a plain resume sends no Seeked; an infinite Volume changes
# nothing; --help and --version answer where there is no display.
#   qt_app_answers_test.sh PLAYER WRITE_SONGS
# Exits 77 (skipped) where dbus-run-session or playerctl is missing.
set -uo pipefail
player=$1
write_songs=$2

if [ -z "${INSIDE_PRIVATE_BUS:-}" ]; then
  for tool in dbus-run-session dbus-send dbus-monitor playerctl; do
    command -v "$tool" > /dev/null || { echo "skipped: $tool is not installed"; exit 77; }
  done
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state
  export XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data
  mkdir -p "$HOME" "$XDG_CONFIG_HOME/songvane" "$XDG_RUNTIME_DIR" "$work/songs/sp ace"
  chmod 700 "$XDG_RUNTIME_DIR"
  # Silent output; the fade-out is the default one (1000 ms).
  printf '[Playback]\nOutputMode=1\n' > "$XDG_CONFIG_HOME/songvane/songvane.conf"
  # Three songs of about 7.7 s, in a folder whose name has a space and an é.
  "$write_songs" "$work/songs/sp ace" 3 64 || exit 1
  mv "$work/songs/sp ace/song1.xm" "$work/songs/sp ace/é song1.xm"
  rm -f "$work/songs/sp ace/broken.xm"

  # Without a display, --help and --version answer all the same.
  fails=0
  for option in --help --version; do
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$player" "$option" 2>&1)
    code=$?
    if [ $code -eq 0 ] && grep -q 'songvane-qt' <<<"$out"; then
      echo "ok: $option without a display"
    else
      echo "FAIL: $option without a display: exit $code: $out"; fails=$((fails + 1))
    fi
  done

  export QT_QPA_PLATFORM=offscreen WORK=$work
  INSIDE_PRIVATE_BUS=1 dbus-run-session -- bash "$0" "$@"
  status=$?
  [ $fails -ne 0 ] && exit 1
  exit $status
fi

# --- on the private bus ----------------------------------------------------------------
fails=0
songs=$WORK/songs/sp\ ace
pc() { playerctl -p songvane "$@" 2> /dev/null; }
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
within() {  # what, limit in ms, command...: the command answers within the limit
  local what=$1 limit=$2 start ms
  shift 2
  start=$(date +%s%N)
  "$@" > /dev/null
  ms=$((($(date +%s%N) - start) / 1000000))
  if [ $ms -le "$limit" ]; then
    echo "ok: $what answered in $ms ms"
  else
    echo "FAIL: $what took $ms ms (limit $limit ms)"; fails=$((fails + 1))
  fi
}
start_player() {
  "$player" --silent "$@" > /dev/null 2> "$WORK/player.err" &
  pid=$!
  wait_for "the player is on the bus" "songvane" bash -c "playerctl -l 2> /dev/null | grep -x songvane"
}
state=$XDG_STATE_HOME/songvane-qt/state.json
entries() { grep -c "\"path\": \".*/$1\"" "$state"; }

start_player "$songs/é song1.xm"
wait_for "it plays" "Playing" pc status
check "the URL is percent-encoded" "file://$WORK/songs/sp%20ace/%C3%A9%20song1.xm" \
  "$(pc metadata xesam:url)"

# Paused: the time stays where it was, not 0.
sleep 0.5
pc pause
wait_for "paused" "Paused" pc status
first=$(pc position)
sleep 0.3
check "the time while paused stays" "$first" "$(pc position)"
awk -v p="$first" 'BEGIN { exit !(p > 0.3) }' && echo "ok: paused at $first s" ||
  { echo "FAIL: paused at $first s"; fails=$((fails + 1)); }

# A plain resume: nothing jumped, so no Seeked.
dbus-monitor --session "type='signal',member='Seeked'" > "$WORK/seeked.log" 2>&1 &
monitor=$!
sleep 0.2
pc play
wait_for "resumed" "Playing" pc status
sleep 0.3
kill $monitor
check "Seeked signals on a plain resume" "0" "$(grep -c 'member=Seeked' "$WORK/seeked.log")"

# Volume: what is no finite number is refused with InvalidArgs and changes nothing.
pc volume 0.5
for value in double:inf double:-inf double:nan string:loud; do
  answer=$(dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.songvane \
    /org/mpris/MediaPlayer2 org.freedesktop.DBus.Properties.Set \
    string:org.mpris.MediaPlayer2.Player string:Volume "variant:$value" 2>&1)
  check "Volume $value is refused" "org.freedesktop.DBus.Error.InvalidArgs" \
    "$(grep -o 'org.freedesktop.DBus.Error.[A-Za-z]*' <<<"$answer")"
  check "Volume after $value" "0.50" "$(printf '%.2f' "$(pc volume)")"
done
check "a read-only property is refused" "org.freedesktop.DBus.Error.PropertyReadOnly" \
  "$(dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.songvane \
    /org/mpris/MediaPlayer2 org.freedesktop.DBus.Properties.Set \
    string:org.mpris.MediaPlayer2.Player string:PlaybackStatus variant:string:Playing 2>&1 |
    grep -o 'org.freedesktop.DBus.Error.[A-Za-z]*')"

# A Stop fades out (1 s) without holding the player: a status asked meanwhile answers.
pc stop &
stopping=$!
sleep 0.1
within "a status during the stop's fade-out" 500 pc status
wait $stopping
check "status after the stop" "Stopped" "$(pc status)"

# A folder opened twice (and a file handed over again) is in the list once.
pc open "file://$WORK/songs"
pc open "file://$WORK/songs"
"$player" --silent "$songs/é song1.xm" > /dev/null 2>&1
check "a second launch exits at once" "0" "$?"
wait_for "playing again" "Playing" pc status
sleep 1  # the searches run on their own thread; they are done long before this

# SIGTERM while playing, with the default fade-out: ends at once, the list saved.
start=$(date +%s%N)
kill -TERM "$pid"
wait "$pid"
code=$?
ms=$((($(date +%s%N) - start) / 1000000))
check "exit status after SIGTERM" "0" "$code"
[ $ms -le 500 ] && echo "ok: SIGTERM ended it in $ms ms" ||
  { echo "FAIL: SIGTERM took $ms ms"; fails=$((fails + 1)); }
for song in "é song1.xm" song2.xm song3.xm; do
  check "entries of $song in the saved list" "1" "$(entries "$song")"
done

[ $fails -eq 0 ] || { echo "$fails check(s) failed"; cat "$WORK/player.err"; exit 1; }
exit 0
