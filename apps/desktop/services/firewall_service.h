#pragma once

#include <chrono>
#include <optional>

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

namespace nrvn {

class LoggerService;
class PreferencesStore;

// The firewall that runs on the PC, as far as a user without root can tell.
enum class FirewallKind { none, ufw, firewalld };

// "", "ufw" or "firewalld".
QString nameOf(FirewallKind kind);

struct FirewallStatus {
    FirewallKind kind = FirewallKind::none;
    // The port is known to pass: the firewall's rules say so where a user
    // may read them, or this application allowed it.
    bool portAllowed = false;

    bool operator==(const FirewallStatus&) const = default;
};

// What came of asking to open the port; `message` is the log line.
struct FirewallAllowResult {
    bool allowed = false;
    QString message;
};

// Tells whether ufw or firewalld is active and whether they let a TCP port
// through, reading only what needs no root, and opens the port on request by
// running the application's one fixed script as root through pkexec. A port
// it opened counts as allowed by that firewall only, also after a restart
// (kept in the preferences): users can rarely read the rules themselves.
// The files are read under `root` (normally "/"), so that tests point it at a
// temporary tree.
class FirewallService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* allowedKey = "firewall_allowed_ports";

    FirewallService(LoggerService& logger, PreferencesStore* preferences = nullptr,
                    QString root = QStringLiteral("/"), QString script = {}, QObject* parent = nullptr);

    FirewallKind detect() const;
    // None when the rules cannot be read without root.
    std::optional<bool> rulesAllow(FirewallKind kind, int port) const;
    FirewallStatus status(int port) const;

    // Digits only, 1 to 65535: anything else never reaches the script.
    static std::optional<int> parsePort(const QString& text);

    // Runs "pkexec {script} {port}" and waits for it, for as long as the
    // user takes to answer the authorisation prompt. Never fails: the result
    // says what happened, and it is logged.
    QCoro::Task<FirewallAllowResult> allowPort(QString port);

    // While watching, the files that tell the firewall's state are looked at
    // every few seconds (their size and time only, nothing is read or run);
    // `changed` says that one of them changed and status() may differ.
    void startWatching();
    void stopWatching();
    void setWatchInterval(std::chrono::milliseconds interval) { m_watch.setInterval(interval); }
    bool isWatching() const { return m_watch.isActive(); }

signals:
    void changed();

private:
    QString path(const QString& relative) const;
    bool firewalldRunning() const;
    // What the watched files look like now, by their metadata.
    QString fingerprint() const;
    void remember(FirewallKind kind, int port);
    std::optional<bool> ufwAllows(int port) const;
    std::optional<bool> firewalldAllows(int port) const;
    FirewallAllowResult finish(bool allowed, const QString& message);

    LoggerService& m_logger;
    PreferencesStore* m_preferences;
    QString m_root;
    QString m_script;
    // "ufw:8081", "firewalld:9090": the ports this application allowed, per firewall.
    QSet<QString> m_allowed;
    QTimer m_watch;
    QString m_fingerprint;
};

}  // namespace nrvn
