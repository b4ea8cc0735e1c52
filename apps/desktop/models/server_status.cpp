#include "models/server_status.h"

namespace nrvn {

QString nameOf(ServerStatus status) {
    switch (status) {
        case ServerStatus::stopped: return QStringLiteral("stopped");
        case ServerStatus::starting: return QStringLiteral("starting");
        case ServerStatus::running: return QStringLiteral("running");
        case ServerStatus::stopping: return QStringLiteral("stopping");
        case ServerStatus::error: return QStringLiteral("error");
    }
    return {};
}

QString nameOf(OperationMode mode) {
    return mode == OperationMode::standalone ? QStringLiteral("standalone") : QStringLiteral("embedded");
}

QString nameOf(TrayAction action) {
    switch (action) {
        case TrayAction::openWindow: return QStringLiteral("openWindow");
        case TrayAction::startServer: return QStringLiteral("startServer");
        case TrayAction::stopServer: return QStringLiteral("stopServer");
        case TrayAction::exit: return QStringLiteral("exit");
    }
    return {};
}

}  // namespace nrvn
