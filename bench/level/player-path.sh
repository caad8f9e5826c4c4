#!/usr/bin/env bash
# The player's path: the real velmora in a real window (a private Xvfb), a sound device through SDL's
# disk driver, led by test event scripts through screens that stand still and through what the player
# does (a pointer sweeping, zooms, a dialog opening, a find's flourish). The scripts name what they
# measure: "note item NAME GOAL LABEL..." (GOAL: the most share of one core a standing screen may
# cost, or "-" for an action), then the item's measured stretches between "report frames:start:NAME"
# and "report frames:stop:NAME", then "report frames:spans:NAME". The game itself sums up the frames
# that ended in those stretches (median and 99th percentile from the start of a tick's work to the end
# of its present, in real time and in the drawing thread's processor time, frames a second, the share
# of the screen's tiles drawn again) and the process's share of one core over them (every thread's
# processor time). The game is then ended in a way that cannot hang: SIGTERM, a bounded wait, SIGKILL.
# Usage: player-path.sh <velmora> <run label> <event script>...   (the scripts are played one after another)
set -u
game="${1:?velmora executable}"
label="${2:?label}"
shift 2
[ $# -gt 0 ] || { echo "usage: player-path.sh <velmora> <label> <event script>..."; exit 2; }
. "$(dirname "$0")/game-window.sh"
open_window player "$label"
{ cat "$@"; printf 'note done\nwait 600000\n'; } >"$work/script.txt"
start_game "$game" "$work/script.txt"
# Up to ten minutes for the whole run (the first start builds the font cache; a run may play a level
# through to reach the next one).
for _ in $(seq 6000); do
  grep -q '^note done' "$steps" 2>/dev/null && break
  grep -q '^abandoned ' "$steps" 2>/dev/null && break
  kill -0 "$gpid" 2>/dev/null || break
  sleep 0.1
done
echo "player: $label (velmora in a 1280x800 Xvfb window on :$display, sound through SDL's disk driver; load average $(cut -d' ' -f1-3 /proc/loadavg)):"
if ! grep -q '^note done' "$steps" 2>/dev/null; then
  echo "player:   the event scripts did not play through; what was measured until then:"
  [ -f "$steps" ] && grep -E '^(timeout|abandoned)' "$steps" | sed 's/^/player:     /' | tail -n 3
  sed 's/^/player:     /' "$work/out.txt" | tail -n 3
fi
[ -f "$steps" ] || exit 0
awk -f "$(dirname "$0")/summary.awk" "$steps"
