#include "services/logger_service.h"

#include <cstdio>

namespace nrvn {

QString logLevelLabel(LogLevel level) {
    switch (level) {
        case LogLevel::info: return QStringLiteral("INFO");
        case LogLevel::success: return QStringLiteral("SUCCESS");
        case LogLevel::warning: return QStringLiteral("WARNING");
        case LogLevel::error: return QStringLiteral("ERROR");
    }
    return {};
}

int logLevelColour(LogLevel level) {
    static constexpr int colours[] = {34, 32, 33, 31};
    return colours[static_cast<int>(level)];
}

LoggerService::LoggerService(QObject* parent)
    : QObject(parent), m_echo(qEnvironmentVariable("NORVANE_DEBUG_LOG") == QLatin1String("1")) {}

QString LoggerService::render(const QString& message, const QString& tag, LogLevel level, const QDateTime& at) {
    // ISO 8601 local time with milliseconds; microseconds are not kept by
    // QDateTime, so the three extra digits never appear.
    const QString time = at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    return QStringLiteral("\x1b[1m\x1b[%1m[%2][%3][%4]\x1b[0m %5\x1b[0m")
        .arg(QString::number(logLevelColour(level)), time, tag, logLevelLabel(level), message);
}

void LoggerService::log(const QString& message, const QString& tag, LogLevel level) {
    // The line is only made when it is printed: formatting the time costs
    // more than the rest of a log call.
    if (m_echo) {
        const QString line = render(message, tag, level, QDateTime::currentDateTime());
        std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    }
    emit logged(message, tag, level);
}

QCoro::Task<> LoggerService::init() {
    log(QStringLiteral("✅ Logger Service initialized"), QStringLiteral("Logger Service"), LogLevel::success);
    co_return;
}

}  // namespace nrvn
