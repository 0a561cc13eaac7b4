// The actions of the file jobs at the sizes a user's disk gives them: 1 GiB
// copied between two folders of one disk (one 512 MiB file and 10,000 small
// files, each checked against its recorded facts, through a temporary name),
// and 10,000 files moved within a file system, each beside the coreutils
// command on the same data in the same run (cp -r, mv); and how long a
// cancel takes to stop the big copy. The data lives in a temporary folder
// for the run only.

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include "common/TestUtil.h"
#include "platform/ChildProcess.h"
#include "platform/FileActions.h"
#include "platform/SystemPath.h"
#include "platform/WinError.h"

namespace {

constexpr int kSmallFiles = 10000;
constexpr std::int64_t kBigSize = std::int64_t(512) << 20;
constexpr std::int64_t kSmallSize = kBigSize / kSmallFiles;

QByteArray Native(const QString& path)
{
    QByteArray bytes;
    EncodePath(path, bytes);
    return bytes;
}

bool WriteFile(const QString& path, const QByteArray& block, std::int64_t size, std::int64_t seed)
{
    const int fd = ::open(Native(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = true;
    for (std::int64_t done = 0; ok && done < size;) {
        // Each file and each block its own bytes: nothing a copy could share.
        const qsizetype offset = qsizetype((seed * 7919 + done / block.size()) % 4096);
        const std::int64_t n = std::min<std::int64_t>(size - done, block.size() - offset);
        ok = ::write(fd, block.constData() + offset, std::size_t(n)) == n;
        done += n;
    }
    return ::close(fd) == 0 && ok;
}

// The source tree, made once: source/big.bin and source/small/f0 ... f9999,
// with the facts a search would have recorded of them.
class TFileData
{
public:
    static TFileData& Get()
    {
        static TFileData data;
        return data;
    }

    bool Ok() const { return ok_; }
    QString Root() const { return dir_.path(); }
    QString Source() const { return dir_.path() + QStringLiteral("/source"); }
    QString Big() const { return Source() + QStringLiteral("/big.bin"); }
    QString Small(int i) const { return Source() + QStringLiteral("/small/f") + QString::number(i); }
    const sExpectedFacts& BigFacts() const { return bigFacts_; }
    const sExpectedFacts& SmallFacts(int i) const { return smallFacts_[std::size_t(i)]; }
    // A folder name under the root that nothing holds yet.
    QString Fresh() { return dir_.path() + QStringLiteral("/out") + QString::number(++fresh_); }

    // Lets the disk take what was written, so that each measured run starts
    // without another's write-back.
    void Settle() const
    {
        const int fd = ::open(Native(dir_.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::syncfs(fd);
            ::close(fd);
        }
    }

private:
    TFileData() : dir_(QDir::tempPath() + QStringLiteral("/quenlowe-bench-files-XXXXXX"))
    {
        ok_ = dir_.isValid() && QDir().mkpath(Source() + QStringLiteral("/small"));
        const QByteArray block = testutil::PseudoRandomBytes((1 << 20) + 4096, 1);
        ok_ = ok_ && WriteFile(Big(), block, kBigSize, 0) && ReadFileFacts(Big(), bigFacts_) == ERROR_SUCCESS;
        smallFacts_.resize(kSmallFiles);
        for (int i = 0; ok_ && i < kSmallFiles; ++i)
            ok_ = WriteFile(Small(i), block, kSmallSize, i + 1)
                  && ReadFileFacts(Small(i), smallFacts_[std::size_t(i)]) == ERROR_SUCCESS;
        Settle();
    }

    QTemporaryDir dir_;
    bool ok_ = false;
    int fresh_ = 0;
    sExpectedFacts bigFacts_;
    std::vector<sExpectedFacts> smallFacts_;
};

void Remove(const QString& folder)
{
    RunProcessAndWait(QStringLiteral("rm"), {QStringLiteral("-rf"), folder});
}

// Puts the small files back where the facts were read (same inodes, sizes
// and times, so the facts stay true).
bool MoveBack(const TFileData& data, const QString& from)
{
    bool ok = true;
    for (int i = 0; i < kSmallFiles; ++i) {
        const QByteArray moved = Native(from + QStringLiteral("/f") + QString::number(i));
        ok = ::rename(moved.constData(), Native(data.Small(i)).constData()) == 0 && ok;
    }
    Remove(from);
    return ok;
}

// Times action, given a target folder that does not exist yet, once an
// iteration; tidy runs untimed after each. Either failing ends the run.
template <typename Action, typename Tidy>
void TimeEach(benchmark::State& state, Action action, Tidy tidy)
{
    TFileData& data = TFileData::Get();
    if (!data.Ok()) {
        state.SkipWithError("the data could not be made");
        return;
    }
    for (auto _ : state) {
        const QString target = data.Fresh();
        const bool done = action(data, target);
        state.PauseTiming();
        const bool tidied = tidy(data, target);
        state.ResumeTiming();
        if (!done || !tidied) {
            state.SkipWithError("the action failed");
            break;
        }
    }
}

bool RemoveCopy(TFileData& data, const QString& target)
{
    Remove(target);
    data.Settle();
    return true;
}

void BM_CopyCheckedFiles(benchmark::State& state)
{
    TimeEach(
        state,
        [](TFileData& data, const QString& target) {
            int code = CopyCheckedFile(data.Big(), data.BigFacts(), target + QStringLiteral("/big.bin"), nullptr);
            const QString small = target + QStringLiteral("/small/f");
            for (int i = 0; code == ERROR_SUCCESS && i < kSmallFiles; ++i)
                code = CopyCheckedFile(data.Small(i), data.SmallFacts(i), small + QString::number(i), nullptr);
            return code == ERROR_SUCCESS;
        },
        RemoveCopy);
    state.SetBytesProcessed(state.iterations() * kBigSize * 2);
}
BENCHMARK(BM_CopyCheckedFiles)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_CopyCpCommand(benchmark::State& state)
{
    TimeEach(
        state,
        [](TFileData& data, const QString& target) {
            return RunProcessAndWait(QStringLiteral("cp"), {QStringLiteral("-r"), data.Source(), target}) == 0;
        },
        RemoveCopy);
    state.SetBytesProcessed(state.iterations() * kBigSize * 2);
}
BENCHMARK(BM_CopyCpCommand)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_MoveCheckedFiles(benchmark::State& state)
{
    TimeEach(
        state,
        [](TFileData& data, const QString& target) {
            int code = ERROR_SUCCESS;
            for (int i = 0; code == ERROR_SUCCESS && i < kSmallFiles; ++i)
                code = MoveCheckedFile(data.Small(i), data.SmallFacts(i),
                                       target + QStringLiteral("/f") + QString::number(i), nullptr);
            return code == ERROR_SUCCESS;
        },
        MoveBack);
    state.SetItemsProcessed(state.iterations() * kSmallFiles);
}
BENCHMARK(BM_MoveCheckedFiles)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_MoveMvCommand(benchmark::State& state)
{
    QStringList arguments{QStringLiteral("-t"), QString()};
    for (int i = 0; i < kSmallFiles; ++i)
        arguments << TFileData::Get().Small(i);
    TimeEach(
        state,
        [&arguments](TFileData&, const QString& target) {
            arguments[1] = target;
            return QDir().mkpath(target) && RunProcessAndWait(QStringLiteral("mv"), arguments) == 0;
        },
        MoveBack);
    state.SetItemsProcessed(state.iterations() * kSmallFiles);
}
BENCHMARK(BM_MoveMvCommand)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// From the moment the flag is set to the moment the copy has returned, its
// temporary removed.
void BM_CancelBigCopy(benchmark::State& state)
{
    TFileData& data = TFileData::Get();
    if (!data.Ok()) {
        state.SkipWithError("the data could not be made");
        return;
    }
    for (auto _ : state) {
        std::atomic<bool> cancel{false};
        std::promise<void> started;
        bool signalled = false;
        sCopyControl control;
        control.cancel = &cancel;
        control.progress = [&](std::uint64_t done) {
            if (!signalled && done >= (std::uint64_t(64) << 20)) { // well under way
                signalled = true;
                started.set_value();
            }
        };
        const QString target = data.Fresh();
        int code = ERROR_SUCCESS;
        std::thread copier([&] {
            code = CopyCheckedFile(data.Big(), data.BigFacts(), target + QStringLiteral("/big.bin"), &control);
            if (!signalled) // failed before it was under way
                started.set_value();
        });
        started.get_future().wait();
        const auto from = std::chrono::steady_clock::now();
        cancel = true;
        copier.join();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count());
        Remove(target);
        if (code != ERROR_CANCELLED) {
            state.SkipWithError("the copy was not cancelled");
            break;
        }
    }
}
BENCHMARK(BM_CancelBigCopy)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

} // namespace
