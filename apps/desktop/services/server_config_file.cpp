/*
 * Reads, fingerprints and rewrites the JSON configuration file. read caps the size, stamp lets a
 * caller spot a change by comparing strings, and update merges members into what read returns
 * before replacing the file via QSaveFile.
 */
#include "services/server_config_file.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

namespace nrvn {

QString ServerConfigFile::defaultPath() {
    return qEnvironmentVariable("HOME") + QStringLiteral("/.norvane/server_config.json");
}

std::optional<QByteArray> ServerConfigFile::read(const QString& path) {
    QFile file(path);
    // The size check rejects a large file early; reading one byte past the limit also catches a
    // file that grew after opening.
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxBytes) return std::nullopt;
    QByteArray content = file.read(maxBytes + 1);
    if (content.size() > maxBytes) return std::nullopt;
    return content;
}

QByteArray ServerConfigFile::stamp(const QString& path) {
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    const qulonglong fields[] = {st.st_dev, st.st_ino, static_cast<qulonglong>(st.st_size),
                                 static_cast<qulonglong>(st.st_mtim.tv_sec), static_cast<qulonglong>(st.st_mtim.tv_nsec)};
    QByteArray stamp;
    // Each field is written in decimal followed by ':'.
    for (qulonglong field : fields) stamp += QByteArray::number(field) + ':';
    return stamp;
}

QString ServerConfigFile::update(const QString& path, const QJsonObject& members) {
    const QString dir = QFileInfo(path).path();
    if (!QDir().mkpath(dir)) return QStringLiteral("Cannot create directory %1").arg(dir);
    QJsonObject object;
    // A missing, oversized or non-JSON file starts from an empty object, so its old members are
    // lost.
    if (const auto content = read(path)) object = QJsonDocument::fromJson(*content).object();
    for (auto it = members.begin(); it != members.end(); ++it) {
        // Keys are copied first so that removing entries does not disturb the loop.
        const QStringList keys = object.keys();
        for (const QString& key : keys) {
            if (key.compare(it.key(), Qt::CaseInsensitive) == 0) object.remove(key);
        }
        object.insert(it.key(), it.value());
    }
    QSaveFile file(path);
    const QByteArray content = QJsonDocument(object).toJson(QJsonDocument::Compact);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        return file.errorString();
    }
    return {};
}

}  // namespace nrvn
