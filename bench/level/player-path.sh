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
command -v Xvfb >/dev/null || { echo "player: $label: no Xvfb here; not measured"; exit 0; }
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
if [ -z "$display" ]; then echo "player: $label: Xvfb did not start; not measured"; exit 0; fi

mkdir -p "$work/home/run" "$work/shots"
chmod 700 "$work/home/run"
{ cat "$@"; printf 'note done\nwait 600000\n'; } >"$work/script.txt"
(
  export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
  export XDG_CACHE_HOME="$work/home/cache" XDG_RUNTIME_DIR="$work/home/run" DISPLAY=":$display"
  export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
  export VELMORA_TEST_EVENTS="$work/script.txt" VELMORA_TEST_SHOTS="$work/shots"
  exec "$game" --multiple
) >"$work/out.txt" 2>&1 &
gpid=$!

steps="$work/shots/steps.txt"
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
awk '
function field(line, name,   i, n, kv) {
  n = split(line, kv, " ");
  for (i = 1; i <= n; ++i) if (index(kv[i], name "=") == 1) return substr(kv[i], length(name) + 2);
  return "";
}
/^note item / {
  name = $3; goal[name] = $4; text = $5;
  for (i = 6; i <= NF; ++i) text = text " " $i;
  what[name] = text; order[++items] = name;
  next;
}
/^report frames:spans:/ { name = substr($2, 14); line[name] = $0; next; }
END {
  for (k = 1; k <= items; ++k) {
    name = order[k];
    if (!(name in line)) { printf "player:   %s: not measured\n", what[name]; continue; }
    l = line[name];
    share = field(l, "cpu") + 0; fps = field(l, "fps") + 0;
    med = field(l, "median") + 0; p99 = field(l, "p99") + 0;
    cmed = field(l, "cpumedian") + 0; cp99 = field(l, "cpup99") + 0;
    still = goal[name] != "-";
    frames = field(l, "frames") + 0;
    if (still) {
      # A screen that stands still is judged by what it costs; one whose picture does not change
      # need not draw a frame at all.
      printf "player:   %s, standing still %.1f s: %.1f%% of one core (goal under %s%%)%s\n", what[name], field(l, "ms") / 1000,
             share, goal[name], share < goal[name] ? "" : " -- over the goal";
      if (frames == 0) { printf "player:     no frame drawn: nothing changed\n"; continue; }
      printf "player:     %d frames, %.1f a second; frame median / 99th percentile %.2f / %.2f ms real, %.2f / %.2f ms processor; %s%% of the tiles drawn again\n",
             frames, fps, med, p99, cmed, cp99, field(l, "redrawn");
      continue;
    }
    over = fps < 59.5 || med >= 4 || cp99 >= 8;
    printf "player:   %s, %s times over %.1f s: %.1f%% of one core\n", what[name], field(l, "spans"), field(l, "ms") / 1000, share;
    printf "player:     %d frames, %.1f a second (goal 60); frame median / 99th percentile %.2f / %.2f ms real (goal median under 4), %.2f / %.2f ms processor (goal 99th under 8); %s%% of the tiles drawn again%s\n",
           frames, fps, med, p99, cmed, cp99, field(l, "redrawn"), over ? " -- over the goal" : "";
  }
}' "$steps"
