#!/usr/bin/env bash
# The player's path: the real velmora in a real window (a private Xvfb), a sound device through SDL's
# disk driver, led by a test event script to a screen that then stands still for a while. The game
# itself reports what its frames took over that time (median and 99th percentile from the start of a
# tick's work to the end of its present, in real time and in the drawing thread's processor time) and
# how many it drew a second; the process's share of one core over the same time is read from
# /proc/<pid>/stat. The game is then ended in a way that cannot hang: SIGTERM, a bounded wait, SIGKILL.
# Usage: player-path.sh <velmora> <label> <event script> [seconds]
# The event script leads to the screen and ends with "note measure" (the harness adds the rest).
set -u
game="${1:?velmora executable}"
label="${2:?label}"
events="${3:?event script}"
seconds="${4:-10}"
command -v Xvfb >/dev/null || { echo "$label: no Xvfb here; not measured"; exit 0; }
work="$(mktemp -d)"
xpid=""
gpid=""
finish() {
  # Never waits for ever: the game may be asking whether to quit, or saving.
  if [ -n "$gpid" ] && kill -0 "$gpid" 2>/dev/null; then
    kill -TERM "$gpid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$gpid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$gpid" 2>/dev/null
    wait "$gpid" 2>/dev/null
  fi
  if [ -n "$xpid" ]; then
    kill -TERM "$xpid" 2>/dev/null
    wait "$xpid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap finish EXIT

# Xvfb picks a free display itself and says which.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.txt" 2>&1 &
xpid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display="$(head -n 1 "$work/display" 2>/dev/null)"
if [ -z "$display" ]; then echo "$label: Xvfb did not start; not measured"; exit 0; fi

mkdir -p "$work/home/run" "$work/shots"
chmod 700 "$work/home/run"
{ cat "$events"; printf 'report frames:1\nwait %d\nreport frames:%d\nwait 600000\n' "$((seconds * 1000))" "$((seconds * 1000))"; } >"$work/script.txt"
(
  export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
  export XDG_CACHE_HOME="$work/home/cache" XDG_RUNTIME_DIR="$work/home/run" DISPLAY=":$display"
  export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
  export VELMORA_TEST_EVENTS="$work/script.txt" VELMORA_TEST_SHOTS="$work/shots"
  exec "$game" --multiple
) >"$work/out.txt" 2>&1 &
gpid=$!

steps="$work/shots/steps.txt"
ticks="$(getconf CLK_TCK)"
cpu_of() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null; }
# Up to two minutes to reach the screen (the first start builds the font cache and loads the level).
for _ in $(seq 1200); do
  grep -q '^note measure' "$steps" 2>/dev/null && break
  grep -q '^abandoned ' "$steps" 2>/dev/null && break
  kill -0 "$gpid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q '^note measure' "$steps" 2>/dev/null; then
  echo "$label: the event script did not reach the screen; not measured"
  [ -f "$steps" ] && grep -E '^(timeout|abandoned)' "$steps" | sed 's/^/  /' | tail -n 3
  sed 's/^/  /' "$work/out.txt" | tail -n 3
  exit 0
fi
c0="$(cpu_of "$gpid")"; t0="$(date +%s.%N)"
for _ in $(seq $((seconds * 20 + 600))); do
  grep -q "^report frames:$((seconds * 1000)) " "$steps" 2>/dev/null && break
  kill -0 "$gpid" 2>/dev/null || break
  sleep 0.05
done
c1="$(cpu_of "$gpid")"; t1="$(date +%s.%N)"
line="$(grep "^report frames:$((seconds * 1000)) " "$steps" 2>/dev/null | tail -n 1)"
if [ -z "$line" ] || [ -z "$c0" ] || [ -z "$c1" ]; then echo "$label: velmora ended while it was measured"; exit 0; fi
awk -v c="$((c1 - c0))" -v hz="$ticks" -v a="$t0" -v b="$t1" -v what="$label" -v line="$line" -v display=":$display" '
function field(name,   i, n, kv) {
  n = split(line, kv, " ");
  for (i = 1; i <= n; ++i) if (index(kv[i], name "=") == 1) return substr(kv[i], length(name) + 2);
  return "";
}
BEGIN {
  share = 100 * c / hz / (b - a);
  printf "player: %s standing still (velmora in a 1280x800 Xvfb window on %s, sound through SDL'"'"'s disk driver), over %.1f s:\n", what, display, b - a;
  printf "player:   %.1f%% of one core (goal under 15%%)%s\n", share, (share < 15) ? "" : " -- over the goal";
  fps = field("fps") + 0; med = field("median") + 0; p99 = field("p99") + 0;
  printf "player:   %d frames, %.1f a second (goal 60)%s\n", field("frames"), fps, (fps >= 59.5) ? "" : " -- under the goal";
  printf "player:   frame, tick to end of present: median %.2f ms (goal under 4), 99th percentile %.2f ms (goal under 8)%s\n",
         med, p99, (med < 4 && p99 < 8) ? "" : " -- over the goal";
  printf "player:   of it, the drawing thread'"'"'s processor time: median %.2f ms, 99th percentile %.2f ms\n",
         field("cpumedian"), field("cpup99");
  if (field("redrawn") + 0 >= 0) printf "player:   %.1f%% of the screen'"'"'s tiles drawn again a frame\n", field("redrawn");
}'
