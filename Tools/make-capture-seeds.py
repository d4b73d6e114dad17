#!/usr/bin/env python3
"""Writes the capture fuzzer's seed corpus (Tests/Fuzz/capture-corpus): small
captures in the format README.md describes, each one exercising a few kinds
of record, all of them whole captures the reader accepts."""
import os
import struct
import sys

def u(*v): return b"".join(struct.pack("<I", x & 0xFFFFFFFF) for x in v)
def f(*v): return b"".join(struct.pack("<f", x) for x in v)
def s(t):
    b = t.encode()
    return u(len(b)) + b + b"\0" * ((4 - len(b) % 4) % 4)
def rec(t, p=b""): return u(t, len(p)) + p

PF_Masked, PF_Translucent, PF_Modulated, PF_Occlude = 0x2, 0x4, 0x40, 0x80000000
P8, RGBA7 = 0, 1

def settings(w, h, keys=(), editor=0):
    p = u(w, h, 4, 0) + f(0.5) + u(editor, 0, len(keys))
    for k, v in keys:
        p += s(k) + s(v)
    return rec(1, p)

def driver(gamma_refused=0, version=2):
    return rec(2, s("Mesa") + s("llvmpipe") + s("4.5") + s("GL_ARB_multitexture") + u(8) + (u(gamma_refused) if version >= 2 else b""))

def texture(key, fmt, ulog, vlog, mips, palette=True, seed=1):
    w, h = 1 << ulog, 1 << vlog
    p = u(key, 0, fmt, w, h, w, h, mips, 1 if palette else 0)
    if palette:
        p += bytes((i * seed) & 255 if c < 3 else 255 for i in range(256) for c in range(4))
    for i in range(mips):
        lu, lv = max(ulog - i, 0), max(vlog - i, 0)
        lw, lh = 1 << lu, 1 << lv
        n = lw * lh * (1 if palette else 4)
        texels = bytes(((x * 7 + seed) & (255 if palette else 127)) for x in range(n))
        p += u(lw, lh, lu | (lv << 8), 1, n) + texels + b"\0" * ((4 - n % 4) % 4)
    return rec(3, p)

def use(key, state=0): return u(key, 0) + f(0, 0, 1, 1) + u(state)

def scene(w, h, viewmode=5, hit=(0, 0, 0, 0)):
    p = u(0, 0, 0) + f(1.0) + f(0, 0, 0, 0)
    p += f(0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1) * 2
    p += u(w, h, 0, 0) + f(w, h, w / 2, h / 2, w / 2, h / 2, 1.0, w / 2, 0, 0, 0, 0, 2.0 / w)
    p += u(viewmode) + f(90.0, 1.0) + u(*hit) + u(w, h)
    return rec(4, p)

def lock(hit=0, size=0, fill=(0, 0, 0, 0)): return rec(10, f(0, 0, 0, 0, 0, 0, 0, 0, *fill) + u(3, hit, size))
def unlock(present=1): return rec(11, u(present))
def set_scene(): return rec(13, u(1))
def tile(key, x, y, xl, yl, flags=0): return rec(18, u(1) + use(key) + f(x, y, xl, yl, 0, 0, 8, 8, 1.0) + f(1, 1, 1, 1) + f(0, 0, 0, 0) + u(flags))

def vertex(x, y, z, uu, vv):
    return u(0xFFFFFFFF) + f(x, y, z, 0, 0, -1, 1, 0.5, 0.25, 1, 0, 0, 0, 0, uu, vv)

def gouraud(key, points, flags=0, same=False):
    p = u(1) if same else u(0) + u(1) + use(key) + u(flags)
    p += u(len(points))
    for pt in points:
        p += u(pt) if isinstance(pt, int) else vertex(*pt)
    return rec(17, p)

def surface(keys, polys, flags=PF_Occlude):
    mask = 0
    p = b""
    for bit, key in keys:
        mask |= bit
        p += use(key)
    p = u(1, flags, mask) + p + f(0, 0, 0, 1, 0, 0, 0, 1, 0) + u(len(polys))
    for poly in polys:
        p += u(len(poly)) + b"".join(f(*pt) for pt in poly)
    return rec(16, p)

def line(t, a, b): return rec(t, u(1) + f(1, 0.5, 0.25, 1) + u(0) + f(*a) + f(*b))
def point(x1, y1, x2, y2): return rec(21, u(1) + f(0, 1, 0, 1) + u(0) + f(x1, y1, x2, y2, 1.0))
def end(n): return rec(30, u(n))
HEAD = b"KVCAPTUR" + u(2, 0)
HEAD1 = b"KVCAPTUR" + u(1, 0)

seeds = {}
W, H = 32, 24
seeds["tiles"] = HEAD + settings(W, H) + driver() + texture(1, P8, 3, 3, 4) + scene(W, H) + lock() + set_scene() \
    + tile(1, 2, 2, 12, 10) + tile(1, 14, 8, 16, 14, PF_Masked) + rec(15) + unlock() + end(1)
seeds["tiles-version1"] = HEAD1 + settings(W, H) + driver(version=1) + texture(1, P8, 3, 3, 4) + scene(W, H) + lock() + set_scene() \
    + tile(1, 2, 2, 12, 10) + unlock() + end(1)
seeds["mesh"] = HEAD + settings(W, H, [("UseSSE2", "False"), ("FrameGammaFallback", "True")]) + driver(gamma_refused=1) + texture(2, RGBA7, 2, 2, 3, palette=False) + scene(W, H) \
    + lock() + set_scene() + rec(25, s("DGL BUFFERTRIS")) \
    + gouraud(2, [(-1, -1, 4, 0, 0), (1, -1, 4, 4, 0), (0, 1, 4, 2, 4)]) \
    + gouraud(2, [2, 1, (1, 1, 5, 4, 4)], same=True) + rec(14, u(1)) \
    + gouraud(2, [(-2, 0, 6, 0, 0), (0, -2, 6, 4, 0), (2, 0, 6, 4, 4), (0, 2, 6, 0, 4)], flags=PF_Translucent) \
    + unlock() + end(1)
seeds["surface"] = HEAD + settings(W, H, [("DetailMax", "2")]) + driver() + texture(3, P8, 4, 4, 5, seed=3) \
    + texture(4, RGBA7, 2, 2, 1, palette=False, seed=5) + scene(W, H) \
    + lock() + set_scene() + surface([(1, 3), (2, 4)], [[(-1, -1, 3), (1, -1, 3), (1, 1, 3), (-1, 1, 3)], [(0, 0, 5), (2, 0, 5), (1, 2, 5)]]) \
    + rec(24, use(3) + u(0)) + unlock() + rec(12, u(1) + f(0.6)) + rec(26, u(40, 30, 4, 0)) + scene(40, 30) \
    + lock(fill=(0.2, 0.1, 0, 1)) + set_scene() + surface([(1, 3)], [[(-1, -1, 3), (1, -1, 3), (0, 1, 3)]], flags=PF_Modulated) \
    + unlock() + end(2)
seeds["editor"] = HEAD + settings(W, H, editor=1) + driver() + scene(W, H, hit=(10, 8, 4, 4)) \
    + lock(hit=1, size=64) + set_scene() + rec(22, u(4, 4) + u(0x01020304)) + line(20, (0, 0, 2), (1, 1, 3)) \
    + rec(23, u(4, 0)) + rec(22, u(8, 8) + u(7, 9)) + line(19, (2, 2, 1), (20, 15, 1)) + point(4, 4, 8, 8) + rec(23, u(8, 0)) \
    + unlock(0) + scene(W, H, viewmode=13) + lock() + set_scene() + line(20, (-50, -50, 0), (50, 50, 0)) \
    + rec(25, s("DGL CVA TRILINEAR")) + rec(25, s("GetRes")) + unlock() + end(2)

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "Tests", "Fuzz", "capture-corpus")
os.makedirs(out, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(out, name + ".kvc"), "wb") as fo:
        fo.write(data)
