// The audio fingerprint, one thread, on 15 s of 44.1 kHz stereo PCM (a
// synthesised melody) fed in blocks of 4096 frames, as a decoder feeds it:
// - one file: InitNewAudio, PushSamples until the engine asks for no more,
//   ComputeHash; beside the floor, one plain pass summing the same PCM;
// - its parts: the feeding alone, ComputeHash alone, and the 24 DFTs and
//   DCTs of a hash alone (without the filter bank).
// The counters "allocs/file" and "bytes/file" count operator new calls and
// bytes of the files in the timed loop, after a first file outside it.

#include <algorithm>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/AllocationCount.h"
#include "common/PcmMelody.h"
#include "fingerprint/AudioHash.h"

namespace {

constexpr std::int32_t kChannels = 2;
constexpr std::int32_t kBlock = 4096;

// Enough for 94500 samples at every 7th frame after the start of the sound.
const std::vector<std::int16_t>& Pcm()
{
    static const std::vector<std::int16_t> pcm = [] {
        testutil::sMelody melody;
        melody.seconds = 15.1;
        return testutil::MelodyPcm(melody);
    }();
    return pcm;
}

std::uint32_t gWords[kAudioSubHashCount];

sAudioItemOps Ops()
{
    sAudioItemOps ops;
    ops.AudioSubHashes = [](TScanItem*) { return gWords; };
    return ops;
}

TScanItem* const kItem = reinterpret_cast<TScanItem*>(&gWords);

TAudioStreamInfo Stream()
{
    TAudioStreamInfo info;
    info.SampleRate = 44100;
    info.Channels = kChannels;
    info.BytesPerSample = 2;
    info.DurationMs = 15100;
    return info;
}

// Feeds the blocks until the engine asks for no more.
std::int32_t Feed(TAudioHash& hash, TAudioStreamInfo& info)
{
    const std::vector<std::int16_t>& pcm = Pcm();
    const std::int64_t frames = std::int64_t(pcm.size()) / kChannels;
    hash.InitNewAudio(kItem, &info);
    std::int32_t lacking = hash.capacity;
    for (std::int64_t at = 0; at < frames && lacking > 0; at += kBlock)
        lacking = hash.PushSamples(pcm.data() + at * kChannels,
                                   static_cast<std::int32_t>(std::min<std::int64_t>(kBlock, frames - at)), kChannels);
    return lacking;
}

// Allocations of the files, counted around each file alone (the benchmark
// loop may allocate when it ends).
struct sFileAllocations
{
    std::uint64_t calls = 0;
    std::uint64_t bytes = 0;

    void Add(const testutil::TAllocationCount& count)
    {
        calls += count.Calls();
        bytes += count.Bytes();
    }
    void Report(benchmark::State& state) const
    {
        state.counters["allocs/file"] = double(calls) / double(state.iterations());
        state.counters["bytes/file"] = double(bytes) / double(state.iterations());
    }
};

void BM_AudioHashFile(benchmark::State& state)
{
    TAudioHash hash(Ops());
    TAudioStreamInfo info = Stream();
    Feed(hash, info);
    hash.ComputeHash(&info);
    if (info.Error != 0)
        state.SkipWithError("the sound does not fill the buffer");
    sFileAllocations allocations;
    for (auto _ : state) {
        testutil::TAllocationCount count;
        info = Stream();
        Feed(hash, info);
        hash.ComputeHash(&info);
        benchmark::DoNotOptimize(gWords);
        allocations.Add(count);
    }
    allocations.Report(state);
}
BENCHMARK(BM_AudioHashFile)->Unit(benchmark::kMicrosecond);

// The floor: every sample of the same blocks read once.
void BM_AudioHashFloor(benchmark::State& state)
{
    const std::vector<std::int16_t>& pcm = Pcm();
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (std::size_t at = 0; at < pcm.size(); at += kBlock * kChannels) {
            const std::size_t end = std::min(pcm.size(), at + kBlock * kChannels);
            for (std::size_t i = at; i < end; ++i)
                sum += pcm[i];
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_AudioHashFloor)->Unit(benchmark::kMicrosecond);

void BM_AudioHashFeed(benchmark::State& state)
{
    TAudioHash hash(Ops());
    TAudioStreamInfo info = Stream();
    sFileAllocations allocations;
    for (auto _ : state) {
        testutil::TAllocationCount count;
        info = Stream();
        benchmark::DoNotOptimize(Feed(hash, info));
        allocations.Add(count);
    }
    allocations.Report(state);
}
BENCHMARK(BM_AudioHashFeed)->Unit(benchmark::kMicrosecond);

void BM_AudioHashCompute(benchmark::State& state)
{
    TAudioHash hash(Ops());
    TAudioStreamInfo info = Stream();
    Feed(hash, info);
    for (auto _ : state) {
        hash.ComputeHash(&info);
        benchmark::DoNotOptimize(gWords);
    }
}
BENCHMARK(BM_AudioHashCompute)->Unit(benchmark::kMicrosecond);

// The 24 frames' transforms: a 2048-point DFT with window and a 32-point DCT.
void BM_AudioHashTransforms(benchmark::State& state)
{
    TAudioHash hash(Ops());
    TAudioStreamInfo info = Stream();
    Feed(hash, info);
    const std::int32_t stride = (hash.capacity - 2456) / 7;
    for (auto _ : state) {
        for (std::int32_t s = 0; s < 8; ++s)
            for (std::int32_t f = 0; f < 3; ++f) {
                hash.dft->Transform(hash.buffer.get() + s * stride + f * 204, true);
                hash.dct->FastDCT(hash.melBank->energies.data());
            }
        benchmark::DoNotOptimize(hash.dft->output.values[1].power);
        benchmark::DoNotOptimize(hash.dct->result[1]);
    }
}
BENCHMARK(BM_AudioHashTransforms)->Unit(benchmark::kMicrosecond);

} // namespace
