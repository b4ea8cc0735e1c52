/*
 * Resolves the paths the app uses, letting a NORVANE_ environment variable override each of them.
 * The executable and application directory come from the running binary, while the firewall script
 * is looked for next to it.
 */
#include "config/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace nrvn {

namespace {

// A variable that is unset or set to empty gives the fallback.
QString fromEnvironment(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

}  // namespace

QString AppPaths::executablePath() {
    // applicationFilePath needs an application object; /proc answers without one.
    const QString path =
        QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QStringLiteral("/proc/self/exe");
    // Resolves symbolic links; QFileInfo gives an empty string when the file does not exist.
    return QFileInfo(path).canonicalFilePath();
}

QString AppPaths::applicationDir() {
    // A non-empty override is returned as given, without resolving it.
    if (const QString dir = qEnvironmentVariable("NORVANE_APP_DIR"); !dir.isEmpty()) return dir;
    return QFileInfo(executablePath()).absolutePath();
}

QString AppPaths::systemdUnitDir() {
    return fromEnvironment("NORVANE_SYSTEMD_UNIT_DIR", QStringLiteral("/etc/systemd/system"));
}

QString AppPaths::serviceRuntimeDir() {
    return fromEnvironment("NORVANE_SERVICE_RUNTIME_DIR", QStringLiteral("/run/nrvn-server"));
}

QString AppPaths::installedExecutable() {
    return fromEnvironment("NORVANE_INSTALLED_EXECUTABLE", QStringLiteral("/usr/bin/norvane-desktop"));
}

QString AppPaths::firewallScript() {
    if (const QString path = qEnvironmentVariable("NORVANE_FIREWALL_SCRIPT"); !path.isEmpty()) return path;
    const QDir dir(applicationDir());
    // Looks beside the executable first, then in the lib tree next to its directory.
    for (const QString& candidate :
         {dir.filePath(QStringLiteral("norvane-allow-port")), dir.filePath(QStringLiteral("../lib/norvane/norvane-allow-port"))}) {
        // pkexec wants an absolute path without "..", and shows it to the user.
        const QFileInfo script(candidate);
        if (script.isFile() && script.isExecutable()) return script.canonicalFilePath();
    }
    // Empty when neither candidate is an executable file.
    return {};
}

}  // namespace nrvn
