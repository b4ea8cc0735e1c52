#pragma once

// Recording stand-ins for pkexec, ufw and firewall-cmd, put first on PATH so
// that no test ever reaches the real programs. Each call appends one line to
// "<log dir>/<program>": its arguments, each followed by "|".
//   FAKE_PKEXEC_EXIT=N     pkexec refuses with status N instead of running the program
//   FAKE_UFW_ACTIVE=1      "ufw status" says active
//   FAKE_UFW_FAIL=1        "ufw allow" fails
//   FAKE_FIREWALLD_RUNNING=1  "firewall-cmd --state" says running

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include "scoped_env.h"

namespace nrvn::testing {

class FirewallFakes {
public:
    // Fakes in `dir`/bin, logs in `dir`/calls; PATH is the fakes, then the
    // system's basic tools (the script needs sh, grep and expr).
    explicit FirewallFakes(const QString& dir) : m_bin(dir + "/bin"), m_calls(dir + "/calls") {
        QDir(m_calls).removeRecursively();  // a fresh record for each user
        QDir().mkpath(m_bin);
        QDir().mkpath(m_calls);
        const QByteArray record = "printf '%s|' \"$@\" >> \"" + m_calls.toUtf8() + "/$(basename \"$0\")\"; echo >> \"" +
                                  m_calls.toUtf8() + "/$(basename \"$0\")\"\n";
        write("pkexec", "#!/bin/sh\n" + record +
                            "if [ -n \"${FAKE_PKEXEC_EXIT:-}\" ]; then\n"
                            "  echo 'Error executing command as another user: Request dismissed' >&2\n"
                            "  exit \"$FAKE_PKEXEC_EXIT\"\n"
                            "fi\n"
                            "exec \"$@\"\n");
        write("ufw", "#!/bin/sh\n" + record +
                         "case $1 in\n"
                         "  status) [ \"${FAKE_UFW_ACTIVE:-}\" = 1 ] && echo 'Status: active' || echo 'Status: inactive' ;;\n"
                         "  allow) if [ \"${FAKE_UFW_FAIL:-}\" = 1 ]; then echo 'ERROR: Could not load logging rules' >&2; exit 1; fi\n"
                         "         echo 'Rule added'; echo 'Rule added (v6)' ;;\n"
                         "esac\n");
        write("firewall-cmd", "#!/bin/sh\n" + record +
                                  "if [ \"$1\" = --state ]; then\n"
                                  "  [ \"${FAKE_FIREWALLD_RUNNING:-}\" = 1 ] && { echo running; exit 0; }\n"
                                  "  echo 'not running' >&2; exit 252\n"
                                  "fi\n"
                                  "echo success\n");
        env.set("PATH", (m_bin + ":/usr/bin:/bin").toUtf8());
        for (const char* name : {"FAKE_PKEXEC_EXIT", "FAKE_UFW_ACTIVE", "FAKE_UFW_FAIL", "FAKE_FIREWALLD_RUNNING"})
            env.set(name, std::nullopt);
    }

    // The recorded calls of one program, one entry per call.
    QStringList calls(const QString& program) const {
        QFile log(m_calls + '/' + program);
        if (!log.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    void clearCalls() const {
        for (const QString& name : QDir(m_calls).entryList(QDir::Files)) QFile::remove(m_calls + '/' + name);
    }
    QString bin() const { return m_bin; }

    ScopedEnv env;

private:
    void write(const QString& name, const QByteArray& content) const {
        QFile file(m_bin + '/' + name);
        if (!file.open(QIODevice::WriteOnly)) return;
        file.write(content);
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString m_bin;
    QString m_calls;
};

}  // namespace nrvn::testing
