#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include "server/connection_limits.h"
#include "server/protocol.h"

namespace nrvn {

// One accepted TCP connection. Every write goes through one queue, so a reply
// and a heartbeat written at the same moment leave as two whole messages, and
// a peer that stops reading holds back nobody but itself.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(asio::ip::tcp::socket socket, std::string peer);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    asio::ip::tcp::socket& socket() { return socket_; }
    const std::string& peer() const { return peer_; }
    std::array<char, protocol::kReadUnit>& readBuffer() { return readBuffer_; }

    // Writes `text` (which must outlive the write: replies are constants) and
    // resumes once it has gone out whole, or with the error that stopped it.
    asio::awaitable<std::error_code> write(std::string_view text);

    // Queues a heartbeat without waiting for it. If it cannot be written,
    // the handler given to onHeartbeatFailure runs.
    void sendHeartbeat();
    void onHeartbeatFailure(std::function<void()> handler) { heartbeatFailure_ = std::move(handler); }

    // How long the data being written now has been waiting to drain (zero
    // when nothing is pending).
    std::chrono::steady_clock::duration pendingFor(std::chrono::steady_clock::time_point now) const;

    std::chrono::system_clock::time_point lastActive() const { return lastActive_; }
    void setLastActive(std::chrono::system_clock::time_point t) { lastActive_ = t; }

    void close();
    bool isOpen() const { return socket_.is_open(); }

    // The connection's place in the server's limits, held until it is
    // destroyed or the place is given back early (a connection closed to
    // make room for another).
    void holdSlot(ConnectionLimits::Slot slot) { slot_ = std::move(slot); }
    void releaseSlot() { slot_.release(); }

private:
    struct Waiter;
    struct Pending {
        std::string_view data;
        Waiter* waiter;  // null for heartbeats
    };

    // Writes what the socket takes right now without waiting, when nothing is
    // queued before it; `ec` is set only for a real failure.
    std::size_t writeNow(std::string_view text, std::error_code& ec);
    void enqueue(Pending item);
    void startWrite();
    void finishWrite(std::error_code ec);

    asio::ip::tcp::socket socket_;
    std::string peer_;
    std::vector<Pending> queued_;
    std::vector<Pending> inFlight_;
    std::vector<asio::const_buffer> buffers_;
    std::chrono::steady_clock::time_point writeStarted_{};
    std::chrono::system_clock::time_point lastActive_{};
    std::function<void()> heartbeatFailure_;
    std::array<char, protocol::kReadUnit> readBuffer_;
    ConnectionLimits::Slot slot_;
};

// Peer address text: dotted IPv4 (also for IPv4-mapped IPv6 peers) or IPv6.
std::string peerText(const asio::ip::address& address);

}  // namespace nrvn
