/*
 * Assembles a plain-text diagnostic report. Its parts are the current UTC time, the kernel's uname
 * fields, the Qt runtime version, the system locale, the brightness of the desktop palette and,
 * when a QObject is given, the locale of the localisation facility serving it. Three helpers each
 * produce one value, and collect appends every fact as a line in a fixed order, with the error
 * always last.
 */
#include "shell/error/app_error_info.h"

#include <sys/utsname.h>

#include <chrono>

#include <QDateTime>
#include <QGuiApplication>
#include <QLocale>
#include <QPalette>
#include <QTimeZone>

#include "locales/localization.h"
#include "wrappers/localization_wrapper.h"

namespace nrvn {
namespace {

// UTC, ISO 8601 with milliseconds, three more digits when there are
// microseconds, and "Z".
QString utcNow() {
    // The clock is read once in microseconds. QDateTime takes the milliseconds, and the
    // sub-millisecond remainder is appended after zzz. For example, 5,123,456 µs becomes
    // "1970-01-01T00:00:05.123" plus "456" and "Z".
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    QString text = QDateTime::fromMSecsSinceEpoch(micros / 1000, QTimeZone::utc())
                       .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // A zero remainder adds nothing, so the report has three fractional digits. Otherwise the
    // remainder is zero-padded to three digits, so 7 becomes "007".
    if (const auto rest = micros % 1000) text += QStringLiteral("%1").arg(rest, 3, 10, QLatin1Char('0'));
    return text + QLatin1Char('Z');
}

// The kernel's own account of itself, as uname gives it.
QString osVersion() {
    utsname name{};
    // On failure the struct is not read and the platform line ends in "unknown".
    if (uname(&name) != 0) return QStringLiteral("unknown");
    return QStringLiteral("%1 %2 %3").arg(QString::fromLocal8Bit(name.sysname), QString::fromLocal8Bit(name.release),
                                          QString::fromLocal8Bit(name.version));
}

// The desktop's brightness, not the application's theme choice.
QString desktopBrightness() {
    // Without a QGuiApplication there is no palette to ask, so the helper falls back to "light".
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return QStringLiteral("light");
    // Lightness below 0.5 counts as dark. For example, #202020 has lightness 0.125 and reads
    // "dark", while #f0f0f0 has lightness about 0.94 and reads "light".
    return QGuiApplication::palette().color(QPalette::Window).lightnessF() < 0.5 ? QStringLiteral("dark")
                                                                                : QStringLiteral("light");
}

}  // namespace

QString AppErrorInfo::collect(const QString& error, const QObject* context) {
    QString report;
    // Every fact passes through this lambda, so each line ends with a line break, including the
    // last one.
    const auto line = [&report](const QString& text) { report += text + QLatin1Char('\n'); };
    line(QStringLiteral("Timestamp: ") + utcNow());
    line(QStringLiteral("Version: 2.0.15"));
    line(QStringLiteral("Platform: linux ") + osVersion());
    line(QStringLiteral("Qt: ") + QString::fromLatin1(qVersion()));
    line(QStringLiteral("Device locale: ") + QLocale::system().name());
    line(QStringLiteral("Theme: ") + desktopBrightness());
    // The locale line is added only when a context is given, so a report has seven lines without a
    // context and eight with one.
    if (context) {
        const Localization* localization = LocalizationWrapper::of(context);
        line(QStringLiteral("App locale: ") + (localization ? localization->localeName() : QStringLiteral("unknown")));
    }
    line(QStringLiteral("Error: ") + error);
    return report;
}

}  // namespace nrvn
