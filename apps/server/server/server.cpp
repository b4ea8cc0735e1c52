/*
 * Runs the TCP service on one executor. Start opens a dual-stack listener, sizes the
 * ConnectionLimits, spawns the heartbeat and the config watcher, and then accepts in a loop,
 * admitting each socket before handing it to handleConnection. handleConnection reads one first
 * message within a deadline, maps it through the protocol functions and authorize, and carryOut
 * performs the result: a reply, log lines, registration with its own listenForCommands loop, a
 * stop, or a power action. Power actions run one at a time, with distinct later requests queued in
 * powerWaiting_. silent_ lists connections still awaiting their first message, so that
 * closeOldestSilent can close one when the total limit is reached.
 */
#include "server/server.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/this_coro.hpp>
#include <asio/ip/v6_only.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/signal_set.hpp>
#include <asio/use_awaitable.hpp>

#include "commands/commands.h"
#include "logging/logger.h"
#include "server/as_tuple.h"
#include "server/connection.h"
#include "server/neighbour_table.h"

namespace nrvn {

using asio::ip::tcp;
namespace proto = protocol;

// The timer never expires on its own; only the cancel in raise wakes its waiters.
StopSignal::StopSignal(asio::any_io_executor executor)
    : timer_(std::move(executor), asio::steady_timer::time_point::max()) {}

void StopSignal::raise() {
    if (raised_) return;
    raised_ = true;
    timer_.cancel();
}

// Loops on raised_, so a wait woken for any other reason simply waits again. A call made after
// raise returns at once.
asio::awaitable<void> StopSignal::wait() {
    while (!raised_) {
        co_await timer_.async_wait(asTuple);
    }
}

std::unique_ptr<Server> Server::New(asio::any_io_executor executor, Logger& logger) {
    int port = loadPort(logger);
    auto server = std::make_unique<Server>(std::move(executor), logger, port);
    // Stamped before reading: a change made in between is taken at the first check.
    server->configStamp_ = configStamp();
    server->applyTrust(loadTrust(), /*atStart=*/true);
    return server;
}

void Server::applyTrust(const TrustLoad& load, bool atStart) {
    using State = TrustLoad::State;
    if (load.state == State::TooLarge || load.state == State::Invalid) {
        // At start the port's line has said so already. Later, a file caught
        // half edited must not drop the phones that are trusted now.
        if (!atStart) logger.Log("⚠️ Invalid config file, trusted phones unchanged");
        return;
    }
    const std::string& problem = load.reading.problem;
    if (!problem.empty()) logger.Log("⚠️ Trusted phones in the config file not understood: %s", problem);
    // Any state other than Read that gets this far gives the default TrustSettings.
    TrustSettings next = load.state == State::Read ? *load.reading.settings : TrustSettings{};
    const bool changed = next != trust_;
    trust_ = std::move(next);
    // At start the mode is always announced. Later it is repeated only when the settings changed
    // or part of the file was not understood, so rewriting the file with the same content logs
    // nothing.
    if (trust_.onlyTrusted && (atStart || changed || !problem.empty())) {
        logger.Log("🔒 Only trusted phones can switch this PC off (%d in the list)", trust_.phones.size());
    } else if (!trust_.onlyTrusted && changed && !atStart) {
        logger.Log("🔓 Any phone can switch this PC off");
    }
}

asio::awaitable<void> Server::watchConfig() {
    for (;;) {
        configTimer_.expires_after(std::chrono::seconds(1));
        auto [ec] = co_await configTimer_.async_wait(asTuple);
        if (ec) co_return;  // cancelled by Stop or the server's end: `this` may be gone
        const ConfigStamp now = configStamp();
        // A reload happens only when the stamp changes, so an untouched file costs one configStamp
        // call per second.
        if (now == configStamp_) continue;
        configStamp_ = now;
        applyTrust(loadTrust(), /*atStart=*/false);
    }
}

proto::Outcome Server::authorize(const Connection& conn, proto::Outcome outcome) const {
    if (outcome.action == proto::PowerAction::None || !trust_.onlyTrusted) return outcome;
    // The hardware address is looked up only for power requests in only-trusted mode, which keeps
    // the ARP read or netlink dump off every other message.
    return proto::authorize(std::move(outcome), conn.peer(), hardwareAddressOf(conn.peer()), trust_);
}

Server::Server(asio::any_io_executor executor, Logger& logger, int port, ServerOptions options)
    : Port(port),
      executor_(executor),
      logger(logger),
      stopSignal(executor),
      options_(options),
      acceptRetry_(executor),
      configTimer_(executor) {}

Server::~Server() {
    // The heartbeat loop and the config watcher both work on members of this object, so both are
    // stopped as it is destroyed.
    heartbeatCancel_.emit(asio::cancellation_type::terminal);
    configTimer_.cancel();
}

std::optional<ServerError> Server::openListener() {
    auto failure = [&](std::error_code ec) {
        return ServerError{"failed to listen on 0.0.0.0:" + std::to_string(Port) + ": " + ec.message(), ec};
    };
    tcp::acceptor acceptor(executor_);
    std::error_code ec;
    // One dual-stack socket serves IPv4 and IPv6 peers; without IPv6 support
    // fall back to IPv4 alone.
    acceptor.open(tcp::v6(), ec);
    // Clearing v6_only lets IPv4 peers arrive on the same socket as IPv4-mapped IPv6 addresses.
    if (!ec) acceptor.set_option(asio::ip::v6_only(false), ec);
    if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor.bind(tcp::endpoint(tcp::v6(), static_cast<unsigned short>(Port)), ec);
    // Only errors meaning that IPv6 is unavailable trigger the IPv4 attempt. Others, such as a
    // port already in use, go straight to the failure message.
    if (ec == asio::error::address_family_not_supported || ec == std::errc::address_not_available ||
        ec == asio::error::operation_not_supported || ec == asio::error::no_protocol_option) {
        acceptor.close(ec);
        acceptor.open(tcp::v4(), ec);
        if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
        if (!ec) acceptor.bind(tcp::endpoint(tcp::v4(), static_cast<unsigned short>(Port)), ec);
    }
    if (!ec) acceptor.listen(tcp::socket::max_listen_connections, ec);
    if (ec) return failure(ec);
    // The port is read back, so a Port of 0, which lets the system choose, still reports the real
    // port to onListening.
    boundPort_ = acceptor.local_endpoint().port();
    listener.emplace(std::move(acceptor));
    return std::nullopt;
}

asio::awaitable<std::optional<ServerError>> Server::Start() {
    if (auto error = openListener()) co_return error;
    std::size_t total = options_.connectionLimit;
    // A connectionLimit of 0 means the total is derived from RLIMIT_NOFILE and the number of
    // entries in /proc/self/fd. If the directory cannot be read, ec is set and the count is zero.
    if (total == 0) {
        struct rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files);
        std::error_code ec;
        const auto inUse = std::distance(std::filesystem::directory_iterator("/proc/self/fd", ec),
                                         std::filesystem::directory_iterator());
        // An unlimited soft limit is treated as 1 << 20, that is 1048576 descriptors.
        total = ConnectionLimits::totalFor(files.rlim_cur == RLIM_INFINITY ? 1u << 20 : files.rlim_cur,
                                           static_cast<std::size_t>(inUse));
    }
    limits_ = std::make_shared<ConnectionLimits>(options_.perPeerLimit, total);

    logger.Log("=== Norvane Server ===");
    logger.Log("Listening on port %d", Port);
    logger.Log("Waiting for connections...");
    if (onListening) onListening(boundPort());

    asio::co_spawn(executor_, StartHeartbeat(clients, logger, options_.heartbeatPeriod, options_.drainLimit),
                   asio::bind_cancellation_slot(heartbeatCancel_.slot(), asio::detached));
    asio::co_spawn(executor_, watchConfig(), asio::detached);

    std::chrono::milliseconds retryDelay{0};
    for (;;) {
        tcp::socket socket(executor_);
        tcp::endpoint peer;
        auto [ec] = co_await listener->async_accept(socket, peer, asTuple);
        // This is checked before ec, because the close in Stop makes the accept fail, and that
        // must end Start quietly rather than be logged as an accept error.
        if (!listener->is_open()) co_return std::nullopt;  // closed by Stop
        if (ec) {
            // Running out of descriptors leaves the listener readable, so an
            // immediate retry would spin. Log the episode once and back off.
            if (retryDelay.count() == 0) {
                logger.Log("⚠️ Accept error: %v", ec.message());
                retryDelay = options_.acceptRetryFirst;
            } else {
                // The delay doubles up to acceptRetryMax: a first delay of 100 ms would grow to
                // 200, 400, 800 ms and so on. A successful accept resets it to 0, so the next
                // error episode is logged again.
                retryDelay = std::min(retryDelay * 2, options_.acceptRetryMax);
            }
            acceptRetry_.expires_after(retryDelay);
            co_await acceptRetry_.async_wait(asTuple);
            if (!listener->is_open()) co_return std::nullopt;
            continue;
        }
        retryDelay = std::chrono::milliseconds{0};
        // A sendBuffer of 0 keeps the system default; a failure to set the size is ignored.
        if (options_.sendBuffer > 0) {
            std::error_code ignored;
            socket.set_option(tcp::socket::send_buffer_size(options_.sendBuffer), ignored);
        }
        std::string peerAddress = peerText(peer.address());
        ConnectionLimits::Slot slot;
        if (!admit(socket, peerAddress, slot)) continue;
        auto conn = std::make_shared<Connection>(std::move(socket), std::move(peerAddress));
        // The slot moves into the connection, so its place is given back when the connection is
        // destroyed or releases it.
        conn->holdSlot(std::move(slot));
        asio::co_spawn(executor_, handleConnection(std::move(conn)), asio::detached);
    }
}

bool Server::admit(tcp::socket& socket, const std::string& peer, ConnectionLimits::Slot& slot) {
    const auto now = std::chrono::steady_clock::now();
    auto verdict = limits_->admit(peer, slot);
    // When the total is full, admit first tries to free a place by closing a connection that is
    // still silent. Only then is the peer tried again, and that retry may still return PeerFull or
    // Full.
    if (verdict == ConnectionLimits::Verdict::Full) {
        const bool madeRoom = closeOldestSilent();
        // startsEpisode limits the warning to one line per burst of refusals. It is consulted
        // whether or not room was made.
        if (limits_->startsEpisode(verdict, now)) {
            logger.Log(madeRoom ? "⚠️ Too many open connections (%d): the longest silent ones are closed to make room"
                                : "⚠️ Too many open connections (%d): further ones are closed at once",
                       limits_->total());
        }
        if (madeRoom) verdict = limits_->admit(peer, slot);
    }
    if (verdict == ConnectionLimits::Verdict::Admitted) return true;
    std::error_code ignored;
    socket.close(ignored);
    // PeerFull warnings have an episode of their own, separate from the Full one.
    if (verdict == ConnectionLimits::Verdict::PeerFull && limits_->startsEpisode(verdict, now)) {
        logger.Log("⚠️ Too many connections from %s: further ones are closed at once", peer);
    }
    return false;
}

bool Server::closeOldestSilent() {
    while (!silent_.empty()) {
        // The entry at begin() is taken. An entry whose connection has already gone is erased and
        // skipped.
        auto oldest = silent_.begin()->second.lock();
        silent_.erase(silent_.begin());
        if (!oldest) continue;
        // Its task ends on the failed read; the place is free at once.
        oldest->close();
        // The slot is released here, not when the connection is destroyed, because its handler
        // task still holds the connection until the failed read completes, and admit retries at
        // once.
        oldest->releaseSlot();
        return true;
    }
    return false;
}

void Server::Stop() {
    std::error_code ignored;
    if (listener) listener->close(ignored);
    acceptRetry_.cancel();
    configTimer_.cancel();
    // Records stay: each read loop ends on the closed socket and removes its own.
    for (const auto& client : clients.GetAll()) client.Conn->close();
}

asio::awaitable<void> Server::handleConnection(std::shared_ptr<Connection> conn) {
    const std::uint64_t id = nextConnection_++;
    // The connection counts as silent until its first read completes, which makes it a candidate
    // for closeOldestSilent.
    silent_.emplace(id, conn);
    asio::steady_timer deadline(executor_, options_.firstMessageDeadline);
    // On expiry, the socket's pending read is cancelled, so async_read_some completes with an
    // error and the connection is closed below. A cancelled timer (ec set) does nothing. The
    // lambda keeps conn alive until it runs.
    deadline.async_wait([conn](std::error_code ec) {
        if (!ec) {
            std::error_code ignored;
            conn->socket().cancel(ignored);
        }
    });
    auto& buffer = conn->readBuffer();
    auto [ec, n] = co_await conn->socket().async_read_some(asio::buffer(buffer), asTuple);
    deadline.cancel();
    // Erased whether or not the read succeeded, so an answered connection is never closed as
    // silent.
    silent_.erase(id);
    if (ec) {
        conn->close();
        co_return;
    }
    std::string_view message = proto::trimSpace(std::string_view(buffer.data(), n));
    // A message made only of white space is closed without a reply.
    if (message.empty()) {
        conn->close();
        co_return;
    }
    // Only the first read is parsed. A message split over two reads is judged on its first part,
    // and two messages in one read are treated as one.
    co_await carryOut(conn, authorize(*conn, proto::firstMessage(message, conn->peer())));
    // A connection that was answered but not closed (a badly formed first
    // message) ends with its task; a subscribed one now belongs to its read loop.
    if (!clients.Contains(conn)) conn->close();
}

asio::awaitable<void> Server::carryOut(const std::shared_ptr<Connection>& conn, const proto::Outcome& outcome) {
    if (!outcome.logBefore.empty()) logger.Log(outcome.logBefore);
    // The reply is written and awaited before the connection is closed or registered, so the peer
    // receives it first.
    if (!outcome.reply.empty()) co_await safeWrite(conn, outcome.reply);
    switch (outcome.next) {
        case proto::Next::StopServer:
            // For StopServer, the connection is closed and the line logged before the signal is
            // raised; no power action runs.
            conn->close();
            logger.Log(outcome.log);
            stopSignal.raise();
            co_return;
        case proto::Next::Subscribe: {
            clients.Add(conn, conn->peer(), outcome.version);
            // The callback captures a raw pointer and takes shared_from_this only when called, so
            // the connection does not hold a shared_ptr to itself through its own callback.
            conn->onHeartbeatFailure([this, c = conn.get()] { dropDevice(clients, logger, c->shared_from_this()); });
            logger.Log(outcome.log);
            // Heartbeats and replies go out at once, never held back to be merged.
            std::error_code ignored;
            conn->socket().set_option(tcp::no_delay(true), ignored);
            // The read loop runs as a task of its own, so that the frames of the
            // first-message handling are freed for as long as the phone stays.
            asio::co_spawn(executor_, listenForCommands(conn), asio::detached);
            co_return;
        }
        default:
            break;
    }
    if (!outcome.log.empty()) logger.Log(outcome.log);
    // Power actions start after the reply and the log lines. startPowerAction only schedules the
    // program, so carryOut does not wait for it.
    if (outcome.action != proto::PowerAction::None) startPowerAction(outcome.action);
    if (outcome.next == proto::Next::Close) conn->close();
}

void Server::startPowerAction(proto::PowerAction action) {
    // Example: while Suspend runs, a Reboot request is queued. A further Reboot, or a further
    // Suspend, then hits the check below and starts nothing.
    if (!powerUnderWay_) {
        launchPowerAction(action);
        return;
    }
    // A request equal to the running action or to a queued one starts nothing, so the queue holds
    // each action at most once.
    if (powerUnderWay_ == action || std::find(powerWaiting_.begin(), powerWaiting_.end(), action) != powerWaiting_.end()) {
        // Said once per action and program run, however often phones press meanwhile.
        if (!busyLogged_.contains(action)) {
            busyLogged_.insert(action);
            logger.Log("⏳ %s was already asked for: further requests start nothing until it has run",
                       proto::actionName(action));
        }
        return;
    }
    powerWaiting_.push_back(action);
}

void Server::launchPowerAction(proto::PowerAction action) {
    powerUnderWay_ = action;
    // Each launch clears the set of busy messages, so a repeat of any action after this point is
    // reported once more.
    busyLogged_.clear();
    // The completion handler runs whether the action ended normally or by an exception, and it
    // launches the next queued action, so the actions run one after another.
    asio::co_spawn(executor_, runPowerAction(action), [this](std::exception_ptr) {
        powerUnderWay_.reset();
        if (powerWaiting_.empty()) return;
        const auto next = powerWaiting_.front();
        powerWaiting_.pop_front();
        launchPowerAction(next);
    });
}

asio::awaitable<void> Server::listenForCommands(std::shared_ptr<Connection> conn) {
    auto& buffer = conn->readBuffer();
    for (;;) {
        auto [ec, n] =
            co_await conn->socket().async_read_some(asio::buffer(buffer), asTuple);
        if (ec) break;
        auto outcome =
            authorize(*conn, proto::subscribedMessage(proto::trimSpace(std::string_view(buffer.data(), n)), conn->peer()));
        // This is the outcome subscribedMessage gives for a dropped message; it is skipped without
        // writing or logging.
        if (outcome == proto::Outcome{.next = proto::Next::Stay}) continue;  // dropped without a reply
        co_await carryOut(conn, outcome);
        // A foreign-protocol message gives Close and ends the loop.
        if (outcome.next == proto::Next::Close) break;
    }
    // Reached on a read error, including a socket closed by Stop or by a heartbeat failure, and on
    // Close. dropDevice logs only if the record was still present.
    dropDevice(clients, logger, conn);
}

asio::awaitable<void> Server::safeWrite(const std::shared_ptr<Connection>& conn, std::string_view text) {
    if (auto ec = co_await conn->write(text)) {
        // Write errors go straight to stdout rather than to the logger, and the caller carries on
        // as if the text had been written.
        std::printf("⚠️ Write error: write tcp %s: %s\n", conn->peer().c_str(), ec.message().c_str());
        std::fflush(stdout);
    }
}

asio::awaitable<void> Server::runPowerAction(proto::PowerAction action) {
    const char* what = nullptr;
    commands::Started started;
    // Registered before the program starts, so that its end cannot slip by
    // unnoticed between starting it and waiting.
    asio::signal_set childEnded(executor_, SIGCHLD);
    switch (action) {
        case proto::PowerAction::PowerOff: what = "power off"; started = commands::powerOff(); break;
        case proto::PowerAction::Reboot: what = "restart"; started = commands::reboot(); break;
        case proto::PowerAction::Suspend: what = "suspend"; started = commands::suspend(); break;
        // None returns before any program is started.
        case proto::PowerAction::None: co_return;
    }
    // A program that could not be started leaves child empty; its error is logged and nothing is
    // waited for.
    if (!started.child) {
        logger.Log("❌ Command failed: %v", started.error);
        co_return;
    }
    auto& child = started.child;

    // Its standard error is read to the end first: a program blocked on a
    // full pipe would never end.
    asio::posix::stream_descriptor errors(executor_, child->errorOutput);
    constexpr std::size_t kKept = 4096;
    std::string errorText;
    std::array<char, 512> chunk;
    for (;;) {
        auto [ec, n] =
            co_await errors.async_read_some(asio::buffer(chunk), asTuple);
        if (ec) break;
        // Only the first kKept (4096) bytes are kept, but reading continues to the end of the
        // stream. Once the text is full, min gives 0, so further chunks are read and discarded.
        errorText.append(chunk.data(), std::min(n, kKept - errorText.size()));
    }
    int status = 0;
    pid_t ended = 0;
    // WNOHANG polls: 0 means the program is still running, so the loop waits for the next SIGCHLD
    // and polls again. A SIGCHLD from another child just causes another poll.
    while ((ended = ::waitpid(child->pid, &status, WNOHANG)) == 0) {
        co_await childEnded.async_wait(asTuple);
    }
    // A negative result, meaning waitpid failed, ends the task without a report.
    if (ended != child->pid) co_return;
    // failureReason receives the wait status and the kept error text; an empty reason logs
    // nothing.
    if (auto reason = commands::failureReason(status, errorText); !reason.empty()) {
        logger.Log("⚠️ The system refused to %s: %s", what, reason);
    }
}

}  // namespace nrvn
