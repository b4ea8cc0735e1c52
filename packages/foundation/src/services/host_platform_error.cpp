/*
 * Builds the error's text once, in the constructor, and keeps it as UTF-8 bytes, so what() returns
 * a pointer that lasts as long as the error does.
 */
#include "services/host_platform_error.h"

#include <QDebug>

namespace nrvn {

namespace {
// A value without a conversion to text is printed with QDebug, unquoted and without added spaces.
QString detailsText(const QVariant& details) {
    if (details.canConvert<QString>()) return details.toString();
    QString text;
    QDebug(&text).noquote().nospace() << details;
    return text;
}
}  // namespace

HostPlatformError::HostPlatformError(QString code, QString message, QVariant details)
    : m_code(std::move(code)), m_message(std::move(message)), m_details(std::move(details)), m_what(toString().toUtf8()) {}

QString HostPlatformError::toString() const {
    QString text = m_code + QStringLiteral(": ") + m_message;
    if (m_details.isValid()) text += QStringLiteral(" (") + detailsText(m_details) + QLatin1Char(')');
    return text;
}

}  // namespace nrvn
