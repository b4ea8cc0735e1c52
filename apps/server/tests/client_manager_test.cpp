// The registry of subscribed connections.

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include "server/client.h"
#include "server/connection.h"

namespace nrvn {
namespace {

// Records are keyed by Connection, not by address: two connections from one address give two
// records, and adding a connection already present replaces its record.
TEST(ClientManager, KeysByConnectionSoOneAddressCanHoldTwoDevices) {
    asio::io_context io;
    auto first = std::make_shared<Connection>(asio::ip::tcp::socket(io), "192.168.1.20");
    auto second = std::make_shared<Connection>(asio::ip::tcp::socket(io), "192.168.1.20");
    ClientManager clients;
    EXPECT_EQ(clients.Count(), 0u);
    EXPECT_TRUE(clients.GetAll().empty());

    clients.Add(first, "192.168.1.20", "2.2.0");
    clients.Add(second, "192.168.1.20", "1.0");
    EXPECT_EQ(clients.Count(), 2u);
    EXPECT_TRUE(clients.Contains(first));
    EXPECT_TRUE(clients.Contains(second));

    // Adding again replaces the record under the same connection.
    clients.Add(first, "192.168.1.20", "2.3.0");
    auto all = clients.GetAll();
    ASSERT_EQ(all.size(), 2u);
    for (const auto& c : all) {
        EXPECT_EQ(c.IP, "192.168.1.20");
        // Only first was added a second time, so its record now holds 2.3.0 while second keeps
        // 1.0.
        EXPECT_EQ(c.Version, c.Conn == first ? "2.3.0" : "1.0");
        // No activity has been recorded yet, so each record reports its connection time as its
        // last activity.
        EXPECT_EQ(c.LastActive(), c.ConnectedAt);
    }

    auto removed = clients.Remove(first);
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(removed->Conn, first);
    // Remove returns the record only once; later calls find nothing and return an empty optional.
    EXPECT_FALSE(clients.Remove(first).has_value()) << "a second removal finds nothing";
    EXPECT_FALSE(clients.Contains(first));
    EXPECT_EQ(clients.Count(), 1u);
}

}  // namespace
}  // namespace nrvn
