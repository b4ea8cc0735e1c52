#pragma once

#include <memory>
#include <optional>

#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include "locales/locale.h"
#include "services/safe_asset_loader.h"

namespace nrvn {

class Localization;
class LoggerService;
class PreferencesStore;

// Starts the localisation facility and keeps the last failure to load a
// translation file, so that the application can tell the user about it.
class LocalizationService : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString loadError READ loadErrorText NOTIFY loadErrorChanged)
public:
    LocalizationService(LoggerService& logger, PreferencesStore& preferences, QList<Locale> supportedLocales,
                        Locale fallbackLocale, QString translationsRoot = _SafeAssetLoader::defaultRoot(),
                        QObject* parent = nullptr);
    ~LocalizationService() override;

    // Chooses the start language and loads its translations. Never fails.
    QCoro::Task<> init();

    // Replaces any earlier error; nothing ever clears it.
    void reportLoadError(const QString& error);
    const std::optional<QString>& loadError() const { return m_loadError; }
    QString loadErrorText() const { return m_loadError.value_or(QString()); }

    const QList<Locale>& supportedLocales() const { return m_supportedLocales; }
    const Locale& fallbackLocale() const { return m_fallbackLocale; }

    Localization& localization() { return *m_localization; }

signals:
    void loadErrorChanged();

private:
    LoggerService& m_logger;
    QList<Locale> m_supportedLocales;
    Locale m_fallbackLocale;
    std::optional<QString> m_loadError;
    std::unique_ptr<Localization> m_localization;
};

}  // namespace nrvn
