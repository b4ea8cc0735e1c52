// nrvn-server: lets phones on the local network switch this PC off, restart
// or suspend it. Takes no arguments; the port comes from
// ~/.norvane/server_config.json.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include <sys/resource.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>
#include <asio/use_awaitable.hpp>

#include "logging/logger.h"
#include "server/as_tuple.h"
#include "server/server.h"
#include "server/state_file.h"

namespace {

asio::awaitable<void> watchForStop(asio::signal_set& signals, nrvn::Server& server, nrvn::Logger& logger,
                                   nrvn::StateFile& state) {
    using namespace asio::experimental::awaitable_operators;
    auto woken = co_await (signals.async_wait(nrvn::asTuple) || server.StopRequested().wait());
    if (woken.index() == 0) {
        logger.Log("Received shutdown signal, stopping server...");
    } else {
        logger.Log("Stopping server...");
    }
    server.Stop();
    state.Remove();
    std::fflush(stdout);
    std::_Exit(0);
}

std::string describe(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

}  // namespace

int main() {
    // Every connection costs a descriptor; the usual soft limit of 1,024 is
    // far below what the system allows the service, and a flood of
    // connections must not starve a phone's power command of one.
    struct rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }

    nrvn::Logger logger;
    logger.openLogFile();

    asio::io_context io(1);
    auto server = nrvn::Server::New(io.get_executor(), logger);
    // Tells the desktop application which process serves on which port.
    nrvn::StateFile state;
    server->onListening = [&state](int port) { state.Write(port); };

    std::signal(SIGPIPE, SIG_IGN);
    asio::signal_set stopSignals(io, SIGINT, SIGTERM);
    asio::co_spawn(io, watchForStop(stopSignals, *server, logger, state), asio::detached);

    int status = 0;
    asio::co_spawn(io, server->Start(), [&](std::exception_ptr failure, std::optional<nrvn::ServerError> error) {
        // Also in the log file, which is where the desktop application (and
        // the user, under systemd) looks for why the server is gone.
        if (failure) {
            logger.Fatal("❌ Server error: " + describe(failure));
            status = 1;
        } else if (error) {
            logger.Fatal("❌ Server error: " + error->message);
            status = 1;
        }
        io.stop();
    });
    io.run();
    state.Remove();
    logger.Close();
    return status;
}
