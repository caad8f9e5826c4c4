# Sourced by the scripts that measure the game in a real window: a private 1280x800 Xvfb (it picks a
# free display itself and says which) and the game in it, with a sound device through SDL's disk driver,
# a fresh user folder and a test event script, ended on exit in a way that cannot hang: SIGTERM, a
# bounded wait, SIGKILL (the game may be asking whether to quit, or saving).
#   open_window WHO LABEL   sets work (a scratch folder) and DISPLAY; says "not measured" and exits when
#                           there is no Xvfb or it does not start
#   start_game GAME SCRIPT  sets gpid and steps (the script's progress file); out.txt in work holds
#                           what the game printed
work="$(mktemp -d)"
xpid=""
gpid=""
finish() {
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

open_window() {
  command -v Xvfb >/dev/null || { echo "$1: $2: no Xvfb here; not measured"; exit 0; }
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.txt" 2>&1 &
  xpid=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  display="$(head -n 1 "$work/display" 2>/dev/null)"
  if [ -z "$display" ]; then echo "$1: $2: Xvfb did not start; not measured"; exit 0; fi
  export DISPLAY=":$display"
}

start_game() {
  mkdir -p "$work/home/run" "$work/shots"
  chmod 700 "$work/home/run"
  (
    export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
    export XDG_CACHE_HOME="$work/home/cache" XDG_RUNTIME_DIR="$work/home/run"
    export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
    export VELMORA_TEST_EVENTS="$2" VELMORA_TEST_SHOTS="$work/shots"
    exec "$1" --multiple
  ) >"$work/out.txt" 2>&1 &
  gpid=$!
  steps="$work/shots/steps.txt"
}
