#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <optional>
#include <string>
#include <system_error>

#include <asio/awaitable.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include "server/client.h"
#include "server/connection_limits.h"
#include "server/heartbeat.h"
#include "server/protocol.h"
#include "server/server_config.h"

namespace nrvn {

class Connection;
class Logger;

// "failed to listen on {address}: {cause}", with the cause kept.
struct ServerError {
    std::string message;
    std::error_code cause;
};

// Raised once; every waiter wakes when it is.
class StopSignal {
public:
    explicit StopSignal(asio::any_io_executor executor);
    void raise();
    bool raised() const { return raised_; }
    asio::awaitable<void> wait();

private:
    asio::steady_timer timer_;
    bool raised_ = false;
};

struct ServerOptions {
    std::chrono::milliseconds firstMessageDeadline{5000};
    std::chrono::milliseconds heartbeatPeriod{1000};
    std::chrono::milliseconds drainLimit{kDefaultDrainLimit};
    // Accept failures (such as running out of file descriptors) are retried
    // after a pause that doubles from the first value up to the second.
    std::chrono::milliseconds acceptRetryFirst{5};
    std::chrono::milliseconds acceptRetryMax{1000};
    // SO_SNDBUF of accepted connections; 0 keeps the system's (growing) default.
    int sendBuffer = 0;
    // Open connections from one address, and in all (0: as many as the
    // process's open-file limit allows, less a reserve; see ConnectionLimits).
    std::size_t perPeerLimit = ConnectionLimits::kPerPeer;
    std::size_t connectionLimit = 0;
};

class Server {
public:
    // Reads the port with loadPort; listens on nothing yet.
    static std::unique_ptr<Server> New(asio::any_io_executor executor, Logger& logger);

    Server(asio::any_io_executor executor, Logger& logger, int port, ServerOptions options = {});
    ~Server();

    // Opens the listener, logs the banner, starts the heartbeat and accepts
    // until Stop closes the listener. Returns an error only when the listener
    // cannot be opened. Must run on the executor given at creation.
    asio::awaitable<std::optional<ServerError>> Start();

    // Closes the listener and every subscribed connection. Call it on the
    // server's executor.
    void Stop();

    void RequestStop() { stopSignal.raise(); }
    StopSignal& StopRequested() { return stopSignal; }

    const int Port;
    // Called once the listener is open, with the port it is bound to.
    std::function<void(int port)> onListening;
    // The port actually bound (differs from Port only when Port is 0).
    int boundPort() const { return boundPort_.load(); }
    ClientManager& Clients() { return clients; }

private:
    asio::awaitable<void> handleConnection(std::shared_ptr<Connection> conn);
    asio::awaitable<void> listenForCommands(std::shared_ptr<Connection> conn);
    asio::awaitable<void> carryOut(const std::shared_ptr<Connection>& conn, const protocol::Outcome& outcome);
    // Admits an accepted connection within the limits, or closes it at once.
    bool admit(asio::ip::tcp::socket& socket, const std::string& peer, ConnectionLimits::Slot& slot);
    // Closes the connection that has waited longest for its first message,
    // to make room; false when there is none.
    bool closeOldestSilent();
    // Starts the action, or lets it wait for the one under way; the same
    // action already under way or waiting is not started again.
    void startPowerAction(protocol::PowerAction action);
    void launchPowerAction(protocol::PowerAction action);
    // Runs the action's program without holding up the caller, watches it
    // to its end and logs why it failed, if it did.
    asio::awaitable<void> runPowerAction(protocol::PowerAction action);
    // Takes the trust members as read from the configuration file and says
    // in the log what changed; at start only a switch that is on is said.
    void applyTrust(const TrustLoad& load, bool atStart);
    // Looks at the configuration file once a second and takes changed
    // trusted phones without a restart.
    asio::awaitable<void> watchConfig();
    // The outcome, refused if it would start a power action for a peer that
    // is not trusted.
    protocol::Outcome authorize(const Connection& conn, protocol::Outcome outcome) const;
    asio::awaitable<void> safeWrite(const std::shared_ptr<Connection>& conn, std::string_view text);
    std::optional<ServerError> openListener();

    asio::any_io_executor executor_;
    std::optional<asio::ip::tcp::acceptor> listener;
    ClientManager clients;
    Logger& logger;
    StopSignal stopSignal;
    ServerOptions options_;
    asio::steady_timer acceptRetry_;
    asio::cancellation_signal heartbeatCancel_;
    std::atomic<int> boundPort_{0};
    std::shared_ptr<ConnectionLimits> limits_;
    // Connections still waiting for their first message, oldest first.
    std::map<std::uint64_t, std::weak_ptr<Connection>> silent_;
    std::uint64_t nextConnection_ = 0;
    // One power program at a time: a phone pressing again, or a flood of
    // requests, must not start one root process after another. A different
    // action asked for meanwhile waits for its turn.
    std::optional<protocol::PowerAction> powerUnderWay_;
    std::deque<protocol::PowerAction> powerWaiting_;
    std::set<protocol::PowerAction> busyLogged_;  // repeated requests said since the last program began
    TrustSettings trust_;
    ConfigStamp configStamp_;
    asio::steady_timer configTimer_;
};

}  // namespace nrvn
