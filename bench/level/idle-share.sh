#!/usr/bin/env bash
# The game's CPU share while its screen stands still: velmora under SDL's dummy video driver, from a
# fresh user folder, for the given seconds; the share is read from /proc/<pid>/stat after the first
# two seconds of start-up. An event script (VELMORA_TEST_EVENTS) can lead it to a room first.
# Usage: idle-share.sh <velmora> [seconds] [label] [event script]
set -u
game="${1:?velmora executable}"
seconds="${2:-10}"
label="${3:-first screen}"
events="${4:-}"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
ticks="$(getconf CLK_TCK)"
cpu_of() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null; }
(
  export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
  export XDG_RUNTIME_DIR="$home/run" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  [ -n "$events" ] && export VELMORA_TEST_EVENTS="$events" VELMORA_TEST_SHOTS="$home"
  exec "$game" --multiple
) > "$home/out.txt" 2>&1 &
pid=$!
# Start-up settles in two seconds; an event script first plays to its end (at most a minute).
sleep 2
if [ -n "$events" ]; then
  for _ in $(seq 120); do
    grep -q '^end ' "$home/steps.txt" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.5
  done
  if ! grep -q '^met .* mainmenu\|^met .* playfield' "$home/steps.txt" 2>/dev/null; then
    echo "idle: $label: the event script did not reach that screen; not measured"
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
    exit 0
  fi
fi
if ! kill -0 "$pid" 2>/dev/null; then
  echo "idle: velmora ended before it could be measured:"; sed 's/^/  /' "$home/out.txt" | tail -n 5
  exit 0
fi
c0="$(cpu_of "$pid")"; t0="$(date +%s.%N)"
sleep "$seconds"
c1="$(cpu_of "$pid")"; t1="$(date +%s.%N)"
kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
if [ -z "$c0" ] || [ -z "$c1" ]; then echo "idle: velmora ended while it was measured"; exit 0; fi
awk -v c="$(( c1 - c0 ))" -v hz="$ticks" -v a="$t0" -v b="$t1" -v what="$label" 'BEGIN {
  share = 100 * c / hz / (b - a);
  printf "idle: %s standing still: %.1f%% of one core over %.1f s (goal under 30%%)%s\n", what, share, b - a,
         share < 30 ? "" : " -- over the goal" }'
