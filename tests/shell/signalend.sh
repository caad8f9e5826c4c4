#!/usr/bin/env bash
# The session ends the real velmora with SIGTERM, under SDL's dummy drivers from a fresh user folder:
# first in the level (after the intro and the tutorial's question), then, started again, in the menu
# after the saved progress came back. Each time the game must end by itself with status 0, with
# nothing asked, having saved the progress and the settings and said so in its log.
# Usage: signalend.sh <velmora> <output folder>
set -u
game="$(realpath "${1:?velmora}")"
out="${2:?output folder}"
rm -rf "$out"
mkdir -p "$out/home/run"
chmod 700 "$out/home/run"
home="$out/home"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
W=60000

cat > "$out/level.txt" <<EOF
waitwindow chooser $W
clickwindow newname $W
type Sig
wait 300
clickwindow addbutton $W
wait 800
clickwindow playbutton $W
waitwindow mainmenu $W
expect screen scripts/mainmenu.lua $W
clickwindow play $W
waitwindow playfield $W
expect gamewindow shown $W
expect intro 0:ready $W
click 900 725
expect intro 1:ready $W
click 900 725
expect intro 2:ready $W
click 900 725
expect task:AfterIntro done $W
expect tutorial showing $W
click 496 300
expect task:TutStart done $W
note signal
wait $W
EOF

cat > "$out/menu.txt" <<EOF
waitwindow mainmenu $W
expect screen scripts/mainmenu.lua $W
clickwindow play $W
waitwindow playfield $W
expect gamewindow shown $W
expect task:TutStart done $W
note restored
expect roommode 0 $W
wait 1000
move 400 420
wait 300
key escape
waitwindow PauseWindow $W
clickwindow tomenu $W
waitwindow yes $W
wait 500
clickwindow yes $W
waitwindow mainmenu $W
expect screen scripts/mainmenu.lua $W
wait 1000
note signal
wait $W
EOF

# Plays the script until it notes "signal", sends SIGTERM and waits for the end; the status
# (or "none" when the script never got there, "hung" when the game did not end).
run() {
  local script="$1" shots="$out/$2"
  mkdir -p "$shots"
  (
    cd "$out" || exit 1
    export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
    export XDG_RUNTIME_DIR="$home/run" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
    export VELMORA_TEST_EVENTS="$script" VELMORA_TEST_SHOTS="$shots"
    exec "$game" --multiple
  ) > "$shots/stdout.txt" 2> "$shots/stderr.txt" &
  local pid=$! waited=0
  until grep -q '^note signal' "$shots/steps.txt" 2>/dev/null; do
    if ! kill -0 "$pid" 2>/dev/null || grep -q '^abandoned ' "$shots/steps.txt" 2>/dev/null || [ "$waited" -ge 1800 ]; then
      kill -KILL "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
      echo none
      return
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  kill -TERM "$pid"
  # The game saves and ends within seconds; a question on the screen would keep it for ever.
  for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null
    echo hung
    return
  fi
  wait "$pid"
  echo $?
}

# The progress block's length of the first profile in profiles.dat (version, count, name, two
# flags, level name, a 32-bit word, then the length).
progress_length() {
  local -a b
  read -r -a b <<< "$(od -An -tu1 -v "$1" | tr -s ' \n' '  ')"
  local at=$((10 + 1))
  at=$((at + 1 + ${b[at]:-0} + 2))
  at=$((at + 1 + ${b[at]:-0} + 4))
  echo $((${b[at]:-0} + 256 * ${b[at + 1]:-0} + 65536 * ${b[at + 2]:-0}))
}

check_run() {
  local what="$1" code="$2" shots="$out/$3"
  case "$code" in
    0) ;;
    none) fail "$what: the script did not reach the signal (last step: $(tail -n 1 "$shots/steps.txt" 2>/dev/null))" ;;
    hung) fail "$what: SIGTERM did not end the game in 30 s" ;;
    *) fail "$what: velmora ended with $code; stderr: $(tail -n 5 "$shots/stderr.txt")" ;;
  esac
  user=""
  for folder in "$home"/data/*/Velmora; do user="$folder"; break; done
  [ -n "$user" ] || { fail "$what: no user folder"; return; }
  grep -q 'The session asks the game to end; the progress is saved and the game ends' "$user/logfile.txt" 2>/dev/null ||
    fail "$what: the log does not say the progress was saved at the session's request"
  grep -q 'Sig' "$user/profiles.dat" 2>/dev/null || fail "$what: profiles.dat does not hold the profile Sig"
  [ "$(head -c 4 "$user/settings.cfg" 2>/dev/null)" = $'\x03Sig' ] || fail "$what: settings.cfg does not name Sig"
  [ "$(progress_length "$user/profiles.dat")" -gt 0 ] || fail "$what: no progress saved in profiles.dat"
}

start=$(date +%s)
code=$(run "$out/level.txt" level)
check_run "in the level" "$code" level
code=$(run "$out/menu.txt" menu)
grep -q '^note restored' "$out/menu/steps.txt" 2>/dev/null || fail "the progress saved at the signal did not come back"
check_run "in the menu" "$code" menu
echo "two runs ended by SIGTERM in $(( $(date +%s) - start )) s"
[ "$failures" = 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "signal end: passed"
