# Helpers every folder of the tree uses: sub-folder discovery, native libraries, tests, benchmarks
# and fuzz targets.
include_guard(GLOBAL)

# Adds every direct sub-folder that has a CMakeLists.txt, in name order.
function(zv_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${child}" AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt")
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# zv_native_library(<tgt> SOURCES ... [DEPS ...] [PUBLIC_DEPS ...])
# A portable static library (no windows.h): built with g++, linkable into native tests and winelib modules.
function(zv_native_library tgt)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  add_library(${tgt} STATIC ${A_SOURCES})
  set_target_properties(${tgt} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_include_directories(${tgt} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_compile_options(${tgt} PRIVATE ${ZV_WARNINGS} ${ZV_SANITIZE_FLAGS} ${ZV_FUZZ_COVERAGE})
  if(A_DEPS)
    target_link_libraries(${tgt} PRIVATE ${A_DEPS})
  endif()
  if(A_PUBLIC_DEPS)
    target_link_libraries(${tgt} PUBLIC ${A_PUBLIC_DEPS})
  endif()
endfunction()

# Test slots. Tests that compute take a slot of the resource "cpu" (one a core), window tests a slot of
# "window" (they mostly wait for the program they drive, so there are more of those than cores);
# scripts/test.sh writes the resource file that sizes both (ctest ignores the groups without one).
set(ZV_CPU_TEST_SLOT "cpu:1")
set(ZV_WINDOW_TEST_SLOT "window:1")

# Test programs are built for a quick compile (-Og): their own sources are assertions and set-up, the
# code under test comes optimised from its libraries. Optimising them fully took half of the build.
set(ZV_TEST_OPTIMIZE $<$<NOT:$<CONFIG:Debug>>:-Og>)

# zv_native_tests and zv_fuzzers build every native test program and every fuzz target, so that a
# sanitizer tree builds what it runs and nothing else (.ci/run).
add_custom_target(zv_native_tests)
add_custom_target(zv_fuzzers)

# The compile flags of native test programs' own sources.
function(zv_native_test_flags tgt)
  target_include_directories(${tgt} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_compile_options(${tgt} PRIVATE ${ZV_WARNINGS} ${ZV_SANITIZE_FLAGS} ${ZV_TEST_OPTIMIZE})
  if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
    # ccache caches a source that reads a precompiled header only when told that the header's macros
    # and time stamps may be trusted; otherwise it compiles every such source again.
    set_target_properties(${tgt} PROPERTIES CXX_COMPILER_LAUNCHER
                          "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros;${CMAKE_CXX_COMPILER_LAUNCHER}")
  endif()
endfunction()

# zv_native_test(<tgt> SOURCES ... [LIBS ...]): a GoogleTest executable run by ctest (label "native").
function(zv_native_test tgt)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT BUILD_TESTING)
    return()
  endif()
  # GoogleTest's header is precompiled once a tree, with the test programs' own flags, and every native
  # test source reads that copy: parsing it was most of a small test source's compile time.
  if(NOT TARGET zv_native_test_pch)
    file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/zv_native_test_pch.cpp" CONTENT "")
    add_library(zv_native_test_pch OBJECT "${CMAKE_BINARY_DIR}/zv_native_test_pch.cpp")
    zv_native_test_flags(zv_native_test_pch)
    target_link_libraries(zv_native_test_pch PRIVATE GTest::gmock GTest::gtest_main)
    target_precompile_headers(zv_native_test_pch PRIVATE <gtest/gtest.h>)
  endif()
  add_executable(${tgt} ${A_SOURCES})
  zv_native_test_flags(${tgt})
  target_precompile_headers(${tgt} REUSE_FROM zv_native_test_pch)
  target_link_options(${tgt} PRIVATE ${ZV_SANITIZE_FLAGS})
  target_link_libraries(${tgt} PRIVATE ${A_LIBS} GTest::gmock GTest::gtest_main)
  set_target_properties(${tgt} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  add_dependencies(zv_native_tests ${tgt})
  gtest_discover_tests(${tgt} TEST_PREFIX "${tgt}." PROPERTIES LABELS native RESOURCE_GROUPS ${ZV_CPU_TEST_SLOT}
                       DISCOVERY_TIMEOUT 60
                       WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
endfunction()

# zv_benchmark(<tgt> SOURCES ... [LIBS ...]): a Google Benchmark program (not run by ctest).
function(zv_benchmark tgt)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ZV_BENCHMARKS OR ZV_SANITIZE OR ZV_FUZZ)
    return()
  endif()
  add_executable(${tgt} ${A_SOURCES})
  target_include_directories(${tgt} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_compile_options(${tgt} PRIVATE ${ZV_WARNINGS})
  target_link_libraries(${tgt} PRIVATE ${A_LIBS} benchmark::benchmark)
  set_target_properties(${tgt} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
endfunction()

# zv_fuzzer(<tgt> SOURCES ... [LIBS ...]): a libFuzzer target, built only with -DZV_FUZZ=ON under clang.
function(zv_fuzzer tgt)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ZV_FUZZ)
    return()
  endif()
  add_executable(${tgt} ${A_SOURCES})
  target_include_directories(${tgt} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_compile_options(${tgt} PRIVATE ${ZV_SANITIZE_FLAGS} -fsanitize=fuzzer)
  target_link_options(${tgt} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${tgt} PRIVATE ${A_LIBS})
  set_target_properties(${tgt} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
  add_dependencies(zv_fuzzers ${tgt})
endfunction()
