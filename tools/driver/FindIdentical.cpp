// A headless run of an identical-files search over the folders given on the
// command line, made through the engine's one way in (the scans manager) as
// the main window makes its searches, with services of its own and no
// window: the program follows the search as an observer and prints the
// groups, one path a line, master first, a blank line between groups. After
// the groups, standard error tells what the identification left out, one
// line per reason with its count of files, and says so plainly when no file
// at all was admitted.
//
//   quenlowe-find-identical [--work DIR] [--threads N] [--device-threads N] [--hash N]
//                           [--properties] [--system-folders] FOLDER...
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
// --system-folders: walk system folders too (the system's own, other users'
//         homes, the user's configuration), which a search leaves out.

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
    void OnFilesIdentified(TScan& scan, std::int32_t state) override
    {
        identified = true;
        if (const TFileIdentification* identification = scan.Identification())
            leftOut = identification->LeftOut();
        for (const auto& pool : scan.Pools())
            admitted += pool->GetFilesCount();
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
    bool identified = false;
    TLeftOutCounts leftOut{};
    std::int64_t admitted = 0; // files that became items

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

// What the identification left out, one line per reason, then a plain word
// when no file was admitted at all.
void PrintLeftOut(const TEndOfSearch& end)
{
    if (!end.identified)
        return;
    static const std::pair<int, const char*> kReasons[] = {
        {eLeftOut::SystemFolder, "in a system folder (--system-folders walks them)"},
        {eLeftOut::Hidden, "hidden files"},
        {eLeftOut::HiddenFolder, "hidden folders, not walked"},
        {eLeftOut::SizeLimits, "empty or outside the size limits"},
        {eLeftOut::Filters, "excluded by masks"},
        {eLeftOut::NotRegular, "not a regular file"},
        {eLeftOut::Unreadable, "unreadable"},
        {eLeftOut::Excluded, "excluded (a file that crashed a search, or its kind)"},
        {eLeftOut::OtherKind, "of a kind the search does not compare"},
        {eLeftOut::AlreadyReached, "already reached through another path"},
    };
    for (const auto& [reason, text] : kReasons)
        std::fprintf(stderr, "left out, %s: %d\n", text, end.leftOut[std::size_t(reason)]);
    if (end.admitted == 0)
        std::fputs("no file was admitted to the search: nothing was compared\n", stderr);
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
    const QCommandLineOption systemOption(QStringLiteral("system-folders"), QStringLiteral("Walk system folders too."));
    parser.addOptions({workOption, threadsOption, deviceThreadsOption, hashOption, propertiesOption, systemOption});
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
    params.ScanSystemFolders = parser.isSet(systemOption);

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
        PrintLeftOut(end);
        scans.CloseAll();
    }
    return code;
}
