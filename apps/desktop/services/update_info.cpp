/*
 * Compares two dot-separated version strings part by part as numbers, and tells whether the
 * published version is newer than the running one.
 */
#include "services/update_info.h"

#include <QList>

#include <algorithm>
#include <limits>

namespace nrvn {

namespace {

QList<qint64> versionParts(const QString& version) {
    QList<qint64> parts;
    // A part that is not a whole number counts as 0. For example, "2.3.0-beta" gives [2, 3, 0].
    for (const QString& text : version.split(u'.')) {
        bool ok = false;
        const int value = text.toInt(&ok);
        parts.append(ok ? value : 0);
    }
    return parts;
}

}  // namespace

UpdateInfo::UpdateInfo(QString latestVersion, QString currentVersion)
    : m_latestVersion(std::move(latestVersion)), m_currentVersion(std::move(currentVersion)) {}

bool UpdateInfo::hasUpdate() const {
    return _compareVersions(m_latestVersion, m_currentVersion) > 0;
}

int UpdateInfo::_compareVersions(const QString& a, const QString& b) {
    const QList<qint64> left = versionParts(a);
    const QList<qint64> right = versionParts(b);
    // Missing trailing parts count as 0, so "2.2" and "2.2.0" compare as equal.
    const qsizetype length = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < length; ++i) {
        const qint64 x = i < left.size() ? left[i] : 0;
        const qint64 y = i < right.size() ? right[i] : 0;
        // The first part that differs decides. For example, "1.10" against "1.9" gives 10 - 9 = 1,
        // so the first is newer.
        if (x != y) {
            // Parts are ints, so their difference may leave the int range.
            return int(std::clamp<qint64>(x - y, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
        }
    }
    return 0;
}

}  // namespace nrvn
