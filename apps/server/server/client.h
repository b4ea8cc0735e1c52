#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace nrvn {

class Connection;

// A subscribed phone connection.
struct ConnectedClient {
    std::shared_ptr<Connection> Conn;
    std::string IP;
    std::string Version;
    std::chrono::system_clock::time_point ConnectedAt;
    // Time of the last heartbeat that went out whole (the subscription time
    // until then); kept with the connection, which the heartbeat writes.
    std::chrono::system_clock::time_point LastActive() const;
};

// Registry of subscribed connections, keyed by the connection itself, so two
// phones behind one address are two entries. The lock is held only for the
// map operation, never while reading, writing or logging.
class ClientManager {
public:
    void Add(const std::shared_ptr<Connection>& conn, std::string ip, std::string version);
    std::optional<ConnectedClient> Remove(const std::shared_ptr<Connection>& conn);
    std::vector<ConnectedClient> GetAll() const;
    bool Contains(const std::shared_ptr<Connection>& conn) const;
    std::size_t Count() const;

private:
    mutable std::shared_mutex mu;
    std::unordered_map<const Connection*, ConnectedClient> clients;
};

}  // namespace nrvn
