# The Debian package of the installed player: `cpack -G DEB` in a build folder (or ./run.sh --deb)
# makes vspl_<version>_<arch>.deb, installing into /usr: bin/vspl, lib/vspl/ (the engines and the
# audio output), share/vspl/help.txt, the desktop entry, the icon, the manual page, the AppStream
# metadata, and the copyright and changelog in share/doc/vspl.
set(CPACK_PACKAGE_NAME vspl)
set(CPACK_PACKAGE_VENDOR "Vesprine")
set(CPACK_PACKAGE_CONTACT "Vesprine MediaPlayer developers <vspl@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Vesprine MediaPlayer, a skinned player for the media files of a folder")
# The long description, in lines short enough for package managers to show as they are.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Vesprine MediaPlayer plays the MP3, MP2, MP1, MIDI, WAVE and AVI files of
one folder at a time, with a music list of tag titles, repeat modes,
lyrics shown as the track plays, an ID3 tag editor and file information
windows. Media keys and desktop widgets control it through MPRIS.")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://vspl.example.org/")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The engines and the audio output are private libraries in lib/vspl, found through the
# executable's RUNPATH: no shlibs file and no ldconfig call for them.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# The libraries it links are found by dpkg-shlibdeps (cmake/DebDepends.cmake, on the built
# executable and libraries); what it only loads or reads at run time is declared: SDL for the
# sound device, a General MIDI SoundFont for MIDI files and the fonts the windows are drawn with.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/DebDepends.cmake)
set(CPACK_VSPL_BINARY_DIR ${CMAKE_BINARY_DIR})
set(CPACK_VSPL_PRIVATE_LIB_DIR ${VSPL_RUNTIME_DIR})
set(CPACK_VSPL_SHLIBDEPS_FILES ${VSPL_RUNTIME_DIR}/vspl ${VSPL_RUNTIME_DIR}/libvbmp3.so
    ${VSPL_RUNTIME_DIR}/libvsplmci.so ${VSPL_RUNTIME_DIR}/libvspl_audio.so)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libsdl2-2.0-0, timgm6mb-soundfont | sf2-soundfont-gm, fonts-liberation, fonts-ipafont-gothic")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pavucontrol | pavucontrol-qt | gnome-control-center | kmix")
include(CPack)
