#include "server/connection.h"

#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "server/as_tuple.h"

namespace nrvn {

struct Connection::Waiter {
    asio::steady_timer wakeUp;
    std::error_code ec{};
    bool done = false;
};

Connection::Connection(asio::ip::tcp::socket socket, std::string peer)
    : socket_(std::move(socket)), peer_(std::move(peer)) {
    // Writes are first tried at once; a full send buffer must not block.
    std::error_code ignored;
    socket_.non_blocking(true, ignored);
}

std::size_t Connection::writeNow(std::string_view text, std::error_code& ec) {
    ec.clear();
    if (!inFlight_.empty() || !queued_.empty()) return 0;  // keep the order: queue behind
    std::size_t n = socket_.write_some(asio::buffer(text), ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again) ec.clear();
    return n;
}

Connection::~Connection() = default;

asio::awaitable<std::error_code> Connection::write(std::string_view text) {
    if (!socket_.is_open()) co_return asio::error::bad_descriptor;
    // Most replies fit the socket's buffer and go out here, with no waiting.
    std::error_code ec;
    text.remove_prefix(writeNow(text, ec));
    if (ec || text.empty()) co_return ec;
    Waiter waiter{asio::steady_timer(socket_.get_executor(), asio::steady_timer::time_point::max())};
    enqueue({text, &waiter});
    // Completion handlers never run inside the call that starts a write, so
    // the waiter is always still pending here.
    while (!waiter.done) {
        co_await waiter.wakeUp.async_wait(asTuple);
    }
    co_return waiter.ec;
}

void Connection::sendHeartbeat() {
    std::string_view text = protocol::kHeartbeat;
    if (socket_.is_open()) {
        std::error_code ec;
        text.remove_prefix(writeNow(text, ec));
        if (ec) {
            if (heartbeatFailure_) heartbeatFailure_();
            return;
        }
        if (text.empty()) {
            lastActive_ = std::chrono::system_clock::now();
            return;
        }
    }
    enqueue({text, nullptr});
}

void Connection::enqueue(Pending item) {
    queued_.push_back(item);
    if (inFlight_.empty()) startWrite();
}

void Connection::startWrite() {
    inFlight_.swap(queued_);
    writeStarted_ = std::chrono::steady_clock::now();
    auto done = [self = shared_from_this()](std::error_code ec, std::size_t) { self->finishWrite(ec); };
    if (inFlight_.size() == 1) {
        asio::async_write(socket_, asio::buffer(inFlight_.front().data), std::move(done));
        return;
    }
    buffers_.clear();
    for (const auto& p : inFlight_) buffers_.push_back(asio::buffer(p.data));
    asio::async_write(socket_, buffers_, std::move(done));
}

void Connection::finishWrite(std::error_code ec) {
    bool heartbeatFailed = false;
    for (const auto& p : inFlight_) {
        if (p.waiter) {
            p.waiter->ec = ec;
            p.waiter->done = true;
            p.waiter->wakeUp.cancel();
        } else if (ec) {
            heartbeatFailed = true;
        } else {
            lastActive_ = std::chrono::system_clock::now();
        }
    }
    inFlight_.clear();
    if (ec) {
        // Nothing more can go out on this connection: fail what is still queued too.
        for (const auto& p : queued_) {
            if (p.waiter) {
                p.waiter->ec = ec;
                p.waiter->done = true;
                p.waiter->wakeUp.cancel();
            } else {
                heartbeatFailed = true;
            }
        }
        queued_.clear();
        if (heartbeatFailed && heartbeatFailure_) heartbeatFailure_();
        return;
    }
    if (!queued_.empty()) startWrite();
}

std::chrono::steady_clock::duration Connection::pendingFor(std::chrono::steady_clock::time_point now) const {
    if (inFlight_.empty()) return {};
    return now - writeStarted_;
}

void Connection::close() {
    std::error_code ignored;
    socket_.close(ignored);
}

std::string peerText(const asio::ip::address& address) {
    if (address.is_v6()) {
        auto v6 = address.to_v6();
        if (v6.is_v4_mapped()) return asio::ip::make_address_v4(asio::ip::v4_mapped, v6).to_string();
        // The zone of a link-local peer is not part of its address text.
        return asio::ip::address_v6(v6.to_bytes()).to_string();
    }
    return address.to_string();
}

}  // namespace nrvn
