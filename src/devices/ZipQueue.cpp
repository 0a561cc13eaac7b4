#include "devices/ZipQueue.h"

#include <algorithm>
#include <chrono>

#include "devices/ZipCopies.h"
#include "platform/WinError.h"

namespace {

// A member's share of the window is at most this, an unknown size this
// too: far past any window, and the sum of 100,000 of them stays in range.
constexpr std::uint64_t kLargestShare = std::uint64_t(1) << 44;

// How often a waiting reader looks at its stop flag, which rings no bell.
constexpr auto kStopLook = std::chrono::milliseconds(50);
// How far beyond the first member waiting, in windows, a member is read
// before its turn.
constexpr std::uint64_t kReachWindows = 8;
// How often a queue whose run the room refused looks for room come free.
constexpr auto kRoomLook = std::chrono::milliseconds(20);

} // namespace

TZipQueue::TZipQueue(std::vector<sZipMember> members, sZipQueueSetup setup)
    : members_(std::move(members)), setup_(std::move(setup))
{
    window_ = setup_.window;
    if (window_ == 0 && setup_.makeZip)
        if (const std::unique_ptr<TZip> zip = setup_.makeZip())
            window_ = zip->BatchBytes();
    window_ = std::min(std::max<std::uint64_t>(window_, 1), kLargestShare);
    slots_.resize(members_.size());
    before_.resize(members_.size() + 1);
    for (std::size_t i = 0; i < members_.size(); ++i) {
        const std::uint64_t size = members_[i].size;
        slots_[i].bytes = size == ~std::uint64_t(0) ? kLargestShare : std::min(size, kLargestShare);
        before_[i + 1] = before_[i] + slots_[i].bytes;
    }
}

TZipQueue::~TZipQueue()
{
    End();
}

bool TZipQueue::Plan(std::size_t index, std::vector<std::size_t>& plan)
{
    plan.clear();
    sSlot& slot = slots_[index];
    // Larger than the window itself: alone.
    if (!setup_.makeZip || slot.bytes > window_) {
        slot.state = eSlot::Alone;
        return false;
    }
    // The cache's room refused a run, and neither a member of the queue
    // was asked for or read since nor room came free anywhere: the queue
    // waits for reads. With no room held in the process that could come
    // free, or once the stall time passed, the member goes alone (its room
    // may take the place of kept copies, or is refused as such).
    if (noRoomAt_ == progress_
        && (noRoomFreed_ == CopyRoomsFreed() || std::chrono::steady_clock::now() < noRoomUntil_)) {
        if (held_ == 0 && !CopyRoomsHeld())
            slot.state = eSlot::Alone;
        return false;
    }
    while (first_ < slots_.size() && slots_[first_].state != eSlot::Waiting)
        ++first_;
    // Far beyond the first member waiting, as a member read before its
    // turn: alone, rather than wait for the whole queue to come to it.
    if (before_[index] - before_[first_] > kReachWindows * window_) {
        slot.state = eSlot::Alone;
        return false;
    }
    // A run waits until the window has room for three quarters of itself,
    // or for all that is left, or holds nothing: the window reads empty
    // before it is filled again, rather than a member or two at a time.
    const std::uint64_t budget = window_ > held_ ? window_ - held_ : 0;
    const std::uint64_t rest = before_[slots_.size()] - before_[first_];
    const bool enough = held_ == 0 || budget >= window_ - window_ / 4 || budget >= rest;
    if (!enough || slot.bytes > budget) {
        // A reader waits for reads. The first member waiting waits only for
        // members before it, whose readers wait for nothing: those after it
        // may all be read after it. Without them, it runs what the window
        // has room for, or, with no room for itself, goes alone.
        const bool before = !ready_.empty() && *ready_.begin() < index;
        if (index != first_ || before)
            return false;
        if (slot.bytes > budget) {
            slot.state = eSlot::Alone;
            return false;
        }
    }
    // The members waiting from the first on, in the queue's order, as many
    // as the window has room for, the member itself among them or before
    // them all.
    std::uint64_t sum = 0;
    for (std::size_t i = first_; i < slots_.size(); ++i) {
        if (slots_[i].state != eSlot::Waiting)
            continue;
        if (slots_[i].bytes > budget - sum)
            break;
        plan.push_back(i);
        sum += slots_[i].bytes;
    }
    return !plan.empty();
}

void TZipQueue::Run(std::unique_lock<std::mutex>& lock, const std::vector<std::size_t>& plan,
                    const std::atomic<bool>* cancel)
{
    running_ = true;
    // Room that comes free during the run may take the members it refuses.
    const std::uint64_t freedBefore = CopyRoomsFreed();
    for (const std::size_t i : plan) {
        slots_[i].state = eSlot::Running;
        held_ += slots_[i].bytes;
    }
    lock.unlock();
    std::vector<int> codes(plan.size(), kZipNotTried);
    bool ran = false;
    // Whatever happens, the members go back to the queue with a state.
    try {
        const std::unique_ptr<TZip> zip = setup_.makeZip();
        if (zip != nullptr) {
            zip->SetCopyKeep(&keep_);
            zip->SetCancel(cancel);
            // While room held elsewhere may come free, a run takes half the
            // window or all it asks for, rather than a member or two.
            std::uint64_t planned = 0;
            for (const std::size_t i : plan)
                planned += slots_[i].bytes;
            if (CopyRoomsHeld())
                zip->SetBatchLeast(std::min(planned, window_ / 2));
            std::vector<sZipMember> asked;
            std::vector<std::size_t> at;
            for (std::size_t k = 0; k < plan.size(); ++k) {
                const sZipMember& member = members_[plan[k]];
                // A copy there as listed is kept rather than made again.
                if (setup_.current && setup_.current(plan[k])
                    && zip->KeepCopy(setup_.folder + u'/' + member.innerPath, member.size)) {
                    codes[k] = 0;
                    continue;
                }
                asked.push_back(member);
                at.push_back(k);
            }
            if (!asked.empty()) {
                std::vector<int> results;
                zip->ExtractMembersTo(asked, setup_.folder, results);
                ran = true;
                for (std::size_t j = 0; j < at.size() && j < results.size(); ++j) {
                    codes[at[j]] = results[j];
                    if (results[j] == 0 && setup_.made)
                        setup_.made(plan[at[j]]);
                }
            }
        }
    } catch (...) {
        // A run that threw made none of its members: each is extracted alone.
        codes.assign(plan.size(), kZipNotTried);
    }
    std::vector<std::size_t> dropped;
    lock.lock();
    if (ran)
        ++runs_;
    bool noRoom = false;
    for (std::size_t k = 0; k < plan.size(); ++k) {
        const std::size_t i = plan[k];
        sSlot& slot = slots_[i];
        const int code = codes[k];
        if (code == 0 && !slot.dropped) {
            slot.state = eSlot::Ready;
            ready_.insert(i);
            continue;
        }
        held_ -= std::min(held_, slot.bytes);
        if (slot.dropped) {
            // Read, or given up, while the run made it.
            slot.state = eSlot::Alone;
            if (code == 0)
                dropped.push_back(i);
        } else if (code == kZipNoRoom || code == ERROR_CANCELLED) {
            slot.state = eSlot::Waiting;
            first_ = std::min(first_, i);
            noRoom = noRoom || code == kZipNoRoom;
        } else if (code == kZipNotTried) {
            slot.state = eSlot::Alone;
        } else {
            slot.state = eSlot::Failed;
            slot.code = code;
        }
    }
    running_ = false;
    // A run that only gave its members back to wait is no progress: it
    // does not hold off the stall time.
    if (std::any_of(plan.begin(), plan.end(), [this](std::size_t i) { return slots_[i].state != eSlot::Waiting; }))
        ++progress_;
    if (noRoom) {
        noRoomAt_ = progress_;
        noRoomFreed_ = freedBefore;
        noRoomUntil_ = std::chrono::steady_clock::now() + kRoomLook;
    }
    changed_.notify_all();
    if (!dropped.empty()) {
        lock.unlock();
        for (const std::size_t i : dropped)
            keep_.Read(setup_.folder + u'/' + members_[i].innerPath);
        lock.lock();
    }
}

int TZipQueue::Get(std::size_t index, const std::atomic<bool>* cancel)
{
    if (index >= slots_.size())
        return kZipNotTried;
    using TClock = std::chrono::steady_clock;
    const auto stall = std::chrono::milliseconds(std::max(setup_.stallMs, 1));
    std::unique_lock<std::mutex> lock(lock_);
    std::uint64_t seen = progress_;
    auto stallUntil = TClock::now() + stall;
    std::vector<std::size_t> plan;
    for (;;) {
        // An ended queue keeps nothing: its member is extracted alone.
        if (ended_)
            return kZipNotTried;
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed))
            return ERROR_CANCELLED;
        sSlot& slot = slots_[index];
        switch (slot.state) {
        case eSlot::Ready:
            slot.state = eSlot::Handed;
            ready_.erase(index);
            held_ -= std::min(held_, slot.bytes);
            ++progress_;
            changed_.notify_all();
            return 0;
        case eSlot::Handed:
            return 0;
        case eSlot::Failed:
            slot.state = eSlot::Alone;
            return slot.code;
        case eSlot::Alone:
            return kZipNotTried;
        case eSlot::Running:
            break;
        case eSlot::Waiting:
            if (!running_) {
                if (Plan(index, plan)) {
                    Run(lock, plan, cancel);
                    continue;
                }
                if (slot.state == eSlot::Alone)
                    return kZipNotTried;
            }
            break;
        }
        // A run in flight ends within its time limit; a window waits for
        // reads while they come, and for the stall time at most without.
        const auto now = TClock::now();
        if (progress_ != seen) {
            seen = progress_;
            stallUntil = now + stall;
        } else if (slot.state == eSlot::Waiting && !running_ && now >= stallUntil) {
            slot.state = eSlot::Alone;
            return kZipNotTried;
        }
        auto until = running_ ? TClock::time_point::max() : stallUntil;
        // The stop flag, and room come free in another folder or queue,
        // ring no bell here: they are looked at now and then.
        if (cancel != nullptr)
            until = std::min(until, now + kStopLook);
        if (!running_ && noRoomAt_ == progress_)
            until = std::min(until, now + kRoomLook);
        if (setup_.onWait)
            setup_.onWait();
        if (until == TClock::time_point::max())
            changed_.wait(lock);
        else
            changed_.wait_until(lock, until);
    }
}

std::unique_ptr<TZip> TZipQueue::ZipAlone()
{
    std::unique_ptr<TZip> zip = setup_.makeZip ? setup_.makeZip() : nullptr;
    if (zip != nullptr) {
        std::lock_guard<std::mutex> guard(lock_);
        if (!ended_)
            zip->SetCopyKeep(&keep_);
    }
    return zip;
}

void TZipQueue::Read(std::size_t index)
{
    if (index >= slots_.size())
        return;
    {
        std::lock_guard<std::mutex> guard(lock_);
        sSlot& slot = slots_[index];
        switch (slot.state) {
        case eSlot::Running:
            // Its run places it: let go once placed.
            slot.dropped = true;
            return;
        case eSlot::Ready:
            ready_.erase(index);
            held_ -= std::min(held_, slot.bytes);
            break;
        default:
            break;
        }
        slot.state = eSlot::Alone;
        ++progress_;
    }
    changed_.notify_all();
    keep_.Read(setup_.folder + u'/' + members_[index].innerPath);
}

void TZipQueue::End()
{
    {
        std::unique_lock<std::mutex> lock(lock_);
        ended_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !running_; });
    }
    keep_.ReleaseAll();
}

int TZipQueue::Runs() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return runs_;
}
