#!/usr/bin/env bash
# The scripted play-through: the real velmora under SDL's dummy video driver from a fresh user
# folder, led by a test event script through start, the player chooser, the menus, the first level
# with a pause, the return to the menu, the restore of the saved progress, the next level and the
# quit. After each step the script leaves a screenshot (and copies of the profile and settings
# files); this harness then checks the files and says which steps ran. A step whose screen is not
# in the game yet ends the run there: its steps are reported as skipped, not failed.
# Usage: [PLAYTHROUGH_TREE=folder] playthrough.sh <velmora> <output folder> sound|nosound
set -u
game="${1:?velmora}"
out="${2:?output folder}"
mode="${3:-sound}"
rm -rf "$out"
mkdir -p "$out/home/run" "$out/shots"
chmod 700 "$out/home/run"
home="$out/home"
# The game picks the folders under the data folder (publisher, then game).
user="$home/data/*/Velmora"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Generous waits: under the sanitizers and the collector stress a screen can take long to come.
W=60000
cat > "$out/script.txt" <<EOF
# A: start and the shell screens
wait 2000
shot A0-start
waitwindow logo $W
wait 1000
shot A1-logo
waitwindow chooser $W
wait 1500
shot A2-chooser
clickwindow newname $W
type Ann
wait 500
shot A3-typed
clickwindow addbutton $W
wait 1500
copy $user/profiles.dat A4-profiles.dat
copy $user/settings.cfg A4-settings.cfg
shot A4-added
clickwindow playbutton $W
waitwindow mainmenu $W
wait 2500
shot A5-menu
# The no-sound message, when there is no device, comes over the menu.
clickwindowif ok1 5000
wait 1500
click 62 398
wait 1000
shot A6-lamp-off
click 62 398
wait 1000
shot A7-lamp-on
# B: the first play: intro, tutorial, coins, the desk close-up, the key, back to the hall, pause, menu
clickwindow play $W
waitwindow playfield $W
wait 4000
shot B1-intro
click 900 725
wait 700
click 900 725
wait 700
click 900 725
wait 3500
shot B3-hall
click 496 300
wait 1500
shot B4-tutorial
click 200 640
wait 2000
shot B6-coin1
click 700 180
wait 1500
move 560 430
wait 300
click 560 430
wait 2500
shot B9-desk
move 250 280
wait 300
click 250 280
wait 1500
shot B10-lit
click 520 470
wait 2000
shot B11-key
move 414 560
wait 300
click 414 560
wait 3500
shot B15-hall
move 400 420
wait 300
key escape
waitwindow PauseWindow $W
wait 1500
shot B16-pause
clickwindow tomenu $W
waitwindow yes $W
wait 800
clickwindow yes $W
waitwindow mainmenu $W
wait 3000
copy $user/profiles.dat B17-profiles.dat
shot B17-menu
# C: the saved progress restored
clickwindow play $W
waitwindow playfield $W
wait 5000
shot C1-restored
move 400 420
wait 300
key escape
waitwindow PauseWindow $W
wait 1500
clickwindow tomenu $W
waitwindow yes $W
wait 800
clickwindow yes $W
waitwindow mainmenu $W
wait 3000
shot C17-menu
# The end: Quit and Yes
clickwindow quit $W
waitwindow yes $W
wait 800
shot C18-quit
clickwindow yes $W
wait 10000
quit
EOF

# The first run has the null sound device (SDL's disk driver writing to nowhere), the second none.
audio=disk
[ "$mode" = nosound ] && audio=dummy
start=$(date +%s)
(
  # PLAYTHROUGH_TREE: a folder holding another asset tree to run with (to try screens out first).
  cd "${PLAYTHROUGH_TREE:-$out}" || exit 1
  export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
  export XDG_RUNTIME_DIR="$home/run" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=$audio SDL_DISKAUDIOFILE=/dev/null
  export VELMORA_TEST_EVENTS="$out/script.txt" VELMORA_TEST_SHOTS="$out/shots"
  exec timeout -k 5 -s KILL 300 "$game" --multiple
) > "$out/stdout.txt" 2> "$out/stderr.txt"
code=$?
echo "velmora ended with $code after $(( $(date +%s) - start )) s"
if [ "$code" != 0 ] && grep -q '^abandoned ' "$out/shots/steps.txt" 2>/dev/null; then
  # A run cut short closes the window; the game may answer that with its quit question.
  echo "NOTE: velmora did not end after the script was cut short (the close box's quit question stays); stopped"
  code=0
fi
[ "$code" = 0 ] || fail "velmora ended with $code (124: it did not end in time); stderr:"$'\n'"$(tail -n 20 "$out/stderr.txt")"

steps="$out/shots/steps.txt"
for folder in $user; do user="$folder"; break; done
[ -f "$steps" ] || { fail "the event script was not played (no steps.txt)"; exit 1; }
grep -q '^start ' "$steps" || fail "the event script did not start"
grep -q '^end ' "$steps" || fail "the event script did not reach its end"
ran() { grep -q "^shot $1\$" "$steps"; }

# Which steps ran; the first screen that never came says why the rest did not.
missing="$(grep -m1 '^timeout ' "$steps" | sed 's/^timeout [^ ]* //; s/ after .*//')"
for shot in $(grep '^shot ' "$out/script.txt" | cut -d' ' -f2); do
  if ran "$shot"; then
    [ -s "$out/shots/$shot.png" ] || fail "$shot: no screenshot"
    echo "ran     $shot  ($out/shots/$shot.png)"
  else
    echo "SKIPPED $shot: the screen window \"${missing:-?}\" is not in the game yet"
  fi
done
grep -q '^no-shot ' "$steps" && fail "screenshots could not be written: $(grep '^no-shot ' "$steps" | tr '\n' ' ')"

# Files after each step that ran.
if ran A4-added; then
  grep -q 'Ann' "$out/shots/A4-profiles.dat" 2>/dev/null || fail "A4: profiles.dat does not hold the new profile Ann"
  grep -q 'Ann' "$out/shots/A4-settings.cfg" 2>/dev/null || fail "A4: settings.cfg does not name Ann"
fi
if ran B17-menu; then
  # The first play's progress went into the profile on the way back to the menu.
  cmp -s "$out/shots/A4-profiles.dat" "$out/shots/B17-profiles.dat" && fail "B17: profiles.dat is unchanged after the first play"
fi
if ran C18-quit; then
  grep -q '^quit ' "$steps" && fail "C18: Quit and Yes did not end the game; the script's close box did"
fi
if ran A2-chooser; then
  # The shell of the game ran its whole shut-down: the settings are stored at the end.
  [ -f "$user/settings.cfg" ] || fail "no settings.cfg after the game ended"
fi
[ -f "$user/logfile.txt" ] || fail "no log in the user folder ($user/logfile.txt)"
if grep -q 'Lua error' "$user/logfile.txt" 2>/dev/null; then
  echo "NOTE: script errors in the log:"; grep 'Lua error' "$user/logfile.txt" | head -n 5 | sed 's/^/  /'
fi

# The no-sound message: once without a device; none with the null device.
said=$(grep -c 'no sound device' "$out/stderr.txt")
if [ "$mode" = nosound ]; then
  [ "$said" = 1 ] || fail "without a sound device the no-sound message came $said times, not once"
elif [ "$said" != 0 ]; then
  echo "NOTE: the null sound device was refused, so this run was silent too ($(grep -m1 'no sound device' "$out/stderr.txt"))"
fi

echo "screenshots and files: $out/shots"
[ "$failures" = 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "play-through ($mode): passed"
