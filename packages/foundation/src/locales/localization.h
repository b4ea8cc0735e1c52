#pragma once

#include <memory>
#include <optional>

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include "locales/locale.h"
#include "services/safe_asset_loader.h"

class QTranslator;

namespace nrvn {

class PreferencesStore;

// The application's localisation facility: the current language, its
// translations and the remembered choice (preference "locale"). Views look
// texts up with qsTrId(key) once `translator()` is installed, or through
// `translate`; on `localeChanged` the view layer retranslates.
class Localization : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString locale READ localeName NOTIFY localeChanged)
    Q_PROPERTY(QStringList supportedLocales READ supportedLocaleNames CONSTANT)
    // The language table for a language picker: {key, code, name} per row, in order.
    Q_PROPERTY(QVariantList languages READ languages CONSTANT)
    // The table key of the current locale ("english" when it has none).
    Q_PROPERTY(QString currentKey READ currentKey NOTIFY localeChanged)
public:
    static QString preferenceKey() { return QStringLiteral("locale"); }
    static QString translationsPath() { return QStringLiteral("assets/translations"); }

    Localization(_SafeAssetLoader loader, PreferencesStore& preferences, QList<Locale> supportedLocales,
                 Locale fallbackLocale, QObject* parent = nullptr);
    ~Localization() override;

    // What start-up treats as the system's locale; QLocale::system() unless set.
    void setSystemLocale(const Locale& locale) { m_systemLocale = locale; }
    const Locale& systemLocale() const { return m_systemLocale; }

    // Chooses the start language (the saved one, else the system's; the first
    // supported locale with the same language, else the fallback) and loads its
    // translations. Fails when there is no supported locale at all.
    QCoro::Task<> ensureInitialized();

    const Locale& currentLocale() const { return m_current; }
    QString localeName() const { return m_current.toString(); }
    const QList<Locale>& supportedLocales() const { return m_supported; }
    QStringList supportedLocaleNames() const;
    QVariantList languages() const;
    QString currentKey() const;
    const Locale& fallbackLocale() const { return m_fallback; }

    // Switches to a supported locale, loads its translations, then signals and
    // saves the choice. Picking the current locale, or one that is not
    // supported, does nothing.
    QCoro::Task<> setLocale(Locale locale);
    // For views, which cannot await: starts setLocale for a text form ("es").
    Q_INVOKABLE void selectLocale(const QString& locale);

    // The text of a key with every "{name}" replaced by its argument; the key
    // itself when the current translations lack it.
    Q_INVOKABLE QString translate(const QString& key, const QVariantMap& arguments = {}) const;
    // A member named exactly `key` wins over descending along its dotted parts.
    std::optional<QString> lookup(const QString& key) const;

    // Answers qsTrId()/qtTrId() from the current translations.
    QTranslator& translator() { return *m_translator; }

signals:
    void localeChanged();

private:
    Locale resolve(const Locale& wanted) const;

    _SafeAssetLoader m_loader;
    PreferencesStore& m_preferences;
    QList<Locale> m_supported;
    Locale m_fallback;
    Locale m_systemLocale;
    Locale m_current;
    QJsonObject m_translations;
    quint64 m_request = 0;
    std::unique_ptr<QTranslator> m_translator;
};

}  // namespace nrvn
