#!/usr/bin/env bash
# The sources of zlib and libpng for the 32-bit Windows build, as Debian ships
# them: the source packages of the zlib1g-dev and libpng-dev installed here
# (the same versions the Linux build links), fetched with a private source list
# and state folder (apt's system configuration is left as it is) and unpacked
# with Debian's patches applied. The Windows build compiles them as static
# libraries with its own toolchain (cmake/WindowsLibs.cmake).
#
#   Tools/windows-libs.sh DIR      sources into DIR/zlib and DIR/libpng
#
# Done once: a second run finds DIR/.unpacked and does nothing. About 2 MB of
# downloads besides the source index.
set -euo pipefail
D=${1:?usage: Tools/windows-libs.sh DIR}
mkdir -p "$D"; D=$(cd "$D" && pwd)
stamp="$D/.unpacked"
# The stamp names the versions: another installed version fetches again.
# (one line a package: it may be installed for two architectures)
want() { dpkg-query -W -f '${source:Package}=${source:Version}\n' "$1" 2>/dev/null | head -1; }
versions="$(want zlib1g-dev) $(want libpng-dev)"
[ -f "$stamp" ] && [ "$(cat "$stamp")" = "$versions" ] && exit 0
command -v dpkg-source >/dev/null || { echo "windows-libs: dpkg-source is missing (install the Debian package dpkg-dev)" >&2; exit 1; }

echo "Downloading the zlib and libpng source packages into $D"
A=$D/apt
rm -rf "$A" "$D/zlib" "$D/libpng" "$stamp"
mkdir -p "$A/lists/partial" "$A/cache/archives/partial" "$A/src"
# Where the installed versions come from: the release, its updates and its security fixes.
key=/usr/share/keyrings/debian-archive-keyring.gpg
{
	echo "deb-src [signed-by=$key] http://deb.debian.org/debian bookworm main"
	echo "deb-src [signed-by=$key] http://deb.debian.org/debian bookworm-updates main"
	echo "deb-src [signed-by=$key] http://deb.debian.org/debian-security bookworm-security main"
} >"$A/sources.list"
O=(-o "Dir::Etc::sourcelist=$A/sources.list" -o Dir::Etc::sourceparts=/dev/null -o "Dir::State::Lists=$A/lists"
   -o "Dir::Cache=$A/cache")
apt-get "${O[@]}" update >"$A/update.log" 2>&1 ||
	{ echo "windows-libs: apt-get update of the source list failed (see $A/update.log)" >&2; exit 1; }
fetch() {   # source package, installed binary package
	local v
	v=$(dpkg-query -W -f '${source:Version}\n' "$2" 2>/dev/null | head -1)
	(cd "$A/src" && { { [ -n "$v" ] && apt-get "${O[@]}" source --download-only "$1=$v" >>"$A/source.log" 2>&1; } ||
	                  apt-get "${O[@]}" source --download-only "$1" >>"$A/source.log" 2>&1; }) ||
		{ echo "windows-libs: apt-get source $1 failed (see $A/source.log)" >&2; exit 1; }
}
fetch zlib zlib1g-dev
fetch libpng1.6 libpng-dev
# apt has checked the files against the signed index; dpkg-source unpacks
# them and applies Debian's patches.
(cd "$A/src" && dpkg-source --no-check -x zlib_*.dsc "$D/zlib" >>"$A/source.log" 2>&1 &&
	dpkg-source --no-check -x libpng1.6_*.dsc "$D/libpng" >>"$A/source.log" 2>&1) ||
	{ echo "windows-libs: unpacking the sources failed (see $A/source.log)" >&2; exit 1; }
# The packed sources (dpkg-source leaves a copy beside what it unpacked) and
# the index are not needed again.
rm -rf "$A/src" "$A/lists" "$D"/*.orig.tar.*
echo "$versions" >"$stamp"
