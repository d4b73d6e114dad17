#!/usr/bin/env python3
"""The C++ library's layouts agree between the Windows build's modules and its tests.

    Tools/windows-std-layout.py WINDOWS_BUILD

Compiles Tests/WinControl/StdLayoutProbe.cpp twice with the compile commands
of compile_commands.json: as a source of Korvenna.dll is compiled (libc++'s
headers alone) and as a test program's source is (the wincxx kit's headers),
and compares the numbers it holds. Exits non-zero when they differ.
"""
import json
import os
import re
import shlex
import subprocess
import sys

build = os.path.abspath(sys.argv[1])
here = os.path.dirname(os.path.abspath(__file__))
probe = os.path.join(here, "..", "Tests", "WinControl", "StdLayoutProbe.cpp")
db = json.load(open(os.path.join(build, "compile_commands.json")))


def command_for(marker):
    for e in db:
        if marker in e["file"].replace("\\", "/"):
            return e
    sys.exit("std layout: no compile command for %s in compile_commands.json" % marker)


def layout(entry):
    args = shlex.split(entry["command"])
    out = []
    skip = False
    for a in args:
        if skip:
            skip = False
            continue
        if a in ("-o", "-c"):
            skip = True
            continue
        if a == entry["file"] or a.endswith(".cpp"):
            continue
        out.append(a)
    out += ["-S", "-o", "-", "-g0", os.path.abspath(probe)]
    p = subprocess.run(out, cwd=entry["directory"], capture_output=True, text=True)
    if p.returncode != 0:
        sys.exit("std layout: the probe does not compile:\n" + p.stderr[-3000:])
    body = p.stdout.split("_KvStdLayout:", 1)[1]
    return [int(v) for v in re.findall(r"^\s*\.long\s+(\d+)", body.split("\n\n", 1)[0], re.M)]


module = layout(command_for("/Korvenna/Src/"))
tests = layout(command_for("/Tests/Fixture/KorvennaFixture.cpp"))
if not module or module != tests:
    print("std layout: the modules and the tests disagree:\n  modules %s\n  tests   %s" % (module, tests))
    sys.exit(1)
print("std layout: the %d sizes and offsets agree between the modules and the tests" % len(module))
