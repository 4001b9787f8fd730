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
