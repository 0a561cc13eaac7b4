#include "platform/MappedRange.h"

#include <cstdint>
#include <mutex>

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Slots are read by the signal handler, so they hold only atomics and are
// never allocated or freed. base 0 = free, 1 = being filled.
struct sRangeSlot
{
    std::atomic<std::uintptr_t> base{0};
    std::atomic<std::size_t> size{0};
    std::atomic<std::atomic<bool>*> faulted{nullptr};
};

constexpr std::uint32_t kSlotCount = 4096;
constexpr std::uintptr_t kSlotFilling = 1;

sRangeSlot gSlots[kSlotCount];
// Counts registrations; unsigned, so that it wraps to 0 and the slot taken
// from it never turns negative however long the program runs.
std::atomic<std::uint32_t> gNextSlot{0};
std::uintptr_t gPageSize = 4096;
struct sigaction gPreviousAction;
std::once_flag gInstallOnce;

void OnSigbus(int sig, siginfo_t* info, void* context)
{
    const auto addr = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (auto& slot : gSlots) {
        const std::uintptr_t base = slot.base.load(std::memory_order_acquire);
        if (base <= kSlotFilling)
            continue;
        if (addr < base || addr - base >= slot.size.load(std::memory_order_relaxed))
            continue;
        // The page is gone from the file: put a private zero page in its place;
        // the faulting read is then retried and succeeds.
        void* page = reinterpret_cast<void*>(addr & ~(gPageSize - 1));
        if (mmap(page, gPageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0)
            == MAP_FAILED)
            break;
        if (std::atomic<bool>* flag = slot.faulted.load(std::memory_order_relaxed))
            flag->store(true, std::memory_order_relaxed);
        return;
    }
    // Not one of ours: hand it to whoever handled it before, or die as usual.
    if ((gPreviousAction.sa_flags & SA_SIGINFO) != 0 && gPreviousAction.sa_sigaction != nullptr) {
        gPreviousAction.sa_sigaction(sig, info, context);
        return;
    }
    if (gPreviousAction.sa_handler != SIG_DFL && gPreviousAction.sa_handler != SIG_IGN
        && gPreviousAction.sa_handler != nullptr) {
        gPreviousAction.sa_handler(sig);
        return;
    }
    signal(SIGBUS, SIG_DFL); // the faulting instruction runs again and ends the process
}

void InstallHandler()
{
    gPageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    struct sigaction action = {};
    action.sa_sigaction = OnSigbus;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &gPreviousAction);
}

} // namespace

int RegisterMappedRange(const void* base, std::size_t size, std::atomic<bool>* faulted)
{
    std::call_once(gInstallOnce, InstallHandler);
    const std::uint32_t start = gNextSlot.fetch_add(1, std::memory_order_relaxed) % kSlotCount;
    for (std::uint32_t i = 0; i < kSlotCount; ++i) {
        const std::uint32_t index = (start + i) % kSlotCount;
        sRangeSlot& slot = gSlots[index];
        std::uintptr_t expected = 0;
        if (!slot.base.compare_exchange_strong(expected, kSlotFilling, std::memory_order_acquire))
            continue;
        slot.size.store(size, std::memory_order_relaxed);
        slot.faulted.store(faulted, std::memory_order_relaxed);
        slot.base.store(reinterpret_cast<std::uintptr_t>(base), std::memory_order_release);
        return static_cast<int>(index);
    }
    return -1;
}

void UnregisterMappedRange(int slot)
{
    if (slot < 0 || slot >= static_cast<int>(kSlotCount))
        return;
    gSlots[slot].base.store(0, std::memory_order_release);
}

void SetMappedRangeRegistrationCount(std::uint32_t count)
{
    gNextSlot.store(count, std::memory_order_relaxed);
}
