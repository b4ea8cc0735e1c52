# Debian package of the layout the install rules lay out, one package per
# NORVANE_PACKAGE_FLAVOR: `cpack -G DEB` in a build tree (scripts/package.sh
# builds both).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Norvane <support@norvane.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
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

include(CPack)
