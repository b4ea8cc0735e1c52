// Which phones may switch the PC off, without files or sockets: the members
// of the configuration file, the decision for a peer, what a refused peer is
// told, and the hardware address found in the kernel's ARP table.

#include <gtest/gtest.h>

#include "server/neighbour_table.h"
#include "server/protocol.h"
#include "server/trusted_phones.h"

namespace nrvn {
namespace {

// One configuration text with the settings and problem text parseTrustSettings is expected to
// give. The settings are std::nullopt where the text is not a JSON object at all. The name becomes
// the test's name and is all that PrintTo shows.
struct ConfigCase {
    const char* name;
    std::string content;
    std::optional<TrustSettings> settings;
    std::string problem;
};

// Makes gtest print just the case name for a failing case, rather than the raw bytes of the
// struct.
void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

class TrustMembers : public ::testing::TestWithParam<ConfigCase> {};

// A case passes only if the settings and the problem text both match, so a right result with an
// unexpected message still fails.
TEST_P(TrustMembers, AreReadInTextOrderAndAnythingNotUnderstoodTrustsNobody) {
    const auto& c = GetParam();
    const TrustReading got = parseTrustSettings(c.content);
    EXPECT_EQ(got.settings, c.settings);
    EXPECT_EQ(got.problem, c.problem);
}

// The stored form of a full entry: in entryWithEverything the hardware address is written
// "AA:bb:CC:dd:EE:0f" and is expected back in lower case.
const TrustedPhone kPixel{.address = "192.168.1.30", .mac = "aa:bb:cc:dd:ee:0f", .name = "Pixel"};

INSTANTIATE_TEST_SUITE_P(
    Files, TrustMembers,
    ::testing::Values(
        ConfigCase{"absent", R"({"port":8081})", TrustSettings{}, ""},
        ConfigCase{"notAnObject", R"([1])", std::nullopt, ""},
        ConfigCase{"notJson", R"({"port":)", std::nullopt, ""},
        ConfigCase{"switchOnEmptyList", R"({"onlyTrustedPhones":true,"trustedPhones":[]})",
                   TrustSettings{.onlyTrusted = true}, ""},
        ConfigCase{"entryWithEverything",
                   R"({"trustedPhones":[{"address":"192.168.1.30","mac":"AA:bb:CC:dd:EE:0f","name":"Pixel"}],)"
                   R"("onlyTrustedPhones":true})",
                   TrustSettings{.onlyTrusted = true, .phones = {kPixel}}, ""},
        ConfigCase{"addressOnlyAndUnknownMembersKept",
                   R"({"trustedPhones":[{"address":"::ffff:10.0.0.7","colour":"red","mac":null}]})",
                   TrustSettings{.phones = {{.address = "10.0.0.7"}}}, ""},
        ConfigCase{"ipv6Canonical", R"({"trustedPhones":[{"address":"FE80:0:0:0:0:0:0:1"}]})",
                   TrustSettings{.phones = {{.address = "fe80::1"}}}, ""},
        ConfigCase{"lastOccurrenceWins",
                   R"({"onlyTrustedPhones":false,"trustedPhones":[{"address":"10.0.0.1"}],"onlyTrustedPhones":true,)"
                   R"("trustedPhones":[{"address":"10.0.0.2"}]})",
                   TrustSettings{.onlyTrusted = true, .phones = {{.address = "10.0.0.2"}}}, ""},
        ConfigCase{"nullIsAbsent", R"({"onlyTrustedPhones":true,"onlyTrustedPhones":null,"trustedPhones":null})",
                   TrustSettings{.onlyTrusted = true}, ""},
        ConfigCase{"keysAreExact", R"({"OnlyTrustedPhones":true,"trustedphones":[1]})", TrustSettings{}, ""},
        ConfigCase{"nestedMembersAreNotTheFilesOwn",
                   R"({"other":{"onlyTrustedPhones":false,"trustedPhones":[]},"onlyTrustedPhones":true})",
                   TrustSettings{.onlyTrusted = true}, ""},
        ConfigCase{"switchNotABoolean", R"({"onlyTrustedPhones":"false","trustedPhones":[{"address":"10.0.0.1"}]})",
                   TrustSettings{.onlyTrusted = true, .phones = {{.address = "10.0.0.1"}}},
                   "\"onlyTrustedPhones\" is not true or false"},
        ConfigCase{"listNotAList", R"({"onlyTrustedPhones":true,"trustedPhones":{"address":"10.0.0.1"}})",
                   TrustSettings{.onlyTrusted = true}, "\"trustedPhones\" is not a list"},
        ConfigCase{"entryNotAnObject", R"({"onlyTrustedPhones":true,"trustedPhones":[{"address":"10.0.0.1"},"10.0.0.2"]})",
                   TrustSettings{.onlyTrusted = true}, "an entry is not an object"},
        ConfigCase{"entryWithoutAddress", R"({"onlyTrustedPhones":true,"trustedPhones":[{"mac":"aa:bb:cc:dd:ee:ff"}]})",
                   TrustSettings{.onlyTrusted = true}, "an entry has no address"},
        ConfigCase{"addressNotAnAddress", R"({"onlyTrustedPhones":true,"trustedPhones":[{"address":"phone.lan"}]})",
                   TrustSettings{.onlyTrusted = true}, "an address is not an IP address"},
        ConfigCase{"addressNotText", R"({"onlyTrustedPhones":true,"trustedPhones":[{"address":167772161}]})",
                   TrustSettings{.onlyTrusted = true}, "\"address\" is not text"},
        ConfigCase{"badMac", R"({"onlyTrustedPhones":true,"trustedPhones":[{"address":"10.0.0.1","mac":"aa-bb-cc-dd-ee-ff"}]})",
                   TrustSettings{.onlyTrusted = true}, "a hardware address is not of the form aa:bb:cc:dd:ee:ff"},
        ConfigCase{"nameNotText", R"({"onlyTrustedPhones":true,"trustedPhones":[{"address":"10.0.0.1","name":7}]})",
                   TrustSettings{.onlyTrusted = true}, "\"name\" is not text"},
        ConfigCase{"bothWrong", R"({"onlyTrustedPhones":1,"trustedPhones":7})", TrustSettings{.onlyTrusted = true},
                   "\"onlyTrustedPhones\" is not true or false; \"trustedPhones\" is not a list"}),
    [](const auto& info) { return std::string(info.param.name); });

// One peer to decide on: the settings, the peer's address as text, its hardware address ("" when
// unknown) and whether it may use power.
struct PeerCase {
    const char* name;
    TrustSettings settings;
    std::string peer, mac;
    bool may;
};

void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.name; }

class Peers : public ::testing::TestWithParam<PeerCase> {};

TEST_P(Peers, MayUsePowerWhenTrustedByHardwareAddressOrElseByAddress) {
    const auto& c = GetParam();
    EXPECT_EQ(mayUsePower(c.settings, c.peer, c.mac), c.may);
}

// Only kPixel carries a hardware address. The other two entries can match by address alone, one
// IPv4 and one IPv6.
const TrustSettings kOn{.onlyTrusted = true,
                        .phones = {kPixel, {.address = "192.168.1.40"}, {.address = "fe80::1"}}};

INSTANTIATE_TEST_SUITE_P(
    Decisions, Peers,
    ::testing::Values(PeerCase{"switchOff", TrustSettings{.phones = {kPixel}}, "10.9.9.9", "", true},
                      PeerCase{"thisPcV4", TrustSettings{.onlyTrusted = true}, "127.0.0.1", "", true},
                      PeerCase{"thisPcV6", TrustSettings{.onlyTrusted = true}, "::1", "", true},
                      PeerCase{"otherLoopbackIsNotThisPc", kOn, "127.0.0.2", "", false},
                      PeerCase{"byAddress", kOn, "192.168.1.40", "11:22:33:44:55:66", true},
                      PeerCase{"byAddressV6", kOn, "fe80::1", "", true},
                      PeerCase{"byHardwareAddressAfterTheAddressChanged", kOn, "192.168.1.99", "aa:bb:cc:dd:ee:0f",
                               true},
                      PeerCase{"entryWithHardwareAddressNeedsIt", kOn, "192.168.1.30", "", false},
                      PeerCase{"entryWithHardwareAddressAnotherDevice", kOn, "192.168.1.30", "aa:bb:cc:dd:ee:01",
                               false},
                      PeerCase{"stranger", kOn, "192.168.1.41", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// authorize takes an Outcome already built by the protocol functions and either returns it
// unchanged or swaps in a refusal. The refusal follows the protocol of the request.
TEST(Authorize, RefusesPowerRequestsOfUntrustedPeersAsTheProtocolAllows) {
    using protocol::Next;
    const TrustSettings on{.onlyTrusted = true, .phones = {{.address = "192.168.1.40"}}};
    const std::string stranger = "192.168.1.41";

    // New protocol: the reply ends in a newline and the connection stays open. The log names only
    // the address when no hardware address is known.
    const auto refusedNew = protocol::authorize(protocol::processCommand("shutdown", stranger), stranger, "", on);
    EXPECT_EQ(refusedNew, (protocol::Outcome{.reply = "NRVN:error:unauthorized\n",
                                             .log = "🔒 Power request refused: 192.168.1.41 is not a trusted phone",
                                             .next = Next::Stay}));
    // Legacy protocol: the reply has no newline and the connection is closed. The log adds the
    // hardware address in parentheses.
    const auto refusedLegacy =
        protocol::authorize(protocol::oldProtocol("Sleep", stranger), stranger, "aa:bb:cc:dd:ee:ff", on);
    EXPECT_EQ(refusedLegacy,
              (protocol::Outcome{.reply = "error:unauthorized",
                                 .log = "🔒 Power request refused: 192.168.1.41 (aa:bb:cc:dd:ee:ff) is not a trusted phone",
                                 .next = Next::Close}));
    // Everything but power passes as it was; so does power of a trusted phone.
    for (const auto& outcome :
         {protocol::processCommand("status", stranger), protocol::processCommand("bogus", stranger),
          protocol::firstMessage("NRVN:1:subscribe", stranger), protocol::firstMessage("NRVN:1:shutdown", stranger),
          protocol::oldProtocol("checkServerStatus", stranger)}) {
        EXPECT_EQ(protocol::authorize(outcome, stranger, "", on), outcome);
    }
    // The same kind of power request is passed through untouched for an address on the list.
    const auto trusted = protocol::processCommand("restart", "192.168.1.40");
    EXPECT_EQ(protocol::authorize(trusted, "192.168.1.40", "", on), trusted);
}

TEST(ArpTable, GivesTheCompleteEntryOfTheAddressOnly) {
    const std::string table =
        "IP address       HW type     Flags       HW address            Mask     Device\n"
        "192.168.77.10    0x1         0x0         00:00:00:00:00:00     *        eth0\n"
        "192.168.77.1     0x1         0x2         52:54:00:AB:cd:01     *        eth0\n"
        "192.168.77.11    0x1         0x6         52:54:00:ab:cd:11     *        eth0\n"
        "192.168.77.111   0x1         0x2         52:54:00:ab:cd:99     *        eth0\n";
    // The table has "AB" here, and the result is lower case, the same form the configuration
    // stores.
    EXPECT_EQ(hardwareAddressInArpTable(table, "192.168.77.1"), "52:54:00:ab:cd:01");
    // Not confused with the .1 or .111 rows, and a flags value other than 0x2 is still accepted.
    EXPECT_EQ(hardwareAddressInArpTable(table, "192.168.77.11"), "52:54:00:ab:cd:11");
    // The row exists but is incomplete, so it gives no hardware address.
    EXPECT_EQ(hardwareAddressInArpTable(table, "192.168.77.10"), "") << "incomplete";
    EXPECT_EQ(hardwareAddressInArpTable(table, "192.168.77.2"), "");
    // An empty table gives "" rather than failing.
    EXPECT_EQ(hardwareAddressInArpTable("", "192.168.77.1"), "");
    // A table that cannot be read leaves the hardware address unknown, so such a peer can only
    // match entries that have no hardware address.
    EXPECT_EQ(hardwareAddressOf("127.0.0.1", "/nonexistent/arp"), "");
}

}  // namespace
}  // namespace nrvn
