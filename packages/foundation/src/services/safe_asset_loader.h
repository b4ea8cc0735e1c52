#pragma once

#include <QJsonObject>
#include <QString>

#include <QCoro/QCoroTask>

#include "locales/locale.h"

namespace nrvn {

class LocalizationService;

// Reads the translations of one language. It never fails: a file that is
// missing, unreadable, not JSON or not a JSON object is reported to the
// LocalizationService and yields no translations, so every text shows its key.
class _SafeAssetLoader {
public:
    // The translation files as the application's resources hold them.
    static QString defaultRoot();

    explicit _SafeAssetLoader(LocalizationService& service, QString translationsRoot = defaultRoot());

    // `path` is what the localisation facility asks for; the file is always
    // "{root}/{canonical language code}.json".
    QCoro::Task<QJsonObject> load(QString path, Locale locale) const;

    QString assetPath(const Locale& locale) const;
    const QString& translationsRoot() const { return m_root; }

private:
    LocalizationService* m_service;
    QString m_root;
};

}  // namespace nrvn
