#include "devices/ZipCopyDecision.h"

#include <algorithm>

namespace {

// What the limits leave to a room: capacity is what the copies may hold
// together in bytes (the cap), capacityOnVolume what they may hold on the
// volume in blocks (beyond its margin), the other two what a room may have
// beside what is held.
struct sFree
{
    std::uint64_t capacity = 0;
    std::uint64_t capacityOnVolume = ~std::uint64_t(0);
    std::uint64_t forCap = 0;                    // within the cap, in bytes
    std::uint64_t forVolume = ~std::uint64_t(0); // within the volume's margin, in blocks
};

// others: the rooms in flight of the other processes on the volume.
sFree FreeOf(const sCopyRoomCounts& c, const sCopyRoomAsk& ask, std::uint64_t others)
{
    sFree f;
    const std::uint64_t held = c.copies.bytes + c.taken.bytes;
    f.forCap = ask.cap > held ? ask.cap - held : 0;
    f.capacity = ask.cap;
    if (c.free >= 0) {
        const std::int64_t beyond = c.free - ask.margin - std::int64_t(std::min<std::uint64_t>(others, 1ULL << 62));
        f.forVolume = beyond > std::int64_t(c.taken.onVolume) ? std::uint64_t(beyond) - c.taken.onVolume : 0;
        const std::int64_t ours = beyond + std::int64_t(std::min<std::uint64_t>(c.copies.onVolume, 1ULL << 62));
        f.capacityOnVolume = ours > 0 ? std::uint64_t(ours) : 0;
    }
    return f;
}

// Below part, or 0.
std::uint64_t Less(std::uint64_t whole, std::uint64_t part)
{
    return whole > part ? whole - part : 0;
}

// One way of taking the room: all of it, or what is free from least
// (shrink), the copies kept for reading taking its place (fromKept).
sCopyRoomPlan Way(const sCopyRoomAsk& ask, const sCopyRoomCounts& c, bool shrink, bool fromKept)
{
    sCopyRoomPlan plan;
    const sFree f = FreeOf(c, ask, c.others);
    std::uint64_t most = ask.batch ? ask.most : ask.least;
    std::uint64_t mostOnVolume = ask.batch ? ask.mostOnVolume : ask.leastOnVolume;
    // A batch beside room held elsewhere asks for more than its first member.
    std::uint64_t leastBytes = ask.least;
    if (ask.batch && c.held && ask.leastWhileHeld > leastBytes)
        leastBytes = std::min(ask.leastWhileHeld, std::max(ask.most, ask.least));
    if (ask.batch) {
        // Half of what the copies may hold, for the copies kept and the
        // rooms in flight together; the copies in their readers' hands, which
        // come free as they are read, are not the batches' to hold.
        const sCopySize kept{Less(c.kept.bytes, c.handed.bytes), Less(c.kept.onVolume, c.handed.onVolume)};
        const std::uint64_t half = Less(f.capacity / 2, kept.bytes + c.taken.bytes);
        const std::uint64_t halfOnVolume = Less(f.capacityOnVolume / 2, kept.onVolume + c.taken.onVolume);
        if (half < (shrink ? leastBytes : most) || halfOnVolume < (shrink ? ask.leastOnVolume : mostOnVolume))
            return plan;
        most = std::min(most, half);
        mostOnVolume = std::min(mostOnVolume, halfOnVolume);
    }
    const std::uint64_t least = shrink ? leastBytes : most;
    const std::uint64_t leastOnVolume = shrink ? ask.leastOnVolume : mostOnVolume;
    const bool copies = c.copies.bytes > 0 || c.copies.onVolume > 0;
    if (copies && (f.forCap < most || f.forVolume < mostOnVolume)) {
        if (c.removable && !c.removedLoose) {
            plan.remove = true;
            plan.within = {Less(f.capacity / 4 * 3, most), Less(f.capacityOnVolume / 4 * 3, mostOnVolume)};
            return plan;
        }
        if (fromKept && !c.removedKept && (f.forCap < least || f.forVolume < leastOnVolume)) {
            plan.remove = true;
            plan.removeKept = true;
            plan.within = {Less(f.capacity, least), Less(f.capacityOnVolume, leastOnVolume)};
            return plan;
        }
    }
    if (f.forVolume < leastOnVolume) {
        // Others: this process's own would fit, within the cap too.
        plan.state = c.others > 0 && f.forCap >= least && FreeOf(c, ask, 0).forVolume >= leastOnVolume
                         ? eCopyRoom::Others
                         : eCopyRoom::LowSpace;
        return plan;
    }
    if (f.forCap < least)
        return plan;
    plan.state = eCopyRoom::Taken;
    plan.take = {std::min(most, f.forCap), std::min(mostOnVolume, f.forVolume)};
    return plan;
}

} // namespace

std::uint64_t CopyBlockBytes(std::uint64_t size, std::uint64_t block)
{
    if (block <= 1)
        return size;
    const std::uint64_t blocks = size / block + (size % block != 0 ? 1 : 0);
    return std::max<std::uint64_t>(1, blocks) * block;
}

sCopyRoomPlan DecideCopyRoom(const sCopyRoomAsk& ask, const sCopyRoomCounts& counts)
{
    if (ask.least > ask.cap)
        return sCopyRoomPlan();
    if (ask.least == 0 && ask.most == 0 && ask.leastOnVolume == 0 && ask.mostOnVolume == 0) {
        sCopyRoomPlan nothing;
        nothing.state = eCopyRoom::Taken;
        return nothing;
    }
    sCopyRoomPlan plan = Way(ask, counts, false, false);
    if (plan.remove || plan.state == eCopyRoom::Taken)
        return plan;
    if (ask.batch) {
        plan = Way(ask, counts, true, false);
        if (plan.remove || plan.state == eCopyRoom::Taken)
            return plan;
    }
    // The other processes give their rooms back as their runs end.
    if (plan.state == eCopyRoom::Others && !counts.othersOver) {
        plan.wait = sCopyRoomPlan::eWait::Others;
        return plan;
    }
    if (ask.batch)
        return plan;
    // A member alone waits for this process's room rather than have the
    // copies kept for their readers go, which would be made again.
    if (ask.waitForRoom && counts.coming) {
        plan.wait = sCopyRoomPlan::eWait::Coming;
        return plan;
    }
    // Its last try: the copies kept for reading make room.
    const sCopyRoomPlan kept = Way(ask, counts, true, true);
    return kept.remove || kept.state == eCopyRoom::Taken ? kept : plan;
}
