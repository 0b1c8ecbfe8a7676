#!/bin/sh
# Regenerates the pictures into OUTDIR and requires them to be byte-for-byte
# the committed ui/art/ files; then makes pictures.cpp from the committed files
# as the build does, and checks it: it compiles against ui/pictures.h, and
# (with python3) an independent reader of the BMP/ICO/PNG layout agrees with
# it pixel for pixel. CTest runs it with the artgen the build made; without one
# it builds its own with $CXX (default g++).
# Usage: tools/artgen/check.sh OUTDIR [ARTGEN]
set -eu
[ $# -eq 1 ] || [ $# -eq 2 ] || { echo "usage: $0 OUTDIR [ARTGEN]" >&2; exit 2; }
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$1
mkdir -p "$out"
pictures="refresh.bmp refresh-48.bmp refresh-64.bmp confirm.bmp confirm-48.bmp confirm-64.bmp
  brimquell.ico"
# Files left from an earlier run must not pass for ones this run failed to make.
for f in $pictures pictures.cpp; do rm -f "$out/$f"; done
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

"$artgen" --source "$root/ui/art" "$out/pictures.cpp"
if ! "$cxx" -std=c++17 -Wall -Wextra -Werror -I"$root" -fsyntax-only "$out/pictures.cpp"; then
  echo "check: the pictures.cpp made from ui/art does not compile against ui/pictures.h" >&2
  exit 1
fi

if ! command -v python3 >/dev/null 2>&1; then
  echo "check: python3 missing, file layout not checked"
  echo "check: ui/art is up to date"
  exit 0
fi
python3 - "$root/ui/art" "$out/pictures.cpp" <<'PY' || { echo "check: ui/art files are malformed" >&2; exit 1; }
import re, struct, sys, zlib
art = sys.argv[1]
src = open(sys.argv[2]).read()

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

def bmp(name, picture, size, bpp):
    data = open("%s/%s" % (art, name), "rb").read()
    magic, length, _, offset = struct.unpack_from("<2sIII", data, 0)
    assert magic == b"BM" and length == len(data) and offset == 54, name + " file header"
    px, end = dib(data, 14, size, size, bpp, size)
    assert end == len(data), name + " length"
    assert px == array(picture + "Pixels"), name + " differs from pictures.cpp"
    assert px[(size - 1) * size] == 0xFFFFFF, name + " bottom-left pixel is not white"

for glyph, picture, bpp in [("refresh", "RefreshGlyph", 32), ("confirm", "ConfirmGlyph", 24)]:
    for size, suffix in [(32, ""), (48, "-48"), (64, "-64")]:
        bmp(glyph + suffix + ".bmp", picture + str(size), size, bpp)

# Each size is drawn from the geometry, not stretched from another: the
# shapes keep their place and extent at every scale, and 2x is no pixel
# doubling of 1x.
def extent(px, size, ground):
    xs = [i % size for i, p in enumerate(px) if p != ground]
    ys = [i // size for i, p in enumerate(px) if p != ground]
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1

for picture, ground in [("RefreshGlyph", 0xFFFFFF), ("ConfirmGlyph", 0xFFFFFF), ("AppIcon", 0)]:
    one = array(picture + "32Pixels")
    box = extent(one, 32, ground)
    for size in (48, 64):
        scaled = array("%s%dPixels" % (picture, size))
        got = extent(scaled, size, ground)
        assert all(abs(g - b * size / 32) <= 1.5 for g, b in zip(got, box)), \
            "%s at %d px covers %r, not %r scaled" % (picture, size, got, box)
    doubled = [one[(y // 2) * 32 + x // 2] for y in range(64) for x in range(64)]
    assert array(picture + "64Pixels") != doubled, picture + " at 64 px is 32 px stretched"

def png(data):
    """The RGBA pixels of a PNG as (0x00RRGGBB, alpha) pairs, top row first."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "PNG signature"
    at, idat, header = 8, b"", None
    while at < len(data):
        n, kind = struct.unpack_from(">I4s", data, at)
        chunk = data[at + 8: at + 8 + n]
        assert struct.unpack_from(">I", data, at + 8 + n)[0] == zlib.crc32(kind + chunk), "PNG CRC"
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", chunk)
        elif kind == b"IDAT":
            idat += chunk
        at += 12 + n
    w, h, depth, colour, _, _, interlace = header
    assert (depth, colour, interlace) == (8, 6, 0), "PNG: 8-bit RGBA, not interlaced"
    raw, stride, px = zlib.decompress(idat), 1 + 4 * w, []
    for y in range(h):
        assert raw[y * stride] == 0, "PNG rows are not filtered"
        row = raw[y * stride + 1: (y + 1) * stride]
        px += [(row[i] << 16 | row[i + 1] << 8 | row[i + 2], row[i + 3]) for i in range(0, 4 * w, 4)]
    return w, h, px

ico = open(art + "/brimquell.ico", "rb").read()
sizes = [16, 20, 24, 32, 40, 48, 64, 256]
assert struct.unpack_from("<HHH", ico, 0) == (0, 1, len(sizes)), "ICO directory"
end = 6 + 16 * len(sizes)
for i, size in enumerate(sizes):
    w, h, colours, _, planes, bits, length, offset = struct.unpack_from("<BBBBHHII", ico, 6 + 16 * i)
    assert offset == end, "ICO image %d is not where the last one ended" % i
    end = offset + length
    if size == 256:
        assert (w, h, colours, planes, bits) == (0, 0, 0, 1, 32), "ICO entry %d" % i
        pw, ph, px = png(ico[offset:end])
        assert (pw, ph) == (256, 256), "the 256 px icon's size"
        assert all(a in (0, 255) for _, a in px), "the 256 px icon's alpha is a mask"
        assert 0 < sum(1 for _, a in px if a), "the 256 px icon is empty"
        continue
    picture = "AppIcon%d" % size
    assert (w, h, colours, planes, bits) == (size, size, 0, 1, 24), "ICO entry %d" % i
    px, mask_at = dib(ico, offset, size, size, 24, 2 * size)
    mask_stride = (size + 31) // 32 * 4
    mask = []
    for y in range(size):
        r = mask_at + (size - 1 - y) * mask_stride
        mask += [ico[r + x // 8] >> (7 - x % 8) & 1 for x in range(size)]
    assert mask_at + size * mask_stride == end, "ICO image %d length" % i
    assert px == array(picture + "Pixels"), picture + " colours differ from pictures.cpp"
    assert mask == array(picture + "Mask"), picture + " mask differs from pictures.cpp"
    assert all(p == 0 for p, m in zip(px, mask) if m), picture + " transparent pixels not black"
    assert 0 < mask.count(0), picture + " is empty"
assert end == len(ico), "ICO length"
PY
echo "check: ui/art is up to date"
