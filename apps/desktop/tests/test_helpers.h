#pragma once

// Small helpers shared by the desktop service tests.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QList>
#include <QSignalSpy>
#include <QStringList>
#include <QTcpServer>
#include <QTest>

#include "models/log_entry.h"
#include "models/server_status.h"
#include "services/network_interfaces.h"

namespace nrvn::testing {

inline NetworkInterfaceEntry iface(const QString& name, const QStringList& addresses) {
    NetworkInterfaceEntry e{name, {}};
    for (const QString& a : addresses) e.addresses.append(QHostAddress(a));
    return e;
}

// A port free on all IPv4 addresses a moment ago (the kernel's pick).
inline int freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::AnyIPv4, 0);
    return probe.serverPort();
}

// Writes `content`, creating the parent directories; the test fails when it cannot.
inline void writeFile(const QString& path, const QByteArray& content, QIODevice::OpenMode mode = QIODevice::WriteOnly) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(mode));
    f.write(content);
}

// The messages of the log entries a logEntriesAdded spy recorded, in order.
inline QStringList messages(const QSignalSpy& spy) {
    QStringList out;
    for (const auto& args : spy) {
        for (const LogEntryPtr& entry : args.first().value<LogEntries>()) out << entry->message();
    }
    return out;
}

// The statuses a statusChanged spy recorded.
inline QList<ServerStatus> statuses(const QSignalSpy& spy) {
    QList<ServerStatus> out;
    for (const auto& args : spy) out << args.first().value<ServerStatus>();
    return out;
}

}  // namespace nrvn::testing
