#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>

namespace nrvn {

// A locale as the application's language table names it. Unlike QLocale,
// which always fills in a likely country ("es" becomes es_ES), a Locale keeps
// exactly the parts it was given, so a bare language differs from the same
// language for one country.
class Locale {
public:
    Locale() = default;
    explicit Locale(QString languageCode, QString countryCode = {}, QString scriptCode = {});

    // Accepts "es", "pt_BR", "pt-BR" and "zh_Hans_CN"; an encoding or
    // modifier suffix ("de_DE.UTF-8", "ca_ES@valencia") is ignored.
    static Locale fromString(QStringView text);
    // Language and country of a Qt locale; the "C" locale gives an empty Locale.
    static Locale fromQLocale(const QLocale& locale);
    static Locale system();

    const QString& languageCode() const { return m_language; }
    const QString& scriptCode() const { return m_script; }
    const QString& countryCode() const { return m_country; }
    bool isEmpty() const { return m_language.isEmpty(); }

    // Deprecated language codes mapped to their current form ("iw" -> "he"),
    // as Qt's locale database does it; an unknown code is only lower-cased.
    QString canonicalLanguageCode() const;

    // "es", "pt_BR", "zh_Hans_CN".
    QString toString() const;
    QLocale toQLocale() const;

    friend bool operator==(const Locale&, const Locale&) = default;

private:
    QString m_language;
    QString m_country;
    QString m_script;
};

}  // namespace nrvn
