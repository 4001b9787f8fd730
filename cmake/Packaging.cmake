# The Debian package of the installed player: `cpack -G DEB` in a build folder (or ./run.sh --deb)
# makes vspl_<version>_<arch>.deb, installing into /usr: bin/vspl, lib/vspl/ (the engines and the
# audio output), share/vspl/help.txt, the desktop entry and the icon.
set(CPACK_PACKAGE_NAME vspl)
set(CPACK_PACKAGE_VENDOR "Vesprine")
set(CPACK_PACKAGE_CONTACT "Vesprine MediaPlayer developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Vesprine MediaPlayer, a skinned player for the media files of a folder")
set(CPACK_PACKAGE_DESCRIPTION
  "Plays the MP3, MP2, MP1, MIDI, WAVE and AVI files of one folder at a time, with a music list of tag titles, repeat modes, lyrics shown as the track plays, an ID3 tag editor and file information windows.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# The libraries it links are found by dpkg-shlibdeps; what it only loads or reads at run time is
# declared: SDL for the sound device, a General MIDI SoundFont for MIDI files and the fonts the
# windows are drawn with.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libsdl2-2.0-0, timgm6mb-soundfont | sf2-soundfont-gm, fonts-liberation, fonts-ipafont-gothic")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pavucontrol | pavucontrol-qt | gnome-control-center | kmix")
include(CPack)
