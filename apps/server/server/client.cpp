/*
 * Keeps the registry of subscribed phone connections behind a shared mutex: Add and Remove take it
 * exclusively, while GetAll, Contains and Count take it shared. GetAll hands back copies, so
 * callers walk them without holding the lock. LastActive reads the time kept on the connection
 * itself, which a heartbeat that goes out whole moves forward.
 */
#include "server/client.h"

#include <mutex>

#include "server/connection.h"

namespace nrvn {

std::chrono::system_clock::time_point ConnectedClient::LastActive() const { return Conn->lastActive(); }

void ClientManager::Add(const std::shared_ptr<Connection>& conn, std::string ip, std::string version) {
    auto now = std::chrono::system_clock::now();
    // Set before taking the lock, so LastActive equals ConnectedAt until the first heartbeat.
    conn->setLastActive(now);
    std::unique_lock lock(mu);
    // Adding the same connection again replaces its entry instead of making a second one.
    clients.insert_or_assign(conn.get(), ConnectedClient{conn, std::move(ip), std::move(version), now});
}

std::optional<ConnectedClient> ClientManager::Remove(const std::shared_ptr<Connection>& conn) {
    std::unique_lock lock(mu);
    auto it = clients.find(conn.get());
    if (it == clients.end()) return std::nullopt;
    ConnectedClient removed = std::move(it->second);
    clients.erase(it);
    return removed;
}

std::vector<ConnectedClient> ClientManager::GetAll() const {
    std::shared_lock lock(mu);
    std::vector<ConnectedClient> all;
    all.reserve(clients.size());
    for (const auto& [_, client] : clients) all.push_back(client);
    return all;
}

bool ClientManager::Contains(const std::shared_ptr<Connection>& conn) const {
    std::shared_lock lock(mu);
    return clients.contains(conn.get());
}

std::size_t ClientManager::Count() const {
    std::shared_lock lock(mu);
    return clients.size();
}

}  // namespace nrvn
