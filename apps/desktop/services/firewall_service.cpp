/*
 * Works out whether ufw or firewalld is active and whether its permanent rules let a TCP port in.
 * It does this by reading their files under a root directory given at construction, so every path
 * is relative to it. allowPort asks pkexec to run a script that opens the port. Firewalls the
 * script reports changing are kept as "kind:port" entries, in memory and in preferences when
 * present, and status counts those as allowed even when the rule files are unreadable. A 3-second
 * timer compares a fingerprint of the watched files and emits changed when it differs.
 */
#include "services/firewall_service.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include "config/app_paths.h"
#include "core/error/unawaited.h"
#include "core/log_text.h"
#include "core/process_end.h"
#include "services/logger_service.h"
#include "services/preferences_store.h"

namespace nrvn {
namespace {

const QString kTag = QStringLiteral("FirewallService");

// pkexec's own exit statuses: the user dismissed the prompt, or the
// authorisation was not obtained.
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecNotAuthorized = 127;
// The script's: not a port, no active firewall.
constexpr int kScriptBadPort = 2;
constexpr int kScriptNoFirewall = 3;

// Returns nullopt when the file cannot be opened, which is distinct from an empty file; callers
// use it to tell "cannot know" from "no rule".
std::optional<QByteArray> readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

// A ufw or firewalld port field: "8081", "8081,8082", "8000:9000" (ufw) or
// "8000-9000" (firewalld).
bool portSpecCovers(const QString& spec, int port) {
    for (const QString& part : spec.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // "8000:9000" gives low 8000 and high 9000. "8081" is a single element, so low and high
        // are both 8081. "1-2-3" has three parts and is skipped, and non-numbers fail toInt and
        // are skipped.
        const QStringList range = part.split(QRegularExpression(QStringLiteral("[:-]")));
        bool okLow = false;
        bool okHigh = false;
        const int low = range.first().toInt(&okLow);
        const int high = range.last().toInt(&okHigh);
        if (okLow && okHigh && range.size() <= 2 && low <= port && port <= high) return true;
    }
    return false;
}

// Takes the first trimmed line that starts with the key directly followed by '='. A matching pair
// of quotes is stripped, so ENABLED="yes" gives yes. A missing key gives an empty string.
QString configValue(const QByteArray& content, const QString& key) {
    for (const QString& raw : QString::fromUtf8(content).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (!line.startsWith(key + QLatin1Char('='))) continue;
        QString value = line.mid(key.size() + 1).trimmed();
        if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

}  // namespace

// The name is both the prefix of remembered entries and the word looked for in the script's
// output.
QString nameOf(FirewallKind kind) {
    switch (kind) {
        case FirewallKind::none: return {};
        case FirewallKind::ufw: return QStringLiteral("ufw");
        case FirewallKind::firewalld: return QStringLiteral("firewalld");
    }
    return {};
}

FirewallService::FirewallService(LoggerService& logger, PreferencesStore* preferences, QString root, QString script,
                                 QObject* parent)
    : QObject(parent),
      m_logger(logger),
      m_preferences(preferences),
      m_root(std::move(root)),
      m_script(std::move(script)) {
    // Without preferences, nothing earlier is loaded and remember saves nothing.
    if (m_preferences) {
        // Stored as one space-separated string such as "firewalld:8081 ufw:8081".
        const QString kept = m_preferences->getString(QString::fromLatin1(allowedKey)).value_or(QString());
        for (const QString& entry : kept.split(QLatin1Char(' '), Qt::SkipEmptyParts)) m_allowed.insert(entry);
    }
    m_watch.setInterval(std::chrono::seconds(3));
    // Emits only on a difference from the last fingerprint, then adopts the new one so each change
    // is reported once.
    connect(&m_watch, &QTimer::timeout, this, [this] {
        const QString now = fingerprint();
        if (now == m_fingerprint) return;
        m_fingerprint = now;
        emit changed();
    });
}

// The baseline is taken now, so the first tick reports only later changes. A second call while
// active keeps the earlier baseline.
void FirewallService::startWatching() {
    if (m_watch.isActive()) return;
    m_fingerprint = fingerprint();
    m_watch.start();
}

void FirewallService::stopWatching() {
    m_watch.stop();
}

QString FirewallService::fingerprint() const {
    // Directories change when their files are replaced (as the firewalls
    // save them); the files when they are written in place. systemd's link
    // for a unit exists while it is active and is new with each start.
    QString print;
    // Each path adds "size:msecs:target;" or "-;" when absent, so a file appearing or vanishing
    // also changes the print. isSymLink keeps the invocation link counted even when its target
    // does not resolve.
    for (const char* relative :
         {"etc/ufw/ufw.conf", "etc/ufw/user.rules", "etc/ufw", "etc/firewalld/firewalld.conf", "etc/firewalld/zones",
          "etc/firewalld/zones/public.xml", "run/systemd/units/invocation:firewalld.service"}) {
        const QFileInfo info(path(QString::fromLatin1(relative)));
        print += info.exists() || info.isSymLink()
                     ? QStringLiteral("%1:%2:%3;").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch()).arg(
                           info.isSymLink() ? info.symLinkTarget() : QString())
                     : QStringLiteral("-;");
    }
    return print;
}

// The set drops duplicates. Sorting keeps the saved string the same for the same entries, and the
// save is started without being awaited.
void FirewallService::remember(FirewallKind kind, int port) {
    m_allowed.insert(nameOf(kind) + QLatin1Char(':') + QString::number(port));
    if (!m_preferences) return;
    QStringList entries(m_allowed.cbegin(), m_allowed.cend());
    entries.sort();
    runUnawaited(m_preferences->setString(QString::fromLatin1(allowedKey), entries.join(QLatin1Char(' '))));
}

QString FirewallService::path(const QString& relative) const {
    return QDir(m_root).filePath(relative);
}

// ufw is chosen whenever its ENABLED value is yes in any case, even if firewalld also runs.
FirewallKind FirewallService::detect() const {
    // ufw keeps its on/off switch in a file everyone may read.
    if (const auto conf = readAll(path(QStringLiteral("etc/ufw/ufw.conf")))) {
        if (configValue(*conf, QStringLiteral("ENABLED")).compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0)
            return FirewallKind::ufw;
    }
    return firewalldRunning() ? FirewallKind::firewalld : FirewallKind::none;
}

// The presence of run/systemd/system means systemd is the running init, so its unit links apply.
bool FirewallService::firewalldRunning() const {
    // Under systemd the unit's invocation link exists exactly while it is
    // active: one look, nothing read.
    if (QFileInfo::exists(path(QStringLiteral("run/systemd/system"))))
        return QFileInfo(path(QStringLiteral("run/systemd/units/invocation:firewalld.service"))).isSymLink();
    // Elsewhere the daemon's process is looked for; a process's name is public.
    const QDir proc(path(QStringLiteral("proc")));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Only numeric entries are process directories.
        if (entry.isEmpty() || !entry.front().isDigit()) continue;
        const auto comm = readAll(proc.filePath(entry + QStringLiteral("/comm")));
        // comm ends with a line feed, which trimming drops.
        if (comm && comm->trimmed() == "firewalld") return true;
    }
    return false;
}

// nullopt means the rules could not be read, as when only root may read them; false means they
// were read and nothing matched.
std::optional<bool> FirewallService::ufwAllows(int port) const {
    // Usually readable by root only. Its "### tuple ###" comments list the
    // user's rules: action, protocol, port, address, source port, source
    // address, [application names,] direction.
    const auto rules = readAll(path(QStringLiteral("etc/ufw/user.rules")));
    if (!rules) return std::nullopt;
    for (const QString& line : QString::fromUtf8(*rules).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("### tuple ###"))) continue;
        const QStringList f = line.mid(13).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.size() < 7) continue;
        const bool lets = f[0].startsWith(QLatin1String("allow")) || f[0].startsWith(QLatin1String("limit"));
        const bool tcp = f[1] == QLatin1String("tcp") || f[1] == QLatin1String("any");
        if (lets && tcp && f.last() == QLatin1String("in") && portSpecCovers(f[2], port)) return true;
    }
    return false;
}

std::optional<bool> FirewallService::firewalldAllows(int port) const {
    // The permanent configuration of the default zone: the administrator's
    // file in /etc, else the one shipped in /usr/lib. /etc/firewalld is often
    // closed to users, and then nothing can be told.
    QString zone = QStringLiteral("public");
    // The first file with a non-empty DefaultZone wins; without one, "public" stays.
    for (const char* conf : {"etc/firewalld/firewalld.conf", "usr/lib/firewalld/firewalld.conf"}) {
        const auto content = readAll(path(QString::fromLatin1(conf)));
        const QString configured = content ? configValue(*content, QStringLiteral("DefaultZone")) : QString();
        if (!configured.isEmpty()) {
            zone = configured;
            break;
        }
    }
    const QString file = zone + QStringLiteral(".xml");
    const QDir zones(path(QStringLiteral("etc/firewalld/zones")));
    std::optional<QByteArray> xml;
    // An administrator's zone file that exists but cannot be read is unknown. So is a zones
    // directory that cannot be listed, as it may hide one. Otherwise the shipped file applies, and
    // a missing shipped file means no rule allows the port.
    if (zones.exists(file)) {
        xml = readAll(zones.filePath(file));
        if (!xml) return std::nullopt;
    } else if (zones.exists() && !zones.isReadable()) {
        return std::nullopt;
    } else {
        xml = readAll(QDir(path(QStringLiteral("usr/lib/firewalld/zones"))).filePath(file));
        if (!xml) return false;
    }
    // Attributes are read with patterns, not an XML parser. The protocol must be exactly "tcp",
    // and either quote style is accepted.
    static const QRegularExpression portElement(QStringLiteral(R"(<port\b([^>]*)>)"));
    static const QRegularExpression portAttribute(QStringLiteral(R"(\bport\s*=\s*["']([^"']*)["'])"));
    static const QRegularExpression protocolAttribute(QStringLiteral(R"(\bprotocol\s*=\s*["']([^"']*)["'])"));
    for (auto it = portElement.globalMatch(QString::fromUtf8(*xml)); it.hasNext();) {
        const QString attributes = it.next().captured(1);
        const auto p = portAttribute.match(attributes);
        const auto proto = protocolAttribute.match(attributes);
        if (p.hasMatch() && proto.hasMatch() && proto.captured(1) == QLatin1String("tcp") &&
            portSpecCovers(p.captured(1), port))
            return true;
    }
    return false;
}

std::optional<bool> FirewallService::rulesAllow(FirewallKind kind, int port) const {
    switch (kind) {
        // With no firewall, nothing blocks the port.
        case FirewallKind::none: return true;
        case FirewallKind::ufw: return ufwAllows(port);
        case FirewallKind::firewalld: return firewalldAllows(port);
    }
    return std::nullopt;
}

// Rules that cannot be read count as not allowing the port unless an entry was remembered for this
// firewall and port.
FirewallStatus FirewallService::status(int port) const {
    const FirewallKind kind = detect();
    if (kind == FirewallKind::none) return {kind, true};
    const bool allowedHere = m_allowed.contains(nameOf(kind) + QLatin1Char(':') + QString::number(port));
    return {kind, allowedHere || rulesAllow(kind, port).value_or(false)};
}

// Only 1 to 5 ASCII digits in the range 1–65535 pass. "0", "65536", "+80" and " 80" all give
// nullopt.
std::optional<int> FirewallService::parsePort(const QString& text) {
    // Anchored as a whole: "$" alone would also accept a trailing line feed.
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,5}")));
    if (!digits.match(text).hasMatch()) return std::nullopt;
    const int port = text.toInt();
    if (port < 1 || port > 65535) return std::nullopt;
    return port;
}

// Logs the message and returns the same text, so the caller and the log always agree.
FirewallAllowResult FirewallService::finish(bool allowed, const QString& message) {
    m_logger.log(message, kTag, allowed ? LogLevel::success : LogLevel::error);
    return {allowed, message};
}

QCoro::Task<FirewallAllowResult> FirewallService::allowPort(QString portText) {
    const std::optional<int> port = parsePort(portText);
    if (!port) co_return finish(false, QStringLiteral("❌ Firewall: not a port: %1").arg(escapeControl(portText)));
    // A script given at construction takes precedence over the installed one.
    const QString script = m_script.isEmpty() ? AppPaths::firewallScript() : m_script;
    if (script.isEmpty())
        co_return finish(false, QStringLiteral("❌ Firewall: the script that allows the port is not installed"));

    m_logger.log(QStringLiteral("🔍 Firewall: allowing port %1/tcp").arg(*port), kTag, LogLevel::info);
    QProcess process;
    // ReadOnly leaves no channel for writing to the child; only its output and errors are read.
    process.start(QStringLiteral("pkexec"), {script, QString::number(*port)}, QIODevice::ReadOnly);
    co_await ProcessEnd(process, this);
    if (failedToStart(process))
        co_return finish(false, QStringLiteral("❌ Firewall: could not run pkexec: %1").arg(process.errorString()));

    const QString out = QString::fromUtf8(process.readAllStandardOutput()).simplified();
    const QString err = escapeControl(QString::fromUtf8(process.readAllStandardError()).trimmed());
    // A crash becomes -1, which no normal exit status can be, so it gets its own reason below.
    const int code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    if (code == 0) {
        // The script names the firewalls it changed.
        for (FirewallKind kind : {FirewallKind::ufw, FirewallKind::firewalld}) {
            // Output "ufw firewalld" remembers the port for both; words other than the two names
            // are ignored.
            if (out.split(QLatin1Char(' ')).contains(nameOf(kind))) remember(kind, *port);
        }
        co_return finish(true, QStringLiteral("✅ Firewall: port %1/tcp allowed (%2)").arg(*port).arg(escapeControl(out)));
    }
    QString reason;
    // 126 and 127 come from pkexec, 2 and 3 from the script itself; any other status is reported
    // by number.
    switch (code) {
        case kPkexecDismissed: reason = QStringLiteral("the authorisation was dismissed"); break;
        case kPkexecNotAuthorized: reason = QStringLiteral("not authorised"); break;
        case kScriptBadPort: reason = QStringLiteral("the script refused the port"); break;
        case kScriptNoFirewall: reason = QStringLiteral("no active ufw or firewalld found"); break;
        case -1: reason = QStringLiteral("pkexec crashed"); break;
        default: reason = QStringLiteral("exit status %1").arg(code); break;
    }
    // The script's own refusals say all there is; pkexec's and the
    // firewall's messages tell the user more.
    if (!err.isEmpty() && code != kScriptBadPort && code != kScriptNoFirewall) reason += QStringLiteral(": ") + err;
    co_return finish(false, QStringLiteral("❌ Firewall: port %1/tcp not allowed: %2").arg(*port).arg(reason));
}

}  // namespace nrvn
