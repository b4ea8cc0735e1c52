#pragma once

#include <chrono>
#include <memory>

#include <asio/awaitable.hpp>

namespace nrvn {

class ClientManager;
class Connection;
class Logger;

// Writes that cannot drain for this long count as failed: the device is gone.
inline constexpr std::chrono::milliseconds kDefaultDrainLimit{10000};

// Runs for the life of the process: one heartbeat pass per period.
asio::awaitable<void> StartHeartbeat(ClientManager& clients, Logger& logger, std::chrono::milliseconds period,
                                     std::chrono::milliseconds drainLimit = kDefaultDrainLimit);

// One pass: queues "NRVN:heartbeat\n" for every subscribed connection without
// waiting for any of them. A connection whose earlier data has not drained
// within `drainLimit` is dropped instead.
void sendHeartbeats(ClientManager& clients, Logger& logger,
                    std::chrono::milliseconds drainLimit = kDefaultDrainLimit);

// Removes the device, logs its disconnection if it was still registered (so
// the line appears once, whoever notices first) and closes the connection.
void dropDevice(ClientManager& clients, Logger& logger, const std::shared_ptr<Connection>& conn);

}  // namespace nrvn
