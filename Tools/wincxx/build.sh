#!/usr/bin/env bash
# Builds a static C++ library (libc++) and GoogleTest for 32-bit Windows with the MSVC C++ ABI
# (clang --target=i686-pc-windows-msvc, lld-link, Wine's ucrtbase.dll as the C runtime), from Debian
# packages only. Everything is downloaded, unpacked and built under BUILD_DIR, and kept there: a second
# run finds it all up to date and does nothing.
#
#   Tools/wincxx/build.sh [BUILD_DIR]      (default: build-windows/wincxx under the project root)
#   JOBS=N                                 compile jobs (default 8)
#
# Result, under BUILD_DIR:
#   sysroot/include/c++/v1     libc++'s headers with this build's __config_site
#   sysroot/include/wincxx     the kit's own header fixes for Wine's C headers
#   sysroot/lib/               libc++.lib, gtest.lib, gtest_main.lib, gmock.lib, wincxx_start.obj
#   wincxx.env                 the compile and link flags for programs built with the kit (sourced by sh)
#   wincxx.cmake               the same as CMake lists
#   sample/sample_test.exe     the kit's own check (Tools/wincxx/sample/run.sh runs it under Wine)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
B=${1:-$root/build-windows/wincxx}
mkdir -p "$B"; B=$(cd "$B" && pwd)
JOBS=${JOBS:-8}

need() { command -v "$1" >/dev/null 2>&1 || { echo "wincxx: '$1' is missing (install the Debian package $2)" >&2; exit 1; }; }
need clang clang; need lld-link lld; need llvm-lib llvm; need ninja ninja-build; need dpkg-deb dpkg; need apt-get apt
GTEST_SRC=${GTEST_SRC:-/usr/src/googletest}
[ -f "$GTEST_SRC/googletest/src/gtest-all.cc" ] || { echo "wincxx: no GoogleTest sources in $GTEST_SRC (install the Debian package googletest)" >&2; exit 1; }

# --- Wine's C runtime and Windows headers and its i386 import libraries (libwine-dev:i386, unpacked only)
if [ ! -f "$B/.stamp-wine" ]; then
	echo "wincxx: downloading libwine-dev:i386"
	rm -rf "$B/dl/wine" "$B/wine"; mkdir -p "$B/dl/wine"
	(cd "$B/dl/wine" && apt-get download libwine-dev:i386 >download.log 2>&1) \
		|| { echo "wincxx: apt-get download libwine-dev:i386 failed (see $B/dl/wine/download.log)" >&2; exit 1; }
	dpkg-deb -x "$B"/dl/wine/libwine-dev_*_i386.deb "$B/wine"
	touch "$B/.stamp-wine"
fi
WINC=$B/wine/usr/include/wine/wine
WLIB=$B/wine/usr/lib/i386-linux-gnu/wine/i386-windows

# --- libc++'s sources from Debian's llvm-toolchain-14 source package, the version of the installed clang.
# A private source list and state folder: apt's system configuration is left as it is.
if [ ! -f "$B/.stamp-libcxx-src" ]; then
	A=$B/dl/apt
	rm -rf "$A" "$B/llvm-14"; mkdir -p "$A/lists/partial" "$A/cache/archives/partial" "$A/src"
	echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" >"$A/sources.list"
	O=(-o "Dir::Etc::sourcelist=$A/sources.list" -o Dir::Etc::sourceparts=/dev/null -o "Dir::State::Lists=$A/lists" -o "Dir::Cache=$A/cache")
	echo "wincxx: downloading the llvm-toolchain-14 source package (about 130 MB)"
	apt-get "${O[@]}" update >"$A/update.log" 2>&1 || { echo "wincxx: apt-get update of the source list failed (see $A/update.log)" >&2; exit 1; }
	V=$(dpkg-query -W -f '${source:Version}' clang-14 2>/dev/null || true)
	(cd "$A/src" && { [ -n "$V" ] && apt-get "${O[@]}" source --download-only "llvm-toolchain-14=$V" >"$A/source.log" 2>&1 \
		|| apt-get "${O[@]}" source --download-only llvm-toolchain-14 >"$A/source.log" 2>&1; }) \
		|| { echo "wincxx: apt-get source llvm-toolchain-14 failed (see $A/source.log)" >&2; exit 1; }
	echo "wincxx: unpacking libc++"
	mkdir -p "$B/llvm-14"
	tar -xJf "$A"/src/llvm-toolchain-14_*.orig.tar.xz -C "$B/llvm-14" --strip-components=1 --wildcards '*/libcxx/'
	rm -f "$A"/src/*.orig.tar.xz   # 130 MB; only libcxx/ is kept
	touch "$B/.stamp-libcxx-src"
fi
LCX=$B/llvm-14/libcxx

# --- libc++'s headers with this build's configuration. Static library (no dllimport), Windows threads, and
# no vcruntime headers: libc++ defines std::exception, std::type_info and operator new itself, over
# the EH runtime of Wine's ucrtbase.dll / vcruntime140.dll.
CFG=$here/config_site.h
if [ ! -f "$B/.stamp-headers" ] || ! cmp -s "$CFG" "$B/sysroot/include/c++/v1/__config_site"; then
	rm -rf "$B/sysroot/include/c++"; mkdir -p "$B/sysroot/include/c++"
	cp -r "$LCX/include" "$B/sysroot/include/c++/v1"
	rm -f "$B/sysroot/include/c++/v1/CMakeLists.txt" "$B/sysroot/include/c++/v1/__config_site.in"
	cp "$CFG" "$B/sysroot/include/c++/v1/__config_site"
	touch "$B/.stamp-headers"
fi
mkdir -p "$B/sysroot/include/wincxx" "$B/sysroot/lib"
# The shipped modules' declarations for Wine's gaps come along: the kit's header adds to them.
for h in "$here"/include/*.h "$root/WinRuntime/Shim/UcrtExtra.h"; do
	cmp -s "$h" "$B/sysroot/include/wincxx/$(basename "$h")" || cp "$h" "$B/sysroot/include/wincxx/"
done

# --- Flags. Wine's winnt.h defines, for i386, inline functions under names that clang treats as MSVC
# builtins: they are renamed out of the way.
RES=$(clang -print-resource-dir)/include
FIX=""
for f in _InterlockedAnd64 _InterlockedCompareExchangePointer _InterlockedDecrement64 _InterlockedExchangeAdd64 \
	_InterlockedExchangePointer _InterlockedIncrement64 _InterlockedOr64 _InterlockedXor64; do
	FIX="$FIX -D$f=wincxx$f"
done
CFLAGS="--target=i686-pc-windows-msvc -fms-extensions -fms-compatibility -fms-compatibility-version=19.20 -nostdinc \
-D_UCRT -D_MSVCR_VER=140 -DWINE_UNICODE_NATIVE -DUSE_COMPILER_EXCEPTIONS -D_CRT_SECURE_NO_WARNINGS -isystem $RES -isystem $WINC/msvcrt -isystem $WINC/windows$FIX"
CXXFLAGS="-nostdinc++ -isystem $B/sysroot/include/c++/v1 -isystem $B/sysroot/include/wincxx $CFLAGS \
-include wincxx_crt.h -fno-threadsafe-statics -Wno-unused-command-line-argument"
# ucrtbase first: the C runtime and the EH runtime; vcruntime140 adds __uncaught_exceptions; ntdll has the
# compiler's helpers that Microsoft's static runtime would bring (64-bit division, _chkstk, _ftol2).
SYSLIBS="$WLIB/libucrtbase.a $WLIB/libvcruntime140.a $WLIB/libkernel32.a $WLIB/libuser32.a $WLIB/libadvapi32.a $WLIB/libntdll.a"
# /safeseh:no: Wine's import libraries are GNU-made objects without the safe-handler marker.
LDFLAGS="/nologo /nodefaultlib /machine:x86 /safeseh:no /subsystem:console /entry:mainCRTStartup"
LIB=$B/sysroot/lib
cat >"$B/wincxx.env.new" <<EOF
# Flags for C++ programs built with the wincxx kit (sh syntax). Compile with clang++ \$WINCXX_CXXFLAGS,
# link with lld-link \$WINCXX_LDFLAGS objects \$WINCXX_GTEST_LIBS \$WINCXX_LIBS.
WINCXX_CFLAGS="$CFLAGS"
WINCXX_CXXFLAGS="$CXXFLAGS"
WINCXX_GTEST_INCLUDES="-isystem $GTEST_SRC/googletest/include -isystem $GTEST_SRC/googlemock/include"
WINCXX_LDFLAGS="$LDFLAGS"
WINCXX_LIBS="$LIB/wincxx_start.obj $LIB/libc++.lib $SYSLIBS"
WINCXX_GTEST_LIBS="$LIB/gtest_main.lib $LIB/gmock.lib $LIB/gtest.lib"
WINCXX_SYSLIB_DIR="$WLIB"
EOF
cmp -s "$B/wincxx.env.new" "$B/wincxx.env" && rm "$B/wincxx.env.new" || mv "$B/wincxx.env.new" "$B/wincxx.env"
# The same for a CMake build (include() it): lists of compile options, link options and libraries.
cml() { local out="" w; for w in $1; do out="$out \"$w\""; done; echo "${out# }"; }
cat >"$B/wincxx.cmake.new" <<EOF
# Made by Tools/wincxx/build.sh: the wincxx kit's flags as CMake lists.
set(WINCXX_COMPILE_OPTIONS $(cml "$CXXFLAGS"))
set(WINCXX_GTEST_INCLUDE_DIRS "$GTEST_SRC/googletest/include" "$GTEST_SRC/googlemock/include")
set(WINCXX_LINK_OPTIONS $(cml "$LDFLAGS"))
set(WINCXX_LIBRARIES $(cml "$LIB/wincxx_start.obj $LIB/libc++.lib $SYSLIBS"))
set(WINCXX_GTEST_LIBRARIES $(cml "$LIB/gtest_main.lib $LIB/gmock.lib $LIB/gtest.lib"))
set(WINCXX_SYSLIB_DIR "$WLIB")
EOF
cmp -s "$B/wincxx.cmake.new" "$B/wincxx.cmake" && rm "$B/wincxx.cmake.new" || mv "$B/wincxx.cmake.new" "$B/wincxx.cmake"

# --- libc++'s sources: everything a Windows build of libc++ 14 has, less the parts named in the README.
LIBCXX_SRCS="algorithm any atomic barrier bind charconv chrono condition_variable condition_variable_destructor
	exception functional future hash legacy_pointer_safety memory mutex mutex_destructor new optional random_shuffle
	ryu/d2fixed ryu/d2s ryu/f2s shared_mutex stdexcept string system_error thread utility valarray
	variant vector ios ios.instantiations iostream locale regex strstream random format
	support/win32/locale_win32 support/win32/support support/win32/thread_win32"
OWN_SRCS="exception_ptr type_info frame_handler"

N=$B/build.ninja.new
{
	echo "# Made by Tools/wincxx/build.sh"
	echo "ninja_required_version = 1.8"
	echo "builddir = $B/obj"
	echo "cxxflags = $CXXFLAGS"
	echo "rule cxx"
	echo "  command = clang++ \$cxxflags \$extra -MD -MF \$out.d -c \$in -o \$out"
	echo "  deps = gcc"
	echo "  depfile = \$out.d"
	echo "  description = CXX \$in"
	echo "rule lib"
	echo "  command = rm -f \$out && llvm-lib /nologo /out:\$out \$in"
	echo "  description = LIB \$out"
	echo "rule link"
	echo "  command = lld-link $LDFLAGS /out:\$out \$in $SYSLIBS"
	echo "  description = LINK \$out"
	# libc++ is built as the library itself (C++20, as its own build does), quietly: its warnings are not ours.
	lcx="-std=c++20 -O2 -DNDEBUG -D_LIBCPP_BUILDING_LIBRARY -D_CRTBLD -D_CRT_STDIO_ISO_WIDE_SPECIFIERS -I$LCX/src -w"
	objs=""
	for s in $LIBCXX_SRCS; do
		o=$B/obj/libcxx/${s//\//_}.obj; objs="$objs $o"
		echo "build $o: cxx $LCX/src/$s.cpp"; echo "  extra = $lcx"
	done
	# std::filesystem, over the Windows file API; its sources want <windows.h> as Microsoft's SDK has it.
	for s in operations directory_iterator int128_builtins; do
		o=$B/obj/libcxx/filesystem_$s.obj; objs="$objs $o"
		echo "build $o: cxx $LCX/src/filesystem/$s.cpp"; echo "  extra = $lcx -include wincxx_fs_win32.h"
	done
	for s in $OWN_SRCS; do
		o=$B/obj/own/$s.obj; objs="$objs $o"
		echo "build $o: cxx $here/src/$s.cpp"; echo "  extra = $lcx -Wall"
	done
	echo "build $LIB/libc++.lib: lib$objs"
	# The start-up code sees no C headers (it defines what they declare as imported).
	echo "build $LIB/wincxx_start.obj: cxx $here/src/start.cpp"; echo "  cxxflags = $CFLAGS"; echo "  extra = -std=c++17 -O2 -Wall"
	# GoogleTest, as its own CMake build makes it (gtest, gtest_main, gmock), without pthreads.
	gt="-std=c++17 -O2 -DGTEST_HAS_PTHREAD=0 -I$GTEST_SRC/googletest/include -I$GTEST_SRC/googletest \
-I$GTEST_SRC/googlemock/include -I$GTEST_SRC/googlemock -w"
	echo "build $B/obj/gtest/gtest-all.obj: cxx $GTEST_SRC/googletest/src/gtest-all.cc"; echo "  extra = $gt"
	echo "build $B/obj/gtest/gtest_main.obj: cxx $GTEST_SRC/googletest/src/gtest_main.cc"; echo "  extra = $gt"
	echo "build $B/obj/gtest/gmock-all.obj: cxx $GTEST_SRC/googlemock/src/gmock-all.cc"; echo "  extra = $gt"
	echo "build $LIB/gtest.lib: lib $B/obj/gtest/gtest-all.obj"
	echo "build $LIB/gtest_main.lib: lib $B/obj/gtest/gtest_main.obj"
	echo "build $LIB/gmock.lib: lib $B/obj/gtest/gmock-all.obj"
	# The kit's own check: a GoogleTest program over the C++ library.
	st="-std=c++17 -O2 -Wall -isystem $GTEST_SRC/googletest/include -isystem $GTEST_SRC/googlemock/include"
	echo "build $B/obj/sample/sample_test.obj: cxx $here/sample/sample_test.cpp"; echo "  extra = $st"
	echo "build $B/sample/sample_test.exe: link $B/obj/sample/sample_test.obj $LIB/gtest_main.lib $LIB/gmock.lib $LIB/gtest.lib $LIB/wincxx_start.obj $LIB/libc++.lib"
	echo "default $LIB/libc++.lib $LIB/wincxx_start.obj $LIB/gtest.lib $LIB/gtest_main.lib $LIB/gmock.lib $B/sample/sample_test.exe"
} >"$N"
cmp -s "$N" "$B/build.ninja" && rm "$N" || mv "$N" "$B/build.ninja"
mkdir -p "$B/sample"
ninja -C "$B" -j "$JOBS" | { grep -v '^ninja: Entering\|^\[' || true; }
exit "${PIPESTATUS[0]}"
