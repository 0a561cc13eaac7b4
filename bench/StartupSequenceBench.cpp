// The start-up sequence as a user meets it, beside what it cannot go below:
// - a warm start (data packs installed, a cache database of 100,000 file
//   rows, 10,000 files in the thumbnail cache) from InitExe until the
//   database's opening answers 0, then the shut-down, beside opening that
//   database alone;
// - the three installs of a first start (copy, unscramble, unpack, rename)
//   beside the archive tool unpacking the same archives unscrambled.
// Each side is timed over the same rounds in one run; the counters give the
// median seconds of each side and the ratio (goals: 2 and 1.3).
//
// The user's folders and settings store are pointed at a temporary folder
// before anything reads them.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/Lang.h"
#include "app/Logs.h"
#include "app/MsgDlg.h"
#include "dblite/DBLiteDesc.h"
#include "decode/AVcodec.h"
#include "lib/CharCrypt.h"
#include "lib/LibGenFileSystem.h"
#include "lib/LibSpec.h"
#include "platform/ChildProcess.h"
#include "platform/Registry.h"
#include "startup/InitExe.h"
#include "startup/Settings.h"
#include "startup/StartFile.h"

namespace {

constexpr int kFileRows = 100000;
constexpr int kThumbnails = 10000;
constexpr int kRounds = 5;

double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int WaitOpened(TDBLiteDesc& db)
{
    int state = db.GetOpenState();
    while (state == 1) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        state = db.GetOpenState();
    }
    return state;
}

// A user of its own: folders, settings store, runtime folder.
class TBenchUser
{
public:
    TBenchUser()
    {
        for (const char* sub : {"config", "data", "cache", "run"})
            QDir().mkpath(root.filePath(QLatin1String(sub)));
        QFile::setPermissions(root.filePath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ::setenv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("config")).toLocal8Bit().constData(), 1);
        ::setenv("XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toLocal8Bit().constData(), 1);
        ::setenv("XDG_CACHE_HOME", root.filePath(QStringLiteral("cache")).toLocal8Bit().constData(), 1);
        ::setenv("XDG_RUNTIME_DIR", root.filePath(QStringLiteral("run")).toLocal8Bit().constData(), 1);
        TRegistry::SetStoreFile(root.filePath(QStringLiteral("Registry.db")));
        SetStartFileFolder(root.path());
        // An install folder as a user's: the program's packs only.
        QDir().mkpath(root.filePath(QStringLiteral("install")));
        for (const char* pack : {"Lang_x32.lib", "Misc1.lib", "Themes.lib"})
            QFile::copy(QStringLiteral(QUENLOWE_PACKS_DIR "/") + QLatin1String(pack),
                        root.filePath(QStringLiteral("install/") + QLatin1String(pack)));
        SetInstallFolder(root.filePath(QStringLiteral("install")));
        SetMsgDlgHandler([](const QString&, int, int, int, QObject*) { return mrOk; });
    }
    ~TBenchUser()
    {
        SetMsgDlgHandler({});
        SetInstallFolder(QString());
        SetStartFileFolder(QString());
        TRegistry::SetStoreFile(root.filePath(QStringLiteral("unused.db")));
    }

    QTemporaryDir root;
};

TBenchUser& BenchUser()
{
    static TBenchUser* user = new TBenchUser();
    return *user;
}

// Made before main: the working folder's path is fixed at its first use, and
// no benchmark may meet the real user's folders first.
const TBenchUser& kUser = BenchUser();

// What the main window frees before the start-up's own shut-down.
void ShutDown(TInitExe& initExe)
{
    delete gDBLiteDesc;
    gDBLiteDesc = nullptr;
    delete gLang;
    gLang = nullptr;
    FreeRessources();
    initExe.ExitExe();
}

void FillThumbnails();

void FillCache()
{
    TDBLiteTable& tf = *gDBLiteDesc->TF;
    std::uint8_t data[96];
    std::uint64_t state = 42;
    for (int i = 0; i < kFileRows; ++i) {
        std::memset(data, 0, sizeof data);
        for (int b = 0; b < 16; b += 8) {
            std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            z ^= z >> 31;
            std::memcpy(data + b, &z, 8);
        }
        TDBLiteWriteGuard writer(tf);
        if (tf.InsertRow(data, 0, false) == nullptr)
            throw std::runtime_error("insert refused");
    }
    FillThumbnails();
}

void FillThumbnails()
{
    const QByteArray thumbnail(2048, '\x7F');
    for (int i = 0; i < kThumbnails; ++i) {
        const QString shard = QStringLiteral("%1").arg(i % 256, 2, 16, QLatin1Char('0')).toUpper();
        QFile file(GetCacheDir(QStringLiteral("THUMB/Image/") + shard + QStringLiteral("/%1.jpg").arg(i)));
        if (!file.open(QIODevice::WriteOnly) || file.write(thumbnail) != thumbnail.size())
            throw std::runtime_error("thumbnail not written");
    }
}

void BM_WarmStartBesideDatabaseOpen(benchmark::State& state)
{
    BenchUser();
    DeleteDirTree(GetWorkingDir(), false);
    {
        // The first start installs the packs and stores the settings; the
        // cache is filled as searches would have.
        TInitExe first;
        if (!first.InitExe({}) || WaitOpened(*gDBLiteDesc) != 0)
            throw std::runtime_error("first start failed");
        FillCache();
        RegistrySaveStep1();
        ShutDown(first);
    }
    std::vector<double> starts;
    std::vector<double> opens;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            auto start = std::chrono::steady_clock::now();
            TInitExe initExe;
            if (!initExe.InitExe({}) || WaitOpened(*gDBLiteDesc) != 0)
                throw std::runtime_error("warm start failed");
            ShutDown(initExe);
            starts.push_back(Since(start));

            start = std::chrono::steady_clock::now();
            {
                TDBLiteDesc db(GetWorkingDir() + QStringLiteral("/DB"), kDBLiteDataVersion);
                if (db.Open(0, false) != 0 || WaitOpened(db) != 0)
                    throw std::runtime_error("database open failed");
            }
            opens.push_back(Since(start));
        }
    }
    state.counters["start_s"] = Median(starts);
    state.counters["db_open_s"] = Median(opens);
    state.counters["ratio"] = Median(starts) / Median(opens);
}
BENCHMARK(BM_WarmStartBesideDatabaseOpen)->Iterations(1)->Unit(benchmark::kSecond);

// The start-up's first log entry lists the working folder (10,000 thumbnails);
// the logger's end zips the log. Argument: 1 writes the log plain, 0 scrambled.
void BM_StartLogStepAndLogClose(benchmark::State& state)
{
    BenchUser();
    DeleteDirTree(GetWorkingDir(), false);
    if (CreateAllCacheDirectories() != 0)
        throw std::runtime_error("cache folders not made");
    FillThumbnails();
    gStartFileOptions.LogNoCrypt = state.range(0) != 0;
    const TInitExe initExe;
    std::vector<double> steps;
    std::vector<double> closes;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            auto start = std::chrono::steady_clock::now();
            PrepareLogsStep1(initExe);
            steps.push_back(Since(start));
            start = std::chrono::steady_clock::now();
            delete std::exchange(gLogs, nullptr);
            closes.push_back(Since(start));
        }
    }
    gStartFileOptions.LogNoCrypt = false;
    state.counters["step_s"] = Median(steps);
    state.counters["close_s"] = Median(closes);
}
BENCHMARK(BM_StartLogStepAndLogClose)->Arg(0)->Arg(1)->Iterations(4)->Unit(benchmark::kMillisecond);

void BM_InstallPacksBesidePlainUnpack(benchmark::State& state)
{
    BenchUser();
    DeleteDirTree(GetWorkingDir(), false);
    QDir().mkpath(GetTempDir());
    LoadMediaLibraries(); // loaded once, as by an earlier start: the step's last call then finds them
    // The same archives, unscrambled.
    QTemporaryDir plain;
    const char* const packs[] = {"Lang_x32.lib", "Misc1.lib", "Themes.lib"};
    QStringList archives;
    for (const char* pack : packs) {
        const QString archive = plain.filePath(QLatin1String(pack) + QStringLiteral(".7z"));
        QFile::copy(QStringLiteral(QUENLOWE_PACKS_DIR "/") + QLatin1String(pack), archive);
        ByteBuffer buffer;
        buffer.Init();
        if (XorFile(buffer, archive, GetDataPackKey()) != 0)
            throw std::runtime_error("cannot unscramble");
        archives.append(archive);
    }
    const QString tool = Get7zExePath();
    const QByteArray password = GetDataPackPassword().toUtf8() + '\n';

    std::vector<double> installs;
    std::vector<double> unpacks;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            DeleteDirTree(GetWorkingDir() + QStringLiteral("/Exe"), false);
            auto start = std::chrono::steady_clock::now();
            if (InstallLibs() != 0)
                throw std::runtime_error("install failed");
            installs.push_back(Since(start));

            const QString out = plain.filePath(QStringLiteral("out"));
            QDir(out).removeRecursively();
            start = std::chrono::steady_clock::now();
            for (int i = 0; i < archives.size(); ++i) {
                const QStringList args{QStringLiteral("x"), archives[i],
                                       QStringLiteral("-o") + out + QLatin1Char('/') + QString::number(i),
                                       QStringLiteral("-aoa")};
                if (RunProcessAndWait(tool, args, password) != 0)
                    throw std::runtime_error("plain unpack failed");
            }
            unpacks.push_back(Since(start));
        }
    }
    FreeRessources();
    state.counters["install_s"] = Median(installs);
    state.counters["plain_7zz_s"] = Median(unpacks);
    state.counters["ratio"] = Median(installs) / Median(unpacks);
}
BENCHMARK(BM_InstallPacksBesidePlainUnpack)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
