// nrvn-server: lets phones on the local network switch this PC off, restart
// or suspend it. Takes no arguments; the port comes from
// ~/.norvane/server_config.json.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include <sys/resource.h>

#include <asio/experimental/as_tuple.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>
#include <asio/use_awaitable.hpp>

#include "logging/logger.h"
#include "server/server.h"

namespace {

asio::awaitable<void> watchForStop(asio::signal_set& signals, nrvn::Server& server, nrvn::Logger& logger) {
    using namespace asio::experimental::awaitable_operators;
    auto woken = co_await (signals.async_wait(asio::experimental::as_tuple(asio::use_awaitable)) || server.StopRequested().wait());
    if (woken.index() == 0) {
        logger.Log("Received shutdown signal, stopping server...");
    } else {
        logger.Log("Stopping server...");
    }
    server.Stop();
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

    std::signal(SIGPIPE, SIG_IGN);
    asio::signal_set stopSignals(io, SIGINT, SIGTERM);
    asio::co_spawn(io, watchForStop(stopSignals, *server, logger), asio::detached);

    int status = 0;
    asio::co_spawn(io, server->Start(), [&](std::exception_ptr failure, std::optional<nrvn::ServerError> error) {
        if (failure) {
            std::fprintf(stderr, "❌ Server error: %s\n", describe(failure).c_str());
            status = 1;
        } else if (error) {
            std::fprintf(stderr, "❌ Server error: %s\n", error->message.c_str());
            status = 1;
        }
        io.stop();
    });
    io.run();
    logger.Close();
    return status;
}
