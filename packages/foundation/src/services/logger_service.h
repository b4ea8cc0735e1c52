#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

namespace nrvn {

// Position decides the colour; the name in upper case is the label.
enum class LogLevel { info, success, warning, error };

QString logLevelLabel(LogLevel level);
int logLevelColour(LogLevel level);

// The application's one log sink. Every call renders one coloured line; the
// shipped configuration writes it nowhere. Setting NORVANE_DEBUG_LOG=1 writes
// the lines to standard error while developing. Observers (tests, a future
// log view) connect to `logged`.
class LoggerService : public QObject {
    Q_OBJECT
public:
    explicit LoggerService(QObject* parent = nullptr);

    void log(const QString& message, const QString& tag, LogLevel level = LogLevel::info);
    QCoro::Task<> init();

    // "\e[1m\e[{colour}m[{local ISO time}][{tag}][{LABEL}]\e[0m {message}\e[0m"
    static QString render(const QString& message, const QString& tag, LogLevel level, const QDateTime& at);

signals:
    void logged(const QString& message, const QString& tag, nrvn::LogLevel level);

private:
    bool m_echo = false;
};

}  // namespace nrvn
