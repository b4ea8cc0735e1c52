/*
 * Captures each message that a LoggerService emits through its logged signal, with its tag and
 * level and in arrival order, and offers lookups over the captured lines for test assertions.
 */
#pragma once

// Records what a LoggerService was asked to log, for tests.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "services/logger_service.h"

namespace nrvn::testing {

struct LoggedLine {
    QString message;
    QString tag;
    LogLevel level;
};

// The recorder is the connection's context object, so the lambda is no longer called once the
// recorder is destroyed.
class LogRecorder : public QObject {
public:
    explicit LogRecorder(LoggerService& logger) {
        connect(&logger, &LoggerService::logged, this,
                [this](const QString& message, const QString& tag, LogLevel level) {
                    lines.append({message, tag, level});
                });
    }

    QStringList messages() const {
        QStringList out;
        for (const auto& l : lines) out << l.message;
        return out;
    }
    QStringList messagesWithTag(const QString& tag) const {
        QStringList out;
        for (const auto& l : lines)
            if (l.tag == tag) out << l.message;
        return out;
    }
    // The one line with this exact message, or null.
    const LoggedLine* find(const QString& message) const {
        // Returns the first match as a pointer into lines, which clear or a later append that
        // reallocates can invalidate.
        for (const auto& l : lines)
            if (l.message == message) return &l;
        return nullptr;
    }
    const LoggedLine* findStartingWith(const QString& prefix) const {
        for (const auto& l : lines)
            if (l.message.startsWith(prefix)) return &l;
        return nullptr;
    }
    void clear() { lines.clear(); }

    // Public so that tests can index and count the lines directly.
    QList<LoggedLine> lines;
};

}  // namespace nrvn::testing
