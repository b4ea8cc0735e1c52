/*
 * Parses locale text into language, script and country parts, and turns those parts back into text
 * or a QLocale. fromString is the one parser: fromQLocale and system pass it Qt's locale name.
 * toQLocale goes back through toString, so the order language_script_country is what both
 * directions rely on.
 */
#include "locales/locale.h"

#include <QRegularExpression>

namespace nrvn {

Locale::Locale(QString languageCode, QString countryCode, QString scriptCode)
    : m_language(std::move(languageCode)), m_country(std::move(countryCode)), m_script(std::move(scriptCode)) {}

Locale Locale::fromString(QStringView text) {
    qsizetype end = text.size();
    for (QChar stop : {QLatin1Char('.'), QLatin1Char('@')}) {
        const qsizetype at = text.indexOf(stop);
        if (at >= 0 && at < end) end = at;
    }
    static const QRegularExpression separator(QStringLiteral("[_-]"));
    const QStringList parts = text.first(end).toString().split(separator, Qt::SkipEmptyParts);
    // Empty text, or text made only of '_' and '-', gives the empty Locale.
    if (parts.isEmpty()) return {};
    QString script;
    QString country;
    // Only the first script and the first country are kept, and later parts are dropped. A
    // four-letter part after the country is not taken as a script: "zh_CN_Hans" keeps country CN
    // and no script.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        // Four letters make a script subtag; anything else is the country or region.
        if (parts[i].size() == 4 && script.isEmpty() && country.isEmpty()) {
            script = parts[i];
        } else if (country.isEmpty()) {
            country = parts[i];
        }
    }
    return Locale(parts.first(), country, script);
}

Locale Locale::fromQLocale(const QLocale& locale) {
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage) return {};
    return fromString(locale.name());
}

Locale Locale::system() { return fromQLocale(QLocale::system()); }

QString Locale::canonicalLanguageCode() const {
    const QLocale::Language language = QLocale::codeToLanguage(m_language);
    // An unknown code falls back to its lower-cased text, so resolve still matches codes that
    // differ only in case.
    if (language == QLocale::AnyLanguage || language == QLocale::C) return m_language.toLower();
    return QLocale::languageToCode(language);
}

QString Locale::toString() const {
    QString text = m_language;
    if (!m_script.isEmpty()) text += QLatin1Char('_') + m_script;
    if (!m_country.isEmpty()) text += QLatin1Char('_') + m_country;
    return text;
}

QLocale Locale::toQLocale() const { return QLocale(toString()); }

}  // namespace nrvn
