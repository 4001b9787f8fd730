# Read by cpack before it packages (CPACK_PROJECT_CONFIG_FILE). For the Debian package the
# libraries the player and its engines link are turned into Depends here, with dpkg-shlibdeps on
# the built files, instead of by CPack's own pass: that pass would also add ldconfig calls to
# the maintainer scripts for the private libraries in lib/vspl, which need none.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_VSPL_SHLIBDEPS_FILES)
  find_program(VSPL_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(VSPL_DPKG_SHLIBDEPS)
    set(work "${CPACK_VSPL_BINARY_DIR}/deb-shlibdeps")
    file(REMOVE_RECURSE "${work}")
    file(MAKE_DIRECTORY "${work}/debian")
    file(WRITE "${work}/debian/control" "")
    execute_process(
      COMMAND ${VSPL_DPKG_SHLIBDEPS} -O -l${CPACK_VSPL_PRIVATE_LIB_DIR} ${CPACK_VSPL_SHLIBDEPS_FILES}
      WORKING_DIRECTORY "${work}"
      OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result)
    file(REMOVE_RECURSE "${work}")
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "dpkg-shlibdeps failed: ${err}")
    endif()
    string(REGEX REPLACE "^.*Depends=" "" auto "${out}")
    string(STRIP "${auto}" auto)
    if(auto)
      set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, ${auto}")
    endif()
  endif()
endif()
