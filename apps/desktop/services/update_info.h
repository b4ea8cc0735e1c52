#pragma once

#include <QMetaType>
#include <QString>

namespace nrvn {

// The outcome of one update check: the published version against the
// running one.
class UpdateInfo {
    Q_GADGET
    Q_PROPERTY(QString latestVersion READ latestVersion CONSTANT)
    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT)
    Q_PROPERTY(bool hasUpdate READ hasUpdate CONSTANT)
public:
    UpdateInfo() = default;
    UpdateInfo(QString latestVersion, QString currentVersion);

    const QString& latestVersion() const { return m_latestVersion; }
    const QString& currentVersion() const { return m_currentVersion; }
    bool hasUpdate() const;

    // Compares dot-separated decimal parts numerically; a part that is not a
    // decimal integer, and a missing one, count as 0. Negative when a is
    // older, 0 when equal, positive when a is newer.
    static int _compareVersions(const QString& a, const QString& b);

    bool operator==(const UpdateInfo&) const = default;

private:
    QString m_latestVersion;
    QString m_currentVersion;
};

}  // namespace nrvn

Q_DECLARE_METATYPE(nrvn::UpdateInfo)
