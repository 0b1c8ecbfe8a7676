#!/bin/sh
# Regenerates the pictures into OUTDIR and requires them to be byte-for-byte
# the committed ui/art/ files; then checks the committed files themselves:
# pictures.cpp compiles against ui/pictures.h, and (with python3) an
# independent reader of the BMP/ICO layout agrees with pictures.cpp pixel for
# pixel. CTest runs it with the artgen the build made; without one it builds
# its own with $CXX (default g++).
# Usage: tools/artgen/check.sh OUTDIR [ARTGEN]
set -eu
[ $# -eq 1 ] || [ $# -eq 2 ] || { echo "usage: $0 OUTDIR [ARTGEN]" >&2; exit 2; }
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$1
mkdir -p "$out"
pictures="refresh.bmp confirm.bmp brimquell.ico pictures.cpp"
# Files left from an earlier run must not pass for ones this run failed to make.
for f in $pictures; do rm -f "$out/$f"; done
cxx=${CXX:-g++}

artgen=${2:-}
if [ -z "$artgen" ]; then
  artgen=$out/artgen
  "$cxx" -std=c++17 -O2 -Wall -Wextra -Werror "$root"/tools/artgen/*.cpp -o "$artgen"
fi
"$artgen" "$out" >/dev/null

status=0
for f in $pictures; do
  if ! cmp "$out/$f" "$root/ui/art/$f"; then
    echo "check: $out/$f differs from ui/art/$f: regenerate with make art and commit" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] || exit 1

if ! "$cxx" -std=c++17 -Wall -Wextra -Werror -I"$root" -fsyntax-only "$root/ui/art/pictures.cpp"; then
  echo "check: ui/art/pictures.cpp does not compile against ui/pictures.h" >&2
  exit 1
fi

if ! command -v python3 >/dev/null 2>&1; then
  echo "check: python3 missing, file layout not checked"
  echo "check: ui/art is up to date"
  exit 0
fi
python3 - "$root/ui/art" <<'PY' || { echo "check: ui/art files are malformed" >&2; exit 1; }
import re, struct, sys
art = sys.argv[1]
src = open(art + "/pictures.cpp").read()

def array(name):
    body = re.search(r"k%s\[[^]]*\] = \{(.*?)\};" % name, src, re.S).group(1)
    return [int(v, 0) for v in re.findall(r"0x[0-9A-F]+|\d+", body)]

def dib(data, at, w, h, bpp, height_field):
    size, bw, bh, planes, bits, comp = struct.unpack_from("<IiiHHI", data, at)
    assert (size, bw, bh, planes, bits, comp) == (40, w, height_field, 1, bpp, 0), "DIB header"
    stride = (w * bpp // 8 + 3) // 4 * 4
    rows = at + 40
    px = []
    for y in range(h):  # stored bottom-up
        r = rows + (h - 1 - y) * stride
        for x in range(w):
            b, g, rr = data[r + x * bpp // 8: r + x * bpp // 8 + 3]
            if bpp == 32:
                assert data[r + x * 4 + 3] == 0, "32 bpp top byte"
            px.append(rr << 16 | g << 8 | b)
        assert not any(data[r + w * bpp // 8: r + stride]), "row padding"
    return px, rows + h * stride

def bmp(name, picture, bpp):
    data = open("%s/%s" % (art, name), "rb").read()
    magic, size, _, offset = struct.unpack_from("<2sIII", data, 0)
    assert magic == b"BM" and size == len(data) and offset == 54, name + " file header"
    px, end = dib(data, 14, 32, 32, bpp, 32)
    assert end == len(data), name + " length"
    assert px == array(picture + "Pixels"), name + " differs from pictures.cpp"
    assert px[31 * 32] == 0xFFFFFF, name + " bottom-left pixel is not white"

bmp("refresh.bmp", "RefreshGlyph", 32)
bmp("confirm.bmp", "ConfirmGlyph", 24)

ico = open(art + "/brimquell.ico", "rb").read()
assert struct.unpack_from("<HHH", ico, 0) == (0, 1, 2), "ICO directory"
for i, (size, picture) in enumerate([(16, "AppIcon16"), (32, "AppIcon32")]):
    w, h, colours, _, planes, bits, length, offset = struct.unpack_from("<BBBBHHII", ico, 6 + 16 * i)
    assert (w, h, colours, planes, bits) == (size, size, 0, 1, 24), "ICO entry %d" % i
    px, mask_at = dib(ico, offset, size, size, 24, 2 * size)
    mask_stride = (size + 31) // 32 * 4
    mask = []
    for y in range(size):
        r = mask_at + (size - 1 - y) * mask_stride
        mask += [ico[r + x // 8] >> (7 - x % 8) & 1 for x in range(size)]
    assert mask_at + size * mask_stride == offset + length, "ICO image %d length" % i
    assert px == array(picture + "Pixels"), picture + " colours differ from pictures.cpp"
    assert mask == array(picture + "Mask"), picture + " mask differs from pictures.cpp"
    assert all(p == 0 for p, m in zip(px, mask) if m), picture + " transparent pixels not black"
    assert 0 < mask.count(0), picture + " is empty"
assert offset + length == len(ico), "ICO length"
PY
echo "check: ui/art is up to date"
