#!/usr/bin/env bash
# Checks of the Windows build against the engine's Microsoft C++ ABI.
#
#   msvc-abi-check.sh slots WINDOWS_BUILD [ENGINE_INC]
#     The device's virtual tables as clang lays them out for
#     i686-pc-windows-msvc (-Xclang -fdump-vtable-layouts, with the flags of
#     WINDOWS_BUILD's compile_commands.json for Src/OpenGL.cpp) against the
#     engine's order in render-device-slots.txt. ENGINE_INC stands in for
#     Engine/Inc (the check's own test). No Wine needed.
#   msvc-abi-check.sh slots-selftest WINDOWS_BUILD
#     The check's own test: with an overload added to a copy of the engine's
#     render-device class, the slot check must fail.
#   msvc-abi-check.sh imports DEVICE_DLL CORE ENGINE
#     Every name DEVICE_DLL imports from Core.dll and Engine.dll is exported
#     by CORE and ENGINE (each a DLL, or a .def file made from a real
#     engine's export table, see the README), none is an Itanium C++ name,
#     and the DLL imports nothing but those two, the C runtime and system DLLs.
#   msvc-abi-check.sh records WINDOWS_BUILD
#     The engine records' and objects' byte offsets (Engine/Src/RecordLayout32.cpp)
#     under the Microsoft target's rules, with the system headers.
#   msvc-abi-check.sh def DLL
#     Writes DLL's export table as a .def file (for the imports check on a
#     machine without the engine's DLLs).
#   msvc-abi-check.sh text-type DLL|DEF
#     Which text type the module's C++ names use: "native" (wchar_t, _W) or
#     "unsigned-short" (/Zc:wchar_t-, G); for the device, its imports count.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

# compile_command BUILD ENTRY_SOURCE SOURCE [ENGINE_INC]: the build's compile
# command of ENTRY_SOURCE (from compile_commands.json) for SOURCE, without
# its output, ENGINE_INC in place of Engine/Inc.
compile_command() {
  local build=$1 entry=$2 src=$3 engine_inc=${4:-}
  local db=$build/compile_commands.json
  [ -f "$db" ] || { echo "no $db: configure the Windows build first" >&2; return 2; }
  python3 - "$db" "$entry" "$src" "$root/Engine/Inc" "$engine_inc" <<'PY'
import json, shlex, sys
db, entry, src, inc, alt = sys.argv[1:6]
for e in json.load(open(db)):
    if e["file"] == entry:
        args = shlex.split(e["command"]) if "command" in e else e["arguments"]
        out, skip = [], False
        for a in args:
            if skip: skip = False; continue
            if a in ("-o", "-c"): skip = a == "-o"; continue
            if a == entry: continue
            if alt and a == "-I" + inc: a = "-I" + alt
            out.append(a)
        print(shlex.join(["cd", e["directory"]]) + " && " + shlex.join(out + [src]))
        break
PY
}

# The engine records' and objects' offsets under the Microsoft target's
# rules, with the system headers (Engine/Src/RecordLayout32.cpp, compiled as
# the build compiles the engine's records).
records() {
  local build=$1 cmd
  cmd=$(compile_command "$build" "$root/Engine/Src/EngineRecords.cpp" "$root/Engine/Src/RecordLayout32.cpp") || return 2
  [ -n "$cmd" ] || { echo "Engine/Src/EngineRecords.cpp is not in $build/compile_commands.json" >&2; return 2; }
  if (eval "$cmd -fsyntax-only -Wno-invalid-offsetof"); then
    echo "records: the engine's records and objects keep their offsets under the Microsoft target's rules"
  else
    return 1
  fi
}

slots() {
  local build=$1 engine_inc=${2:-}
  local src=$root/Korvenna/Src/OpenGL.cpp cmd
  cmd=$(compile_command "$build" "$src" "$src" "$engine_inc") || return 2
  [ -n "$cmd" ] && cmd="$cmd -emit-llvm -S -o /dev/null -Xclang -fdump-vtable-layouts"
  [ -n "$cmd" ] || { echo "Korvenna/Src/OpenGL.cpp is not in $build/compile_commands.json" >&2; return 2; }
  local dump
  dump=$(mktemp)
  if ! (eval "$cmd") >"$dump" 2>"$dump.err"; then
    echo "clang could not lay out the device's class:" >&2; head -20 "$dump.err" >&2; rm -f "$dump" "$dump.err"; return 2
  fi
  rm -f "$dump.err"
  local rc=0 table want got
  while IFS= read -r table; do
    want=$(awk -v t="[$table]" '$0 == t {on=1; next} /^\[/ {on=0} on && !/^#/ && NF' "$here/render-device-slots.txt")
    # "VFTable for 'UObject' in 'USubsystem' in 'URenderDevice' in 'UOpenGLRenderDevice' (N entries)."
    local header="VFTable for '$(echo "$table" | sed "s/ in /' in '/g")' in 'UOpenGLRenderDevice'"
    # One name a line: "void UObject::PostLoad()" -> "PostLoad"; the
    # destructor keeps its kind: "~ [scalar deleting]".
    got=$(python3 - "$dump" "$header" <<'PY'
import re, sys
dump, header = sys.argv[1:3]
on = False
for line in open(dump):
    line = line.rstrip("\n")
    if line.startswith(header):
        on = True; continue
    if not on: continue
    m = re.match(r"^ *[0-9]+ \| (.*)$", line)
    if not m: break
    entry = m.group(1)
    if entry.endswith(" RTTI"): continue
    tag = re.search(r"\) *(\[[a-z ]+\])$", entry)
    name = re.sub(r"\(.*$", "", entry).split(" ")[-1].split("::")[-1]
    if name.startswith("~"): name = "~"
    print(name + (" " + tag.group(1) if tag else ""))
PY
)
    if [ "$got" = "$want" ]; then
      echo "slots: $table in UOpenGLRenderDevice: the engine's $(echo "$want" | wc -l) operations in order"
    else
      echo "slots: $table in UOpenGLRenderDevice differs from the engine's order (Microsoft layout):" >&2
      diff <(echo "$want") <(echo "$got") | sed 's/^/    /' >&2
      rc=1
    fi
  done < <(sed -n 's/^\[\(.*\)\]$/\1/p' "$here/render-device-slots.txt")
  rm -f "$dump"
  return $rc
}

slots_selftest() {
  local build=$1 tmp
  tmp=$(mktemp -d)
  cp -r "$root/Engine/Inc/." "$tmp/"
  # An overload of Flush at the end of the class: Microsoft's layout puts it
  # beside the first Flush, one slot earlier for everything after.
  sed -i 's/^\(\t*\)virtual void vtblPad7() {}/&\n\1virtual void Flush(UBOOL AllowPrecache, INT Extra) {}/' "$tmp/EngineRenderDevice.h"
  grep -q 'Flush(UBOOL AllowPrecache, INT Extra)' "$tmp/EngineRenderDevice.h" ||
    { echo "slots self-test: could not add the overload" >&2; rm -rf "$tmp"; return 1; }
  local rc=0 status=0
  slots "$build" "$tmp" >"$tmp.out" 2>&1 || status=$?
  if [ "$status" -eq 1 ]; then
    echo "slots self-test: an overload added to URenderDevice fails the check"
  else
    echo "slots self-test: an overload added to URenderDevice was not caught as a slot difference (status $status):" >&2
    cat "$tmp.out" >&2; rc=1
  fi
  rm -f "$tmp.out"
  rm -rf "$tmp"
  return $rc
}

# The export names of a DLL, or the EXPORTS of a .def file.
exports_of() {
  case $1 in
    *.def) sed -n '/^EXPORTS/,$p' "$1" | tail -n +2 | sed 's/;.*//' | awk 'NF {print $1}' | sed 's/=.*//';;
    *) llvm-objdump -p "$1" | awk '/^Export Table/ {on=1; next} on && /^ +[0-9]+ +0x[0-9a-f]+ +/ {print $3}';;
  esac | sort -u
}

# The names DLL imports from module MOD (case-insensitive DLL name).
imports_from() {
  llvm-objdump -p "$1" | awk -v m="$(echo "$2" | tr A-Z a-z)" '
    /DLL Name: / {name = tolower($3); on = (name == m); next}
    /^Export Table/ {on = 0}
    on && NF >= 2 && $1 ~ /^[0-9]+$/ {print $NF}' | sort -u
}

imports() {
  local dll=$1 core=$2 engine=$3 rc=0
  local pair mod src missing n itanium
  for pair in "Core.dll:$core" "Engine.dll:$engine"; do
    mod=${pair%%:*} src=${pair#*:}
    n=$(imports_from "$dll" "$mod" | wc -l)
    if [ "$n" -eq 0 ]; then echo "imports: $(basename "$dll") imports nothing from $mod" >&2; rc=1; continue; fi
    missing=$(comm -23 <(imports_from "$dll" "$mod") <(exports_of "$src"))
    itanium=$(imports_from "$dll" "$mod" | grep -c '^_Z')
    if [ -n "$missing" ]; then
      echo "imports: $(echo "$missing" | wc -l) of $n names from $mod are not exported by $(basename "$src"):" >&2
      echo "$missing" | head -5 | sed 's/^/    /' >&2; rc=1
    elif [ "$itanium" -ne 0 ]; then
      echo "imports: $itanium of $n names from $mod are Itanium C++ names" >&2; rc=1
    else
      echo "imports: all $n names from $mod are exported by $(basename "$src"), none Itanium"
    fi
  done
  # The modules it may import from: the engine's two, the C runtime
  # (ucrtbase and its api-ms-win-crt forwarders) and the system's DLLs.
  local dlls others
  dlls=$(llvm-objdump -p "$dll" | awk '/DLL Name: / {print $3}' | sort -u)
  others=$(echo "$dlls" | grep -viE '^(core|engine|ucrtbase|kernel32|user32|gdi32|advapi32|opengl32|ntdll)\.dll$|^api-ms-win-crt-[a-z0-9-]+\.dll$')
  if [ -n "$others" ]; then
    echo "imports: $(basename "$dll") needs other modules (no C++ or compiler runtime DLL may come along): $(echo $others)" >&2; rc=1
  else
    echo "imports: $(basename "$dll") needs only $(echo $dlls)"
  fi
  return $rc
}

def_of() {
  echo "LIBRARY $(basename "$1")"
  echo "EXPORTS"
  exports_of "$1" | sed 's/^/    /'
}

# The C++ names a module has for the engine's text: its exports (an engine
# module, or a .def), or for the device its imports from the engine.
text_type() {
  local names
  case $1 in
    *.def) names=$(exports_of "$1");;
    *) names=$( (imports_from "$1" Core.dll; imports_from "$1" Engine.dll) | sort -u)
       [ -n "$names" ] || names=$(exports_of "$1");;
  esac
  # Text is passed as const TCHAR* (PB_W or PBG) or TCHAR* (PA_W or PAG).
  local native short
  native=$(echo "$names" | grep -c '^?.*P[AB]_W' || true)
  short=$(echo "$names" | grep -c '^?.*P[AB]G' || true)
  if [ "$native" -gt 0 ] && [ "$short" -eq 0 ]; then echo "native ($native names take wchar_t text, _W)"
  elif [ "$short" -gt 0 ] && [ "$native" -eq 0 ]; then echo "unsigned-short ($short names take unsigned short text, G)"
  else echo "unknown ($native names with _W, $short with G)"; return 1; fi
}

case ${1:-} in
  records) shift; records "$@";;
  def) shift; def_of "$1";;
  text-type) shift; text_type "$1";;
  slots) shift; slots "$@";;
  slots-selftest) shift; slots_selftest "$@";;
  imports) shift; [ $# -eq 3 ] || { echo "usage: $0 imports DEVICE_DLL CORE.dll|CORE.def ENGINE.dll|ENGINE.def" >&2; exit 2; }; imports "$@";;
  *) echo "usage: $0 slots WINDOWS_BUILD [ENGINE_INC] | slots-selftest WINDOWS_BUILD | imports DEVICE_DLL CORE ENGINE |" \
          "def DLL | text-type DLL|DEF" >&2; exit 2;;
esac
