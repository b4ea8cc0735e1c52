// Drives the desktop application's server screen without its window, for the
// end-to-end test against a real systemd: the application's own start-up
// (service registry, every service's init, the mode from the application
// directory) and the page's state machine, with the page's buttons read from
// standard input, one per line:
//   start | stop | port N | quit
// On standard output: "state STATUS PORT" (followed by " retrying" while the
// page offers to stop retrying) whenever that changes (and once at the
// start), and "log TEXT" for every line the page's
// log panel receives. The application log goes to standard error when
// NORVANE_DEBUG_LOG=1.

#include <cstdio>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>

#include <QCoro/QCoroTask>

#include "bloc/server/server_bloc.h"
#include "shell/di/locator.h"
#include "core/error/unawaited.h"
#include "di/foundation_module.h"
#include "di/service_locator.h"
#include "models/log_entry.h"
#include "presentation/app/blocs_wrapper.h"
#include "services/startup_service.h"
#include "services/tcp_server_service.h"

using namespace nrvn;

namespace {

void printLine(const QString& line) {
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

class Driver : public QObject {
public:
    QCoro::Task<> run() {
        co_await configureFoundationDependencies(desktopAppConfig());
        co_await configureDependencies();
        co_await StartupService::init();
        TcpServerService& server = locate<TcpServerService>();
        // The page's own provider makes it, with whatever it needs. The provider
        // is never destroyed: as at the tray's exit, the process ends without
        // closing the state machine, which would stop the server.
        m_bloc = (new BlocsWrapper)->serverBloc();
        connect(m_bloc, &ServerBloc::stateChanged, this, [this](const ServerState&) { report(); });
        connect(&server, &TcpServerService::logEntriesAdded, this, [](const LogEntries& entries) {
            for (const auto& entry : entries) printLine(QStringLiteral("log ") + entry->message());
        });
        report(true);
        auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(input, &QSocketNotifier::activated, this, [this, input] { readInput(input); });
    }

private:
    void report(bool always = false) {
        QString line = QStringLiteral("state %1 %2").arg(m_bloc->statusName()).arg(m_bloc->port());
        if (m_bloc->retrying()) line += QStringLiteral(" retrying");
        if (!always && line == m_lastState) return;
        m_lastState = line;
        printLine(line);
    }

    void readInput(QSocketNotifier* input) {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {  // the test went away
            input->setEnabled(false);
            QCoreApplication::exit(0);
            return;
        }
        m_pending += QByteArray(buffer, int(n));
        int end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QString command = QString::fromUtf8(m_pending.left(end)).trimmed();
            m_pending.remove(0, end + 1);
            handle(command);
        }
    }

    void handle(const QString& command) {
        if (command == QLatin1String("start")) {
            m_bloc->startServer();
        } else if (command == QLatin1String("stop")) {
            m_bloc->stopServer();
        } else if (command.startsWith(QLatin1String("port "))) {
            m_bloc->setPort(command.mid(5).toInt());
        } else if (command == QLatin1String("quit")) {
            // As the tray's exit: the process ends without closing the page's state machine.
            QCoreApplication::exit(0);
        } else if (!command.isEmpty()) {
            printLine(QStringLiteral("error unknown command: ") + command);
        }
    }

    ServerBloc* m_bloc = nullptr;
    QString m_lastState;
    QByteArray m_pending;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Norvane Desktop"));
    app.setQuitOnLastWindowClosed(false);
    Driver driver;
    runUnawaited(driver.run());
    return app.exec();
}
