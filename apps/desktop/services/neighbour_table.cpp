#include "services/neighbour_table.h"

#include <QFile>

#include "services/trust_settings.h"

namespace nrvn {

QString hardwareAddressOf(const QString& ip, const QString& arpTable) {
    QFile file(arpTable);
    if (ip.isEmpty() || !file.open(QIODevice::ReadOnly)) return {};
    // "IP address  HW type  Flags  HW address  Mask  Device", one entry a line.
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = QString::fromLatin1(lines[i]).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() < 4 || fields[0] != ip) continue;
        bool ok = false;
        constexpr uint kComplete = 0x2;  // ATF_COM: an entry without it has no address yet
        if ((fields[2].toUInt(&ok, 16) & kComplete) == 0 || !ok) continue;
        const QString mac = normalizeMac(fields[3]);
        if (!mac.isEmpty() && mac != QLatin1String("00:00:00:00:00:00")) return mac;
    }
    return {};
}

}  // namespace nrvn
