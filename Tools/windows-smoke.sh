#!/usr/bin/env bash
# The Windows build's smoke test: the player under Wine (32-bit prefix) on a
# screenless X server, beside the same commands of the Linux build.
#   Tools/windows-smoke.sh LINUX_BIN WINDOWS_BUILD
# Each program run is bounded by a timeout, so a hung Wine fails the test
# instead of the CI run. Wine's WGL draws with Mesa (llvmpipe), as Linux does.
set -euo pipefail
linux_bin=$1
win_build=$2
here=$(cd "$(dirname "$0")" && pwd)
step_timeout=${KV_WINE_TIMEOUT:-180}

work="$win_build/smoke"
rm -rf "$work"
mkdir -p "$work/linux" "$work/windows"

export WINEPREFIX="$win_build/wine"
export WINEARCH=win32
# The loader's warnings stay on: a name a module imports and another does
# not export would otherwise be bound to a stub silently (and fail only when
# called). They are taken out of each output into a .loader file beside it.
export WINEDEBUG=-all,warn+module
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe="

xvfb_pid=
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

# A display of our own: Xvfb picks a free number and writes it to fd 3.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 50); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start (see $work/xvfb.log)" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Creating the 32-bit Wine prefix"
  timeout "$step_timeout" wineboot -i >"$work/wineboot.log" 2>&1 ||
    { echo "wineboot failed (see $work/wineboot.log)" >&2; exit 1; }
fi

failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

# split_loader FILE: Wine's module warnings out of FILE into FILE.loader.
split_loader() {
  grep -E '^[0-9a-f]+:(warn|err|fixme):module:' "$1" >>"$1.loader" || true
  sed -i -E '/^[0-9a-f]+:(warn|err|fixme):module:/d' "$1"
}

# run_both NAME ARGS...: the command in each build's folder ($work/linux and
# $work/windows, or their subfolder $sub); output in NAME.out there.
sub=
run_both() {
  local name=$1; shift
  (cd "$work/linux/$sub" && timeout "$step_timeout" "$linux_bin/korvenna" "$@" >"$name.out" 2>&1) ||
    fail "Linux: korvenna $* (exit $?)"
  local rc=0
  (cd "$work/windows/$sub" && timeout "$step_timeout" wine "$win_build/bin/korvenna.exe" "$@" >"$name.out" 2>&1) || rc=$?
  if [ "$rc" -eq 124 ]; then
    # A hung Wine (not a failing player) gets one more try with a fresh wineserver.
    echo "korvenna.exe $* timed out after ${step_timeout} s; once more" >&2
    wineserver -k >/dev/null 2>&1 || true
    rc=0
    (cd "$work/windows/$sub" && timeout "$step_timeout" wine "$win_build/bin/korvenna.exe" "$@" >"$name.out" 2>&1) || rc=$?
  fi
  # The Windows C library writes text with CR LF.
  sed -i 's/\r$//' "$work/windows/$sub/$name.out"
  split_loader "$work/windows/$sub/$name.out"
  [ "$rc" -eq 0 ] || { fail "Windows: korvenna.exe $* (exit $rc)"; tail -5 "$work/windows/$sub/$name.out" >&2; }
}

echo "Windows smoke test under Wine ($(wine --version 2>/dev/null), DISPLAY $DISPLAY)"

# info: the same log and settings apart from the pixel format's number.
run_both info info
for side in linux windows; do
  sed -E 's/^(Init: Using pixel format) [0-9]+$/\1 N/' "$work/$side/info.out" >"$work/$side/info.cmp"
done
if diff -u "$work/linux/info.cmp" "$work/windows/info.cmp" >"$work/info.diff"; then
  echo "info: same log as Linux apart from the pixel format ($(grep -o 'pixel format [0-9]*' "$work/windows/info.out"))"
else
  fail "info differs from Linux:"; cat "$work/info.diff" >&2
fi
grep -q '^Init: GL_VERSION' "$work/windows/info.out" || fail "info: no GL_VERSION line"

# config: the Windows build reads ini files with Core's own reader (no
# libinih there); a file of CR LF lines with comments, inline comments and
# malformed lines must give the same warnings and values as on Linux.
sub=config
for side in linux windows; do
  mkdir -p "$work/$side/config"
  printf '%s\r\n' '; a comment' '[Korvenna.OpenGLRenderDevice]' 'UseTrilinear=True' \
    'MaxAnisotropy = 4 ; inline comment' 'LODBias: 0.5' 'DetailMax=2;not a comment' 'no equals sign here' \
    '=NoKey' '[Broken' '# another comment' 'UseS3TC=maybe' 'DoPrecache=True' '  MaxLogTextureSize = 7  ' \
    '[Other]' 'UseAA=True' >"$work/$side/config/System.ini"
done
run_both config config
if diff -u "$work/linux/config/config.out" "$work/windows/config/config.out" >"$work/config.diff"; then
  echo "config: same warnings and values as Linux ($(grep -c '^Warning: System.ini' "$work/windows/config/config.out") warnings)"
else
  fail "config differs from Linux:"; cat "$work/config.diff" >&2
fi
sub=

# exec GetRes: the display's modes, as WxH words (Xvfb's screen among them).
run_both exec exec GetRes
modes=$(sed -n '/^> GetRes$/{n;p}' "$work/windows/exec.out")
if [[ "$modes" =~ ^[0-9]+x[0-9]+(\ [0-9]+x[0-9]+)*$ ]] && [[ " $modes " == *" 1024x768 "* ]]; then
  echo "exec GetRes: $modes"
else
  fail "exec GetRes answered '$modes'"
fi

# demo: the same frame, pixel for pixel.
run_both demo demo --frames 60 --shot demo.png
python3 "$here/pngdiff.py" "$work/linux/demo.png" "$work/windows/demo.png" || fail "demo frame differs"

# scene: the same frame within a small tolerance. The 32-bit build computes
# with the x87 unit, so a few edges of lines and tiles land one pixel over,
# and lighting rounds one level apart now and then. The bottom line shows
# measured times and is left out.
run_both scene scene --frames 30 --shot scene.png
python3 "$here/pngdiff.py" "$work/linux/scene.png" "$work/windows/scene.png" \
    --ignore 0,550,800,600 --max-share 1.0 --max-share-over 1 0.05 || fail "scene frame differs"

# capture: frames the 32-bit device captures replay there to the same
# picture, pixel for pixel (the file is the same format on both builds).
run_both capture scene --frames 3 --size 160x120 --capture capture.kvc --shot captured.png
run_both replay replay capture.kvc --shot replayed.png
python3 "$here/pngdiff.py" "$work/windows/captured.png" "$work/windows/replayed.png" || fail "Windows replay differs from its capture"
python3 "$here/pngdiff.py" "$work/linux/captured.png" "$work/linux/replayed.png" || fail "Linux replay differs from its capture"

# The device's debug stream under DebugBits 1: its "tavok: " lines reach
# the debugger output (Wine's debugstr channel shows OutputDebugStringA).
(cd "$work/windows" && WINEDEBUG=-all,warn+module,+debugstr timeout "$step_timeout" \
   wine "$win_build/bin/korvenna.exe" info --debugbits 1 >debugbits.out 2>&1) || fail "Windows: korvenna.exe info --debugbits 1"
split_loader "$work/windows/debugbits.out"
tavok=$(grep -c 'OutputDebugStringA.*tavok: ' "$work/windows/debugbits.out" || true)
if [ "$tavok" -gt 0 ] && grep -q 'OutputDebugStringA.*tavok: DebugBits = 1' "$work/windows/debugbits.out"; then
  echo "debug stream: $tavok \"tavok: \" lines reach the debugger with DebugBits 1"
else
  fail "debug stream: no \"tavok: \" lines with DebugBits 1 (see $work/windows/debugbits.out)"
fi

# Errors and objects across the modules (korvenna unwind): an engine error
# raised inside a device operation reaches the engine past the device's
# guards (named in the unwind history, innermost first) with its locals
# destroyed; deleting the device through the engine's class frees it once.
# The same checks and histories as on Linux.
run_both unwind unwind
for side in linux windows; do
  grep -E '^(ok  |FAIL) |history ' "$work/$side/unwind.out" >"$work/$side/unwind.cmp" || true
done
if grep -q '^unwind: passed' "$work/windows/unwind.out" &&
   diff -u "$work/linux/unwind.cmp" "$work/windows/unwind.cmp" >"$work/unwind.diff"; then
  echo "unwind: $(grep -c '^ok  ' "$work/windows/unwind.out") checks as on Linux; $(grep -m1 '^Init: history' "$work/windows/unwind.out")"
else
  fail "unwind:"; cat "$work/windows/unwind.out" "$work/unwind.diff" >&2
fi

# A critical error raised in the device (no window without a display) passes
# through the device's guards into the player: exceptions cross the modules.
nodisplay_rc=0
(cd "$work/windows" && env -u DISPLAY timeout "$step_timeout" wine "$win_build/bin/korvenna.exe" info \
   >nodisplay.out 2>&1) || nodisplay_rc=$?
split_loader "$work/windows/nodisplay.out"
if [ "$nodisplay_rc" -eq 0 ]; then
  fail "info without a display succeeded"
elif grep -q '^History: UOpenGLRenderDevice::Init' "$work/windows/nodisplay.out"; then
  echo "critical error crosses the modules: $(grep -m1 '^Critical error' "$work/windows/nodisplay.out" | tr -d '\r')"
else
  fail "info without a display did not report the device's critical error:"; cat "$work/windows/nodisplay.out" >&2
fi

# Every import of every module was found: Wine names each one it had to
# bind to a stub ("No implementation for Core.dll.NAME imported from ...").
missing=$(cat $(find "$work/windows" -name '*.loader' -not -path '*/renamed/*') /dev/null | grep 'No implementation for' | sort -u || true)
if [ -n "$missing" ]; then
  fail "the loader found imports without an export ($(echo "$missing" | wc -l)):"
  echo "$missing" | head -10 | sed 's/^/    /' >&2
else
  echo "loader: every import found (no \"No implementation for\" warning)"
fi

# The loader check's own test: with one export of Core.dll renamed (in a
# copy of the programs), the device's import of it must show up.
mkdir -p "$work/windows/renamed"
cp "$win_build/bin/"* "$work/windows/renamed/" 2>/dev/null || true
renamed=$(python3 - "$work/windows/renamed/Core.dll" <<'PY'
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
name = b"?appFailAssert@@YAXPBD0H@Z\0"
at = data.find(name)
if at < 0:
    sys.exit(1)
data[at + len(name) - 2] = ord("Y")   # ...H@Y: still sorted, no longer the device's name
open(path, "wb").write(bytes(data))
print(name[:-1].decode())
PY
) || renamed=
if [ -z "$renamed" ]; then
  fail "loader self-test: Core.dll has no ?appFailAssert@@YAXPBD0H@Z to rename"
else
  (cd "$work/windows/renamed" && timeout "$step_timeout" wine ./korvenna.exe info >renamed.out 2>&1) || true
  split_loader "$work/windows/renamed/renamed.out"
  if grep -qF "No implementation for Core.dll.$renamed" "$work/windows/renamed/renamed.out.loader" 2>/dev/null; then
    echo "loader self-test: a missing export of Core.dll is reported (\"No implementation for Core.dll.$renamed\")"
  else
    fail "loader self-test: the renamed export went unreported (see $work/windows/renamed)"
  fi
fi

if [ "$failures" -ne 0 ]; then
  echo "Windows smoke test: $failures failure(s); outputs in $work" >&2
  exit 1
fi
echo "Windows smoke test passed"
