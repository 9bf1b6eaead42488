#!/bin/sh
# The committed icons are what scripts/make-icon.py draws today, byte for
# byte, and the scalable icon, drawn by a real SVG renderer, looks like the
# PNG drawn from the same shapes.
#   icons_test.sh SOURCE_DIR [STAMP_DIR]
# With STAMP_DIR, a run that passed leaves there the checksums of the
# script, the icons and the Python that drew them; while none of those
# changed, the drawing (most of the test's time) is not done again.
set -eu
source=$1
stamp=${2:+$2/icons.passed}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
committed=$( (cd "$source" && find icons -type f && echo ./window/keycheck.png && echo ./window/keycheck.xpm && echo ./window/keycheck-64.xpm) \
  | sed 's|^icons|./icons|' | sort)
checked=$( (python3 --version; cd "$source" && sha256sum scripts/make-icon.py $committed) | sha256sum)
if [ -n "$stamp" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$checked" ]; then
  echo "icons: the script and the icons are as when they last matched"
else
  python3 "$source/scripts/make-icon.py" "$out"
  generated=$(cd "$out" && find . -type f | sort)
  [ "$generated" = "$committed" ] || { echo "FAIL: the script writes"; echo "$generated"; echo "but the tree holds"; echo "$committed"; exit 1; }
  for file in $generated; do
    cmp -s "$out/$file" "$source/$file" || { echo "FAIL: $file differs from what scripts/make-icon.py writes; run it and commit"; exit 1; }
  done
fi
rsvg-convert -w 256 -h 256 -o "$out/svg256.png" "$source/icons/hicolor/scalable/apps/keycheck.svg"
python3 - "$out/svg256.png" "$source/icons/hicolor/256x256/apps/keycheck.png" <<'PY'
import struct, sys, zlib

def rgba(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert (depth, colour) == (8, 6), "%s: not 8-bit RGBA" % path
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, stride, rows, prev = zlib.decompress(idat), width * 4, [], bytearray(width * 4)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if kind == 1: line[i] = (line[i] + a) & 255
            elif kind == 2: line[i] = (line[i] + b) & 255
            elif kind == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return width, height, rows

w1, h1, svg = rgba(sys.argv[1])
w2, h2, png = rgba(sys.argv[2])
assert (w1, h1) == (w2, h2), "sizes differ"
# Edges are anti-aliased differently; away from them the two must agree.
worst = total = 0
for a, b in zip(svg, png):
    for i in range(0, len(a), 4):
        diff = max(abs(a[i + k] - b[i + k]) for k in range(4)) if a[i + 3] and b[i + 3] else abs(a[i + 3] - b[i + 3])
        worst, total = max(worst, diff), total + diff
mean = total / (w1 * h1)
print("svg against png at 256: largest difference %d, mean %.3f" % (worst, mean))
if worst > 96 or mean > 1.0:
    sys.exit("FAIL: the SVG and the PNG icon do not show the same picture")
PY
[ -z "$stamp" ] || { mkdir -p "$(dirname "$stamp")" && echo "$checked" > "$stamp"; }
echo "icons: passed"
