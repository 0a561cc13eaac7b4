#include "devices/ZipQueue.h"

#include <algorithm>
#include <chrono>
#include <unordered_set>

#include "devices/ZipCopies.h"
#include "platform/WinError.h"

namespace {

// A member's share of the window is at most this, an unknown size this
// too: far past any window, and the sum of 100,000 of them stays in range.
constexpr std::uint64_t kLargestShare = std::uint64_t(1) << 44;

// How often a waiting reader looks at its stop flag, which rings no bell.
constexpr auto kStopLook = std::chrono::milliseconds(50);

} // namespace

TZipQueue::TZipQueue(std::vector<sZipMember> members, sZipQueueSetup setup)
    : members_(std::move(members)), setup_(std::move(setup))
{
    if (setup_.archives.empty())
        setup_.archives.emplace_back();
    window_ = setup_.window;
    if (window_ == 0 && setup_.archives.front().makeZip)
        if (const std::unique_ptr<TZip> zip = setup_.archives.front().makeZip())
            window_ = zip->BatchBytes();
    window_ = std::min(std::max<std::uint64_t>(window_, 1), kLargestShare);
    slots_.resize(members_.size());
    before_.resize(members_.size() + 1);
    for (std::size_t i = 0; i < members_.size(); ++i) {
        const std::uint64_t size = members_[i].size;
        slots_[i].bytes = size == ~std::uint64_t(0) ? kLargestShare : std::min(size, kLargestShare);
        if (i < setup_.archiveOf.size() && setup_.archiveOf[i] < setup_.archives.size())
            slots_[i].archive = setup_.archiveOf[i];
        before_[i + 1] = before_[i] + slots_[i].bytes;
    }
    bell_ = std::make_unique<TCopyRoomsFreedBell>(lock_, changed_);
}

TZipQueue::~TZipQueue()
{
    End();
    bell_.reset();
}

void TZipQueue::Walk(std::size_t start, std::uint64_t budget, bool back, std::vector<std::size_t>& plan) const
{
    plan.clear();
    const std::uint32_t archive = slots_[start].archive;
    std::uint64_t sum = 0;
    std::uint32_t most = ~std::uint32_t(0);
    // Forward from start; then, asked for, back from it.
    for (int way = 0; way < (back ? 2 : 1); ++way)
        for (std::size_t i = way == 0 ? start : start - 1; i < slots_.size() && (way == 0 || i + 1 > first_);
             way == 0 ? ++i : --i) {
            const sSlot& slot = slots_[i];
            // A member larger than the window goes alone.
            if (slot.state != eSlot::Waiting || slot.bytes > window_)
                continue;
            if (slot.bytes > budget - sum)
                break;
            sum += slot.bytes;
            // Another archive's member keeps its room for its own run.
            if (slot.archive != archive)
                continue;
            most = std::min(most, slot.most);
            if (plan.size() >= most)
                break;
            plan.push_back(i);
        }
}

std::size_t TZipQueue::FirstWaitingFrom(std::size_t at) const
{
    while (at < slots_.size()
           && (slots_[at].state != eSlot::Waiting || slots_[at].bytes > window_ || !ArchiveOf(at).makeZip))
        ++at;
    return at;
}

std::uint64_t TZipQueue::WalkFrom(std::size_t start, bool back, std::uint64_t budget, std::uint32_t archive,
                                  const std::vector<std::size_t>& stops, std::uint32_t& most,
                                  std::vector<std::size_t>& plan, std::unordered_set<std::size_t>& planned) const
{
    std::uint64_t sum = 0;
    for (std::size_t i = start; i < slots_.size() && plan.size() < most; i = back ? i - 1 : i + 1) {
        const sSlot& slot = slots_[i];
        // A member larger than the window goes alone.
        if (slot.state != eSlot::Waiting || slot.bytes > window_) {
            if (back && i == 0)
                break;
            continue;
        }
        // Another front's members are its own.
        if ((i != start && std::binary_search(stops.begin(), stops.end(), i)) || planned.count(i) > 0)
            break;
        if (slot.bytes > budget - sum)
            break;
        sum += slot.bytes;
        // Another archive's member keeps its room for its own run.
        if (slot.archive == archive) {
            most = std::min(most, slot.most);
            if (plan.size() >= most)
                break;
            plan.push_back(i);
            planned.insert(i);
        }
        if (back && i == 0)
            break;
    }
    return sum;
}

void TZipQueue::WalkFronts(std::size_t index, std::uint64_t budget, bool others, std::vector<std::size_t>& plan) const
{
    plan.clear();
    const std::uint32_t archive = slots_[index].archive;
    const std::thread::id me = std::this_thread::get_id();
    const auto found = at_.find(me);
    const bool back = found != at_.end() && found->second.back;
    // Where each other reader reads now, forward from its member (or back,
    // for one that reads back), and, while some readers have yet to come,
    // from the first member waiting. A reader within a window after another
    // is served by that one's walk: one front.
    std::vector<std::size_t> fronts;
    std::vector<std::size_t> backs;
    if (others) {
        for (const auto& [reader, at] : at_)
            if (reader != me)
                (at.back ? backs : fronts).push_back(at.back ? at.at : FirstWaitingFrom(at.at));
        if (met_.size() + left_ < std::size_t(std::max(setup_.readers, 0)))
            fronts.push_back(first_);
    }
    if (!back) {
        fronts.push_back(index);
        // The members waiting within a window before its own go with it.
        if (first_ < index && before_[index] - before_[first_] <= window_)
            fronts.push_back(first_);
    }
    std::sort(fronts.begin(), fronts.end());
    fronts.erase(std::unique(fronts.begin(), fronts.end()), fronts.end());
    while (!fronts.empty() && fronts.back() >= slots_.size())
        fronts.pop_back();
    std::vector<std::size_t> joined;
    for (const std::size_t at : fronts)
        if (joined.empty() || before_[at] - before_[joined.back()] > window_)
            joined.push_back(at);
    // The asker's front: the start of the one it joined, when its member
    // is within the budget from there; else its own member.
    std::size_t own = index;
    if (!back) {
        const auto after = std::upper_bound(joined.begin(), joined.end(), index);
        if (after != joined.begin() && before_[index + 1] - before_[*(after - 1)] <= budget)
            own = *(after - 1);
    }
    std::vector<std::size_t> stops = joined;
    stops.insert(stops.end(), backs.begin(), backs.end());
    if (back)
        stops.push_back(index);
    std::sort(stops.begin(), stops.end());
    std::vector<std::pair<std::size_t, bool>> walks{{own, back}};
    for (const std::size_t at : joined)
        if (at != own)
            walks.emplace_back(at, false);
    for (const std::size_t at : backs)
        if (at != own)
            walks.emplace_back(at, true);
    // A front whose share would hold no member of the run's archive (its
    // reader reads another archive's members next) has none.
    std::unordered_set<std::size_t> planned;
    if (walks.size() > 1) {
        const std::uint64_t share = budget / walks.size();
        std::vector<std::size_t> probe;
        std::unordered_set<std::size_t> probed;
        walks.erase(std::remove_if(walks.begin() + 1, walks.end(),
                                   [&](const std::pair<std::size_t, bool>& walk) {
                                       std::uint32_t any = ~std::uint32_t(0);
                                       probe.clear();
                                       probed.clear();
                                       WalkFrom(walk.first, walk.second, share, archive, stops, any, probe, probed);
                                       return probe.empty();
                                   }),
                    walks.end());
    }
    // Each front its share of the budget; the asker's own member at least.
    std::uint32_t most = ~std::uint32_t(0);
    std::uint64_t left = budget;
    for (std::size_t k = 0; k < walks.size() && plan.size() < most; ++k) {
        const auto [start, backward] = walks[k];
        const std::uint64_t reach = backward ? slots_[index].bytes : before_[index + 1] - before_[own];
        const std::uint64_t share =
            k == 0 ? std::min(budget, std::max(budget / walks.size(), reach)) : left / (walks.size() - k);
        left -= std::min(left, WalkFrom(start, backward, share, archive, stops, most, plan, planned));
    }
    // In the order of the walks: a room that takes a part takes the asker's first.
}

void TZipQueue::LetGoReady(std::size_t index, std::uint64_t need, bool any, std::vector<std::size_t>& letGo)
{
    letGo.clear();
    // Those after index, the farthest first; with any and none after it,
    // those before it.
    const bool after = !ready_.empty() && *ready_.rbegin() > index;
    for (auto at = ready_.rbegin(); at != ready_.rend() && window_ - std::min(window_, held_) < need;) {
        const std::size_t i = *at;
        if (i <= index && (after || !any))
            break;
        LetGo(i, letGo);
        at = std::make_reverse_iterator(ready_.erase(std::next(at).base()));
    }
}

void TZipQueue::LetGo(std::size_t i, std::vector<std::size_t>& letGo)
{
    sSlot& slot = slots_[i];
    slot.state = eSlot::Waiting;
    held_ -= std::min(held_, slot.bytes);
    first_ = std::min(first_, i);
    letGo.push_back(i);
}

void TZipQueue::LetGoBehind(std::size_t index, bool back, std::vector<std::size_t>& letGo)
{
    letGo.clear();
    for (auto at = ready_.begin(); at != ready_.end();) {
        const std::size_t i = *at;
        if (back ? i < index : i > index) {
            ++at;
            continue;
        }
        LetGo(i, letGo);
        at = ready_.erase(at);
    }
}

void TZipQueue::Release(std::unique_lock<std::mutex>& lock, const std::vector<std::size_t>& members)
{
    std::vector<QString> paths;
    paths.reserve(members.size());
    for (const std::size_t i : members)
        paths.push_back(CopyPath(i));
    changed_.notify_all();
    lock.unlock();
    for (const QString& path : paths)
        keep_.Read(path);
    lock.lock();
}

bool TZipQueue::Plan(std::size_t index, bool stuck, std::vector<std::size_t>& plan, std::vector<std::size_t>& letGo)
{
    plan.clear();
    letGo.clear();
    sSlot& slot = slots_[index];
    const auto reader = at_.find(std::this_thread::get_id());
    // Larger than the window itself, or asked for by a reader that jumps
    // from member to member, out of the queue's order: alone, rather than
    // make members around it that it does not read next.
    if (!ArchiveOf(index).makeZip || slot.bytes > window_ || (reader != at_.end() && reader->second.jumps >= 2)) {
        slot.state = eSlot::Alone;
        return false;
    }
    // The cache's room refused a run, and neither a member of the queue
    // was asked for or read since nor room came free anywhere: the queue
    // waits for reads. With no room held in the process that could come
    // free, or with no reader left to read, the members made and not asked
    // for are let go; with none, the member goes alone (its room may take
    // the place of kept copies, or is refused as such).
    if (noRoomAt_ == progress_ && noRoomFreed_ == CopyRoomsFreed()) {
        if (stuck || (held_ == 0 && !noRoomHeld_)) {
            LetGoReady(index, ~std::uint64_t(0), true, letGo);
            if (letGo.empty()) {
                slot.state = eSlot::Alone;
            }
        }
        return false;
    }
    // A member larger than the window is never run by the queue: waiting
    // for its reader, it does not hold the queue's place back.
    first_ = FirstWaitingFrom(first_);
    // A run waits until the window has room for three quarters of itself,
    // or for all that is left, or holds nothing: the window reads empty
    // before it is filled again, rather than a member or two at a time.
    std::uint64_t budget = window_ > held_ ? window_ - held_ : 0;
    const std::uint64_t rest = before_[slots_.size()] - before_[first_];
    const bool enough = held_ == 0 || budget >= window_ - window_ / 4 || budget >= rest;
    if (!enough || slot.bytes > budget) {
        // No other read coming: the members made behind the reader, which it
        // does not read next, make room.
        if (stuck) {
            LetGoBehind(index, reader != at_.end() && reader->second.back, letGo);
            if (!letGo.empty())
                return false;
        }
        // A reader waits for reads. The first member waiting waits only for
        // members before it, whose readers wait for nothing: those after it
        // may all be read after it. Without them, or with no reader left to
        // read, it runs what the window has room for, making room for
        // itself by letting go of the members made after it (any, when
        // stuck).
        const bool before = !ready_.empty() && *ready_.begin() < index;
        if (!stuck && (index != first_ || before || met_.size() > 1))
            return false;
        if (slot.bytes > budget) {
            // The members made after it may be other readers' next ones:
            // let go only once no other read is coming.
            if (!stuck)
                return false;
            LetGoReady(index, slot.bytes, true, letGo);
            if (letGo.empty()) {
                slot.state = eSlot::Alone;
            }
            return false;
        }
    }
    // The members waiting from where each reader reads, its own first, as
    // many as the window has room for; run early, its own alone.
    WalkFronts(index, budget, (enough && slot.bytes <= budget) || stuck, plan);
    if (std::find(plan.begin(), plan.end(), index) == plan.end() && stuck) {
        Walk(index, budget, true, plan);
        if (plan.empty() || plan.front() != index) {
            slot.state = eSlot::Alone;
            plan.clear();
        }
    }
    return !plan.empty();
}

void TZipQueue::Run(std::unique_lock<std::mutex>& lock, const std::vector<std::size_t>& plan,
                    const std::atomic<bool>* cancel)
{
    running_ = true;
    const sZipQueueArchive& archive = ArchiveOf(plan.front());
    for (const std::size_t i : plan) {
        slots_[i].state = eSlot::Running;
        held_ += slots_[i].bytes;
    }
    lock.unlock();
    std::vector<int> codes(plan.size(), kZipNotTried);
    bool ran = false;
    // When the cache's room refused the run: whether room was held
    // elsewhere then, and the rooms freed it was decided at.
    bool heldWhenRefused = false;
    std::uint64_t freedWhenRefused = 0;
    // Whatever happens, the members go back to the queue with a state.
    try {
        const std::unique_ptr<TZip> zip = archive.makeZip();
        if (zip != nullptr) {
            zip->SetCopyKeep(&keep_);
            zip->SetCancel(cancel);
            // While room held elsewhere may come free, a run takes half the
            // window or all it asks for, rather than a member or two.
            std::uint64_t planned = 0;
            for (const std::size_t i : plan)
                planned += slots_[i].bytes;
            zip->SetBatchLeast(std::min(planned, window_ / 2));
            std::vector<sZipMember> asked;
            std::vector<std::size_t> at;
            for (std::size_t k = 0; k < plan.size(); ++k) {
                const sZipMember& member = members_[plan[k]];
                // A copy there as listed is kept rather than made again.
                if (archive.current && archive.current(plan[k])
                    && zip->KeepCopy(archive.folder + u'/' + member.innerPath, member.size)) {
                    codes[k] = 0;
                    continue;
                }
                asked.push_back(member);
                at.push_back(k);
            }
            if (!asked.empty()) {
                std::vector<int> results;
                zip->ExtractMembersTo(asked, archive.folder, results);
                ran = true;
                heldWhenRefused = zip->RoomHeldWhenRefused();
                freedWhenRefused = zip->RoomFreedWhenRefused();
                for (std::size_t j = 0; j < at.size() && j < results.size(); ++j) {
                    codes[at[j]] = results[j];
                    if (results[j] == 0 && archive.made)
                        archive.made(plan[at[j]]);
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
    // Members given back by a failed run go to runs of half as many.
    const std::uint32_t half = std::uint32_t(std::max<std::size_t>(1, plan.size() / 2));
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
        } else if (code == kZipAgain && plan.size() > 1) {
            slot.state = eSlot::Waiting;
            slot.most = std::min(slot.most, half);
            first_ = std::min(first_, i);
        } else if (code == kZipBlamed && !slot.blamed) {
            slot.state = eSlot::Waiting;
            slot.blamed = true;
            first_ = std::min(first_, i);
        } else if (code == kZipBlamed) {
            slot.state = eSlot::Failed;
            slot.code = kZipBlamedError;
        } else if (code == kZipNotTried || code == kZipAgain) {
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
        noRoomFreed_ = freedWhenRefused;
        noRoomHeld_ = heldWhenRefused;
    }
    changed_.notify_all();
    if (!dropped.empty()) {
        lock.unlock();
        for (const std::size_t i : dropped)
            keep_.Read(CopyPath(i));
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
    const std::thread::id me = std::this_thread::get_id();
    {
        met_.insert(me);
        // A reader reads back when it asks for a member a little before the
        // one it asked for last; it jumps when it asks for one more than a
        // window away.
        const auto at = at_.find(me);
        if (at == at_.end()) {
            at_[me] = sReaderAt{index, false, 0};
        } else if (at->second.at != index) {
            sReaderAt& reader = at->second;
            const std::uint64_t from = before_[reader.at];
            const std::uint64_t to = before_[index];
            if ((to > from ? to - from : from - to) > window_) {
                ++reader.jumps;
                reader.back = false;
            } else {
                reader.jumps = 0;
                reader.back = index < reader.at;
            }
            reader.at = index;
        }
    }
    std::uint64_t seen = progress_;
    auto stallUntil = TClock::now() + stall;
    std::vector<std::size_t> plan;
    std::vector<std::size_t> letGo;
    for (;;) {
        // An ended queue keeps nothing: its member is extracted alone.
        if (ended_)
            return kZipNotTried;
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed))
            return ERROR_CANCELLED;
        const auto now = TClock::now();
        if (progress_ != seen) {
            seen = progress_;
            stallUntil = now + stall;
        }
        sSlot& slot = slots_[index];
        switch (slot.state) {
        case eSlot::Ready:
            slot.state = eSlot::Handed;
            ready_.erase(index);
            held_ -= std::min(held_, slot.bytes);
            // Its reader reads it now: no room deletes it.
            keep_.Hand(CopyPath(index));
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
                // Every other reader waits (or the stall time passed without
                // a read): none will read a member made before it asks.
                const bool stuck = now >= stallUntil || Stuck(index);
                if (Plan(index, stuck, plan, letGo)) {
                    Run(lock, plan, cancel);
                    continue;
                }
                if (slot.state == eSlot::Alone)
                    return kZipNotTried;
                if (!letGo.empty()) {
                    Release(lock, letGo);
                    continue;
                }
            }
            break;
        }
        // A run in flight ends within its time limit; a window waits for
        // reads, a refused run for room to come free, and both for the
        // other readers to wait too, the stall time at most.
        auto until = running_ ? TClock::time_point::max() : stallUntil;
        if (cancel != nullptr)
            until = std::min(until, now + kStopLook);
        if (setup_.onWait)
            setup_.onWait();
        // The last reader to wait tells the others: none may be left to read.
        if (Stuck(index))
            changed_.notify_all();
        waitingFor_.push_back(index);
        if (until == TClock::time_point::max())
            changed_.wait(lock);
        else
            changed_.wait_until(lock, until);
        waitingFor_.erase(std::find(waitingFor_.begin(), waitingFor_.end(), index));
    }
}

bool TZipQueue::Stuck(std::size_t index) const
{
    // The caller is the one reader left to read: the others left, or never
    // were, or wait for a member the queue has not made (one whose member
    // was made is about to read it), all later in the queue's order than
    // the caller's, so that the first of them goes on and the others wait
    // for it.
    const std::size_t readers = std::max(std::size_t(std::max(setup_.readers, 0)), met_.size() + left_);
    std::size_t blocked = 0;
    for (const std::size_t i : waitingFor_) {
        if (slots_[i].state != eSlot::Waiting)
            continue;
        if (i < index)
            return false;
        ++blocked;
    }
    return readers <= left_ + blocked + 1;
}

void TZipQueue::Leave()
{
    std::lock_guard<std::mutex> guard(lock_);
    // Whether it met the queue or not. A thread that asks again afterwards
    // (a new reader on a thread of the same id) is met anew.
    const std::thread::id me = std::this_thread::get_id();
    met_.erase(me);
    at_.erase(me);
    ++left_;
    if (!waitingFor_.empty())
        changed_.notify_all();
}

std::unique_ptr<TZip> TZipQueue::ZipAlone(std::size_t index)
{
    const sZipQueueArchive& archive = setup_.archives[index < slots_.size() ? slots_[index].archive : 0];
    std::unique_ptr<TZip> zip = archive.makeZip ? archive.makeZip() : nullptr;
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
    keep_.Read(CopyPath(index));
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
