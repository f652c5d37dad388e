# Winelib targets inside the ordinary native (g++) build tree.
#
# CMake allows one C++ compiler per tree, so winelib targets keep g++ as their compiler but get
# <LANG>_COMPILER_LAUNCHER / <LANG>_LINKER_LAUNCHER set to a small script that swaps g++ for wineg++
# (and cc for winegcc). Native static libraries then link straight into winelib modules.
include_guard(GLOBAL)

find_program(WINEGCC    winegcc    HINTS /usr/lib/wine REQUIRED)
find_program(WINEGXX    wineg++    HINTS /usr/lib/wine REQUIRED)
find_program(WRC        wrc        HINTS /usr/lib/wine REQUIRED)
find_program(WIDL       widl       HINTS /usr/lib/wine)
find_program(WINE64     wine64     HINTS /usr/lib/wine /usr/bin REQUIRED)
find_program(WINESERVER wineserver HINTS /usr/lib/wine /usr/bin REQUIRED)
find_program(CCACHE     ccache)
if(NOT CCACHE)
  set(CCACHE "")
endif()

set(WINELIB_BIN_DIR "${CMAKE_BINARY_DIR}/winbin" CACHE PATH "Where winelib .exe.so/.dll.so/.ax files go")
set(WINE_TEST_PREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "WINEPREFIX used by ctest")
# Window tests run each in a copy of this template (made by the prefix fixture), on an Xvfb of their own.
set(WINE_GUI_TEST "${CMAKE_CURRENT_LIST_DIR}/wine-gui-test.sh")
set(WINE_GUI_TEST_TEMPLATE "${CMAKE_BINARY_DIR}/wineprefix-template")
set(WINE_GUI_TEST_RUNS "${CMAKE_BINARY_DIR}/wineprefix-gui-runs")

configure_file("${CMAKE_CURRENT_LIST_DIR}/wine-launcher.sh.in" "${CMAKE_BINARY_DIR}/wine-launcher.sh"
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                WORLD_EXECUTE
               @ONLY)
set(WINE_LAUNCHER "${CMAKE_BINARY_DIR}/wine-launcher.sh")

function(winelib_target tgt)
  set_target_properties(${tgt} PROPERTIES
    C_COMPILER_LAUNCHER   "${WINE_LAUNCHER}"
    CXX_COMPILER_LAUNCHER "${WINE_LAUNCHER}"
    C_LINKER_LAUNCHER     "${WINE_LAUNCHER}"
    CXX_LINKER_LAUNCHER   "${WINE_LAUNCHER}")
  # GetProcAddress results are cast to their entry types: the standard idiom, not a fault.
  target_compile_options(${tgt} PRIVATE -m64 ${ZV_WARNINGS} -Wno-cast-function-type)
  target_link_options(${tgt} PRIVATE -m64)
endfunction()

# add_winelib_library(<tgt> SOURCES ...): a static library of winelib code (windows.h allowed),
# linked into winelib executables and modules.
function(add_winelib_library tgt)
  cmake_parse_arguments(A "" "" "SOURCES" ${ARGN})
  add_library(${tgt} STATIC ${A_SOURCES})
  winelib_target(${tgt})
  set_target_properties(${tgt} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# add_winelib_executable(<tgt> [GUI] [UNICODE] SOURCES ...)  ->  winbin/<tgt>.exe.so
function(add_winelib_executable tgt)
  cmake_parse_arguments(A "GUI;UNICODE" "" "SOURCES" ${ARGN})
  add_executable(${tgt} ${A_SOURCES})
  winelib_target(${tgt})
  # winegcc writes <tgt>.exe.so (and a launcher script <tgt>.exe), so the file CMake expects exists
  set_target_properties(${tgt} PROPERTIES SUFFIX ".exe.so" RUNTIME_OUTPUT_DIRECTORY "${WINELIB_BIN_DIR}")
  if(A_GUI)
    target_link_options(${tgt} PRIVATE -mwindows)
  else()
    target_link_options(${tgt} PRIVATE -mconsole)
  endif()
  if(A_UNICODE)
    target_compile_definitions(${tgt} PRIVATE UNICODE _UNICODE)
    target_link_options(${tgt} PRIVATE -municode)
  endif()
endfunction()

# add_winelib_module(<tgt> SPEC file.spec FILE_NAME name.ext SOURCES ...)  ->  winbin/name.ext.so + winbin/name.ext
function(add_winelib_module tgt)
  cmake_parse_arguments(A "" "SPEC;FILE_NAME" "SOURCES" ${ARGN})
  get_filename_component(spec "${A_SPEC}" ABSOLUTE)
  add_library(${tgt} MODULE ${A_SOURCES})
  winelib_target(${tgt})
  set_target_properties(${tgt} PROPERTIES PREFIX "" OUTPUT_NAME "${A_FILE_NAME}" SUFFIX ".so"
                        LIBRARY_OUTPUT_DIRECTORY "${WINELIB_BIN_DIR}" LINK_DEPENDS "${spec}")
  target_compile_definitions(${tgt} PRIVATE UNICODE _UNICODE)
  target_link_options(${tgt} PRIVATE "${spec}")   # winegcc takes the .spec on the link line
  # Wine 8's loader finds a DLL only through a file of its own name: put a copy beside the executables.
  add_custom_command(TARGET ${tgt} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:${tgt}>" "${WINELIB_BIN_DIR}/${A_FILE_NAME}" VERBATIM)
endfunction()

# winelib_add_resources(<tgt> file.rc [INCLUDES dirs...] [DEPENDS icons/bitmaps/headers...])
function(winelib_add_resources tgt rc)
  cmake_parse_arguments(A "" "" "INCLUDES;DEPENDS" ${ARGN})
  get_filename_component(rc_abs "${rc}" ABSOLUTE)
  get_filename_component(name "${rc}" NAME_WE)
  set(res "${CMAKE_CURRENT_BINARY_DIR}/${tgt}_${name}.res")
  set(incs -I "${CMAKE_CURRENT_SOURCE_DIR}" -I "${PROJECT_SOURCE_DIR}")
  foreach(d ${A_INCLUDES})
    list(APPEND incs -I "${d}")
  endforeach()
  add_custom_command(OUTPUT "${res}"
    COMMAND "${WRC}" ${incs} -o "${res}" "${rc_abs}"
    WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
    DEPENDS "${rc_abs}" ${A_DEPENDS} VERBATIM)   # wrc writes no depfile: list icons/bitmaps/headers here
  add_custom_target(${tgt}_${name}_res DEPENDS "${res}")
  add_dependencies(${tgt} ${tgt}_${name}_res)
  target_link_options(${tgt} PRIVATE "${res}")     # winegcc embeds .res files given on the link line
  set_property(TARGET ${tgt} APPEND PROPERTY LINK_DEPENDS "${res}")
endfunction()

# ---- ctest: one WINEPREFIX inside the build tree, created once by a fixture ----
set(WINE_TEST_ENV
  "WINEPREFIX=${WINE_TEST_PREFIX}"
  "WINEARCH=win64"
  "WINEDEBUG=-all"
  "WINEDLLOVERRIDES=winedbg.exe,mscoree,mshtml=d"   # no crash-debugger hang, no Mono/Gecko prompts
  "ZV_BIN_DIR=${WINELIB_BIN_DIR}"
  "ZV_SOURCE_DIR=${PROJECT_SOURCE_DIR}")

if(BUILD_TESTING AND NOT TEST wine.prefix_init)
  # Start this prefix's wineserver persistent, then create the prefix, all with stdio on a log file:
  # Wine's helper processes inherit the stdio of the wine process that started them, and ctest would
  # wait for them if that were a test. The new prefix, stopped so its registry is on disk, is copied to
  # the template window tests start from; then the server and its helpers start again for the others.
  # Windows are unmanaged (Wine places, stacks and focuses them itself): the test displays have no window
  # manager, and Wine waits up to 2 s for one to acknowledge each managed window that hides, which made
  # every dialog that closes and every test window that goes cost two seconds.
  set(_zv_unmanaged_windows "\"${WINE64}\" reg add \"HKCU\\Software\\Wine\\X11 Driver\" /v Managed /d N /f")
  set(_zv_snapshot_prefix "\"${WINESERVER}\" -k && \"${WINESERVER}\" -w && sh \"${WINE_GUI_TEST}\" snapshot \"$WINEPREFIX\" \"${WINE_GUI_TEST_TEMPLATE}\"")
  add_test(NAME wine.prefix_init COMMAND sh -c
    "mkdir -p \"$WINEPREFIX\" && exec > \"${CMAKE_BINARY_DIR}/wineboot.log\" 2>&1 < /dev/null && { \"${WINESERVER}\" -k; \"${WINESERVER}\" -w; \"${WINESERVER}\" -p; } ; \"${WINE64}\" wineboot -i && sh \"${PROJECT_SOURCE_DIR}/scripts/wine-fonts.sh\" \"$WINEPREFIX\" && ${_zv_unmanaged_windows} && ${_zv_snapshot_prefix} && \"${WINESERVER}\" -p && \"${WINE64}\" wineboot")
  set_tests_properties(wine.prefix_init PROPERTIES FIXTURES_SETUP wineprefix ENVIRONMENT "${WINE_TEST_ENV}"
                       TIMEOUT 300 RESOURCE_GROUPS ${ZV_CPU_TEST_SLOT})
  # Stop the persistent wineserver (and any hung wine process) so nothing outlives ctest.
  add_test(NAME wine.server_shutdown COMMAND sh -c "\"${WINESERVER}\" -k; exit 0")
  set_tests_properties(wine.server_shutdown PROPERTIES FIXTURES_CLEANUP wineprefix ENVIRONMENT "${WINE_TEST_ENV}"
                       RESOURCE_GROUPS ${ZV_CPU_TEST_SLOT})
endif()

# add_winelib_test(<name> <exe-target> [args...])
function(add_winelib_test name tgt)
  add_test(NAME ${name} COMMAND "${WINE64}" "$<TARGET_FILE:${tgt}>" ${ARGN})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${WINE_TEST_ENV}" FIXTURES_REQUIRED wineprefix TIMEOUT 300
                       LABELS wine RESOURCE_GROUPS ${ZV_CPU_TEST_SLOT})
endfunction()

# add_winelib_gui_test(<name> <exe-target> [args...]): opens windows; skipped (not failed) without Xvfb.
# Each run gets an X display and a Wine prefix of its own (cmake/wine-gui-test.sh): its own pointer,
# keyboard focus, foreground window and registry, so window tests run side by side like the others and
# take no display lock; nor do they share a registry or a wineserver, so they need no lock for the classes
# they register or the single-instance mutex of the program they start.
# A program of window tests runs up to a few minutes; on a loaded machine twice that. It mostly waits for
# the windows it drives, so it takes a "window" slot (cmake/Project.cmake), not a core.
function(add_winelib_gui_test name tgt)
  add_test(NAME ${name}
           COMMAND sh "${WINE_GUI_TEST}" run "${WINE_GUI_TEST_TEMPLATE}" "${WINE_GUI_TEST_RUNS}"
                   "${WINE64}" "$<TARGET_FILE:${tgt}>" ${ARGN})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${WINE_TEST_ENV};WINESERVER=${WINESERVER}"
                       FIXTURES_REQUIRED wineprefix TIMEOUT 600 SKIP_RETURN_CODE 77 LABELS "wine;gui"
                       RESOURCE_GROUPS ${ZV_WINDOW_TEST_SLOT})
endfunction()

# zv_copy_exe_beside(<tgt>): winegcc leaves a shell launcher as <tgt>.exe; replace it with the module
# itself so Windows code (CreateProcess, the shell) can start the program by its .exe name.
function(zv_copy_exe_beside tgt)
  add_custom_command(TARGET ${tgt} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:${tgt}>" "${WINELIB_BIN_DIR}/${tgt}.exe" VERBATIM)
endfunction()

# zv_winelib_gtest(<tgt> [GUI] [SHARDS n] SOURCES ... [LIBS ...] [ARGS ...]): a GoogleTest program built
# with winelib and run under Wine by ctest. Tests include <tests/support/win_gtest.h>. GUI tests need an
# X display. SHARDS n runs a long program as n ctest entries <tgt>.1 ... <tgt>.n, each with its share of
# the tests (GoogleTest's own sharding), so they run side by side; <tgt>_TESTS names the entries.
function(zv_winelib_gtest tgt)
  cmake_parse_arguments(A "GUI" "SHARDS" "SOURCES;LIBS;ARGS" ${ARGN})
  if(NOT BUILD_TESTING)
    return()
  endif()
  # The program's main comes from tests/support/win_gtest_main.cpp (it leaves without Wine's teardown),
  # compiled once for every test program: it needs nothing of theirs, and each copy cost seconds.
  if(NOT TARGET zv_win_gtest_main)
    add_library(zv_win_gtest_main OBJECT "${PROJECT_SOURCE_DIR}/tests/support/win_gtest_main.cpp")
    winelib_target(zv_win_gtest_main)
    target_compile_definitions(zv_win_gtest_main PRIVATE UNICODE _UNICODE)
    target_compile_options(zv_win_gtest_main PRIVATE ${ZV_TEST_OPTIMIZE})
    target_include_directories(zv_win_gtest_main PRIVATE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(zv_win_gtest_main PRIVATE GTest::gtest)
  endif()
  add_winelib_executable(${tgt} SOURCES ${A_SOURCES} $<TARGET_OBJECTS:zv_win_gtest_main>)
  target_compile_definitions(${tgt} PRIVATE UNICODE _UNICODE)
  target_compile_options(${tgt} PRIVATE ${ZV_TEST_OPTIMIZE})
  target_include_directories(${tgt} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${tgt} PRIVATE ${A_LIBS} GTest::gtest)
  if(NOT A_SHARDS OR A_SHARDS LESS 2)
    set(tests ${tgt})
  else()
    set(tests)
    foreach(i RANGE 1 ${A_SHARDS})
      list(APPEND tests ${tgt}.${i})
    endforeach()
  endif()
  set(index 0)
  foreach(name IN LISTS tests)
    if(A_GUI)
      add_winelib_gui_test(${name} ${tgt} ${A_ARGS})
    else()
      add_winelib_test(${name} ${tgt} ${A_ARGS})
    endif()
    if(NOT name STREQUAL tgt)
      set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "GTEST_TOTAL_SHARDS=${A_SHARDS}" "GTEST_SHARD_INDEX=${index}")
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
  set(${tgt}_TESTS ${tests} PARENT_SCOPE)
endfunction()
