#!/usr/bin/env bash
# Loads the generator's effects, animations and pictures through the framework (headless, no display).
# Usage: check-assets.sh <build folder>   (a configured build in which the core libraries and
# mg_testsupport are built: cmake --build <folder> --target core_luaparticlesystem core_sprite mg_testsupport)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "${1:?build folder}" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
# shellcheck disable=SC2046
g++ -std=c++20 -I"$root" -I"$build" "$here/assetcheck.cpp" -o "$tmp/assetcheck" \
  -Wl,--start-group $(find "$build/core" "$build/platform" "$build/win32" "$build/tests/support" -name '*.a') -Wl,--end-group \
  $(pkg-config --libs sdl2) -lpng -ljpeg -lz -lvorbisfile -lvorbis -logg -lopenjp2 -lfreetype $(pkg-config --libs-only-l asan 2>/dev/null || true) \
  $(grep -q 'MG_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" && echo -fsanitize=address,undefined)
cd "$root"
names="$(cd assets && git ls-files 'fx/*.lua' '*.xml' | grep -v -e strings.xml -e '^levels/' -e '^anim/') $(cd assets && git ls-files '*.png' '*.jpg')"
# shellcheck disable=SC2086
"$tmp/assetcheck" $names
