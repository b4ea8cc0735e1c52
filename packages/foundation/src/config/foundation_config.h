#pragma once

#include <memory>

#include <QList>
#include <QString>

#include "config/firebase_options_provider.h"
#include "locales/locale.h"

namespace nrvn {

// What an application tells the foundation library when it registers the
// library's services.
struct FoundationConfig {
    std::shared_ptr<const FirebaseOptionsProvider> cloudOptionsProvider;
    QList<Locale> supportedLocales;
    Locale fallbackLocale{QStringLiteral("en")};
    QString translationsPath{QStringLiteral("assets/translations")};
    // Empty: the preferences file in the user's configuration directory.
    QString preferencesPath;
};

}  // namespace nrvn
