#!/usr/bin/env bash
# Regenerates the game's vector fonts in assets/fonts from the DejaVu family (fonts-dejavu-core)
# with mg-font, and puts DejaVu's licence beside them. Usage: make-asset-fonts.sh [mg-font]
# Without an mg-font binary the converter is compiled into a temporary folder first.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
dejavu=/usr/share/fonts/truetype/dejavu
out="$root/assets/fonts"
# The game's texts, Latin-1 and Latin Extended-A, general punctuation, currency and letterlike signs.
ranges="20-7E,A0-17F,192,2C6-2DD,2000-206F,20A0-20CF,2100-2183"

tool="${1:-}"
tmp=""
if [ -z "$tool" ]; then
  tmp="$(mktemp -d)"
  trap 'rm -rf "$tmp"' EXIT
  # shellcheck disable=SC2046
  c++ -std=c++20 -O2 -o "$tmp/mg-font" "$here/mg_font.cpp" $(pkg-config --cflags --libs freetype2)
  tool="$tmp/mg-font"
fi

mkdir -p "$out"
convert() {  # name source
  "$tool" --ranges "$ranges" "$dejavu/$2" "$out/$1"
}
convert default.mvec DejaVuSans.ttf
convert arial.mvec DejaVuSans.ttf
convert georgia.mvec DejaVuSerif.ttf
convert georgia_cur.mvec DejaVuSerif-Italic.ttf
convert mcorsiva.mvec DejaVuSerif-Italic.ttf
cp /usr/share/doc/fonts-dejavu-core/copyright "$out/LICENSE-DejaVu.txt"
