# Installing on Linux as a desktop program (GNUInstallDirs): the four programs and the pictures'
# module they load, the desktop entry and icon, the AppStream metainfo, the manual pages, the
# bash completion of the command lines and the copyright; and the Debian package CPack makes of
# them (scripts/package-deb.sh).
set(QUORVEL_APPSTREAM_ID "org.quorvel.dvquorvel")
set(QUORVEL_HOMEPAGE "https://quorvel.example" CACHE STRING
    "The project's web address; the metainfo's screenshot is docs/window.png under it")
set(QUORVEL_MAINTAINER "DV quorvel maintainers <maintainers@quorvel.example>" CACHE STRING
    "The Debian package's maintainer")

set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(packaged ${PROJECT_BINARY_DIR}/packaging)

install(TARGETS quorvel-check quorvel-merge quorvel-split RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The pictures' module in the programs' private folder, where they look for it from their own
# (pictures/painter.h); dpkg-shlibdeps reads it, so libavcodec and libswscale are in Depends.
if(TARGET quorvel-pictures)
  install(TARGETS quorvel-pictures LIBRARY DESTINATION ${QUORVEL_PICTURES_DIR})
endif()
set(quorvel_manuals quorvel-check quorvel-merge quorvel-split)
if(QUORVEL_BUILD_GUI)
  install(TARGETS quorvel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  list(APPEND quorvel_manuals quorvel)
  install(FILES ${packaging}/quorvel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ui/icons/quorvel.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size 16 24 32 48 64 128 256)
    install(FILES ui/icons/quorvel-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME quorvel.png)
  endforeach()
  configure_file(${packaging}/quorvel.metainfo.xml.in
                 ${packaged}/${QUORVEL_APPSTREAM_ID}.metainfo.xml @ONLY)
  install(FILES ${packaged}/${QUORVEL_APPSTREAM_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

# Manual pages and the changelog go in compressed, as Debian keeps them; -n leaves out the
# name and time, so the same sources give the same bytes. The shell makes the output, so its
# folder is made first: make, unlike ninja, makes no folder for a command's output.
find_program(QUORVEL_GZIP gzip REQUIRED)
function(quorvel_gzip source output)
  get_filename_component(folder ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${QUORVEL_GZIP} -9 -n -c ${source} > ${output}
    DEPENDS ${source} VERBATIM)
endfunction()
set(compressed)
foreach(manual ${quorvel_manuals})
  quorvel_gzip(${packaging}/man/${manual}.1 ${packaged}/${manual}.1.gz)
  list(APPEND compressed ${packaged}/${manual}.1.gz)
  install(FILES ${packaged}/${manual}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
quorvel_gzip(${packaging}/changelog ${packaged}/changelog.gz)
add_custom_target(quorvel_compressed ALL DEPENDS ${compressed} ${packaged}/changelog.gz)

# One completion serves every program; bash-completion loads it by the name of the command.
set(quorvel_completed quorvel-check quorvel-merge quorvel-split)
if(QUORVEL_BUILD_GUI)
  list(APPEND quorvel_completed quorvel)
endif()
foreach(program ${quorvel_completed})
  install(FILES ${packaging}/completion.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${program})
endforeach()
install(FILES ${packaging}/copyright ${packaged}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QUORVEL_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find the damaged frames of DV video files")
set(CPACK_PACKAGE_DESCRIPTION
    "DV quorvel reads DV video captured from tape - raw .dv files, or DV inside\n"
    "AVI or QuickTime - and lists every frame whose video blocks are marked as\n"
    "damaged in a plain text report: its number, position, recorded timecode\n"
    "and damaged blocks.\n"
    "\n"
    "The package holds the window quorvel (drop files on it, or open them with\n"
    "it), the command line quorvel-check, quorvel-merge, which rebuilds one\n"
    "recording from several captures of the same tape, and quorvel-split, which\n"
    "cuts a capture into one file per recording (raw DV, MOV or Matroska) with\n"
    "a table and checksums. Texts and reports are in Russian.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUORVEL_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The completions use bash-completion's helpers when it is there and stay quiet without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS bash-completion)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_SOURCE_DIR}/dist)
include(CPack)
