#!/bin/sh
# Renders the glyphs and icons into one PNG for looking at them: each picture
# 8x (nearest neighbour) on white, then on the blue button bar (91,123,178)
# with the glyphs' white and the icons' masked pixels see-through, then 1:1
# and 2x strips on the bar and on white.
# Usage: tools/artgen/preview.sh OUT.png
set -eu
[ $# -eq 1 ] || { echo "usage: $0 OUT.png" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
${CXX:-g++} -std=c++17 -O2 -Wall -Wextra -Werror "$here"/*.cpp -o "$work/artgen"
"$work/artgen" --preview "$1"
echo "preview: $1"
