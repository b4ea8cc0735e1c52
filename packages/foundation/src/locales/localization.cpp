/*
 * Keeps the current locale and its translations, loads translation files through the asset loader
 * and answers key lookups. ensureInitialized picks the start locale, and setLocale switches later.
 * Both raise one shared request counter, so only the newest load from either of them replaces
 * m_translations and m_current; an older load that finishes later is dropped. translate and the
 * translator both go through lookup, which walks nested JSON objects along dotted keys.
 */
#include "locales/localization.h"

#include <stdexcept>

#include <QJsonValue>

#include "locales/app_locales.h"
#include "locales/localization_translator.h"
#include "services/preferences_store.h"

namespace nrvn {

namespace {

// Tries the whole key first, then each split at a dot from left to right. For "info.ip.address" it
// tries head "info" with rest "ip.address", then head "info.ip" with rest "address". An exact
// member that is not a string ends the search at that level with none.
std::optional<QString> find(const QJsonObject& object, const QString& key) {
    const auto exact = object.constFind(key);
    if (exact != object.constEnd()) {
        if (exact->isString()) return exact->toString();
        return std::nullopt;
    }
    for (qsizetype dot = key.indexOf(QLatin1Char('.')); dot >= 0; dot = key.indexOf(QLatin1Char('.'), dot + 1)) {
        const QJsonValue head = object.value(key.left(dot));
        // A head that is absent or not an object is skipped, and the first string found in a
        // nested object is returned.
        if (!head.isObject()) continue;
        if (auto found = find(head.toObject(), key.mid(dot + 1))) return found;
    }
    return std::nullopt;
}

}  // namespace

Localization::Localization(_SafeAssetLoader loader, PreferencesStore& preferences, QList<Locale> supportedLocales,
                           Locale fallbackLocale, QObject* parent)
    : QObject(parent),
      m_loader(std::move(loader)),
      m_preferences(preferences),
      m_supported(std::move(supportedLocales)),
      m_fallback(std::move(fallbackLocale)),
      m_systemLocale(Locale::system()),
      m_current(m_fallback),
      m_translator(std::make_unique<LocalizationTranslator>(*this)) {}

Localization::~Localization() = default;

QVariantList Localization::languages() const {
    QVariantList rows;
    for (const AppLocales::Entry& entry : AppLocales::entries())
        rows << QVariantMap{{QStringLiteral("key"), entry.key},
                            {QStringLiteral("code"), entry.locale.toString()},
                            {QStringLiteral("name"), entry.name}};
    return rows;
}

QString Localization::currentKey() const {
    return AppLocales::keyByLocale(m_current);
}

QStringList Localization::supportedLocaleNames() const {
    QStringList names;
    for (const Locale& locale : m_supported) names << locale.toString();
    return names;
}

// Matches on the canonical language only, so a wanted "pt_BR" resolves to the first supported
// Portuguese locale, whatever its country. When no language matches, the result is the fallback.
Locale Localization::resolve(const Locale& wanted) const {
    const QString language = wanted.canonicalLanguageCode();
    for (const Locale& locale : m_supported)
        if (locale.canonicalLanguageCode() == language) return locale;
    return m_fallback;
}

QCoro::Task<> Localization::ensureInitialized() {
    // Thrown before any load starts; LocalizationService::init catches it.
    if (m_supported.isEmpty()) throw std::invalid_argument("no supported locales");
    const std::optional<QString> saved = m_preferences.getString(preferenceKey());
    // A saved value wins over the system locale. Either one is resolved, so start is always a
    // supported locale or the fallback.
    const Locale start = resolve(saved ? Locale::fromString(*saved) : m_systemLocale);
    const quint64 request = ++m_request;
    QJsonObject translations = co_await m_loader.load(translationsPath(), start);
    // A setLocale started during this load has taken a newer request number, so this result is
    // dropped.
    if (request != m_request) co_return;
    m_translations = std::move(translations);
    // Signals only when start differs from m_current, which begins as the fallback.
    const bool changed = start != m_current;
    m_current = start;
    if (changed) emit localeChanged();
}

QCoro::Task<> Localization::setLocale(Locale locale) {
    // Compares exactly against the supported list, so "pt" does not match a supported "pt_BR",
    // unlike resolve at start-up.
    if (locale == m_current || !m_supported.contains(locale)) co_return;
    // Choices may overlap while a file loads; the latest one wins.
    const quint64 request = ++m_request;
    QJsonObject translations = co_await m_loader.load(translationsPath(), locale);
    if (request != m_request) co_return;
    m_translations = std::move(translations);
    m_current = locale;
    emit localeChanged();
    // The preference is written after the signal, so views retranslate before the save completes.
    co_await m_preferences.setString(preferenceKey(), locale.toString());
}

// The returned task is not awaited; views see the result through localeChanged.
void Localization::selectLocale(const QString& locale) { setLocale(Locale::fromString(locale)); }

std::optional<QString> Localization::lookup(const QString& key) const { return find(m_translations, key); }

QString Localization::translate(const QString& key, const QVariantMap& arguments) const {
    // Placeholders are replaced in the map's key order. A replacement text that contains another
    // "{name}" can be replaced again by a later argument.
    QString text = lookup(key).value_or(key);
    for (auto it = arguments.constBegin(); it != arguments.constEnd(); ++it)
        text.replace(QLatin1Char('{') + it.key() + QLatin1Char('}'), it.value().toString());
    return text;
}

}  // namespace nrvn
