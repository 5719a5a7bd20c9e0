# `make package`: one Debian package of everything `cmake --install` puts in
# place, its library dependencies read from the programs (dpkg-shlibdeps).

# The changelog a (native) Debian package carries, compressed as Debian wants it.
set(CHANGELOG_GZ ${DESKTOP_OUT}/changelog.gz)
add_custom_command(
  OUTPUT ${CHANGELOG_GZ}
  COMMAND gzip -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/changelog > ${CHANGELOG_GZ}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/changelog
  COMMENT "Compressing the package changelog")
add_custom_target(morvanel_changelog ALL DEPENDS ${CHANGELOG_GZ})
install(FILES ${CHANGELOG_GZ} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# A stripped install (the package's) also loses the compilers' notes in
# .comment and .note, as Debian's own packages do. The programs are
# installed by then: programs/ comes before desktop/.
set(MORVANEL_INSTALLED_PROGRAMS morvanel morvanel-en morvanel-classic morvanel-render)
find_program(MORVANEL_OBJCOPY NAMES objcopy ${CMAKE_OBJCOPY})
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(prog ${MORVANEL_INSTALLED_PROGRAMS})
      set(file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${prog}\")
      if(EXISTS \"\${file}\")
        execute_process(COMMAND \"${MORVANEL_OBJCOPY}\" --remove-section=.comment --remove-section=.note \"\${file}\"
                        RESULT_VARIABLE failed)
        if(failed)
          message(FATAL_ERROR \"objcopy could not strip \${file}\")
        endif()
      endif()
    endforeach()
  endif()")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvanel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "MORVANEL developers")
set(CPACK_PACKAGE_CONTACT "MORVANEL developers <morvanel@users.noreply.example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # morvanel_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The screensaver mode is for the X screensaver daemon.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS xscreensaver)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPack indents every line after the first (the synopsis) by one blank.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "symmetric carpet designs, picture after picture
MORVANEL draws symmetric carpet designs on a 640 x 480, 16-colour screen.
A handful of random numbers picks a field formula, its values become
colours, and the quarter is painted four times, mirrored, so that each
picture builds up before your eyes. Single keys steer it; good pictures
are saved as numbered records in a text file, recalled and played as a
slideshow.
.
The package holds morvanel (Dutch texts), morvanel-en (English texts),
morvanel-classic (the earlier program) and morvanel-render (designs as
PNG pictures and galleries), with menu entries, an icon, manual pages
and a screensaver mode with its settings for the X screensaver daemon.")
include(CPack)
