#include "models/log_entry.h"

namespace nrvn {

std::shared_ptr<const LogEntry> LogEntry::now(const QString& message) {
    // Taken in UTC and shown in local time: asking for the local time makes
    // the C library look at the time-zone file twice, on every log line of
    // the in-process server (each status check writes one).
    return std::make_shared<const LogEntry>(QDateTime::currentDateTimeUtc(), message);
}

QString LogEntry::formattedTime() const {
    return m_timestamp.toLocalTime().time().toString(QStringLiteral("HH:mm:ss"));
}

}  // namespace nrvn
