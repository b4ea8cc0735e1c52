/*
 * Gives each enum value its log name and derives, from a status and the retry flag, the single
 * action offered to the user.
 */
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
    // Reached only for a value outside the enumerators, such as one cast from an integer, which
    // gets an empty name.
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

ServerAction serverActionFor(ServerStatus status, bool retrying) {
    // A pending retry takes precedence for error and starting only: (error, true) gives
    // stopRetrying, (error, false) gives start, and (running, true) still gives stop.
    if (retrying && (status == ServerStatus::error || status == ServerStatus::starting))
        return ServerAction::stopRetrying;
    switch (status) {
        case ServerStatus::running: return ServerAction::stop;
        case ServerStatus::starting: return ServerAction::starting;
        case ServerStatus::stopping: return ServerAction::stopping;
        case ServerStatus::stopped:
        case ServerStatus::error: return ServerAction::start;
    }
    // A status outside the enumerators falls back to offering start.
    return ServerAction::start;
}

bool isOffered(ServerAction action) {
    // Only the two busy values are refused; start, stop and stopRetrying are all offered.
    return action != ServerAction::starting && action != ServerAction::stopping;
}

QString nameOf(ServerAction action) {
    switch (action) {
        case ServerAction::start: return QStringLiteral("start");
        case ServerAction::stop: return QStringLiteral("stop");
        case ServerAction::stopRetrying: return QStringLiteral("stopRetrying");
        case ServerAction::starting: return QStringLiteral("starting");
        case ServerAction::stopping: return QStringLiteral("stopping");
    }
    return {};
}

}  // namespace nrvn
