#!/usr/bin/env bash
# Builds the wincxx kit if needed and runs its sample GoogleTest program under Wine (32-bit prefix in
# the build folder, made on first use). Exits with the test program's status.
#   Tools/wincxx/sample/run.sh [BUILD_DIR [GOOGLETEST FLAGS...]]   (default: build-windows/wincxx)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
B=${1:-$root/build-windows/wincxx}
[ $# -gt 0 ] && shift
"$here/../build.sh" "$B"
B=$(cd "$B" && pwd)
command -v wine >/dev/null || { echo "wincxx: wine is missing (install the Debian packages wine and wine32)" >&2; exit 1; }
export WINEPREFIX=$B/wineprefix WINEARCH=win32 WINEDEBUG=-all
# The program opens no window, so no X server is needed.
exec timeout 300 wine "$B/sample/sample_test.exe" "$@"
