#!/usr/bin/env python3
"""The benchmarks of the 64-bit build beside those of the 32-bit x86 build.

Usage: side_by_side.py DIR64 DIR32

Each folder holds what ./run bench wrote there: bench_textures.json and
bench_primitives.json (Google Benchmark's JSON output) and bench_frame.txt
(the frame benchmark's console output under the no-op driver). Prints the
conversions against memcpy of their output size, the actor-triangle routines
against their ideal conversions, the binds, and the frames against their
ideals, one column pair per build.
"""

import json
import os
import re
import sys


def load_json(folder, name):
    path = os.path.join(folder, name + ".json")
    if not os.path.exists(path):
        return {}
    with open(path) as f:
        data = json.load(f)
    runs = {}
    for b in data.get("benchmarks", []):
        if b.get("error_occurred"):
            continue
        name = b.get("run_name", b["name"])
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") != "median":
                continue
            name = name + "@median"
        elif name in runs:
            continue
        # Forms of one benchmark registered more than once keep a number each.
        key, k = name, 1
        while key in runs and b.get("run_type") == "aggregate":
            key, k = "%s#%d" % (name, k), k + 1
        runs.setdefault(key, b)
    return runs


def ns(b):
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
    return b["real_time"] * scale


def memcpy_by_size(runs):
    """Median time of each memcpy size (the median of its forms' medians)."""
    sizes = {}
    for name, b in runs.items():
        m = re.match(r"BM_Memcpy/(\d+)/repeats:\d+@median(#\d+)?$", name)
        if m:
            sizes.setdefault(int(m.group(1)), []).append(ns(b))
    return {k: sorted(v)[len(v) // 2] for k, v in sizes.items()}


def output_bytes(b):
    bps = b.get("bytes_per_second")
    return bps * ns(b) * 1e-9 if bps else None


def fmt(v, pattern="{:.1f}"):
    return "-" if v is None else pattern.format(v)


def table(title, header, rows):
    print(title)
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    for r in rows:
        print("| " + " | ".join(r) + " |")
    print()


def conversions(r64, r32):
    m64, m32 = memcpy_by_size(r64), memcpy_by_size(r32)
    rows = []
    for name, b in r64.items():
        if not re.match(r"BM_(P8|BGRA|DXT)", name) or "@" in name:
            continue
        b32 = r32.get(name)
        size = output_bytes(b)
        ref = min(m64, key=lambda s: abs(s - size)) if size and m64 else None
        t64, t32 = ns(b), ns(b32) if b32 else None
        c64 = m64.get(ref) if ref else None
        c32 = m32.get(ref) if ref else None
        rows.append([name[3:], fmt(ref, "{:.0f}"), fmt(t64), fmt(t64 / c64 if c64 else None, "{:.2f}"),
                     fmt(t32), fmt(t32 / c32 if t32 and c32 else None, "{:.2f}"),
                     fmt(t32 / t64 if t32 else None, "{:.2f}")])
    table("Texel conversions: ns a call, and the time over memcpy of the same output bytes",
          ["conversion", "bytes out", "x86-64 ns", "/ memcpy", "32-bit ns", "/ memcpy", "32 / 64"], rows)


def routines(r64, r32):
    def per_vertex(runs, name):
        b = runs.get(name)
        return b.get("ns/vertex") * 1e9 if b and b.get("ns/vertex") else None
    rows = []
    for name in sorted(n for n in r64 if n.startswith("BM_ActorTris")):
        ideal = "BM_ActorTris_IdealFog" if "Fog" in name else "BM_ActorTris_Ideal"
        a, b = per_vertex(r64, name), per_vertex(r32, name)
        ia, ib = per_vertex(r64, ideal), per_vertex(r32, ideal)
        rows.append([name[13:] if name.startswith("BM_ActorTris/") else name[3:], ideal[3:],
                     fmt(a, "{:.2f}"), fmt(a / ia if a and ia else None, "{:.2f}"),
                     fmt(b, "{:.2f}"), fmt(b / ib if b and ib else None, "{:.2f}"),
                     fmt(b / a if a and b else None, "{:.2f}")])
    table("Actor-triangle routines: ns a vertex, and the time over the ideal conversion named",
          ["routine", "ideal", "x86-64", "/ ideal", "32-bit", "/ ideal", "32 / 64"], rows)


def binds(r64, r32):
    rows = []
    for name in (n for n in r64 if n.startswith("BM_Bind")):
        a = ns(r64[name])
        b = ns(r32[name]) if name in r32 else None
        rows.append([name[3:], fmt(a), fmt(b), fmt(b / a if b else None, "{:.2f}")])
    table("Binds: ns a bind", ["bind", "x86-64 ns", "32-bit ns", "32 / 64"], rows)


def frames(folder):
    """{frame: {"series": (device, ideal, writing), "interleaved": (...)}}"""
    path = os.path.join(folder, "bench_frame.txt")
    out = {}
    if not os.path.exists(path):
        return out
    frame = None
    num = r"([0-9.]+) us"
    for line in open(path, errors="replace"):
        m = re.match(r"(Scene frame|MAP01 frame \d+ of the walk \([^)]*\)) at .* no-op driver", line)
        if m:
            frame = m.group(1)
            out[frame] = {}
            continue
        if frame is None:
            continue
        m = re.search(r"device %s, ideal %s, ideal writing its vertices %s" % (num, num, num), line)
        if m:
            kind = "interleaved" if line.startswith("interleaved") else "series"
            out[frame][kind] = tuple(float(x) for x in m.groups())
    return out


def frame_table(f64, f32):
    rows = []
    for frame, kinds in f64.items():
        for kind in ("series", "interleaved"):
            a = kinds.get(kind)
            b = f32.get(frame, {}).get(kind)
            cells = [frame, kind]
            for v in (a, b):
                if v:
                    cells += [fmt(v[0]), "{:.2f}".format(v[0] / v[1]), "{:.2f}".format(v[0] / v[2])]
                else:
                    cells += ["-", "-", "-"]
            cells.append(fmt(b[0] / a[0] if a and b else None, "{:.2f}"))
            rows.append(cells)
    table("Frames on the no-op driver: device µs a frame, over the ideal and over the ideal writing its vertices",
          ["frame", "run", "x86-64 µs", "/ ideal", "/ writing", "32-bit µs", "/ ideal", "/ writing", "32 / 64"], rows)


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    d64, d32 = sys.argv[1], sys.argv[2]
    print("32-bit x86 code (gcc -m32: i686, x87 maths, SSE only in the routines that ask for it, 32-bit Mesa)"
          " beside x86-64, the same machine, one run each\n")
    t64, t32 = load_json(d64, "bench_textures"), load_json(d32, "bench_textures")
    p64, p32 = load_json(d64, "bench_primitives"), load_json(d32, "bench_primitives")
    conversions(t64, t32)
    routines(p64, p32)
    binds(t64, t32)
    frame_table(frames(d64), frames(d32))
    return 0


if __name__ == "__main__":
    sys.exit(main())
