#include "models/log_entry.h"

namespace nrvn {

std::shared_ptr<const LogEntry> LogEntry::now(const QString& message) {
    return std::make_shared<const LogEntry>(QDateTime::currentDateTime(), message);
}

QString LogEntry::formattedTime() const {
    return m_timestamp.toLocalTime().time().toString(QStringLiteral("HH:mm:ss"));
}

}  // namespace nrvn
