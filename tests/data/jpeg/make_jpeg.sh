#!/usr/bin/env bash
# JPEG fixtures made with libjpeg-turbo's cjpeg from a small synthetic picture; the expected
# pixels beside each are what djpeg decodes from the same file (default settings).
set -euo pipefail
cd "$(dirname "$0")"
python3 - <<'PY'
w, h = 33, 35  # not a multiple of the MCU size, so edge blocks and row padding both matter
with open('/tmp/quillon_source.ppm', 'wb') as f:
    f.write(b'P6\n%d %d\n255\n' % (w, h))
    for y in range(h):
        for x in range(w):
            f.write(bytes([(x * 255) // (w - 1), (y * 255) // (h - 1), ((x + y) * 37) & 255]))
PY
cjpeg -quality 90 -outfile baseline.jpg /tmp/quillon_source.ppm
cjpeg -quality 90 -progressive -outfile progressive.jpg /tmp/quillon_source.ppm
cjpeg -quality 90 -grayscale -outfile gray.jpg /tmp/quillon_source.ppm
# Cut halfway through the entropy-coded data that follows the start-of-scan marker.
python3 -c "
d = open('baseline.jpg', 'rb').read()
sos = d.index(b'\\xff\\xda')
open('truncated_half.jpg', 'wb').write(d[:sos + (len(d) - sos) // 2])"
for f in baseline progressive; do djpeg -ppm -outfile $f.ppm $f.jpg; done
# djpeg warns about the premature end (exit status 2) and decodes what is there.
djpeg -ppm -outfile truncated_half.ppm truncated_half.jpg || [ $? -eq 2 ]
djpeg -pnm -outfile gray.pgm gray.jpg
# Malformed: text named .jpg, and a file cut inside its header (before any row).
printf 'this is not a JPEG file\n' > ../malformed-images/jpeg_not_a_jpeg.jpg
head -c 120 baseline.jpg > ../malformed-images/jpeg_truncated_header.jpg
rm /tmp/quillon_source.ppm
