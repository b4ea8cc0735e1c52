/*
 * Builds every vendor link from one base URL chosen on each call: the in-process override if set,
 * else NORVANE_BASE_URL with its trailing slashes dropped, else the built-in value. The support
 * address and store links are fixed and ignore the base.
 */
#include "config/desktop_config.h"

#include <QtGlobal>

namespace nrvn {

namespace {

// A function-local static, so the override exists from first use whatever the static
// initialisation order; empty means no override.
QString& baseUrlOverride() {
    static QString url;
    return url;
}

// Removes all trailing slashes, so "x//" becomes "x" and appending "/docs" never yields a double
// slash.
QString withoutTrailingSlashes(QString url) {
    while (url.endsWith(u'/')) url.chop(1);
    return url;
}

}  // namespace

QString DesktopConfig::baseUrl() {
    if (!baseUrlOverride().isEmpty()) return baseUrlOverride();
    const QString fromEnvironment = qEnvironmentVariable("NORVANE_BASE_URL");
    if (!fromEnvironment.isEmpty()) return withoutTrailingSlashes(fromEnvironment);
    return QStringLiteral("https://norvane.example");
}

void DesktopConfig::setBaseUrl(const QString& url) {
    baseUrlOverride() = withoutTrailingSlashes(url);
}

QString DesktopConfig::docsBaseUrl() {
    return baseUrl() + QStringLiteral("/docs");
}

QString DesktopConfig::downloadUrl() {
    return baseUrl() + QStringLiteral("/#download");
}

QString DesktopConfig::updateFileUrl() {
    return baseUrl() + QStringLiteral("/latest_version_linux.txt");
}

QString DesktopConfig::supportAddress() {
    return QStringLiteral("support@norvane.example");
}

QString DesktopConfig::playStoreUrl() {
    return QStringLiteral("https://norvane.example/store/android");
}

QString DesktopConfig::appStoreUrl() {
    return QStringLiteral("https://norvane.example/store/ios");
}

}  // namespace nrvn
