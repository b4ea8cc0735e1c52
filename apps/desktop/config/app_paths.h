#pragma once

#include <QString>

namespace nrvn {

// The file-system roots that the desktop services read outside the user's home.
// Each one can be replaced from the environment, so that tests and black-box
// runs point the application at a temporary tree instead of the real system:
//   NORVANE_APP_DIR             the application directory
//   NORVANE_SYSTEMD_UNIT_DIR    the administrator's unit directory (the service's drop-in)
//   NORVANE_INSTALLED_EXECUTABLE  the packaged executable's path
//   NORVANE_FIREWALL_SCRIPT     the script that opens the port in the firewall
//   NORVANE_SERVICE_RUNTIME_DIR the system service's runtime directory
// An override that is set but empty counts as unset.
class AppPaths {
public:
    // The directory that contains the running executable, symbolic links resolved.
    static QString applicationDir();
    // The running executable's full path, symbolic links resolved.
    static QString executablePath();
    // "/etc/systemd/system".
    static QString systemdUnitDir();
    // "/run/nrvn-server", which systemd makes for the service (its unit names
    // it) and where the service's server says which process serves on which port.
    static QString serviceRuntimeDir();
    // "/usr/bin/norvane-desktop", where distribution packages install the application.
    static QString installedExecutable();
    // The script that opens a port in the firewall, run as root through pkexec:
    // beside the application (standalone, build tree) or in ../lib/norvane
    // (an application in bin/). Empty when there is none.
    static QString firewallScript();
};

}  // namespace nrvn
