#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <algorithm>

#include "services/trust_settings.h"

namespace nrvn {

// The trusted phones as server_config.json holds them: read for the
// in-process server and the window, changed by the window. A change writes
// the whole file anew, keeping every member that it does not set itself.
class TrustedPhonesStore : public QObject {
    Q_OBJECT
public:
    // `path` empty: "{HOME}/.norvane/server_config.json", HOME read at each use.
    explicit TrustedPhonesStore(QString path = {}, QObject* parent = nullptr);

    const TrustSettings& settings() const { return m_settings; }
    // Why the file's members are not taken as they stand, or empty.
    const QString& problem() const { return m_problem; }

    // Reads the file now.
    void reload();
    // While on, looks at the file once per `period` and reads it when it
    // was rewritten, replaced, created or removed.
    void setWatching(bool on, int periodMs = 1000);

    // Each writes the file and reads it back; the answer is the error, or
    // empty when it was written.
    QString setOnlyTrusted(bool on);
    // Adds the phone, or names it anew when it is in the list already.
    QString trust(const QString& address, const QString& mac, const QString& name);
    QString rename(int index, const QString& name);
    QString remove(int index);

signals:
    // The settings in force or the problem changed.
    void changed();
    // What the server's log says of a change read from the file.
    void reported(const QStringList& lines);

private:
    QString path() const;
    QString write(const TrustSettings& next);
    void checkStamp();

    QString m_path;
    TrustSettings m_settings;
    QString m_problem;
    QByteArray m_stamp;
    bool m_readOnce = false;
    QTimer m_watch;
};

}  // namespace nrvn
