# Toolchain for the 32-bit Windows build with the Microsoft C++ ABI: clang for
# i686-pc-windows-msvc and lld-link, all Debian packages. The C runtime is the
# system's ucrtbase.dll; its headers, the Windows headers and the i386 import
# libraries come from Wine's libwine-dev:i386, the C++ headers from
# libc++-14-dev, both unpacked (not installed) into KV_WINDOWS_SDK:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/clang-msvc-i686.cmake \
#         -DKV_WINDOWS_SDK=build-windows/sdk
# (./run windows downloads and unpacks them.) KV_NATIVE_WCHAR (default ON)
# chooses the engine's text type; see the README.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(KV_WINDOWS_SDK "" CACHE PATH "Folder with the unpacked libwine-dev:i386 and libc++-14-dev packages")
if(NOT IS_DIRECTORY "${KV_WINDOWS_SDK}/wine/usr/include/wine" OR NOT IS_DIRECTORY "${KV_WINDOWS_SDK}/cxx/usr/lib/llvm-14/include/c++/v1")
  message(FATAL_ERROR "KV_WINDOWS_SDK (${KV_WINDOWS_SDK}) must hold libwine-dev:i386 unpacked in wine/ and libc++-14-dev in cxx/")
endif()
get_filename_component(KV_WINDOWS_SDK "${KV_WINDOWS_SDK}" ABSOLUTE)
# try_compile projects see these too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KV_WINDOWS_SDK KV_NATIVE_WCHAR)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET i686-pc-windows-msvc)
set(CMAKE_CXX_COMPILER_TARGET i686-pc-windows-msvc)
set(CMAKE_LINKER lld-link)
set(CMAKE_AR llvm-ar)
set(CMAKE_RANLIB llvm-ranlib)
# No static C runtime to link test programs against: checks compile only.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(KV_WINE_INCLUDE ${KV_WINDOWS_SDK}/wine/usr/include/wine/wine)
set(KV_CXX_INCLUDE ${KV_WINDOWS_SDK}/cxx/usr/lib/llvm-14/include/c++/v1)
set(KV_WINE_LIBS ${KV_WINDOWS_SDK}/wine/usr/lib/i386-linux-gnu/wine/i386-windows)
set(KV_SHIM ${CMAKE_CURRENT_LIST_DIR}/../WinRuntime/Shim)
get_filename_component(KV_SHIM "${KV_SHIM}" ABSOLUTE)
execute_process(COMMAND clang -print-resource-dir OUTPUT_VARIABLE KV_CLANG_RESOURCE OUTPUT_STRIP_TRAILING_WHITESPACE)

# Wine's winnt.h defines, for i386, inline functions under names that clang
# knows as the compiler's own: they get names of their own.
set(KV_WINE_RENAMES "")
foreach(f _InterlockedAnd64 _InterlockedCompareExchangePointer _InterlockedDecrement64 _InterlockedExchangeAdd64
          _InterlockedExchangePointer _InterlockedIncrement64 _InterlockedOr64 _InterlockedXor64)
  string(APPEND KV_WINE_RENAMES " -D${f}=kvwine${f}")
endforeach()

set(KV_MSVC_C "-Wno-unused-command-line-argument -fms-extensions -fms-compatibility -fms-compatibility-version=19.20 -nostdinc \
-isystem ${KV_CLANG_RESOURCE}/include -isystem ${KV_WINE_INCLUDE}/msvcrt -isystem ${KV_WINE_INCLUDE}/windows \
-DWINE_UNICODE_NATIVE -D_UCRT -D_MSVCR_VER=140${KV_WINE_RENAMES}")
# The engine's text type: native wchar_t (mangled _W), or wchar_t as unsigned
# short (/Zc:wchar_t-, mangled G) for engines built that way; see
# WinRuntime/Shim/ShortWchar/ShortWchar.h.
option(KV_NATIVE_WCHAR "The engine's TCHAR is a native wchar_t (off: unsigned short, /Zc:wchar_t-)" ON)
set(KV_WCHAR_FLAGS "")
if(NOT KV_NATIVE_WCHAR)
  set(KV_WCHAR_FLAGS "-isystem ${KV_SHIM}/ShortWchar -Xclang -fno-wchar -D_LIBCPP_HAS_NO_WIDE_CHARACTERS \
-include ${KV_SHIM}/ShortWchar/ShortWchar.h ")
endif()

# libc++ from its headers alone: no visibility or extern-template annotations
# (there is no library to hold the instances), its own exception classes.
set(KV_MSVC_CXX "-nostdinc++ ${KV_WCHAR_FLAGS}-isystem ${KV_CXX_INCLUDE} -isystem ${KV_SHIM} ${KV_MSVC_C} \
-fno-threadsafe-statics -D_LIBCPP_NO_VCRUNTIME -D_LIBCPP_DISABLE_VISIBILITY_ANNOTATIONS -D_LIBCPP_DISABLE_EXTERN_TEMPLATE \
-include ${KV_SHIM}/UcrtExtra.h")

set(CMAKE_C_FLAGS_INIT "${KV_MSVC_C}")
set(CMAKE_CXX_FLAGS_INIT "${KV_MSVC_CXX}")
set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_DIR}/clang-msvc-i686-rules.cmake)
