/*
 * Drives periodic liveness checks. StartHeartbeat sleeps on a steady timer and calls
 * sendHeartbeats once per tick. sendHeartbeats either queues a heartbeat on each registered
 * connection or, when that connection's queued data has waited at least drainLimit, hands it to
 * dropDevice. dropDevice removes the record first, logs only when that removal returned one, and
 * then closes the connection.
 */
#include "server/heartbeat.h"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "logging/logger.h"
#include "server/as_tuple.h"
#include "server/client.h"
#include "server/connection.h"

namespace nrvn {

asio::awaitable<void> StartHeartbeat(ClientManager& clients, Logger& logger, std::chrono::milliseconds period,
                                     std::chrono::milliseconds drainLimit) {
    asio::steady_timer ticker(co_await asio::this_coro::executor);
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        // Ticks keep to the period however long a pass takes; after a pause
        // (a suspended PC) the missed ticks are skipped, not replayed.
        next += period;
        // Example with a 1 s period: after a suspend, next is 11 s but now is 40 s, so next
        // becomes 41 s instead of thirty ticks firing back to back.
        if (auto now = std::chrono::steady_clock::now(); next < now) next = now + period;
        ticker.expires_at(next);
        auto [ec] = co_await ticker.async_wait(asTuple);
        // A timer error, such as cancellation through the slot bound by the caller, ends the loop.
        if (ec) co_return;
        sendHeartbeats(clients, logger, drainLimit);
    }
}

void sendHeartbeats(ClientManager& clients, Logger& logger, std::chrono::milliseconds drainLimit) {
    auto now = std::chrono::steady_clock::now();
    for (const auto& client : clients.GetAll()) {
        if (client.Conn->pendingFor(now) >= drainLimit) {
            dropDevice(clients, logger, client.Conn);
        } else {
            client.Conn->sendHeartbeat();
        }
    }
}

void dropDevice(ClientManager& clients, Logger& logger, const std::shared_ptr<Connection>& conn) {
    if (auto removed = clients.Remove(conn)) {
        logger.Log("[-] Device disconnected: %s", removed->IP);
    }
    conn->close();
}

}  // namespace nrvn
