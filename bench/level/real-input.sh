#!/usr/bin/env bash
# Much of the first level led by real X input: the Release velmora full screen in a private 1280x800
# Xvfb, a sound device through SDL's disk driver and a fresh user folder, driven by xdotool as a
# player's mouse and keyboard drive it (in the sweeps the pointer moves in steps 10 ms apart plus what
# each of xdotool's moves takes: a sweep of 9.5 s takes 15 to 20). The game's own test event script only
# times it: it lets the real pointer through ("realpointer"), says when a screen is there ("note NAME"),
# opens a measured stretch when the driver touches NAME.start and closes it on NAME.stop or when the
# action is done. The figures are the game's own, as in player-path.sh: the main menu, the hall standing
# and swept, the butler's dialog opening and standing open, a find's flourish, the zoom into the desk,
# the desk dark (standing and swept) and lit, the zoom out, the pause window. The game is then ended in
# a way that cannot hang: SIGTERM, a bounded wait, SIGKILL.
# Usage: real-input.sh <velmora> <run label>
set -u
game="${1:?velmora executable}"
label="${2:?label}"
here="$(cd "$(dirname "$0")" && pwd)"
command -v xdotool >/dev/null || { echo "input: $label: no xdotool here; not measured"; exit 0; }
. "$here/game-window.sh"
open_window input "$label"

trig="$work/trig"
mkdir -p "$trig"

# The event script: a standing screen's stretch opens and closes on the driver's files, an action's
# closes when the game says it is done.
standing() { printf 'waitfile %s/%s.start 600000\nreport frames:start:%s\nwaitfile %s/%s.stop 600000\nreport frames:stop:%s\nreport frames:spans:%s\n' \
  "$trig" "$1" "$1" "$trig" "$1" "$1" "$1"; }
action() {
  local name="$1"
  shift
  printf 'waitfile %s/%s.start 600000\nreport frames:start:%s\n' "$trig" "$name" "$name"
  printf '%s\n' "$@"
  printf 'report frames:stop:%s\nreport frames:spans:%s\n' "$name" "$name"
}
{
  cat <<'EOF'
realpointer
note item menu 10 the main menu
note item hall 10 the hall of the first level
note item hallsweep - the hall, the pointer sweeping
note item dialogopen - a dialog opening
note item dialog 10 an open dialog
note item flourish - a find's flourish
note item zoomin - the zoom into the desk
note item deskdark 10 the desk close-up, dark
note item darksweep - the dark desk close-up, the pointer sweeping
note item desklit 10 the desk close-up, lit
note item zoomout - the zoom out of the desk
note item pause 3 the pause window
waitwindow chooser 60000
note chooser
waitwindow mainmenu 60000
expect screen scripts/mainmenu.lua 60000
clickwindowif ok 3000
note menu
EOF
  standing menu
  printf 'expect intro 0:ready 60000\nnote intro\nexpect tutorial showing 60000\nnote tutorial\n'
  printf 'expect tutorial none 60000\nexpect room hall 60000\nnote hall\n'
  standing hall
  standing hallsweep
  action dialogopen "expect dialog 0:ready 60000"
  standing dialog
  printf 'expect dialog closed 60000\nnote dialogdone\n'
  action flourish "wait 1500"
  action zoomin "expect room desk 60000" "expect roommode 0 60000"
  standing deskdark
  standing darksweep
  printf 'expect task:LightDesk done 60000\nnote lit\n'
  standing desklit
  action zoomout "expect room hall 60000" "expect roommode 0 60000"
  printf 'waitwindow PauseWindow 60000\nexpect screen scripts/pause.lua 60000\nnote paused\n'
  standing pause
  printf 'note done\nwait 600000\n'
} >"$work/script.txt"

start_game "$game" "$work/script.txt"

give_up() {
  echo "input: $label: $1; not measured"
  [ -f "$steps" ] && grep -E '^(timeout|abandoned)' "$steps" | sed 's/^/input:   /' | tail -n 3
  sed 's/^/input:   /' "$work/out.txt" | tail -n 3
  exit 0
}
# Until the progress file has a line starting with the text, at most a minute.
await() {
  for _ in $(seq 600); do
    grep -q "^$1" "$steps" 2>/dev/null && return 0
    grep -q '^abandoned ' "$steps" 2>/dev/null && give_up "the game did not answer before \"$1\""
    kill -0 "$gpid" 2>/dev/null || give_up "the game ended before \"$1\""
    sleep 0.1
  done
  give_up "no \"$1\" within a minute"
}
# Game coordinates to the screen's: the game's area in the middle of the frame (1280x768 on a display
# wider than 4:3, else 1024x768), letterboxed into the full-screen window.
read -r winW winH < <(xdotool search --sync --onlyvisible --name '^Velmora$' getwindowgeometry --shell 2>/dev/null |
  awk -F= '/^WIDTH/ { w = $2 } /^HEIGHT/ { h = $2 } END { print w, h }')
[ -n "${winW:-}" ] && [ -n "${winH:-}" ] || give_up "no game window"
at() {
  awk -v gx="$1" -v gy="$2" -v w="$winW" -v h="$winH" 'BEGIN {
    fw = w * 3 > h * 4 ? 1280 : 1024; fh = 768;
    s = w / fw < h / fh ? w / fw : h / fh;
    printf "%d %d\n", (w - fw * s) / 2 + (gx + (fw - 1024) / 2) * s, (h - fh * s) / 2 + gy * s }'
}
move() { xdotool mousemove $(at "$1" "$2"); }
click() { move "$1" "$2"; sleep 0.3; xdotool click 1; }
# The pointer along the line from one game point to another over ms, a move every 10 ms, from one
# xdotool so that the steps keep their time.
sweep() {
  local n=$(($5 / 10)) chain=() i
  for ((i = 0; i <= n; ++i)); do
    chain+=(mousemove $(at $(($1 + ($3 - $1) * i / n)) $(($2 + ($4 - $2) * i / n))) sleep 0.01)
  done
  xdotool "${chain[@]}"
}
start() { touch "$trig/$1.start"; await "report frames:start:$1"; }
stop() { touch "$trig/$1.stop"; await "report frames:spans:$1"; }
stand() { start "$1"; sleep "$2"; stop "$1"; }

await "note chooser"
sleep 1
click 512 544
sleep 0.3
xdotool type --delay 80 "Ann"
click 282 618
sleep 0.5
click 732 618
await "note menu"
move 700 600
sleep 3
stand menu 10
click 868 298
await "note intro"
click 100 724
await "note tutorial"
click 552 298
await "note hall"
move 600 420
sleep 3
stand hall 10
start hallsweep
sweep 600 420 100 150 1000
sweep 100 150 900 600 1500
sweep 900 600 150 600 1200
sweep 150 600 850 120 1500
sweep 850 120 300 400 1000
sweep 300 400 900 350 1000
sweep 900 350 100 500 1300
sweep 100 500 600 420 1000
stop hallsweep
move 116 424
sleep 0.5
start dialogopen
xdotool click 1
await "report frames:spans:dialogopen"
move 640 600
sleep 1
stand dialog 10
click 678 614
sleep 1.5
click 678 614
await "note dialogdone"
move 198 638
sleep 0.5
start flourish
xdotool click 1
await "report frames:spans:flourish"
move 560 430
sleep 0.5
start zoomin
xdotool click 1
await "report frames:spans:zoomin"
move 420 400
sleep 1
stand deskdark 10
start darksweep
sweep 420 400 150 180 1000
sweep 150 180 650 600 1500
sweep 650 600 200 600 1200
sweep 200 600 620 200 1500
sweep 620 200 300 400 1000
sweep 300 400 640 380 1000
sweep 640 380 160 500 1300
sweep 160 500 420 400 1000
stop darksweep
click 250 280
await "note lit"
move 420 400
sleep 1.5
stand desklit 10
move 414 560
sleep 0.5
start zoomout
xdotool click 1
await "report frames:spans:zoomout"
click 937 736
await "note paused"
sleep 1
stand pause 10

echo "input: $label (velmora full screen in a 1280x800 Xvfb on :$display, led by xdotool; load average $(cut -d' ' -f1-3 /proc/loadavg)):"
awk -v who=input -f "$here/summary.awk" "$steps"
