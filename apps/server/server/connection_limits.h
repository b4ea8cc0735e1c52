#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>

namespace nrvn {

// Counts the open connections per peer address and in all. One address may
// hold only a few (a phone needs one or two), and all of them together stay
// below the descriptors the process may open, so that some are always left
// for a phone's power command and the log, whoever floods the port.
class ConnectionLimits : public std::enable_shared_from_this<ConnectionLimits> {
public:
    static constexpr std::size_t kPerPeer = 32;
    // Descriptors kept free of connections: the listener, the log, the
    // power program's pipes, and what the process has open besides.
    static constexpr std::size_t kReserve = 64;

    enum class Verdict { Admitted, PeerFull, Full };

    // The place of one admitted connection, given back when it is destroyed
    // or released.
    class Slot {
    public:
        Slot() = default;
        Slot(Slot&& other) noexcept { *this = std::move(other); }
        Slot& operator=(Slot&& other) noexcept;
        ~Slot() { release(); }
        void release();

    private:
        friend class ConnectionLimits;
        std::shared_ptr<ConnectionLimits> owner_;
        std::string peer_;
    };

    ConnectionLimits(std::size_t perPeer, std::size_t total) : perPeer_(perPeer), total_(total) {}

    // The total for a process that may open `descriptors` files and has
    // `inUse` open already.
    static std::size_t totalFor(std::size_t descriptors, std::size_t inUse);

    // Admits a connection from `peer` into `slot` when both limits allow it.
    Verdict admit(const std::string& peer, Slot& slot);

    // Whether a refusal (PeerFull or Full) at `now` starts an episode that
    // deserves a log line: an episode lasts until no connection has been
    // refused for that reason for a while.
    bool startsEpisode(Verdict refusal, std::chrono::steady_clock::time_point now);

    std::size_t open() const { return open_; }
    std::size_t openFrom(const std::string& peer) const;
    std::size_t total() const { return total_; }

private:
    void release(const std::string& peer);

    std::size_t perPeer_;
    std::size_t total_;
    std::size_t open_ = 0;
    std::unordered_map<std::string, std::size_t> perPeerOpen_;
    struct Episode {
        std::chrono::steady_clock::time_point last{};
        bool seen = false;
    };
    Episode peerFull_, full_;
};

}  // namespace nrvn
