// An identical-files search started from the main window as a user starts
// it (the tree's folder ticked in the source tree, Start clicked, the search
// followed to its end while its progress, page and grid are served on the
// main thread) beside the same search made headless, as the find-identical
// driver makes it: through a scans manager of its own, with services of its
// own, no page and no window. Both run in this process on the same generated
// tree (10,000 files of 1 to 64 KiB in 200 folders, 30 % copies, 10 %
// same-size decoys), made once per process with bench/make-corpus.py in the
// temporary folder (TMPDIR) and removed when the process ends; each search
// gets a new, empty cache database. An iteration runs both, in turns first,
// and its time is the window's; the counters give both means and the
// window's time over the headless one. A 1 ms timer on the window's thread,
// from the click on Start to the end of the search, keeps the longest
// interval between its ticks: main_gap_ms, the longest of all the window's
// runs, is the longest the window went without serving its events. The
// source tree watches the folders it opened to reach the tree: files that
// other programs make meanwhile in the temporary folder cost the window
// refreshes of its folder list.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "BenchDatabase.h"
#include "BenchScratchCache.h"
#include "app/MsgDlg.h"
#include "common/ScanCriteriaFixtures.h"
#include "devices/SysInfoVolumes.h"
#include "lib/LibClassStringsBank.h"
#include "lib/LibSpec.h"
#include "platform/DBusBuses.h"
#include "platform/Registry.h"
#include "platform/WinMessages.h"
#include "scan/Scan.h"
#include "scan/ScansManager.h"
#include "startup/CommandLine.h"
#include "startup/InitExe.h"
#include "startup/Settings.h"
#include "ui/Main.h"
#include "ui/TreeEx.h"

namespace {

constexpr int kSearchTimeoutMs = 600000;

// The tree, generated once per process and removed when it ends; error
// tells why there is none.
struct TCorpus
{
    QTemporaryDir dir;
    QString root;
    QString error;
};

TCorpus* MakeCorpus()
{
    auto* made = new TCorpus;
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        made->error = QStringLiteral("python3 is missing: the tree cannot be generated");
        return made;
    }
    made->root = made->dir.filePath(QStringLiteral("C1"));
    QProcess generator;
    generator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    generator.start(python, {QStringLiteral(QUENLOWE_BENCH_CORPUS_SCRIPT), made->root, QStringLiteral("10000"),
                             QStringLiteral("0.30"), QStringLiteral("0.10"), QStringLiteral("10"),
                             QStringLiteral("16"), QStringLiteral("200"), QStringLiteral("7")});
    if (!generator.waitForFinished(kSearchTimeoutMs) || generator.exitStatus() != QProcess::NormalExit
        || generator.exitCode() != 0)
        made->error = QStringLiteral("the tree could not be generated");
    return made;
}

const TCorpus& Corpus()
{
    static TCorpus* corpus = [] {
        TCorpus* made = MakeCorpus();
        std::atexit([] { delete corpus; });
        return made;
    }();
    return *corpus;
}

// The user's folders and the settings store in a scratch folder for the
// whole process (the program fixes its working folder at its first use),
// with the program's cache folders made as its start makes them. The
// folders this made outside the scratch folder (a working folder that an
// earlier benchmark of the process fixed in a scratch folder of its own,
// gone since) are removed with it when the process ends.
class TScratchFolders
{
public:
    TScratchFolders()
    {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            const QString folder = Path(QString::fromLatin1(name).section(u'_', 1, 1).toLower());
            QDir().mkpath(folder);
            ::setenv(name, folder.toLocal8Bit().constData(), 1);
        }
        if (!Usable())
            return;
        for (QString path = GetWorkingDir(); !QFileInfo::exists(path); path = QFileInfo(path).path())
            made_ = path;
        CreateAllCacheDirectories();
    }
    ~TScratchFolders()
    {
        if (!made_.isEmpty())
            QDir(made_).removeRecursively();
    }
    TScratchFolders(const TScratchFolders&) = delete;
    TScratchFolders& operator=(const TScratchFolders&) = delete;

    bool Usable() const { return cache_.Usable(); }
    QString Path(const QString& name) const { return cache_.dir.filePath(name); }

private:
    TScratchCache cache_;
    QString made_;
};

const TScratchFolders& Scratch()
{
    // Removed at the end before the program's folder names it reads, which
    // its construction made.
    static TScratchFolders* folders = [] {
        auto* made = new TScratchFolders;
        std::atexit([] { delete folders; });
        return made;
    }();
    return *folders;
}

// Runs the main thread's events until the search and its grid's job have
// ended; false after kSearchTimeoutMs. The timer wakes the loop for a state
// reached without an event of its own.
bool WaitFinished(const TScan& scan)
{
    QDeadlineTimer deadline(kSearchTimeoutMs);
    QTimer wake;
    wake.start(5);
    while (!scan.IsFinished(true)) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

double MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct sSearchRun
{
    double ms = 0;
    double longestGapMs = 0; // the window's search only
    sGroupCounts counts;
    QString error;
};

// Ticks every millisecond on the thread that makes it and keeps the longest
// interval between two ticks, counted from its start up to Longest().
class TGapProbe
{
public:
    TGapProbe()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        last_ = std::chrono::steady_clock::now();
        timer_.start(1);
    }

    double Longest()
    {
        Tick();
        return longestMs_;
    }

private:
    void Tick()
    {
        const auto now = std::chrono::steady_clock::now();
        longestMs_ = std::max(longestMs_, std::chrono::duration<double, std::milli>(now - last_).count());
        last_ = now;
    }

    QTimer timer_;
    std::chrono::steady_clock::time_point last_;
    double longestMs_ = 0;
};

// For one run: the settings store in the scratch folder, both buses out of
// reach, the program's default settings; a dialog is an error of the run.
class TWindowScope
{
public:
    explicit TWindowScope(const TScratchFolders& folders)
    {
        TRegistry::SetStoreFile(folders.Path(QStringLiteral("Registry.db")));
        const QString noBus = QStringLiteral("unix:path=") + folders.Path(QStringLiteral("no-bus"));
        SetDBusAddress(eDBus::Session, noBus);
        SetDBusAddress(eDBus::System, noBus);
        SetDefaultSettings(true);
        gSettings.NumMaxThreadsX32 = 24;
        gSettings.AppliTop = gSettings.AppliLeft = gSettings.AppliWidth = gSettings.AppliHeight = -1;
        SetMsgDlgHandler([this](const QString& text, int, int, int, QObject*) {
            if (dialog.isEmpty())
                dialog = text;
            return mrOk;
        });
    }
    ~TWindowScope()
    {
        SetMsgDlgHandler({});
        SetDBusAddress(eDBus::Session, QString());
        SetDBusAddress(eDBus::System, QString());
        TRegistry::SetStoreFile(QString());
    }
    TWindowScope(const TWindowScope&) = delete;
    TWindowScope& operator=(const TWindowScope&) = delete;

    QString dialog; // the first message a dialog would have shown
};

// The search from a new main window with the program's database in a new
// folder: timed from the click on Start to the end of the search.
sSearchRun WindowSearch(const QString& root, TWindowScope& scope)
{
    sSearchRun run;
    QTemporaryDir work;
    // The window frees the program's database when it goes.
    gDBLiteDesc = OpenBenchDatabase(work.path()).release();
    {
        TfMain main;
        main.KeepAwakeCall = [] {};
        main.SetScanMode(0);
        main.UpdateScanConfig();
        if (main.TreeEx->CheckPath(root) == nullptr) {
            run.error = QStringLiteral("the tree's folder cannot be ticked");
        } else {
            const auto start = std::chrono::steady_clock::now();
            TGapProbe gaps;
            QTest::mouseClick(main.bStart, Qt::LeftButton);
            TScan* scan = ScansManager->GetScanCount(true) == 1 ? ScansManager->GetScan(0) : nullptr;
            if (scan == nullptr) {
                run.error = QStringLiteral("Start started no search");
            } else if (!WaitFinished(*scan)) {
                run.error = QStringLiteral("the search from the window did not end");
            } else {
                run.ms = MillisecondsSince(start);
                run.longestGapMs = gaps.Longest();
                run.counts = scan->Counts();
                scan->RequestClose();
                QDeadlineTimer deadline(10000);
                while (ScansManager->GetScanCount(true) != 0 && !deadline.hasExpired())
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
        }
    }
    if (run.error.isEmpty() && !scope.dialog.isEmpty())
        run.error = QStringLiteral("a dialog: ") + scope.dialog;
    return run;
}

// What the driver's identical-files search compares: same content only.
sCriteria DriverCriteria()
{
    sCriteria criteria = testutil::IdenticalFilesCriteria();
    criteria.FileDay = -1;
    criteria.FileDateTime.Value = -1;
    criteria.bSameContent = true;
    criteria.CalculateConstants();
    return criteria;
}

// The search as the driver makes it, with a database in a new folder: timed
// from its creation to its end.
sSearchRun HeadlessSearch(const QString& root)
{
    sSearchRun run;
    QTemporaryDir work;
    const std::unique_ptr<TDBLiteDesc> db = OpenBenchDatabase(work.path());
    TStringsBank bank(true);
    TDeviceList devices;
    AddVolumeToDevices(devices, TVolumeInfo(root));
    // The messages the search posts to its window reach a receiver that
    // handles none.
    QObject receiver;
    const TMsgWindow window(&receiver);
    sScanServices services;
    services.database = db.get();
    services.stringsBank = &bank;
    services.devices = &devices;
    services.settings.HashAlgo = 4;
    services.commandLine = &gCommandLineParams;
    services.mainWindow = window.Handle();
    sIdentifySources sources;
    sources.checkedPaths = {root};
    sScanParams params;
    params.SearchId = 1;
    params.SpeedVsAccuracy = true;
    {
        TScansManager scans;
        const auto start = std::chrono::steady_clock::now();
        TScan* scan = scans.CreateScan(services, sources, params, DriverCriteria(), false);
        if (!WaitFinished(*scan)) {
            run.error = QStringLiteral("the headless search did not end");
        } else {
            run.ms = MillisecondsSince(start);
            run.counts = scan->Counts();
        }
        scans.CloseAll();
    }
    return run;
}

void BM_IdenticalSearchWindowVsHeadless(benchmark::State& state)
{
    const TCorpus& corpus = Corpus();
    if (!corpus.error.isEmpty()) {
        state.SkipWithError(qUtf8Printable(corpus.error));
        return;
    }
    const TScratchFolders& folders = Scratch();
    if (!folders.Usable()) {
        state.SkipWithError("the program's working folder was fixed outside the temporary folder");
        return;
    }
    TWindowScope scope(folders);
    double windowMs = 0;
    double headlessMs = 0;
    double longestGapMs = 0;
    bool windowFirst = true;
    for (auto _ : state) {
        sSearchRun window;
        sSearchRun headless;
        if (windowFirst) {
            window = WindowSearch(corpus.root, scope);
            headless = HeadlessSearch(corpus.root);
        } else {
            headless = HeadlessSearch(corpus.root);
            window = WindowSearch(corpus.root, scope);
        }
        windowFirst = !windowFirst;
        const QString error = !window.error.isEmpty() ? window.error : headless.error;
        if (!error.isEmpty()) {
            state.SkipWithError(qUtf8Printable(error));
            return;
        }
        if (window.counts.GroupCount != headless.counts.GroupCount
            || window.counts.ItemCount != headless.counts.ItemCount) {
            state.SkipWithError("the two searches found different groups");
            return;
        }
        state.SetIterationTime(window.ms / 1000.0);
        windowMs += window.ms;
        headlessMs += headless.ms;
        longestGapMs = std::max(longestGapMs, window.longestGapMs);
        state.counters["groups"] = window.counts.GroupCount;
    }
    state.counters["window_ms"] = benchmark::Counter(windowMs, benchmark::Counter::kAvgIterations);
    state.counters["headless_ms"] = benchmark::Counter(headlessMs, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = headlessMs > 0 ? windowMs / headlessMs : 0;
    state.counters["main_gap_ms"] = longestGapMs;
}
BENCHMARK(BM_IdenticalSearchWindowVsHeadless)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

} // namespace
