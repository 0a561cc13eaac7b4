// A headless run of an identical-files search over the folders given on the
// command line: the search is started as the main window starts it (an
// identification window, offscreen), this program plays the main window's
// part for the search's messages, and the groups are printed, one path a
// line, master first, a blank line between groups.
//
//   quenlowe-find-identical [--work DIR] [--threads N] [--device-threads N] [--hash N]
//                           [--properties] FOLDER...
//
// --work: the working folder (cache database, settings); a temporary one
//         unless given, so a second run with the same folder finds a filled
//         cache.
// --threads: the comparison workers (0: one per logical processor).
// --device-threads: the identical-files workers of each device, instead of
//         the count its kind of disk gets (0: that count). Each folder's
//         device is found as the program finds it, from its volume; the
//         device's category and counts go to stderr.
// --hash: the content-hash algorithm (1 CRC-32, 2 CRC-64, 3 MurmurHash3,
//         4 xxHash).
// --properties: same name and size, content not compared.

#include <algorithm>
#include <cstdio>
#include <memory>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include "dblite/DBLiteDesc.h"
#include "devices/SysInfoVolumes.h"
#include "lib/LibClassStringsBank.h"
#include "platform/FileNameCodec.h"
#include "platform/Registry.h"
#include "platform/WinMessages.h"
#include "scan/GroupItems.h"
#include "scan/GroupPool.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"
#include "scan/ScanMessages.h"
#include "scan/ScanWindows.h"
#include "scan/ScansManager.h"
#include "startup/Settings.h"
#include "ui/PrepareGroupPool.h"

namespace {

// The result page of the search: the groups stay in the pool; nothing is shown.
class THeadlessPage : public IScanPage
{
public:
    IScanTab* Tab() override { return nullptr; }
    IScanGrid* Grid() override { return nullptr; }
    void AddNewGroups(const sNewGroups&) override {}
    void RefreshProgress(bool) override {}
    void RefreshRecoveredVolume() override {}
    void RefreshPageTexts() override {}
    void RefreshPage() override {}
    bool IsVisible() const override { return false; }
    void SetVisible(bool) override {}
    bool IsButtonEnabled(eScanButton) const override { return false; }
    void SetButtonEnabled(eScanButton, bool) override {}
    bool IsButtonDown(eScanButton) const override { return false; }
    void SetButtonDown(eScanButton, bool) override {}
    void SetPausingBarVisible(bool) override {}
    void SetPausingBarMaximum(int) override {}
    void SetPausingBarPosition(int) override {}
    void SetBusyCursor(bool) override {}
};

class TTabStrip : public IScanTabStrip
{
public:
    int Width() const override { return 0; }
    int MinHeight() const override { return 0; }
    void SetHeight(int) override {}
};

// The main window's part: starts the search when its files are identified,
// applies its status reports and quits when it has finished.
class THeadlessMain : public QObject, public IScanMainWindow
{
public:
    HWND Handle() const override { return window_.Handle(); }
    void OnScanStarted(TScan*) override {}
    void SendThreadCrashEvent(const QString& description) override
    {
        std::fprintf(stderr, "worker crash: %s\n", qUtf8Printable(description));
    }
    void ShowScanConfigPage() override {}
    void ShowScanResultPage() override {}

    TScansManager* scans = nullptr;
    int exitCode = 0;
    bool ended = false; // set by the search's end, not by the loop ending otherwise

protected:
    void customEvent(QEvent* event) override
    {
        auto* message = static_cast<TWinMessageEvent*>(event);
        switch (message->Msg()) {
        case WM_FilesIdentified: {
            const LPARAM state = message->LParam();
            scans->RemovePreparation(reinterpret_cast<QObject*>(message->WParam()));
            TScan* scan = scans->GetScanCount(true) > 0 ? scans->GetScan(0) : nullptr;
            if ((state == 0 || state == 1) && scan != nullptr) {
                scan->BuildPage(std::make_unique<THeadlessPage>());
                scan->Start(state == 1);
            } else {
                exitCode = state == 3 ? 0 : 2;
                ended = true;
                QCoreApplication::exit(exitCode);
            }
            break;
        }
        case WM_ScanChangeStatus: {
            auto* scan = reinterpret_cast<TScan*>(message->WParam());
            if (!scans->HasScan(scan))
                break;
            scan->OnChangeStatus(std::int32_t(message->LParam()));
            if (scan->IsFinished(false)) {
                exitCode = scan->Status == eSStatus::Ended ? 0 : 3;
                ended = true;
                QCoreApplication::exit(exitCode);
            }
            break;
        }
        default:
            QObject::customEvent(event);
            break;
        }
    }

private:
    TMsgWindow window_{this};
};

// Groups of the identical-files pool, each master first, ordered by master.
void PrintGroups(TScan* scan)
{
    std::vector<std::vector<QString>> groups;
    for (TGroupItems* group : scan->Pools[0]->foundGroups->groups) {
        if (group->Count() < 2)
            continue;
        std::vector<QString> paths;
        for (int i = 0; i < group->Count(); ++i)
            paths.push_back((*group)[i]->GetItemPathFilename());
        std::sort(paths.begin() + 1, paths.end());
        groups.push_back(std::move(paths));
    }
    std::sort(groups.begin(), groups.end());
    bool first = true;
    for (const auto& paths : groups) {
        if (!first)
            std::fputs("\n", stdout);
        first = false;
        for (const QString& path : paths) {
            QByteArray bytes;
            EncodePath(path, bytes);
            std::fprintf(stdout, "%s\n", bytes.constData());
        }
    }
    std::fflush(stdout);
}

sCriteria SearchCriteria(bool propertiesOnly)
{
    sCriteria criteria;
    for (std::int32_t* off : {&criteria.FileExt, &criteria.FilePath, &criteria.FileDay,
                              &criteria.ImageMetadataDeviceName, &criteria.AudioMetadataTitle,
                              &criteria.AudioMetadataAlbum, &criteria.AudioMetadataArtist,
                              &criteria.AudioMetadataGenre, &criteria.AudioMetadataComment})
        *off = -1;
    criteria.FileDateTime.Value = -1;
    criteria.FileName = propertiesOnly ? 0 : -1;
    criteria.bSameContent = !propertiesOnly;
    criteria.CalculateConstants();
    return criteria;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The identification window shows itself after a second; closing it must
    // not end the program: only the search's end does.
    QApplication::setQuitOnLastWindowClosed(false);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption workOption(QStringLiteral("work"), QStringLiteral("Working folder."), QStringLiteral("dir"));
    const QCommandLineOption threadsOption(QStringLiteral("threads"), QStringLiteral("Comparison workers."),
                                           QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption deviceThreadsOption(QStringLiteral("device-threads"),
                                                 QStringLiteral("Identical-files workers per device."),
                                                 QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption hashOption(QStringLiteral("hash"), QStringLiteral("Content-hash algorithm 1-4."),
                                        QStringLiteral("n"), QStringLiteral("4"));
    const QCommandLineOption propertiesOption(QStringLiteral("properties"), QStringLiteral("Same name and size only."));
    parser.addOptions({workOption, threadsOption, deviceThreadsOption, hashOption, propertiesOption});
    parser.addPositionalArgument(QStringLiteral("folders"), QStringLiteral("Folders to search."));
    parser.process(app);
    const QStringList given = parser.positionalArguments();
    if (given.isEmpty()) {
        std::fputs("no folder given\n", stderr);
        return 1;
    }

    std::unique_ptr<QTemporaryDir> temporary;
    QString work = parser.value(workOption);
    if (work.isEmpty()) {
        temporary = std::make_unique<QTemporaryDir>();
        work = temporary->path();
    }
    TRegistry::SetStoreFile(work + QStringLiteral("/Registry.db"));
    QDir().mkpath(work + QStringLiteral("/DB"));
    QDir().mkpath(work + QStringLiteral("/DB_BCK"));

    gSettings.HashAlgo = parser.value(hashOption).toInt();
    TStringsBank bank(true);
    gStringsBank = &bank;
    auto db = std::make_unique<TDBLiteDesc>(work + QStringLiteral("/DB"), kDBLiteDataVersion);
    gDBLiteDesc = db.get();
    db->Open(0, false);
    while (db->GetOpenState() == 1)
        QThread::msleep(5);

    QStringList folders;
    CreateDeviceList();
    const int deviceThreads = parser.value(deviceThreadsOption).toInt();
    for (const QString& folder : given) {
        const QString path = QFileInfo(folder).absoluteFilePath();
        folders.push_back(path);
        TDevice* device = AddVolumeToDevices(*GetDeviceList(), TVolumeInfo(path));
        if (deviceThreads > 0)
            device->numThreads[PoolIdentical] = deviceThreads;
    }
    for (const auto& device : *GetDeviceList()) {
        QString paths;
        device->GetPathsText(paths);
        std::fprintf(stderr, "device %s: category %d, bus %d, identical-files workers %d\n", qUtf8Printable(paths),
                     device->category, device->busType, device->GetNumThreads(PoolIdentical));
    }

    THeadlessMain main;
    TTabStrip strip;
    TScansManager scans(nullptr, &strip, &main);
    main.scans = &scans;

    sIdentifySources sources;
    sources.checkedPaths = folders;
    sScanParams params;
    params.SearchId = 1;
    params.NumMaxThread = parser.value(threadsOption).toInt();
    sIdentifyHost host;
    host.mainWindow = main.Handle();
    auto* window = new TfPrepareGroopPool(nullptr, false, params, SearchCriteria(parser.isSet(propertiesOption)),
                                          sources, host, &scans, false);
    window->StartDevicePathsThreads();
    int code = app.exec();
    if (code == 0 && !main.ended) {
        std::fputs("the event loop ended before the search did\n", stderr);
        code = 4;
    }
    if (code == 0 && scans.GetScanCount(true) > 0)
        PrintGroups(scans.GetScan(0));

    scans.CloseScans(true);
    FreeDeviceList();
    gDBLiteDesc = nullptr;
    db.reset();
    gStringsBank = nullptr;
    return code;
}
