# Debian package of the layout the install rules lay out, one package per
# NORVANE_PACKAGE_FLAVOR: `cpack -G DEB` in a build tree (scripts/package.sh
# builds both).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# A package is built on, and for, one Debian release: the libraries it links
# differ from one release to the next. The version says which (2.2.0+deb12,
# 2.2.0+deb13; a newer release's package is the newer one for apt), and the
# changelog names the release.
if(NORVANE_DEBIAN_RELEASE)
  set(CPACK_DEBIAN_PACKAGE_VERSION "${PROJECT_VERSION}+deb${NORVANE_DEBIAN_RELEASE}")
  set(NORVANE_DEBIAN_DISTRIBUTION ${NORVANE_DEBIAN_CODENAME})
else()
  set(CPACK_DEBIAN_PACKAGE_VERSION "${PROJECT_VERSION}")
  set(NORVANE_DEBIAN_DISTRIBUTION stable)
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Norvane <support@norvane.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://norvane.example)
# The ufw profile goes to an absolute /etc path; with DESTDIR staging it lands
# in the package's tree instead of the building machine's /etc.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "control your PC's power from your phone")
string(CONCAT _norvane_description
  "Norvane switches off, restarts or suspends this PC when a phone on the same\n"
  "local network asks it to. The desktop application shows the server's state,\n"
  "the addresses to type into the phone, the VPN state and a live log, and sits\n"
  "in the system tray.")

# What the application loads at run time besides the libraries it links:
# the QML modules of its views, the platform plugins, the fonts its log lines
# and languages need, and dbus-send for the power actions.
set(_norvane_depends
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtqml-workerscript
  qml6-module-qtquick-shapes qt6-qpa-plugins
  fonts-noto-color-emoji fonts-lohit-deva fonts-wqy-microhei dbus)
find_program(NORVANE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NORVANE_DPKG_SHLIBDEPS)
  # Versioned dependencies on the linked libraries (Qt 6, QCoro, libc, libstdc++).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The coroutine library keeps its file names (libQCoro6*.so.0) across versions whose binary layout differs
  # (a task of 0.12 begins with a vtable pointer, one of 0.8 does not), and its packages accept any version
  # since an old one. A program built against one version misreads the tasks of another and crashes, so it
  # depends on the minor version it was built against: apt refuses the package on a release with another.
  if(NOT QCoro6_VERSION MATCHES "^([0-9]+)\\.([0-9]+)")
    message(FATAL_ERROR "Unexpected QCoro6 version '${QCoro6_VERSION}'")
  endif()
  set(_norvane_qcoro_major ${CMAKE_MATCH_1})
  math(EXPR _norvane_qcoro_next "${CMAKE_MATCH_2} + 1")
  foreach(component Core Network Qml)
    get_target_property(_norvane_lib QCoro6::${component} LOCATION)
    get_filename_component(_norvane_lib "${_norvane_lib}" REALPATH)
    execute_process(COMMAND dpkg-query -S "${_norvane_lib}" OUTPUT_VARIABLE _norvane_owner
      RESULT_VARIABLE _norvane_result ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT _norvane_result EQUAL 0 OR NOT _norvane_owner MATCHES "^([^:,]+)(:[^:]+)?: ")
      message(FATAL_ERROR "No Debian package owns ${_norvane_lib}, the QCoro6 ${component} library")
    endif()
    list(APPEND _norvane_depends "${CMAKE_MATCH_1} (>= ${QCoro6_VERSION})"
      "${CMAKE_MATCH_1} (<< ${_norvane_qcoro_major}.${_norvane_qcoro_next}~)")
  endforeach()
else()
  list(APPEND _norvane_depends libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6qml6 libqt6quick6
    libqcoro6core0 libqcoro6network0 libqcoro6qml0 libstdc++6 libgcc-s1 libc6)
endif()

if(NORVANE_PACKAGE_FLAVOR STREQUAL "standalone")
  set(CPACK_PACKAGE_NAME norvane-desktop-standalone)
  set(CPACK_DEBIAN_PACKAGE_CONFLICTS norvane-desktop)
  # Installing the server's systemd unit and starting it ask for root through pkexec.
  list(APPEND _norvane_depends pkexec)
  string(APPEND _norvane_description "\n\n"
    "This package runs nrvn-server as a systemd service, so phones are served\n"
    "also while the window is closed and after a reboot.")
else()
  set(CPACK_PACKAGE_NAME norvane-desktop)
  set(CPACK_DEBIAN_PACKAGE_CONFLICTS norvane-desktop-standalone)
  string(APPEND _norvane_description "\n\n"
    "In this package the application itself serves phones while it runs.")
endif()
list(JOIN _norvane_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# The summary becomes the first line of the Description field.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${_norvane_description}")

# What a Debian package carries besides the programs: manual pages, the
# copyright and changelog files, the AppStream entry that software centres
# list, and firewall definitions for the default port.
include(GNUInstallDirs)
set(_norvane_pkgdocs ${CMAKE_CURRENT_BINARY_DIR}/package-docs)
set(_norvane_gzipped)
# Configured from NAME.in in SOURCE_DIR and gzipped as Debian wants them:
# maximum compression, and no name or time stamp so that rebuilds are identical.
function(norvane_gzip_configured source_dir name)
  configure_file(${source_dir}/${name}.in ${_norvane_pkgdocs}/${name} @ONLY)
  add_custom_command(OUTPUT ${_norvane_pkgdocs}/${name}.gz
    COMMAND gzip -9nkf ${_norvane_pkgdocs}/${name}
    DEPENDS ${_norvane_pkgdocs}/${name} VERBATIM)
  set(_norvane_gzipped ${_norvane_gzipped} ${_norvane_pkgdocs}/${name}.gz PARENT_SCOPE)
endfunction()

norvane_gzip_configured(${PROJECT_SOURCE_DIR}/apps/desktop/packaging norvane-desktop.1)
# Section 8: a daemon that runs as a system service, not a command for users.
# Made in every build so that the packaging_files test sees it.
norvane_gzip_configured(${PROJECT_SOURCE_DIR}/apps/server/packaging nrvn-server.8)
install(FILES ${_norvane_pkgdocs}/norvane-desktop.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(NORVANE_PACKAGE_FLAVOR STREQUAL "standalone")
  install(FILES ${_norvane_pkgdocs}/nrvn-server.8.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)
endif()
# The version has no Debian revision (the packages are built from this tree,
# not from an upstream tarball), so the changelog is changelog.gz.
norvane_gzip_configured(${PROJECT_SOURCE_DIR}/cmake/debian changelog)
add_custom_target(norvane_package_docs ALL DEPENDS ${_norvane_gzipped})
install(FILES ${_norvane_pkgdocs}/changelog.gz ${PROJECT_SOURCE_DIR}/cmake/debian/copyright
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_PACKAGE_NAME})

set(_norvane_flavor_overrides)
if(NORVANE_PACKAGE_FLAVOR STREQUAL "standalone")
  string(CONCAT _norvane_flavor_overrides
    "# nrvn-server lives in /usr/lib/norvane, off the search path: norvane-desktop\n"
    "# and the systemd service start it from there, and its manual page says so.\n"
    "${CPACK_PACKAGE_NAME}: spare-manual-page [usr/share/man/man8/nrvn-server.8.gz]")
endif()
# The Spanish translation is compiled into the program: Debian 12's lintian
# reads the ASCII run of "conectándose" as a misspelt English "connect". Later
# ones do not, and an override they do not use is a warning.
set(_norvane_spelling_override)
if(NORVANE_DEBIAN_RELEASE STREQUAL "12")
  set(_norvane_spelling_override "${CPACK_PACKAGE_NAME}: spelling-error-in-binary conect connect [*/norvane-desktop]")
endif()
if(_norvane_spelling_override OR _norvane_flavor_overrides)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides.in ${_norvane_pkgdocs}/lintian-overrides @ONLY)
  install(FILES ${_norvane_pkgdocs}/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${CPACK_PACKAGE_NAME})
endif()

# Stripped programs (CPACK_STRIP_FILES) also lose the compiler's .comment and
# .note sections, as Debian strips its own.
install(CODE "set(_norvane_objcopy \"${CMAKE_OBJCOPY}\")")
install(CODE [[
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program bin/norvane-desktop lib/norvane/norvane-desktop lib/norvane/nrvn-server)
      set(path "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${program}")
      if(EXISTS "${path}" AND NOT IS_SYMLINK "${path}")
        execute_process(COMMAND "${_norvane_objcopy}" --remove-section=.comment --remove-section=.note "${path}"
          COMMAND_ERROR_IS_FATAL ANY)
      endif()
    endforeach()
  endif()
]])

install(FILES ${PROJECT_SOURCE_DIR}/apps/desktop/packaging/example.norvane.Norvane.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/apps/desktop/packaging/firewall/norvane.firewalld.xml
  DESTINATION lib/firewalld/services RENAME norvane.xml)
install(FILES ${PROJECT_SOURCE_DIR}/apps/desktop/packaging/firewall/norvane.ufw
  DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/ufw/applications.d RENAME norvane)
# A profile the administrator edited survives upgrades.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/debian-control/conffiles
  "${CMAKE_INSTALL_FULL_SYSCONFDIR}/ufw/applications.d/norvane\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/debian-control/conffiles)

# The same files as the package check looks at, from the trees, in every test run;
# lintian itself needs the packages (scripts/package.sh, scripts/check_packages.sh).
if(NORVANE_BUILD_TESTS)
  set(_norvane_packaging ${PROJECT_SOURCE_DIR}/apps/desktop/packaging)
  add_test(NAME packaging_files COMMAND ${PROJECT_SOURCE_DIR}/scripts/check_package_files.sh
    --man ${_norvane_pkgdocs}/norvane-desktop.1.gz --man ${_norvane_pkgdocs}/nrvn-server.8.gz
    --metainfo ${_norvane_packaging}/example.norvane.Norvane.metainfo.xml
    --desktop ${_norvane_packaging}/norvane-desktop.desktop
    --ufw ${_norvane_packaging}/firewall/norvane.ufw
    --firewalld ${_norvane_packaging}/firewall/norvane.firewalld.xml)
endif()

include(CPack)
