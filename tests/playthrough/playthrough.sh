#!/usr/bin/env bash
# The scripted play-through: the real velmora under SDL's dummy video driver from a fresh user
# folder, led by a test event script through start, the player chooser, the menus, the first level
# with every find, a pause, the return to the menu, the restore of the saved progress, the second
# level with every find, the word that the demo is over, and the quit. After each step or few finds the script leaves a
# screenshot (and copies of the profile and settings files); this harness then checks the files
# and says which steps ran. Waits for screens and the
# expectations of task states, rooms and inventory (the game answers them) hold the script until they are
# met; one that is not met in time ends the run there and fails it.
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
expect screen scripts/mainmenu.lua $W
wait 2500
shot A5-menu
# The no-sound message, when there is no device, comes over the menu; its button closes it.
clickwindowif ok 5000
wait 1500
click 62 398
wait 1000
shot A6-lamp-off
click 62 398
wait 1000
shot A7-lamp-on
# B: the first play: the intro, the tutorial question, the first coin, the butler's clues, the
# hall's finds, the dark desk close-up, its lamp and what it shows, back to the hall, pause, menu
clickwindow play $W
waitwindow playfield $W
expect screen scripts/game.lua $W
expect level level1 $W
expect gamewindow shown $W
# Every click waits until what it is for takes clicks: the fades hold them back.
expect intro 0:ready $W
wait 500
shot B1-intro
click 900 725
expect intro 1:ready $W
wait 500
shot B2-intro2
click 900 725
expect intro 2:ready $W
click 900 725
expect task:AfterIntro done $W
# The opening question: Yes, so the coin step follows.
expect tutorial showing $W
wait 500
shot B3-question
click 496 300
expect task:TutStart done $W
expect tutorial showing $W
expect roommode 0 $W
wait 500
shot B4-tutorial
click 199 639
expect tutorial none $W
# The butler's clues (the XML form), two pages, before the lamp and the key.
click 120 420
expect dialog 0:ready $W
shot B5-butler1
click 640 600
expect dialog 1:ready $W
shot B6-butler2
click 640 600
expect dialog closed $W
expect task:TalkButler done $W
# The hall's finds, with a picture after every few (each point is one the preview found clickable).
click 237 456
wait 400
click 333 471
expect task:FindWatch done $W
click 795 646
expect task:FindMagnifier done $W
click 710 296
expect task:FindEyeglasses done $W
click 493 516
wait 400
wait 500
shot B7-finds5
click 186 293
expect task:FindChess done $W
click 334 440
expect task:FindPipe done $W
click 68 694
expect task:FindTeacup done $W
click 590 271
expect task:FindHorseshoe done $W
click 544 595
expect task:FindScissors done $W
wait 500
shot B8-finds10
click 731 481
expect task:FindShell done $W
click 813 516
wait 400
click 477 94
expect task:FindFeathers done $W
click 249 83
expect task:FindCandle done $W
wait 800
shot B9-hall-found
# The desk close-up is dark: the lamp lit shows the key, the ring and the stamp.
move 560 430
wait 300
click 560 430
expect room desk $W
expect roommode 0 $W
wait 1000
shot B10-desk-dark
move 250 280
wait 300
click 250 280
expect task:LightDesk done $W
expect task:ShowStamp done $W
wait 800
shot B11-desk-lit
click 535 470
expect inventory key $W
expect task:FindKey done $W
click 397 403
expect task:FindRing done $W
click 299 469
expect task:FindStamp done $W
wait 500
shot B12-desk-found
move 414 560
wait 300
click 414 560
expect room hall $W
expect roommode 0 $W
wait 1000
shot B13-hall
move 400 420
wait 300
key escape
waitwindow PauseWindow $W
expect screen scripts/pause.lua $W
wait 1500
shot B14-pause
clickwindow tomenu $W
waitwindow yes $W
wait 800
clickwindow yes $W
expect screen scripts/mainmenu.lua $W
waitwindow mainmenu $W
wait 3000
copy $user/profiles.dat B15-profiles.dat
shot B15-menu
# C: the saved progress restored, and the rest of the first level
clickwindow play $W
waitwindow playfield $W
expect screen scripts/game.lua $W
expect level level1 $W
expect gamewindow shown $W
expect task:FindKey done $W
expect task:LightDesk done $W
expect task:FindCandle done $W
expect inventory key $W
expect task:OpenChest armed $W
expect roommode 0 $W
wait 2000
shot C1-restored
# The key from the inventory on the chest: the lid opens and the third coin shows.
move 190 718
wait 500
click 190 718
wait 800
shot C2-key-picked
move 380 615
wait 500
click 380 615
expect task:OpenChest done $W
expect task:OpenLid done $W
expect task:ShowCoin3 done $W
wait 500
shot C3-chest-open
click 379 599
expect task:FindCoins done $W
# Everything on the list: the butler asks for the painting's photograph (the text form).
expect task:AllFound done $W
expect dialog 0:ready $W
shot C4-photo-clue
click 712 726
expect dialog closed $W
# The camera: the painting's photograph, then the photo tutorial.
expect task:ToCamera done $W
expect panel 1 $W
expect roommode 0 $W
wait 1500
shot C5-camera
click 420 150
expect task:PhotoPainting done $W
wait 1000
shot C6-photo
# The bugs film: the vase hides the listening device.
expect task:ToBugs done $W
expect panel 3 $W
wait 1500
shot C7-bugs
click 760 600
expect task:TrigBugVase done $W
wait 1500
shot C8-bug-found
# Back to the notebook; the butler thanks the player (the text form).
expect task:ToTask done $W
expect panel 0 $W
expect tutorial none $W
expect task:ThankButler armed $W
wait 1500
click 120 420
expect dialog 0:ready $W
shot C9-thanks1
click 712 726
expect task:ThankButler done $W
# The level's closing notice, then the fade to the next level.
expect dialog 0:ready $W
shot C10-hall-done
click 712 104
expect task:Finish done $W
# D: the second level: the lodge, its bench close-up, the crowbar on the crate, the journal, the end.
expect level level2 $W
expect screen scripts/game.lua $W
expect room lodge $W
expect gamewindow shown $W
expect dialog 0:ready $W
wait 500
shot D1-arrival
click 712 726
expect dialog closed $W
expect roommode 0 $W
wait 500
shot D2-lodge
click 111 274
wait 400
click 603 351
wait 400
click 311 476
expect task:FindTrowel done $W
click 778 412
expect task:FindGloves done $W
click 550 67
expect task:FindNest done $W
wait 500
shot D3-finds5
click 70 559
wait 400
click 684 200
expect task:FindCones done $W
click 473 566
expect task:FindApple done $W
click 211 613
expect task:FindOilCan done $W
wait 500
shot D4-lodge-found
move 420 404
wait 300
click 420 404
expect room bench $W
expect roommode 0 $W
wait 1000
shot D5-bench
click 566 301
expect task:FindSecateurs done $W
click 249 451
expect task:FindTwine done $W
click 610 466
expect task:FindSeeds done $W
click 500 481
expect inventory crowbar $W
expect task:FindCrowbar done $W
wait 500
shot D6-bench-found
move 414 560
wait 300
click 414 560
expect room lodge $W
expect roommode 0 $W
move 190 718
wait 500
click 190 718
wait 500
move 690 628
wait 300
click 690 628
expect task:OpenCrate done $W
expect task:ShowJournal done $W
wait 1000
shot D7-crate-open
click 698 605
expect task:FindJournal done $W
# The level's closing conversation, then the way back to the menu.
expect dialog 0:ready $W
shot D8-lodge-done
click 712 726
# The last task quits the level as it is done, and the level's state goes with it: the way back to
# the menu is the sign that it was done (a look at the task itself may come only after the level went).
waitwindow mainmenu $W
# Back in the menu the game says the demo is over and offers to begin again: No stays.
waitwindow yesno_ask $W
wait 800
shot D9-finished
clickwindow no $W
expect screen scripts/mainmenu.lua $W
wait 3000
copy $user/profiles.dat D9-profiles.dat
shot D9-menu
# The end: Quit and Yes
clickwindow quit $W
expect screen scripts/yesno_quit.lua $W
waitwindow yes $W
wait 800
shot E1-quit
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
  exec timeout -k 5 -s KILL 600 "$game" --multiple
) > "$out/stdout.txt" 2> "$out/stderr.txt" &
pid=$!
# A script cut short (a screen or an answer that never came) closes the window, which the game may
# answer with its quit question: give it 20 s to end by itself, then stop it.
ended=""
while kill -0 "$pid" 2>/dev/null; do
  if [ -z "$ended" ] && grep -q '^end ' "$out/shots/steps.txt" 2>/dev/null; then ended=$(date +%s); fi
  if [ -n "$ended" ] && [ $(( $(date +%s) - ended )) -ge 20 ]; then
    pkill -KILL -P "$pid" 2>/dev/null; kill -KILL "$pid" 2>/dev/null
    echo "NOTE: velmora did not end within 20 s of the script's end; stopped"
    break
  fi
  sleep 1
done
wait "$pid"
code=$?
echo "velmora ended with $code after $(( $(date +%s) - start )) s"
[ "$code" = 0 ] || fail "velmora ended with $code (137: it did not end in time and was stopped); stderr:"$'\n'"$(tail -n 20 "$out/stderr.txt")"

steps="$out/shots/steps.txt"
for folder in $user; do user="$folder"; break; done
[ -f "$steps" ] || { fail "the event script was not played (no steps.txt)"; exit 1; }
grep -q '^start ' "$steps" || fail "the event script did not start"
ran() { grep -q "^shot $1\$" "$steps"; }

# Every wait and expectation was met (the no-sound message may not come); the first that was not
# says why the steps after it did not run.
grep '^timeout ' "$steps" | grep -v ' ok after ' | while read -r line; do echo "FAIL: $line"; done
grep '^timeout ' "$steps" | grep -qv ' ok after ' && failures=$((failures + 1))
for shot in $(grep '^shot ' "$out/script.txt" | cut -d' ' -f2); do
  if ran "$shot"; then
    [ -s "$out/shots/$shot.png" ] || fail "$shot: no screenshot"
    echo "ran     $shot  ($out/shots/$shot.png)"
  else
    fail "$shot did not run"
  fi
done
grep -q '^no-shot ' "$steps" && fail "screenshots could not be written: $(grep '^no-shot ' "$steps" | tr '\n' ' ')"
# Quit and Yes end the game while the script still waits: its close box must not be what did it.
grep -q '^quit ' "$steps" && fail "Quit and Yes did not end the game; the script's close box did"

# The files at the steps that copied them.
grep -q 'Ann' "$out/shots/A4-profiles.dat" 2>/dev/null || fail "A4: profiles.dat does not hold the new profile Ann"
grep -q 'Ann' "$out/shots/A4-settings.cfg" 2>/dev/null || fail "A4: settings.cfg does not name Ann"
# The first play's progress went into the profile on the way back to the menu, the end of the
# second level again.
cmp -s "$out/shots/A4-profiles.dat" "$out/shots/B15-profiles.dat" && fail "B15: profiles.dat is unchanged after the first play"
cmp -s "$out/shots/B15-profiles.dat" "$out/shots/D9-profiles.dat" && fail "D9: profiles.dat is unchanged after the levels"
# The shell ran its whole shut-down: the settings are stored at the end.
[ -f "$user/settings.cfg" ] || fail "no settings.cfg after the game ended"
[ -f "$user/logfile.txt" ] || fail "no log in the user folder ($user/logfile.txt)"
if grep -q 'Lua error' "$user/logfile.txt" 2>/dev/null; then
  echo "NOTE: script errors in the log:"; grep 'Lua error' "$user/logfile.txt" | head -n 5 | sed 's/^/  /'
fi

# The no-sound message: once without a device (its line on stderr and its window over the menu);
# neither with the null device.
said=$(grep -c 'no sound device' "$out/stderr.txt")
met=$(grep -c '^met .* ok after ' "$steps" | tr -d ' ')
if [ "$mode" = nosound ]; then
  [ "$said" = 1 ] || fail "without a sound device the no-sound line came $said times, not once"
  [ "$met" = 1 ] || fail "without a sound device the no-sound message did not show over the menu"
else
  [ "$said" = 0 ] || fail "the null sound device was refused: $(grep -m1 'no sound device' "$out/stderr.txt")"
  [ "$met" = 0 ] || fail "the no-sound message showed although the null sound device was there"
fi

echo "screenshots and files: $out/shots"
[ "$failures" = 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "play-through ($mode): passed"
