#pragma once

#include <optional>

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace nrvn {

// The shared server_config.json as a file: nrvn-server reads it, the window
// and the in-process server read and write it.
class ServerConfigFile {
public:
    // Larger files are not read (nrvn-server refuses them too).
    static constexpr qint64 maxBytes = 64 * 1024;

    // "{HOME}/.norvane/server_config.json", HOME read now.
    static QString defaultPath();
    // The content, or none when the file is missing, unreadable or too large.
    static std::optional<QByteArray> read(const QString& path);
    // Identity, size and modification time: a file that was rewritten,
    // replaced, created or removed gives another stamp.
    static QByteArray stamp(const QString& path);
    // Writes `members` into the file and keeps every other member it holds
    // (one whose key differs from a written one only in letter case is
    // dropped: nrvn-server would take the later one for "port"). The file is
    // replaced as a whole, so a reader finds the old or the new content.
    // Answers the error, or empty.
    static QString update(const QString& path, const QJsonObject& members);
};

}  // namespace nrvn
