/*
 * Wraps one QSettings INI file as a typed key-value store. Reads go straight to QSettings and turn
 * its text back into an int, a string or a bool, giving nullopt for an absent or unparsable key.
 * Every setter and remove goes through write, which stores or deletes the key, syncs to disk and
 * reports the QSettings status; the setters are coroutines that complete at once with that result.
 */
#include "services/preferences_store.h"

#include <QStandardPaths>

namespace nrvn {

QString PreferencesStore::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/norvane/preferences.ini");
}

PreferencesStore::PreferencesStore(const QString& path)
    : m_settings(std::make_unique<QSettings>(path, QSettings::IniFormat)) {}

QString PreferencesStore::path() const { return m_settings->fileName(); }

bool PreferencesStore::contains(const QString& key) const { return m_settings->contains(key); }

// INI files keep every value as text, so types are recovered on reading.
std::optional<int> PreferencesStore::getInt(const QString& key) const {
    // Example: a stored "42" gives 42, while "forty" fails toInt and gives nullopt rather than 0.
    if (!m_settings->contains(key)) return std::nullopt;
    bool ok = false;
    int value = m_settings->value(key).toString().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

std::optional<QString> PreferencesStore::getString(const QString& key) const {
    if (!m_settings->contains(key)) return std::nullopt;
    return m_settings->value(key).toString();
}

std::optional<bool> PreferencesStore::getBool(const QString& key) const {
    if (!m_settings->contains(key)) return std::nullopt;
    const QString text = m_settings->value(key).toString();
    // Only the exact texts that setBool writes are recognised, so "1" or "True" read as nullopt.
    if (text == QLatin1String("true")) return true;
    if (text == QLatin1String("false")) return false;
    return std::nullopt;
}

bool PreferencesStore::write(const QString& key, const QVariant& value) {
    // An invalid QVariant is how remove asks for the key to be deleted.
    if (value.isValid()) {
        m_settings->setValue(key, value);
    } else {
        m_settings->remove(key);
    }
    // Flushing now makes the status below reflect a failure to write the file.
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

QCoro::Task<bool> PreferencesStore::setInt(const QString& key, int value) { co_return write(key, value); }

QCoro::Task<bool> PreferencesStore::setString(const QString& key, const QString& value) {
    co_return write(key, value);
}

QCoro::Task<bool> PreferencesStore::setBool(const QString& key, bool value) {
    // Stored as literal text so that getBool can match it exactly.
    co_return write(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

QCoro::Task<bool> PreferencesStore::remove(const QString& key) { co_return write(key, QVariant()); }

}  // namespace nrvn
