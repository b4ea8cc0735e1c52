#pragma once

#include <memory>
#include <optional>

#include <QSettings>
#include <QString>

#include <QCoro/QCoroTask>

namespace nrvn {

// The key-value preferences store: integers, texts and booleans under string
// keys, kept in one INI file. Writes are flushed to disk before they complete;
// a write that cannot be stored completes with false.
class PreferencesStore {
public:
    // The file in the user's configuration directory.
    static QString defaultPath();

    explicit PreferencesStore(const QString& path = defaultPath());

    QString path() const;
    bool contains(const QString& key) const;

    // None when the key is absent or holds a value of another type.
    std::optional<int> getInt(const QString& key) const;
    std::optional<QString> getString(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;

    QCoro::Task<bool> setInt(const QString& key, int value);
    QCoro::Task<bool> setString(const QString& key, const QString& value);
    QCoro::Task<bool> setBool(const QString& key, bool value);
    QCoro::Task<bool> remove(const QString& key);

private:
    bool write(const QString& key, const QVariant& value);

    std::unique_ptr<QSettings> m_settings;
};

}  // namespace nrvn
