# What `cmake --install` puts under the prefix, and the Debian package CPack builds from it.
# Only the programs and the example settings are installed; libraries are static, and tests,
# benchmarks and their support code have no install rules.

install(FILES config/counter.example.ini DESTINATION ${CMAKE_INSTALL_DATADIR}/ticket-counter)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ticket-counter)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "ticket-counter")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Ticket Counter developers")
set(CPACK_PACKAGE_CONTACT "Ticket Counter developers <ticket-counter@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Ticket counter for heritage sites, with its reference ticketing service and ticket verifier")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "ticket-counter sells entry tickets at a heritage site's counter and keeps working offline; "
    "ticketing-service is the reference central service it synchronises with; ticket-verify checks "
    "the QR text printed on a ticket. The example settings are in /usr/share/ticket-counter/.")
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
