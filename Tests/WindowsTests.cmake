# The test programs of the Windows build. Included by Tests/CMakeLists.txt
# when the build targets Windows; KV_WINCXX names the wincxx kit's build
# folder (Tools/wincxx/build.sh), whose wincxx.cmake holds its flags.
set(KV_WINCXX "" CACHE PATH "Build folder of the wincxx kit (Tools/wincxx/build.sh)")
if(NOT EXISTS "${KV_WINCXX}/wincxx.cmake")
  message(FATAL_ERROR "KV_WINCXX (${KV_WINCXX}) holds no wincxx.cmake: run Tools/wincxx/build.sh first")
endif()
include(${KV_WINCXX}/wincxx.cmake)

# The kit's headers and C++ library in place of the modules' (libc++'s
# headers alone over WinRuntime): the test programs link libc++.lib and the
# kit's start-up object, and none of WinRuntime.
list(JOIN WINCXX_COMPILE_OPTIONS " " CMAKE_CXX_FLAGS)
set_property(DIRECTORY PROPERTY LINK_LIBRARIES "")
# The kit's libraries come last on every link line (the C runtime's import
# library has a main of its own for GUI programs, which must not be found
# before GoogleTest's); its start-up object goes with GoogleTest's main, so
# the test packages (DLLs) keep WinRuntime's start-up code as modules do.
set(KV_WINCXX_START ${WINCXX_LIBRARIES})
list(FILTER KV_WINCXX_START INCLUDE REGEX "wincxx_start\\.obj$")
set(KV_WINCXX_LIBS ${WINCXX_LIBRARIES})
list(FILTER KV_WINCXX_LIBS EXCLUDE REGEX "wincxx_start\\.obj$")
list(JOIN KV_WINCXX_LIBS "\" \"" CMAKE_CXX_STANDARD_LIBRARIES)
set(CMAKE_CXX_STANDARD_LIBRARIES "\"${CMAKE_CXX_STANDARD_LIBRARIES}\" \"${WINCXX_SYSLIB_DIR}/libgdi32.a\"")
# The device's class as an import.
add_compile_definitions("KORVENNA_API=__declspec(dllimport)")

# The modules pass WinRuntime on to what links them: the test programs take
# them without it (the modules themselves and the player keep it).
foreach(lib Core Engine Korvenna PlayerRoom PlayerCapture PlayerLevel)
  get_target_property(libs ${lib} INTERFACE_LINK_LIBRARIES)
  if(libs)
    list(REMOVE_ITEM libs KvWinRuntime "$<LINK_ONLY:KvWinRuntime>")
    set_target_properties(${lib} PROPERTIES INTERFACE_LINK_LIBRARIES "${libs}")
  endif()
endforeach()

# GoogleTest and GoogleMock of the kit under the names the test folders use.
list(GET WINCXX_GTEST_LIBRARIES 0 KV_GTEST_MAIN)
list(GET WINCXX_GTEST_LIBRARIES 1 KV_GMOCK)
list(GET WINCXX_GTEST_LIBRARIES 2 KV_GTEST)
add_library(GTest::gtest INTERFACE IMPORTED)
set_target_properties(GTest::gtest PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${WINCXX_GTEST_INCLUDE_DIRS}"
                      INTERFACE_LINK_LIBRARIES "${KV_GTEST}")
add_library(GTest::gmock INTERFACE IMPORTED)
set_target_properties(GTest::gmock PROPERTIES INTERFACE_LINK_LIBRARIES "${KV_GMOCK};GTest::gtest")
add_library(GTest::gtest_main INTERFACE IMPORTED)
set_target_properties(GTest::gtest_main PROPERTIES INTERFACE_LINK_LIBRARIES "${KV_GTEST_MAIN};KvWincxxStart;GTest::gtest")
# A test program without GoogleTest's main takes the start-up object itself.
add_library(KvWincxxStart INTERFACE)
target_link_libraries(KvWincxxStart INTERFACE ${KV_WINCXX_START})

# The Linux layer's target name stands for the tests' control interface
# over the real system (Tests/WinControl).
add_library(Platform INTERFACE)
target_link_libraries(Platform INTERFACE KvWinControl)

# kv_add_test as on Linux, without CTest discovery: the programs run under
# Wine, one process per case, listed in bin/windows-tests.txt for
# Tools/windows-tests.sh.
function(kv_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/Tests/Fixture)
  set_property(GLOBAL APPEND PROPERTY KV_WINDOWS_TESTS "gtest ${name}.exe")
endfunction()

# A program run once with its arguments (the fuzzer's corpus replay).
function(kv_add_windows_run name)
  set_property(GLOBAL APPEND PROPERTY KV_WINDOWS_TESTS "run ${name}.exe ${ARGN}")
endfunction()

function(kv_windows_test_list)
  get_property(lines GLOBAL PROPERTY KV_WINDOWS_TESTS)
  list(JOIN lines "\n" text)
  file(WRITE ${KV_BIN}/windows-tests.txt "${text}\n")
endfunction()
