#!/usr/bin/env bash
# The whole shell flow of the real velmora under SDL's dummy drivers, led by a test event script
# from a fresh user folder: a new profile, Options (a volume set by a click on its slider, then
# back, which stores it), Credits and back, the story pages to their end, Play into the first
# level, the pause menu, back to the menu, Quit and Yes. Afterwards the profile and settings files
# must hold the profile and the new volume, and the game must have ended by itself with status 0.
# Usage: shellflow.sh <velmora> <output folder>
set -u
game="${1:?velmora}"
out="${2:?output folder}"
rm -rf "$out"
mkdir -p "$out/home/run" "$out/shots"
chmod 700 "$out/home/run"
home="$out/home"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The effects slider spans x 437..737 on the options screen: a click at 70% of it is volume 70.
sfx_x=$((437 + 210))
W=40000
cat > "$out/script.txt" <<EOF
waitwindow chooser $W
wait 1200
shot 0-chooser
clickwindow newname $W
type Flo
wait 300
clickwindow addbutton $W
wait 800
clickwindow playbutton $W
waitwindow mainmenu $W
wait 1500
# Without a sound device a message comes over the menu; its button lets it go.
clickwindowif ok 3000
wait 800
shot 1-menu
clickwindow options $W
waitwindow optionsback $W
wait 1200
click $sfx_x 294
wait 500
move 600 500
wait 500
shot 2-options
clickwindow optionsback $W
wait 1500
clickwindow credits $W
waitwindow creditsback $W
wait 1500
shot 3-credits
clickwindow creditsback $W
wait 1500
clickwindow about $W
waitwindow aboutnext $W
wait 1500
shot 4-story
clickwindow aboutnext $W
wait 1500
clickwindow aboutnext $W
wait 1500
clickwindow aboutnext $W
wait 1500
clickwindow aboutnext $W
wait 2500
shot 5-back
clickwindow play $W
waitwindow playfield $W
# The level opens on its story pages; Skip goes to the room. Under load the pages come late and a
# click before they take one is lost, so the game is asked when they do.
expect gamewindow shown $W
expect intro 0:ready $W
click 100 719
expect intro none $W
# The room's first tutorial question comes once the pages have faded out.
expect tutorial showing $W
wait 1000
shot 6-level
move 400 420
wait 300
key escape
waitwindow PauseWindow $W
wait 1200
shot 7-pause
clickwindow tomenu $W
waitwindow yesno_menu $W
wait 800
clickwindow yes $W
expect screen scripts/mainmenu.lua $W
waitwindow mainmenu $W
wait 2500
shot 8-menu
clickwindow quit $W
waitwindow yesno_quit $W
wait 800
clickwindow yes $W
wait 15000
quit
EOF

start=$(date +%s)
(
  cd "$out" || exit 1
  export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
  # SDL's disk audio writing to nowhere: a sound device that plays silently, so the sliders show.
  export XDG_RUNTIME_DIR="$home/run" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
  export VELMORA_TEST_EVENTS="$out/script.txt" VELMORA_TEST_SHOTS="$out/shots"
  exec timeout -k 5 -s KILL 180 "$game" --multiple
) > "$out/stdout.txt" 2> "$out/stderr.txt"
code=$?
echo "velmora ended with $code after $(( $(date +%s) - start )) s"
[ "$code" = 0 ] || fail "velmora ended with $code (124 or 137: it did not end in time); stderr:"$'\n'"$(tail -n 20 "$out/stderr.txt")"

steps="$out/shots/steps.txt"
[ -f "$steps" ] || { fail "the event script was not played (no steps.txt)"; exit 1; }
# A window that did not come in time drops the rest of the script ("abandoned").
if grep -q '^abandoned ' "$steps"; then
  fail "a screen did not come: $(grep '^timeout ' "$steps" | tail -n 1)"
fi
# The game ends on the Yes of the quit question, before the script's own end.
yes_line=$(grep -n '^clickwindow yes ' "$out/script.txt" | tail -n 1 | cut -d: -f1)
grep -q "^met $out/script.txt:$yes_line yes " "$steps" ||
  fail "the script did not reach the quit question's Yes (last step: $(tail -n 1 "$steps"))"
# The script's own close box at its end must not be what ended the game: Quit and Yes did.
grep -q '^quit ' "$steps" && fail "Quit and Yes did not end the game; the script's close box did"
for shot in $(grep '^shot ' "$out/script.txt" | cut -d' ' -f2); do
  grep -q "^shot $shot\$" "$steps" && [ -s "$out/shots/$shot.png" ] || fail "$shot: no screenshot"
done

user=""
for folder in "$home"/data/*/Velmora; do user="$folder"; break; done
[ -n "$user" ] && [ -d "$user" ] || { fail "no user folder under $home/data"; exit 1; }
grep -q 'Flo' "$user/profiles.dat" 2>/dev/null || fail "profiles.dat does not hold the new profile Flo"

# settings.cfg: name length, name, full screen, running-time length, running time, effects
# volume, music volume, mute (one byte each but the two texts).
settings="$user/settings.cfg"
if [ -f "$settings" ]; then
  read -r -a bytes <<< "$(od -An -tu1 -v "$settings" | tr -s ' \n' '  ')"
  n=${#bytes[@]}
  name_len=${bytes[0]:-0}
  name=""
  for ((i = 1; i <= name_len && i < n; i++)); do name+=$(printf "\\$(printf '%03o' "${bytes[i]}")"); done
  at=$((1 + name_len + 1))
  text_len=${bytes[at]:-0}
  at=$((at + 1 + text_len))
  sfx=${bytes[at]:-none}
  [ "$name" = Flo ] || fail "settings.cfg names \"$name\", not Flo"
  [ "$sfx" = 70 ] || fail "settings.cfg holds the effects volume $sfx, not the 70 set on the slider"
  [ "$((at + 3))" = "$n" ] || fail "settings.cfg is $n bytes, not $((at + 3))"
else
  fail "no settings.cfg after the game ended"
fi
if grep -q 'Lua error\|lua_resume\|script stopped\|failed:\|does not load' "$user/logfile.txt" 2>/dev/null; then
  fail "script errors in the log: $(grep -m3 'Lua error\|lua_resume\|script stopped\|failed:\|does not load' "$user/logfile.txt" | tr '\n' ' ')"
fi

echo "screenshots: $out/shots"
[ "$failures" = 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "shell flow: passed"
