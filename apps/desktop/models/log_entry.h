#pragma once

#include <memory>

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

namespace nrvn {

// One line of the server log as the window lists it. Entries have identity,
// not value equality: they are shared as pointers and compared by address.
class LogEntry {
public:
    LogEntry(QDateTime timestamp, QString message) : m_timestamp(std::move(timestamp)), m_message(std::move(message)) {}

    // An entry stamped with the current time (kept in UTC, shown in local time).
    static std::shared_ptr<const LogEntry> now(const QString& message);

    const QDateTime& timestamp() const { return m_timestamp; }
    const QString& message() const { return m_message; }
    // "HH:mm:ss" of the local time.
    QString formattedTime() const;

private:
    QDateTime m_timestamp;
    QString m_message;
};

using LogEntryPtr = std::shared_ptr<const LogEntry>;
// The entries of one publication, oldest first.
using LogEntries = QList<LogEntryPtr>;

// The window lists the newest this many entries; older ones are never shown.
inline constexpr int kShownLogEntries = 100;

}  // namespace nrvn

Q_DECLARE_METATYPE(nrvn::LogEntryPtr)
