# zlib and libpng for the Windows build: static libraries compiled with the
# build's own toolchain from the sources Debian ships, which
# Tools/windows-libs.sh unpacks into KV_WINDOWS_LIBS (./run does). They stand
# under the names the Linux build's find_package gives, ZLIB::ZLIB and
# PNG::PNG, so the player and the tests link them the same way on both
# systems. Their own warnings are not ours (-w).
set(KV_WINDOWS_LIBS "" CACHE PATH "Folder with the zlib and libpng sources (Tools/windows-libs.sh)")
if(NOT EXISTS "${KV_WINDOWS_LIBS}/zlib/zlib.h" OR NOT EXISTS "${KV_WINDOWS_LIBS}/libpng/png.h")
  message(FATAL_ERROR "KV_WINDOWS_LIBS (${KV_WINDOWS_LIBS}) holds no zlib and libpng sources: run Tools/windows-libs.sh DIR first")
endif()

set(KV_ZLIB_SRC ${KV_WINDOWS_LIBS}/zlib)
set(KV_ZLIB_SOURCES)
foreach(s adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees uncompr zutil)
  list(APPEND KV_ZLIB_SOURCES ${KV_ZLIB_SRC}/${s}.c)
endforeach()
add_library(KvZlib STATIC ${KV_ZLIB_SOURCES})
target_include_directories(KvZlib SYSTEM PUBLIC ${KV_ZLIB_SRC})
target_compile_options(KvZlib PRIVATE -w)
add_library(ZLIB::ZLIB ALIAS KvZlib)

# libpng's configuration header as its own build makes it by default.
set(KV_PNG_SRC ${KV_WINDOWS_LIBS}/libpng)
configure_file(${KV_PNG_SRC}/scripts/pnglibconf.h.prebuilt ${CMAKE_BINARY_DIR}/libpng/pnglibconf.h COPYONLY)
set(KV_PNG_SOURCES)
foreach(s png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset pngtrans pngwio pngwrite pngwtran pngwutil)
  list(APPEND KV_PNG_SOURCES ${KV_PNG_SRC}/${s}.c)
endforeach()
add_library(KvPng STATIC ${KV_PNG_SOURCES})
target_include_directories(KvPng SYSTEM PUBLIC ${KV_PNG_SRC} ${CMAKE_BINARY_DIR}/libpng)
target_compile_options(KvPng PRIVATE -w)
target_link_libraries(KvPng PUBLIC KvZlib)
add_library(PNG::PNG ALIAS KvPng)
