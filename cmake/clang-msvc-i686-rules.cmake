# Link rules of the clang-msvc-i686 toolchain: lld-link directly, with no
# default libraries (no static C runtime): each module gets KvWinRuntime's
# start-up code, the system's ucrtbase.dll and the Win32 import libraries of
# Wine's libwine-dev:i386; ntdll.dll gives the 64-bit arithmetic helpers
# (_alldiv, _aulldiv, _allmul, ...) that the compiler calls on 32-bit x86
# and Microsoft's static runtime would otherwise hold. /safeseh:no: the
# import libraries carry no SEH tables.
set(KV_LINK "<CMAKE_LINKER> /nologo /nodefaultlib /safeseh:no /machine:x86")
set(CMAKE_C_CREATE_SHARED_LIBRARY
    "${KV_LINK} /dll /entry:_DllMainCRTStartup <LINK_FLAGS> /out:<TARGET> /implib:<TARGET_IMPLIB> <OBJECTS> <LINK_LIBRARIES>")
set(CMAKE_CXX_CREATE_SHARED_LIBRARY "${CMAKE_C_CREATE_SHARED_LIBRARY}")
set(CMAKE_C_CREATE_SHARED_MODULE "${CMAKE_C_CREATE_SHARED_LIBRARY}")
set(CMAKE_CXX_CREATE_SHARED_MODULE "${CMAKE_C_CREATE_SHARED_LIBRARY}")
set(CMAKE_C_LINK_EXECUTABLE
    "${KV_LINK} /entry:mainCRTStartup /subsystem:console <LINK_FLAGS> /out:<TARGET> <OBJECTS> <LINK_LIBRARIES>")
set(CMAKE_CXX_LINK_EXECUTABLE "${CMAKE_C_LINK_EXECUTABLE}")
set(CMAKE_C_CREATE_STATIC_LIBRARY "<CMAKE_AR> rcs <TARGET> <OBJECTS>")
set(CMAKE_CXX_CREATE_STATIC_LIBRARY "${CMAKE_C_CREATE_STATIC_LIBRARY}")
set(KV_SYSTEM_LIBS "${KV_WINE_LIBS}/libucrtbase.a ${KV_WINE_LIBS}/libkernel32.a ${KV_WINE_LIBS}/libuser32.a \
${KV_WINE_LIBS}/libgdi32.a ${KV_WINE_LIBS}/libntdll.a")
set(CMAKE_C_STANDARD_LIBRARIES_INIT "${KV_SYSTEM_LIBS}")
set(CMAKE_CXX_STANDARD_LIBRARIES_INIT "${KV_SYSTEM_LIBS}")
# Include folders on the command line itself (not in response files), so the
# compile commands in compile_commands.json can be run again as they are
# (Tools/msvc-abi-check.sh lays out the device's class with them).
set(CMAKE_C_USE_RESPONSE_FILE_FOR_INCLUDES OFF)
set(CMAKE_CXX_USE_RESPONSE_FILE_FOR_INCLUDES OFF)
set(CMAKE_C_USE_RESPONSE_FILE_FOR_OBJECTS OFF)
set(CMAKE_CXX_USE_RESPONSE_FILE_FOR_OBJECTS OFF)
