#pragma once

#include <QList>
#include <QString>

#include "locales/locale.h"

namespace nrvn {

// The eleven languages of the application, in the order of the language grid.
class AppLocales {
public:
    struct Entry {
        QString key;
        Locale locale;
        // In the language itself.
        QString name;
    };

    static const QList<Entry>& entries();
    static QList<Locale> supportedLocales();

    // The key of the row whose locale is exactly this one (language, script
    // and country), "english" when there is none.
    static QString keyByLocale(const Locale& locale);
    // The display name of a key, the empty text for an unknown key.
    static QString name(const QString& key);
};

}  // namespace nrvn
