// Portable devices over a folder that stands for one, beside the same work
// on the folder itself, warm, in one run:
// - the walk of a device of 100,000 files in 1,000 folders (every object
//   listed, opened, its values read and handed on) beside the bare TFindFile
//   walk of its folder: goal within 3 times;
// - TWpdObject::Copy of a 256 MB object beside CopyFileW of the same file:
//   goal within 1.2 times.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "BenchWalk.h"
#include "devices/Wpd.h"
#include "platform/FileCopy.h"
#include "platform/FileSystem.h"
#include "platform/SystemPath.h"

namespace {

constexpr int kFolders = 1000;
constexpr int kFiles = 100000;
constexpr qint64 kBigSize = 256LL << 20;

// The device's folder: one storage, its folders, their files; and one big
// file in a storage of its own.
class TDeviceFolder
{
public:
    TDeviceFolder()
    {
        for (int f = 0; f < kFolders; ++f) {
            const QString folder = Storage() + QStringLiteral("/folder") + QString::number(f);
            QDir().mkpath(folder);
            for (int i = f; i < kFiles; i += kFolders) {
                QByteArray path;
                EncodePath(folder + QStringLiteral("/file") + QString::number(i) + QStringLiteral(".jpg"), path);
                const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd >= 0) {
                    (void)!::write(fd, "0123456789", std::size_t(1 + i % 10));
                    ::close(fd);
                }
            }
        }
        QDir().mkpath(dir.path() + QStringLiteral("/Big"));
        QFile big(BigFile());
        if (big.open(QIODevice::WriteOnly)) {
            QByteArray block(1 << 20, '\0');
            for (int i = 0; i < block.size(); ++i)
                block[i] = char(i * 131 + 7);
            for (qint64 written = 0; written < kBigSize; written += block.size())
                big.write(block);
        }
        sWpdSetup setup;
        setup.manager = MakeFolderWpdManager({{QStringLiteral("Phone"), dir.path()}});
        wpd = std::make_unique<TWpd>(std::move(setup));
    }
    QString Storage() const { return dir.path() + QStringLiteral("/Card"); }
    QString BigFile() const { return dir.path() + QStringLiteral("/Big/big.bin"); }
    QString Scratch() const { return scratch.path(); }

    std::unique_ptr<TWpd> wpd;

private:
    QTemporaryDir dir;
    QTemporaryDir scratch;
};

TDeviceFolder& Device()
{
    static TDeviceFolder device;
    return device;
}

// Counts what the walk hands on, as the file identification would take it.
class TCountingWalker : public TWpdWalker
{
public:
    bool WalkTerminated() const override { return false; }
    void WalkPausePoint() override {}
    bool WalkVerbose() const override { return false; }
    void ReportFileInProgress(const QString&, const QString&) override {}
    void WalkFile(const QString&, const WIN32_FIND_DATAW& entry, TWpdObject*) override
    {
        ++files;
        bytes += FindDataSize(entry);
    }
    void WalkFolder(const QString&) override { ++folders; }
    std::int64_t files = 0;
    std::int64_t folders = 0;
    std::uint64_t bytes = 0;
};

void BM_WpdFolderWalk(benchmark::State& state)
{
    TDeviceFolder& device = Device();
    std::int64_t files = 0;
    for (auto _ : state)
        files = WalkFileCount(device.Storage());
    state.counters["files"] = double(files);
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_WpdFolderWalk)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WpdDeviceWalk(benchmark::State& state)
{
    TDeviceFolder& device = Device();
    TWpdDevice* phone = device.wpd->FindDevice(QStringLiteral("Phone"));
    if (phone == nullptr || phone->Open() != 0) {
        state.SkipWithError("no device");
        return;
    }
    std::int64_t files = 0;
    for (auto _ : state) {
        TCountingWalker walker;
        phone->EnumerateAllContent(walker, QStringLiteral("Card"), QStringLiteral("#Phone/Card"));
        files = walker.files;
    }
    state.counters["files"] = double(files);
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_WpdDeviceWalk)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WpdFileCopy(benchmark::State& state)
{
    TDeviceFolder& device = Device();
    const QString target = device.Scratch() + QStringLiteral("/copy.bin");
    for (auto _ : state) {
        if (!CopyFileW(device.BigFile(), target, false))
            state.SkipWithError("copy failed");
        state.PauseTiming();
        DeleteFileW(target);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kBigSize);
}
BENCHMARK(BM_WpdFileCopy)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_WpdObjectCopy(benchmark::State& state)
{
    TDeviceFolder& device = Device();
    TWpdDevice* phone = device.wpd->FindDevice(QStringLiteral("Phone"));
    const QString target = device.Scratch() + QStringLiteral("/object.bin");
    for (auto _ : state) {
        TWpdObject object(phone, QStringLiteral("Big/big.bin"), QStringLiteral("#Phone/Big"));
        if (object.Open() != 0 || object.Copy(target) != 0)
            state.SkipWithError("copy failed");
        state.PauseTiming();
        DeleteFileW(target);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kBigSize);
}
BENCHMARK(BM_WpdObjectCopy)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace
