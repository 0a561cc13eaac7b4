// File hashers on a 1 GiB file in the page cache, at 100 % and 5 % coverage,
// next to the xxhsum command (XXH3, -H3) on the same file in the same run.
//
// The file is QUENLOWE_BENCH_FILE, or quenlowe-bench-1g.bin in the temporary
// folder; it is made once and read once beforehand so that it is cached.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include "lib/Crc3264.h"
#include "lib/Murmurhash3.h"
#include "lib/Xxhash.h"

namespace {

constexpr std::int64_t kFileSize = std::int64_t(1) << 30;

QString BenchFile()
{
    static const QString path = [] {
        const char* env = std::getenv("QUENLOWE_BENCH_FILE");
        QString p = env != nullptr ? QString::fromLocal8Bit(env)
                                   : QDir::temp().filePath(QStringLiteral("quenlowe-bench-1g.bin"));
        if (QFileInfo(p).size() != kFileSize) {
            QFile f(p);
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                std::string block(1 << 20, '\0');
                std::uint64_t x = 0x243F6A8885A308D3ULL;
                for (std::int64_t done = 0; done < kFileSize; done += std::int64_t(block.size())) {
                    for (char& c : block) {
                        x ^= x << 13;
                        x ^= x >> 7;
                        x ^= x << 17;
                        c = static_cast<char>(x);
                    }
                    f.write(block.data(), qint64(block.size()));
                }
            }
        }
        // Read it once so every run below finds it in the page cache.
        const int fd = ::open(QFile::encodeName(p).constData(), O_RDONLY);
        if (fd >= 0) {
            std::string buf(1 << 20, '\0');
            while (::read(fd, buf.data(), buf.size()) > 0) {
            }
            ::close(fd);
        }
        return p;
    }();
    return path;
}

void BM_Crc(benchmark::State& state, bool crc32)
{
    const QString path = BenchFile();
    for (auto _ : state) {
        TCrc3264File h(0, crc32);
        h.SetCoverage(static_cast<int>(state.range(0)));
        h.Open(path, 0);
        benchmark::DoNotOptimize(h.Hash(0, 0, nullptr));
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}

void BM_Crc32(benchmark::State& state) { BM_Crc(state, true); }
void BM_Crc64(benchmark::State& state) { BM_Crc(state, false); }

void BM_MurmurHash3(benchmark::State& state)
{
    const QString path = BenchFile();
    for (auto _ : state) {
        TMurmurHash3File h(4096);
        h.SetCoverage(static_cast<int>(state.range(0)));
        h.Open(path, 0);
        benchmark::DoNotOptimize(h.Hash(0, nullptr, nullptr));
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}

void BM_XxHash(benchmark::State& state)
{
    const QString path = BenchFile();
    for (auto _ : state) {
        TXxHashFile h(4096);
        h.SetCoverage(static_cast<int>(state.range(0)));
        h.Open(path, 0);
        benchmark::DoNotOptimize(h.Hash(0, 0, nullptr));
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}

// The reference: the xxhsum command, timed as a whole process.
void BM_XxhsumCommand(benchmark::State& state)
{
    const QString path = BenchFile();
    const std::string cmd = "xxhsum -H3 '" + path.toStdString() + "' >/dev/null 2>&1";
    if (std::system("command -v xxhsum >/dev/null 2>&1") != 0) {
        state.SkipWithError("xxhsum is not installed (Debian package xxhash)");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int rc = std::system(cmd.c_str());
        const auto end = std::chrono::steady_clock::now();
        if (rc != 0) {
            state.SkipWithError("xxhsum failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}

} // namespace

BENCHMARK(BM_Crc32)->Arg(100)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Crc64)->Arg(100)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MurmurHash3)->Arg(100)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_XxHash)->Arg(100)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_XxhsumCommand)->Unit(benchmark::kMillisecond)->UseManualTime();
