#!/usr/bin/env python3
"""Compares two 8-bit RGB/RGBA PNG files pixel by pixel.

    pngdiff.py A.png B.png [--max-share PERCENT] [--max-share-over LEVELS PERCENT]
                           [--ignore X0,Y0,X1,Y1]

Passes when the sizes match, at most PERCENT of the pixels differ at all
(default 0) and at most the given share differs by more than LEVELS in a
channel (default: none may). --ignore leaves out a rectangle (X1, Y1
exclusive), e.g. a line of measured timings. Prints what it found either
way. Python's zlib only: no imaging library.
"""
import struct
import sys
import zlib


def read_png(path):
    with open(path, 'rb') as f:
        data = f.read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError(f'{path}: not a PNG file')
    pos, idat, header = 8, b'', None
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if zlib.crc32(data[pos + 4:pos + 8 + length]) != struct.unpack('>I', data[pos + 8 + length:pos + 12 + length])[0]:
            raise ValueError(f'{path}: bad CRC in chunk {kind!r}')
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat += body
        elif kind == b'IEND':
            break
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(f'{path}: only 8-bit RGB/RGBA without interlace')
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    # RGB only: an alpha channel is not part of the picture on screen.
    pixels = [bytes(r[i:i + 3]) for r in rows for i in range(0, stride, bpp)]
    return width, height, pixels


def main(argv):
    args, max_share, over_level, over_share, ignore = [], 0.0, 0, 0.0, None
    i = 1
    while i < len(argv):
        if argv[i] == '--max-share':
            max_share = float(argv[i + 1]); i += 2
        elif argv[i] == '--max-share-over':
            over_level, over_share = int(argv[i + 1]), float(argv[i + 2]); i += 3
        elif argv[i] == '--ignore':
            ignore = [int(v) for v in argv[i + 1].split(',')]; i += 2
        else:
            args.append(argv[i]); i += 1
    if len(args) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    wa, ha, a = read_png(args[0])
    wb, hb, b = read_png(args[1])
    if (wa, ha) != (wb, hb):
        print(f'{args[0]} is {wa}x{ha}, {args[1]} is {wb}x{hb}')
        return 1
    differing, over, worst, compared = 0, 0, 0, 0
    for n, (pa, pb) in enumerate(zip(a, b)):
        x, y = n % wa, n // wa
        if ignore and ignore[0] <= x < ignore[2] and ignore[1] <= y < ignore[3]:
            continue
        compared += 1
        if pa != pb:
            differing += 1
            level = max(abs(u - v) for u, v in zip(pa, pb))
            worst = max(worst, level)
            over += level > over_level
    share, over_pct = 100.0 * differing / compared, 100.0 * over / compared
    print(f'{args[0]} vs {args[1]}: {differing} of {compared} pixels differ ({share:.3f}%; allowed {max_share}%), '
          f'{over} by more than {over_level} levels ({over_pct:.3f}%; allowed {over_share}%), worst {worst}')
    return 0 if share <= max_share and over_pct <= over_share else 1


if __name__ == '__main__':
    sys.exit(main(sys.argv))
