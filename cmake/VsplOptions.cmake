# One INTERFACE target with the project's warnings (and sanitizers) that every target links.
option(VSPL_WERROR "Treat warnings as errors" OFF)
option(VSPL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(VSPL_TSAN "Build with ThreadSanitizer" OFF)
if(VSPL_TSAN AND VSPL_SANITIZE)
  message(FATAL_ERROR "VSPL_TSAN and VSPL_SANITIZE cannot be combined: build them in separate folders")
endif()

add_library(vspl_options INTERFACE)
target_compile_options(vspl_options INTERFACE -Wall -Wextra -Wpedantic)
if(VSPL_WERROR)
  target_compile_options(vspl_options INTERFACE -Werror)
endif()
if(VSPL_SANITIZE)
  target_compile_options(vspl_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                -fno-sanitize-recover=undefined)
  target_link_options(vspl_options INTERFACE -fsanitize=address,undefined)
endif()
if(VSPL_TSAN)
  target_compile_options(vspl_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(vspl_options INTERFACE -fsanitize=thread)
endif()

# Every test carries the tiers it belongs to as ctest labels (`ctest -L <tier>`,
# `ctest --print-labels`):
#   unit      logic without a window: the Qt-free libraries, the readers, the engines
#   gui       the windows, headless (offscreen), with the stand-in engine or the real ones
#   session   real components the test starts itself: X, a window manager, Wayland, a session
#             bus, PulseAudio (tests/support/with-session.sh, dbus-run-session)
#   replay    the saved fuzz corpora replayed
#   threaded  where threads meet (the audio output, the engines, the player): .ci/run runs these
#             again under ThreadSanitizer
#   layers    the layering probes
#   fixture   makes the media that other tests use (ctest adds it to any selection that needs it)
# A test that lacks a component it needs (a service that does not come up, a tool that is not
# installed) exits with 77, which ctest reports as skipped: vspl_test_tiers sets that for every
# test.
#   vspl_test_tiers(<test> <tier>...)
function(vspl_test_tiers test)
  if(NOT ARGN)
    message(FATAL_ERROR "vspl_test_tiers(${test}): no tier")
  endif()
  set_tests_properties(${test} PROPERTIES LABELS "${ARGN}" SKIP_RETURN_CODE 77)
endfunction()

# Adds a GoogleTest or QtTest executable as a ctest case that runs headless, in its tiers.
#   vspl_add_test(<name> <tier>...)
function(vspl_add_test name)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SDL_AUDIODRIVER=dummy;VSPL_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  vspl_test_tiers(${name} ${ARGN})
endfunction()

# Fuzzing is built with clang only (libFuzzer). Every flag here aborts on the first report:
# undefined behaviour too, so a run cannot pass over it.
set(VSPL_FUZZ_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                    -fno-omit-frame-pointer -g)

# An instrumented static copy of one of our libraries for the fuzzers: the same sources, include
# folders, definitions and options, compiled with the fuzzer's coverage and the sanitizers, and
# linked to instrumented copies of our libraries it uses in turn. Without it libFuzzer sees only
# the harness: a library built the ordinary way gives it no coverage and no sanitizer checks.
#   vspl_fuzz_copy(<target> <out-var>)
function(vspl_fuzz_copy target out)
  set(copy ${target}_fuzz)
  set(${out} ${copy} PARENT_SCOPE)
  if(TARGET ${copy})
    return()
  endif()
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  set(absolute)
  foreach(s IN LISTS sources)
    if(NOT IS_ABSOLUTE ${s})
      set(s ${dir}/${s})
    endif()
    list(APPEND absolute ${s})
  endforeach()
  add_library(${copy} STATIC ${absolute})
  foreach(p INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS
            INTERFACE_INCLUDE_DIRECTORIES INTERFACE_COMPILE_DEFINITIONS AUTOMOC)
    get_target_property(v ${target} ${p})
    if(v)
      set_property(TARGET ${copy} PROPERTY ${p} "${v}")
    endif()
  endforeach()
  get_target_property(links ${target} LINK_LIBRARIES)
  vspl_fuzz_map(mapped ${links})
  target_link_libraries(${copy} PUBLIC ${mapped})
  target_compile_options(${copy} PRIVATE ${VSPL_FUZZ_FLAGS})
endfunction()

# A list of libraries with ours replaced by their instrumented copies.
#   vspl_fuzz_map(<out-var> <libraries>...)
function(vspl_fuzz_map out)
  set(mapped)
  foreach(l IN LISTS ARGN)
    if(TARGET ${l})
      vspl_fuzz_is_ours(${l} ours)
      if(ours)
        vspl_fuzz_copy(${l} l)
      endif()
    endif()
    list(APPEND mapped ${l})
  endforeach()
  set(${out} ${mapped} PARENT_SCOPE)
endfunction()

# True for a library built from this project's sources (not an imported or interface target).
function(vspl_fuzz_is_ours target out)
  get_target_property(type ${target} TYPE)
  get_target_property(imported ${target} IMPORTED)
  get_target_property(dir ${target} SOURCE_DIR)
  set(${out} FALSE PARENT_SCOPE)
  if(NOT imported AND type MATCHES "^(STATIC|SHARED|OBJECT)_LIBRARY$" AND dir MATCHES "^${PROJECT_SOURCE_DIR}/")
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

# A fuzz target: with clang, a libFuzzer executable fuzz_<name> linked to instrumented copies of
# our libraries in LIBS; with any compiler, a replay executable that ctest runs over the saved
# corpus (the folder's corpus/).
#   vspl_add_fuzz(<name> SOURCES <files> [LIBS <targets>])
function(vspl_add_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(replay_${name} ${F_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/common/replay_main.cpp)
  target_link_libraries(replay_${name} PRIVATE ${F_LIBS} vspl_options)
  add_test(NAME replay_${name} COMMAND replay_${name} ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
  set_tests_properties(replay_${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SDL_AUDIODRIVER=dummy")
  vspl_test_tiers(replay_${name} replay)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    vspl_fuzz_map(libs ${F_LIBS})
    add_executable(fuzz_${name} ${F_SOURCES})
    target_compile_options(fuzz_${name} PRIVATE ${VSPL_FUZZ_FLAGS})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(fuzz_${name} PRIVATE ${libs})
    # Where the fuzz runner finds the target's corpus and options (fuzz/targets.txt).
    set_property(GLOBAL APPEND PROPERTY VSPL_FUZZ_TARGETS "${name}=${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
endfunction()
