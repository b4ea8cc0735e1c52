/*
 * Loads one language's translations from "{root}/{canonical language code}.json" and ignores the
 * path it is asked for. Each failure (the file cannot be opened, the JSON is invalid, or the top
 * level is not an object) is passed to the LocalizationService as a message naming the file, and
 * the result is then an empty object instead of an error.
 */
#include "services/safe_asset_loader.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

#include "services/localization_service.h"

namespace nrvn {

QString _SafeAssetLoader::defaultRoot() { return QStringLiteral(":/assets/translations"); }

_SafeAssetLoader::_SafeAssetLoader(LocalizationService& service, QString translationsRoot)
    : m_service(&service), m_root(std::move(translationsRoot)) {}

QString _SafeAssetLoader::assetPath(const Locale& locale) const {
    return m_root + QLatin1Char('/') + locale.canonicalLanguageCode() + QStringLiteral(".json");
}

// The first parameter is unnamed because the file location comes from the locale alone.
QCoro::Task<QJsonObject> _SafeAssetLoader::load(QString, Locale locale) const {
    const QString path = assetPath(locale);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_service->reportLoadError(QStringLiteral("Unable to load asset: \"%1\" (%2)").arg(path, file.errorString()));
        co_return QJsonObject();
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // The offset is the byte position in the file where parsing stopped.
        m_service->reportLoadError(QStringLiteral("Invalid JSON in \"%1\": %2 at offset %3")
                                       .arg(path, parseError.errorString(), QString::number(parseError.offset)));
        co_return QJsonObject();
    }
    if (!document.isObject()) {
        m_service->reportLoadError(QStringLiteral("Translations in \"%1\" are not a JSON object").arg(path));
        co_return QJsonObject();
    }
    co_return document.object();
}

}  // namespace nrvn
