# What `cmake --install` puts under the prefix, and the Debian package CPack builds from it: the
# four programs, their manual pages, menu entries and icons for the two windows, a systemd unit for
# the service (not enabled), the example settings, and the guides with their pictures, changelog
# and copyright. Libraries are static, and tests, benchmarks and their support code have no install
# rules. What the package holds is checked by scripts/package (lintian included).

set(counter_packaging ${CMAKE_SOURCE_DIR}/packaging/linux)
set(counter_docdir ${CMAKE_INSTALL_DATADIR}/doc/ticket-counter)
set(counter_generated ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${counter_generated}/man)

install(FILES config/counter.example.ini DESTINATION ${CMAKE_INSTALL_DATADIR}/ticket-counter)
# The guides link their pictures (docs/screenshots/) and each other by relative paths, which hold
# in the installed folder too.
install(FILES README.md CONTRIBUTING.md DESTINATION ${counter_docdir})
install(DIRECTORY docs/ DESTINATION ${counter_docdir}/docs)
install(FILES ${counter_packaging}/copyright DESTINATION ${counter_docdir})

install(FILES ${counter_packaging}/ticket-counter.desktop ${counter_packaging}/ticket-gate.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${counter_packaging}/ticket-counter.svg ${counter_packaging}/ticket-gate.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# Under the prefix (/usr/lib/systemd/system in the package), not where `pkg-config systemd` says:
# an install into another prefix stays inside it.
install(FILES ${counter_packaging}/ticketing-service.service DESTINATION lib/systemd/system)

# The release the package is of: the latest entry of the changelog, which must be this version; its
# date is the manual pages' date, so a rebuild makes the same pages.
file(STRINGS ${counter_packaging}/changelog counter_changelog_heads REGEX "^ticket-counter \\(")
list(GET counter_changelog_heads 0 counter_changelog_head)
string(REGEX REPLACE "^ticket-counter \\(([^)]*)\\).*" "\\1" counter_changelog_version
       "${counter_changelog_head}")
if(NOT counter_changelog_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/linux/changelog ends at ${counter_changelog_version}, the project "
                      "is ${PROJECT_VERSION}: add an entry for ${PROJECT_VERSION}")
endif()
file(STRINGS ${counter_packaging}/changelog counter_changelog_trailers REGEX "^ -- ")
list(GET counter_changelog_trailers 0 counter_changelog_trailer)
string(REGEX REPLACE "^ -- .*>  " "" counter_release_date "${counter_changelog_trailer}")
execute_process(COMMAND date -u -d "${counter_release_date}" +%s
                OUTPUT_VARIABLE counter_release_epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND date -u -d "@${counter_release_epoch}" "+%B %Y"
                OUTPUT_VARIABLE COUNTER_MAN_DATE OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)

# Compressed as Debian wants: gzip -9n, without the file's name and time.
find_program(COUNTER_GZIP gzip REQUIRED)
set(counter_gzipped)
function(counter_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${output}.tmp
    COMMAND ${COUNTER_GZIP} -9nf ${output}.tmp
    COMMAND ${CMAKE_COMMAND} -E rename ${output}.tmp.gz ${output}
    DEPENDS ${source} VERBATIM)
  set(counter_gzipped ${counter_gzipped} ${output} PARENT_SCOPE)
endfunction()

counter_gzip(${counter_packaging}/changelog ${counter_generated}/changelog.gz)
install(FILES ${counter_generated}/changelog.gz DESTINATION ${counter_docdir})

# The manual pages. The programs with options are described by their own --help, which help2man
# reads at build time (the programs need no display for it), with the sections of
# packaging/linux/man/PROGRAM.h2m added. Their help names the default folders under the home
# folder, so it runs with HOME=~ and without the builder's COUNTER_CONFIG and XDG folders. The
# counter reads no command line: its page is written by hand.
configure_file(${counter_packaging}/man/ticket-counter.1.in ${counter_generated}/ticket-counter.1
               @ONLY)
counter_gzip(${counter_generated}/ticket-counter.1 ${counter_generated}/man/ticket-counter.1.gz)
set(counter_man_pages ${counter_generated}/man/ticket-counter.1.gz)
find_program(COUNTER_HELP2MAN help2man)
if(COUNTER_HELP2MAN)
  foreach(program ticket-verify ticket-gate ticketing-service)
    set(page ${counter_generated}/man/${program}.1)
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E env --unset=COUNTER_CONFIG --unset=XDG_CONFIG_HOME
              --unset=XDG_DATA_HOME HOME=~ LC_ALL=C.UTF-8 SOURCE_DATE_EPOCH=${counter_release_epoch}
              ${COUNTER_HELP2MAN} --no-info --version-string=${PROJECT_VERSION}
              --include=${counter_packaging}/man/${program}.h2m --output=${page}
              $<TARGET_FILE:${program}>
      COMMAND ${COUNTER_GZIP} -9nf ${page}
      DEPENDS ${program} ${counter_packaging}/man/${program}.h2m VERBATIM)
    list(APPEND counter_man_pages ${page}.gz)
  endforeach()
else()
  message(WARNING "help2man not found (scripts/setup installs it): the manual pages of "
                  "ticket-verify, ticket-gate and ticketing-service are left out")
endif()
install(FILES ${counter_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
add_custom_target(counter_package_files ALL DEPENDS ${counter_gzipped} ${counter_man_pages})

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "ticket-counter")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Ticket Counter developers")
set(CPACK_PACKAGE_CONTACT "Ticket Counter developers <ticket-counter@example.org>")
# The synopsis within 80 characters, the description's lines too (lintian); a line that starts with
# a space is shown as it stands.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Ticket counter for heritage sites, with its gate programs")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Sells entry tickets at a heritage site's window, prints one ticket per\n"
    "visitor with an encrypted QR code on roll paper, and keeps selling while the\n"
    "network is down; the orders are uploaded to the central service later.\n"
    "\n"
    "The package holds four programs:\n"
    " - ticket-counter: the counter's window, for the operator who sells;\n"
    " - ticket-gate: a gate's window, which admits each scanned ticket once, on\n"
    "   its day, for the gates of one machine or a site's PostgreSQL server;\n"
    " - ticket-verify: the same checks at the command line, a line at a time;\n"
    " - ticketing-service: the reference central ticketing service over HTTPS,\n"
    "   with a systemd unit that is not enabled.\n"
    "\n"
    "The example settings are in /usr/share/ticket-counter/.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION "misc")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # ticket-counter_<version>_<arch>.deb

# Libraries linked at build time are found by dpkg-shlibdeps (dpkg-dev). Qt loads the platform
# and SQLite plugins at run time, so no tool sees those: they are named here.
find_program(COUNTER_DPKG_SHLIBDEPS dpkg-shlibdeps)
set(counter_plugin_depends "libqt6sql6-sqlite, qt6-qpa-plugins")
if(COUNTER_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${counter_plugin_depends}")
else()
  string(CONCAT CPACK_DEBIAN_PACKAGE_DEPENDS
      "libqt6core6, libqt6gui6, libqt6widgets6, libqt6network6, libqt6sql6, libqt6printsupport6, "
      "libqt6positioning6, libqcoro6core0, libqcoro6network0, libssl3, libsqlite3-0, libsodium23, "
      "libqrencode4, libxlsxwriter4, libcpp-httplib0.11, libpq5, ${counter_plugin_depends}")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")

include(CPack)
