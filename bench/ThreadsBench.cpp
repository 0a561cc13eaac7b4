// Costs of the shared bases: a lookup and an insertion in the string pool
// (from one thread and from eight), appending to pointer arrays in both
// forms, and one work item handed to an idle work-queue thread until it has
// been processed (the wake-up latency).

#include <atomic>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include <QString>

#include "lib/LibClassPtrArray.h"
#include "lib/LibClassStringsBank.h"
#include "lib/ThreadPause.h"
#include "platform/WinHeap.h"

namespace {

TStringsBank* gBank = nullptr;
std::vector<QString>* gTexts = nullptr;

void BM_InternExisting(benchmark::State& state)
{
    if (state.thread_index() == 0) {
        gBank = new TStringsBank(true);
        gTexts = new std::vector<QString>;
        for (int i = 0; i < 10000; ++i) {
            const QString name = QStringLiteral("IMG_%1.JPG").arg(i, 5, 10, QChar(u'0'));
            gTexts->push_back(QStringLiteral("/home/user/Pictures/2023/Holidays/") + name);
            gBank->Intern(gTexts->back());
        }
    }
    std::size_t i = std::size_t(state.thread_index()) * 7919;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gBank->Intern((*gTexts)[i % gTexts->size()]));
        i += 13;
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        delete gBank;
        delete gTexts;
        gBank = nullptr;
        gTexts = nullptr;
    }
}
BENCHMARK(BM_InternExisting)->Threads(1)->Threads(8)->UseRealTime();

void BM_InternNew(benchmark::State& state)
{
    TStringsBank bank(true);
    std::vector<QString> texts;
    for (int i = 0; i < 100000; ++i)
        texts.push_back(QStringLiteral("/home/user/Music/Album %1/Track.flac").arg(i));
    std::size_t i = 0;
    for (auto _ : state) {
        if (i == texts.size()) {
            state.PauseTiming();
            bank.Clear();
            i = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(bank.Intern(texts[i++]));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InternNew);

void BM_PtrArrayAdd(benchmark::State& state)
{
    const auto n = std::int32_t(state.range(0));
    for (auto _ : state) {
        TPtrArray* array = NewPtrArray();
        for (std::int32_t i = 0; i < n; ++i)
            array->Add(array);
        benchmark::DoNotOptimize(array->items);
        FreePtrArray(array);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PtrArrayAdd)->Arg(10)->Arg(1000)->Arg(100000);

void BM_PtrArrayAppendOnHeap(benchmark::State& state)
{
    const auto n = std::int32_t(state.range(0));
    for (auto _ : state) {
        TPrivateHeap heap;
        TPtrArray array{0, nullptr};
        for (std::int32_t i = 0; i < n; ++i) {
            const std::int32_t capacity = TPtrArray::NextCapacity(array.count + 1);
            if (capacity != 0 && !array.Reserve(&heap, capacity))
                break;
            array.items[array.count++] = &heap;
        }
        benchmark::DoNotOptimize(array.items);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PtrArrayAppendOnHeap)->Arg(10)->Arg(1000)->Arg(100000);

class TCountingStack : public TStackTh
{
public:
    TCountingStack() : TStackTh(40) {}
    void DisposeItem(void*) override {}
    std::atomic<std::int64_t> processed{0};

protected:
    void ProcessItem(void*) override { processed.fetch_add(1, std::memory_order_release); }
};

void BM_StackThWakeUp(benchmark::State& state)
{
    auto stack = TThread::Create<TCountingStack>();
    std::int64_t pushed = 0;
    for (auto _ : state) {
        stack->Push(&pushed, false, false);
        ++pushed;
        while (stack->processed.load(std::memory_order_acquire) != pushed) {
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StackThWakeUp)->UseRealTime();

} // namespace
