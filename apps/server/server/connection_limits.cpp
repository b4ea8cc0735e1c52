/*
 * Counts open connections in total and per peer address. admit hands out a Slot that holds a
 * shared pointer back to these limits, so the object must be owned by a shared_ptr. The slot gives
 * its place back through release, either when released or when another slot is moved into it.
 * startsEpisode groups refusals of each kind into episodes that are split by quiet gaps of at
 * least ten seconds.
 */
#include "server/connection_limits.h"

#include <algorithm>
#include <utility>

namespace nrvn {
namespace {

// A refusal this long after the last one starts a new episode.
constexpr std::chrono::seconds kEpisodeGap{10};

}  // namespace

ConnectionLimits::Slot& ConnectionLimits::Slot::operator=(Slot&& other) noexcept {
    if (this != &other) {
        // Gives back the place this slot held before taking over the other's; the moved-from
        // shared pointer is left null, so the place is not given back twice.
        release();
        owner_ = std::move(other.owner_);
        peer_ = std::move(other.peer_);
    }
    return *this;
}

void ConnectionLimits::Slot::release() {
    // The exchange makes a second release a no-op.
    if (auto owner = std::exchange(owner_, nullptr)) owner->release(peer_);
}

std::size_t ConnectionLimits::totalFor(std::size_t descriptors, std::size_t inUse) {
    // Above twice the reserve, the reserve is kept back; below that, half the room is given, and
    // never less than one, even when nothing is free.
    const std::size_t room = descriptors > inUse ? descriptors - inUse : 0;
    // A tiny limit still leaves half of what is free to everything else.
    return room > 2 * kReserve ? room - kReserve : std::max<std::size_t>(room / 2, 1);
}

ConnectionLimits::Verdict ConnectionLimits::admit(const std::string& peer, Slot& slot) {
    // operator[] creates a zero count for a new peer, which the Full branch erases again.
    auto& fromPeer = perPeerOpen_[peer];
    if (fromPeer >= perPeer_) return Verdict::PeerFull;
    if (open_ >= total_) {
        if (fromPeer == 0) perPeerOpen_.erase(peer);
        return Verdict::Full;
    }
    ++fromPeer;
    ++open_;
    // Assigning an empty slot first gives back any place the caller's slot still held.
    slot = Slot();
    slot.owner_ = shared_from_this();
    slot.peer_ = peer;
    return Verdict::Admitted;
}

void ConnectionLimits::release(const std::string& peer) {
    auto it = perPeerOpen_.find(peer);
    if (it == perPeerOpen_.end()) return;
    if (--it->second == 0) perPeerOpen_.erase(it);
    --open_;
}

bool ConnectionLimits::startsEpisode(Verdict refusal, std::chrono::steady_clock::time_point now) {
    Episode& episode = refusal == Verdict::PeerFull ? peerFull_ : full_;
    // The gap is measured from the last refusal: refusals at 0 s, 5 s and 14 s form one episode,
    // because 14 − 5 = 9 s is under the gap.
    const bool starts = !episode.seen || now - episode.last >= kEpisodeGap;
    episode.seen = true;
    episode.last = now;
    return starts;
}

std::size_t ConnectionLimits::openFrom(const std::string& peer) const {
    auto it = perPeerOpen_.find(peer);
    return it == perPeerOpen_.end() ? 0 : it->second;
}

}  // namespace nrvn
