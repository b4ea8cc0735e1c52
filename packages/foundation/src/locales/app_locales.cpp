/*
 * Holds the application's language table as one function-local static list built on first use.
 * Every lookup is a linear scan over it: the locales in table order, a key from a locale with a
 * fallback, and a display name from a key.
 */
#include "locales/app_locales.h"

namespace nrvn {

const QList<AppLocales::Entry>& AppLocales::entries() {
    // Built once, on first call, with thread-safe static initialization; every caller shares this
    // one list by reference.
    static const QList<Entry> table = {
        {QStringLiteral("english"), Locale(QStringLiteral("en")), QStringLiteral("English")},
        {QStringLiteral("spanish"), Locale(QStringLiteral("es")), QStringLiteral("Español")},
        {QStringLiteral("catalan"), Locale(QStringLiteral("ca")), QStringLiteral("Català")},
        {QStringLiteral("french"), Locale(QStringLiteral("fr")), QStringLiteral("Français")},
        {QStringLiteral("german"), Locale(QStringLiteral("de")), QStringLiteral("Deutsch")},
        {QStringLiteral("italian"), Locale(QStringLiteral("it")), QStringLiteral("Italiano")},
        {QStringLiteral("portuguese"), Locale(QStringLiteral("pt")), QStringLiteral("Português")},
        {QStringLiteral("russian"), Locale(QStringLiteral("ru")), QStringLiteral("Русский")},
        {QStringLiteral("turkish"), Locale(QStringLiteral("tr")), QStringLiteral("Türkçe")},
        {QStringLiteral("hindi"), Locale(QStringLiteral("hi")), QStringLiteral("हिन्दी")},
        {QStringLiteral("chinese"), Locale(QStringLiteral("zh")), QStringLiteral("中文")},
    };
    return table;
}

QList<Locale> AppLocales::supportedLocales() {
    QList<Locale> locales;
    // Keeps the table's order, so supportedLocales()[i] matches entries()[i].
    for (const Entry& entry : entries()) locales << entry.locale;
    return locales;
}

QString AppLocales::keyByLocale(const Locale& locale) {
    // The first row whose locale compares equal wins. An unmatched locale gets "english", whose
    // row holds "en".
    for (const Entry& entry : entries())
        if (entry.locale == locale) return entry.key;
    return QStringLiteral("english");
}

QString AppLocales::name(const QString& key) {
    for (const Entry& entry : entries())
        if (entry.key == key) return entry.name;
    // An unknown key gives an empty QString.
    return {};
}

}  // namespace nrvn
