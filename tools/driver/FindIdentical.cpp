// A headless run of an identical-files search over the folders given on the
// command line, made through the engine's one way in (the scans manager) as
// the main window makes its searches, with services of its own and no
// window: the program follows the search as an observer and prints the
// groups, one path a line, master first, a blank line between groups.
//
//   quenlowe-find-identical [--work DIR] [--threads N] [--device-threads N] [--hash N]
//                           [--properties] FOLDER...
//
// --work: the working folder (cache database); a temporary one unless given,
//         so a second run with the same folder finds a filled cache.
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

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include "dblite/DBLiteDesc.h"
#include "devices/SysInfoVolumes.h"
#include "lib/LibClassStringsBank.h"
#include "platform/FileNameCodec.h"
#include "scan/FileIdentify.h"
#include "scan/GroupItems.h"
#include "scan/GroupPool.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"
#include "scan/ScansManager.h"

namespace {

// Ends the event loop with the search: 0 when it ended (or found nothing to
// identify), 2 when its identification was cancelled, 3 when it was stopped.
class TEndOfSearch : public IScanObserver
{
public:
    void OnFilesIdentified(TScan&, std::int32_t state) override
    {
        if (state == eIdentifyState::Cancelled || state == eIdentifyState::Nothing)
            End(state == eIdentifyState::Nothing ? 0 : 2);
    }
    void OnScanStatus(TScan&, std::int32_t, std::int32_t status) override
    {
        if (status == eSStatus::Ended || status == eSStatus::Aboarted)
            End(status == eSStatus::Ended ? 0 : 3);
    }
    void OnThreadCrash(TScan&, const QString& description) override
    {
        std::fprintf(stderr, "worker crash: %s\n", qUtf8Printable(description));
    }

    bool ended = false; // set by the search's end, not by the loop ending otherwise

private:
    void End(int code)
    {
        ended = true;
        QCoreApplication::exit(code);
    }
};

// Groups of the identical-files pool, each master first, ordered by master.
void PrintGroups(TScan* scan)
{
    std::vector<std::vector<QString>> groups;
    for (TGroupItems* group : scan->Pools()[0]->foundGroups->groups) {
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
    QCoreApplication app(argc, argv);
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
    QDir().mkpath(work + QStringLiteral("/DB"));
    QDir().mkpath(work + QStringLiteral("/DB_BCK"));

    // The search's services, all of this program's own.
    TStringsBank bank(true);
    TDBLiteDesc db(work + QStringLiteral("/DB"), kDBLiteDataVersion);
    db.Open(0, false);
    while (db.GetOpenState() == 1)
        QThread::msleep(5);

    TDeviceList devices;
    QStringList folders;
    const int deviceThreads = parser.value(deviceThreadsOption).toInt();
    for (const QString& folder : given) {
        const QString path = QFileInfo(folder).absoluteFilePath();
        folders.push_back(path);
        TDevice* device = AddVolumeToDevices(devices, TVolumeInfo(path));
        if (deviceThreads > 0)
            device->numThreads[PoolIdentical] = deviceThreads;
    }
    for (const auto& device : devices) {
        QString paths;
        device->GetPathsText(paths);
        std::fprintf(stderr, "device %s: category %d, bus %d, identical-files workers %d\n", qUtf8Printable(paths),
                     device->category, device->busType, device->GetNumThreads(PoolIdentical));
    }

    sScanServices services;
    services.database = &db;
    services.stringsBank = &bank;
    services.devices = &devices;
    services.settings.HashAlgo = parser.value(hashOption).toInt();

    sIdentifySources sources;
    sources.checkedPaths = folders;
    sScanParams params;
    params.SearchId = 1;
    params.NumMaxThread = parser.value(threadsOption).toInt();

    int code = 0;
    {
        TScansManager scans;
        TEndOfSearch end;
        TScan* scan =
            scans.CreateScan(services, sources, params, SearchCriteria(parser.isSet(propertiesOption)), false);
        scan->AddObserver(&end);
        code = app.exec();
        if (code == 0 && !end.ended) {
            std::fputs("the event loop ended before the search did\n", stderr);
            code = 4;
        }
        if (code == 0 && scans.HasScan(scan))
            PrintGroups(scan);
        scans.CloseAll();
    }
    return code;
}
