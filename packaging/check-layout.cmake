# Read by cpack before it packs: a Debian package puts the game in /usr/games.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_POLARITY_BINDIR STREQUAL "/usr/games")
  message(FATAL_ERROR "polarity: this build installs into ${CPACK_POLARITY_BINDIR}, not "
                      "/usr/games; make the package with: cmake --workflow --preset deb")
endif()
