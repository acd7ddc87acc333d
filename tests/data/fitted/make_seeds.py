# Writes the seeds of fitted_tables_fuzzer (see NOTES.md); run from the top of the tree.
import random, os
d='tests/data/fitted'
def write(name, w, h, q, flags, pixels):
    open(os.path.join(d, name), 'wb').write(bytes([w - 1, h - 1, q, flags]) + bytes(pixels))
write('one-pixel', 1, 1, 100, 0, [255, 0, 0])
r = random.Random(13)
write('noise-17x13-q95-444', 17, 13, 95, 1, [r.randrange(256) for _ in range(17 * 13 * 3)])
# Grey noise with a black block and a block white in its left five columns, at quality 100.
state = 5
px = []
for y in range(64):
    for x in range(192):
        state = (state * 1103515245 + 12345) & 0xFFFFFFFF
        grey = (state >> 8) & 0xFF
        if y < 8 and 16 <= x < 32:
            grey = 255 if 24 <= x < 29 else 0
        px += [grey] * 3
write('longest-codes-192x64-q100', 192, 64, 100, 0, px)
write('longest-codes-192x64-q100-planes', 192, 64, 100, 2, px)
