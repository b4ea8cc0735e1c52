#pragma once

// Cloud facilities that do not exist on Linux: present with their names and
// operations, they only report that they are unavailable.

#include <QString>

#include <QCoro/QCoroTask>

namespace nrvn {

class LoggerService;

class FirebaseService {
public:
    FirebaseService(LoggerService& logger, QString name);
    const QString& name() const { return m_name; }
    QCoro::Task<> init();

private:
    LoggerService& m_logger;
    QString m_name;
};

class FirebaseCrashlyticsService {
public:
    FirebaseCrashlyticsService(LoggerService& logger, QString name);
    const QString& name() const { return m_name; }
    QCoro::Task<> init();

private:
    LoggerService& m_logger;
    QString m_name;
};

class RemoteConfigService {
public:
    explicit RemoteConfigService(LoggerService& logger);
    QCoro::Task<> init();
    // Always the empty text: there is no remote configuration on Linux.
    QString getString(const QString& key);

private:
    LoggerService& m_logger;
};

}  // namespace nrvn
