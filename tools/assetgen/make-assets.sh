#!/usr/bin/env bash
# Re-makes the game's own pictures, animations, effects, level files and sounds under assets/.
# The results are checked in, so building and playing never need these tools.
# Debian packages it needs: python3 python3-cairo python3-numpy python3-pil fonts-dejavu-core
#                           sox espeak-ng vorbis-tools
# Usage: make-assets.sh [preview-folder]   (a folder also gets the designer's pictures: every scene
# with its finds outlined and measured, see preview.py)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# The system interpreter: the Debian packages above install their modules for it.
py=/usr/bin/python3
for tool in "$py" sox espeak-ng oggenc; do
  command -v "$tool" >/dev/null || { echo "make-assets: $tool is missing (see the package list at the top)" >&2; exit 1; }
done
"$py" -c 'import cairo, numpy, PIL' 2>/dev/null || { echo "make-assets: python3-cairo, python3-numpy or python3-pil is missing" >&2; exit 1; }
preview="${1:-}"
[ -n "$preview" ] && mkdir -p "$preview" && preview="$(cd "$preview" && pwd)"
cd "$here"
"$py" hall.py
"$py" closeup.py
"$py" lodge.py
"$py" interface.py
"$py" screens.py
"$py" effects.py
# sox warns about every clipped sample of its float steps; the final level is set afterwards.
"$py" sounds.py 2> >(grep -v 'sox WARN' >&2)
# Last, because it also checks that every file the levels name exists.
"$py" levels.py
[ -n "$preview" ] && "$py" preview.py "$preview"
echo "make-assets: done"
