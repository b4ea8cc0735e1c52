#pragma once

#include <exception>

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace nrvn {

// A failed request to the host platform: a short code, a message and optional
// details, as the host channel reports them.
class HostPlatformError : public std::exception {
public:
    HostPlatformError(QString code, QString message, QVariant details = {});

    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }
    const QVariant& details() const { return m_details; }

    // "{code}: {message}", followed by " ({details})" when there are details.
    QString toString() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_code;
    QString m_message;
    QVariant m_details;
    QByteArray m_what;
};

}  // namespace nrvn
