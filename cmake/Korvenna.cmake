# Shared build helpers.
find_package(GTest QUIET)
include(GoogleTest)

# kv_add_test(NAME SOURCES... [LIBS ...]): one GoogleTest program whose cases
# each run as their own CTest test (and process), so module-wide state of the
# device and the platform layer never leaks from one case into the next.
function(kv_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # The tests' shared headers (the fixture, the system helpers).
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/Tests/Fixture)
  gtest_discover_tests(${name} WORKING_DIRECTORY ${KV_BIN} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
endfunction()
