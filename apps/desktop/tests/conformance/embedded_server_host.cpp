// Runs the desktop application's in-process server alone, for black-box
// tests: `embedded_server_host <port>`. Every entry of its log channel is
// printed on standard output, one per line.

#include <cstdio>
#include <cstdlib>

#include <QCoreApplication>
#include <QTimer>

#include "core/app_mode_service.h"
#include "services/command_service.h"
#include "services/logger_service.h"
#include "services/server_process_service.h"
#include "services/tcp_server_service.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <port>\n", argv[0]);
        return 2;
    }
    nrvn::LoggerService logger;
    nrvn::CommandService commands(logger);
    nrvn::AppModeService mode(logger);  // embedded until told otherwise
    nrvn::ServerProcessService process(logger);
    nrvn::TcpServerService server(logger, commands, mode, process);
    QObject::connect(&server, &nrvn::TcpServerService::logEntriesAdded, [](const nrvn::LogEntries& entries) {
        for (const auto& entry : entries) std::printf("%s\n", entry->message().toUtf8().constData());
        std::fflush(stdout);
    });
    server.setPort(std::atoi(argv[1]));
    QTimer::singleShot(0, &server, [&server] { server.startServer(); });
    return app.exec();
}
