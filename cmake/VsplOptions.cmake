# One INTERFACE target with the project's warnings (and sanitizers) that every target links.
option(VSPL_WERROR "Treat warnings as errors" OFF)
option(VSPL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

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

# Adds a GoogleTest or QtTest executable as a ctest case that runs headless.
function(vspl_add_test name)
  add_test(NAME ${name} COMMAND ${name} ${ARGN})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SDL_AUDIODRIVER=dummy;VSPL_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# A fuzz target: with clang, a libFuzzer executable fuzz_<name>; with any compiler, a replay
# executable that ctest runs over the saved corpus in fuzz/<name>/corpus.
#   vspl_add_fuzz(<name> SOURCES <files> [LIBS <targets>])
function(vspl_add_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(replay_${name} ${F_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/common/replay_main.cpp)
  target_link_libraries(replay_${name} PRIVATE ${F_LIBS} vspl_options)
  add_test(NAME replay_${name} COMMAND replay_${name} ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
  set_tests_properties(replay_${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SDL_AUDIODRIVER=dummy")
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_executable(fuzz_${name} ${F_SOURCES})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS})
  endif()
endfunction()
