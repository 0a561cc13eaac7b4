// A headless run of an identical-files search over the folders given on the
// command line, made through the engine's one way in (the scans manager) as
// the main window makes its searches, with services of its own and no
// window: the program follows the search as an observer and prints the
// groups, one path a line, master first, a blank line between groups. Every
// path printed, there and on standard error, stands on one line that reads
// back to its bytes (OneLineName), to any reader of lines: "\\" for a
// backslash, "\n" for a line feed, "\xhh" for any other control character
// of ASCII and each byte that is not UTF-8, "\uhhhh" for a C1 control, a
// format character (which would make the name show another text: U+202E,
// U+200B, U+FEFF ...) and the line and paragraph separators, "\Uhhhhhhhh"
// for a format character beyond the first plane (the tags). So does every
// name it is given and prints (a folder, a profile, an option). After the groups, standard error names each file an identical-files
// search failed to read ("failed: PATH"), tells what the identification left
// out, one line per reason with its count of files, and says so plainly when
// no file at all was admitted, and names once each folder gone during the
// search ("gone during the search: D"); after a duplicate-folder search, how
// many folders it left out because their tree was not walked whole.
//
//   quenlowe-find-identical [--work DIR] [--threads N] [--device-threads N] [--hash N]
//                           [--properties] [--system-folders] [--folders | --folders-fast]
//                           [--archives | --archives-all] [--archives-like-folder]
//                           [--device NAME=FOLDER]...
//                           [--images [--sensitivity N] [--rotations] [--negatives] [--exhaustive]
//                            [--crash-on NAME]]
//                           [--videos [--sensitivity N] [--exhaustive] [--durations] [--crash-on NAME]]
//                           [--audio [--sensitivity N] [--exhaustive] [--durations] [--crash-on NAME]]
//                           [--option NAME=VALUE]... [--hold-workers SEED] [--archive-cache BYTES]
//                           FOLDER... [-- PROGRAM-OPTION...]
//
// FOLDER: each one a folder its user can read, searched, or refused by name
// before anything is searched, ending the run with 1: one that is not there
// ("no such folder: D"; an empty one is none, "no such folder: "), not a
// folder ("not a folder: D"), or that cannot be read or reached ("folder
// cannot be read: D (permission denied)", "folder cannot be reached: D
// (...)"). A relative one is taken from the
// working folder, whatever bytes its name holds. Each is searched as named,
// hidden or not, whatever its place and its order among the others (one
// below another FOLDER, in a hidden or system folder that one's walk leaves
// out, too); below it the hidden and system folders are left out as below
// any.
// --work: the working folder (cache database); a temporary one unless given,
//         so a second run with the same folder finds a filled cache. One
//         that cannot be made (a file, a folder below a file, /proc), or in
//         which the cache database does not open (held by another run for
//         ten seconds), ends the run with 1, as an empty one does.
// --threads: the comparison workers (0: one per logical processor), at
//         most 1024, as many as the settings' list of them offers. A number
//         flag given twice takes the last value, each one checked.
// --device-threads: the identical-files workers of each device, instead of
//         the count its kind of disk gets (0: that count; at most 1024). Each folder's
//         device is found as the program finds it, from its volume; the
//         device's category and counts go to stderr.
// --hash: the content-hash algorithm (1 CRC-32, 2 CRC-64, 3 MurmurHash3,
//         4 xxHash).
// --properties: same name and size, content not compared.
// --system-folders: walk system folders too (the system's own, other users'
//         homes, the user's configuration), which a search leaves out when
//         it meets them below a FOLDER; a FOLDER itself is searched wherever
//         it lies (one inside the user's configuration folder too).
// --folders: when the files search ends, the duplicate-folder search runs
//         (as the folders-view button of a result page starts it), and
//         its groups are printed after the file groups, master first, each
//         path ending in "/". --folders-fast: the same in the search's fast
//         mode, the folders recorded while identification walks them.
// --archives: archives (".zip", ".7z", ".tar" and the other kinds the
//         archive tool also writes) are listed with the archive tool and
//         their members searched like files, named "<archive>/<folder>/<name>";
//         the members that must be read are extracted into the working
//         folder's "Cache/ZIP", so a second run with the same --work
//         extracts none. The size limits are the program's defaults: archives
//         up to 100 MiB, members below 10 MiB. The room the copies take on
//         the cache's volume is shared with the user's other searches; where
//         it cannot be, standard error says so once ("claims not shared
//         with other searches: FOLDER (why); this search keeps its volume's
//         margin alone").
// --archives-all: the same, with the kinds the tool only reads (".gz",
//         ".rar", ".iso" ...).
// --archives-like-folder: an archive searched is not compared as a file
//         itself, only its members.
// --device: the folder stands for a portable device of that name (may be
//         repeated): its first-level folders are the device's storages.
//         A source "#NAME" searches the whole device, "#NAME/storage/folder"
//         one of its folders; its files are copied into the working
//         folder's "Cache/WPD" to be read, the device's folder is never
//         written.
// --images: a search for similar images (the mode "Media Similar Content")
//         instead: the image pool's groups are printed, and on standard
//         error its counts (files, decoded, cached, from a same-content
//         row, refused, failed) and one line per file it failed to read
//         ("failed: PATH"). --images, --videos and --audio combine, as
//         the window searches its media kinds together: each kind's groups
//         are printed in that order. A switch of a kind given without it
//         (--rotations, --negatives, --durations, --exhaustive, --crash-on;
//         a switch of the option table by its row's kinds), and
//         --properties, --folders or --folders-fast with media, end the run
//         with 1. With it:
//   --sensitivity N: the level, 0 (most tolerant) to 5 (3 unless given);
//         a profile keeps level N as the sensitivity slider's tick 6 - N,
//         so "--option tbSensibility=6-N" is the same search (tick 0,
//         level 6, compares the media as identical files);
//   --rotations: turned and mirrored copies count as similar;
//   --negatives: negative copies count as similar;
//   --exhaustive: every image compared with every earlier one
//         (SpeedVsAccuracy off);
//   --crash-on NAME: for the tests of the crash records: a worker raises
//         SIGSEGV as it starts decoding the file named NAME. The crash
//         records live in the working folder's "config", as the program's
//         own do in its configuration folder, so the next run on the same
//         working folder leaves the file out. An empty NAME ends the run
//         with 1.
// --videos: a search for similar videos (the mode "Media Similar Content",
//         videos only) instead: the video pool's groups are printed, and on
//         standard error its counts (files, decoded, cached, from a
//         same-content row, failed) and the frames hashed per decoded video.
//         --sensitivity, --exhaustive and --crash-on as for images; with it:
//   --durations: a pair's durations must stand within the level's ratio
//         (CompareDurationVideo).
// --audio: a search for similar audio recordings (the mode "Media Similar
//         Content", audio only) instead: the audio pool's groups are
//         printed, and on standard error its counts (files, decoded,
//         cached, from a same-content row, refused, failed) and one line per
//         file the search left out: "refused: PATH" (its fingerprint cannot
//         be made) or "failed: PATH" (its reading failed in this search).
//         --sensitivity, --exhaustive and --crash-on as for images (level 3
//         unless given); with it:
//   --durations: recordings whose audible durations differ too much are
//         not compared (CompareDurationAudio).
// --device-threads applies to the media pools' workers as well.
// --option NAME=VALUE: any option of the search by its name in the option
//         table (scan/OptionTable.cpp), its value as its store keeps it: a
//         whole number (1 or 0 for a box, a list's index, an up-down's
//         position, the slider's tick) within its row's range, or a text,
//         e.g. "--option cbFileExt=1". It may be repeated, the last of a
//         name winning, and wins over the flags above; a media kind it
//         names ("--option ScanMode=1 --option sbAudios=1") is searched as
//         its flag searches it, at the level --sensitivity gives.
//         --system-folders, --folders-fast, --archives-like-folder and
//         --exhaustive are the flags their rows in the table name. A name
//         the search does not read, or a value its row cannot hold, ends
//         the run with 1.
// --archive-cache BYTES: for the tests of the archive cache: the bytes the
//         members' copies in the working folder's "Cache/ZIP" may hold
//         together (8 GiB unless given).
// --hold-workers SEED: for the tests of the search's order: each comparison
//         worker waits at its pause point a random 0 to 20 ms drawn from the
//         seed, so that the workers finish their batches in an order of
//         chance.
// After "--": the program's own command-line options (Profile=name,
//         SearchDuplFolders=yes, Sort=filesize, Export1=out.csv,
//         AutoClose=yes ...), each one whole argument as the shell gives
//         it, read as the program reads them (--help lists them). With
//         "Profile=" the search runs the end-of-scan automation when it
//         ends; when the settings store (of XDG_CONFIG_HOME, read before a
//         media search writes its crash records to the working folder's
//         own) holds that profile, the search takes the options the program
//         started with it would search with, its settings' values and the
//         profile's, and the flags given on the command line change them
//         (a profile that is not there is said on standard error, and the
//         driver's own options stand). Each stored value is read by its
//         name, alone: one missing or damaged takes its own default, said
//         on standard error ("settings store: Controls\NumMaxThreads:
//         missing, its default taken"); a damaged value of the profile
//         itself ends the run with 1, nothing searched, as the program
//         started with it would not search. A value outside its row's range
//         is damaged, as one of another type is. The store is only read: its
//         folder is left as it was (nothing made beside it), every value a
//         writer committed is read, in a folder its user cannot write too,
//         and a damaged one is read from what could be read of it, said on
//         standard error, and left as it is. A store that is there and
//         cannot be opened ends the run with 1, naming the file and why
//         ("settings store: FILE: permission denied; nothing searched").
//         An argument that is not one of
//         the program's options (not Name=value, a name the program does not
//         know or spelt in other letter case, an empty value, a flag other
//         than "=yes", a word the option does not know, an option given
//         twice) ends the run with 1. With "AutoClose=yes" the run ends
//         when the automation's close reaches the program (the groups are
//         printed then), not at the search's end. The search's results (groups, selection,
//         orders) are held by a results model that observes the search, with
//         no page and no window; the automation selects, orders and exports
//         on it. An export asked for and not written (or not run, without
//         "Profile=") ends the run with 6.
//
// Exit codes: 0 the search ended; 1 no folder given, a folder that is not
// there (or not a folder, or cannot be read or reached), a settings store
// that cannot be opened, a working folder that cannot hold the cache database, a number or
// an option's value that does not convert or lies outside its range (one
// line on standard error names the flag and what it takes), flags that
// exclude each other (--archives and --archives-all; --folders and
// --folders-fast), a --sensitivity or a switch without its kind of search,
// a program option it cannot take, options that do not convert, such as a
// profile's date, or a damaged value of the profile; 2 its identification was cancelled;
// 3 it was stopped; 4 the event loop ended before it; 6 an export was not
// written.

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <random>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include "app/Lang.h"
#include "dblite/DBLiteDesc.h"
#include "decode/AVcodec.h"
#include "media/IdCards.h"
#include "devices/SysInfoVolumes.h"
#include "devices/Zip.h"
#include "devices/Wpd.h"
#include "lib/LibGenPaths.h"
#include "lib/LibClassStringsBank.h"
#include "platform/FileNameCodec.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "platform/RtlExceptions.h"
#include "platform/SharedClaims.h"
#include "platform/StandardError.h"
#include "platform/SystemPath.h"
#include "results/ScanAutomation.h"
#include "results/ScanResults.h"
#include "scan/FileIdentify.h"
#include "scan/GroupItems.h"
#include "scan/GroupPool.h"
#include "scan/PoolWorkers.h"
#include "scan/Scan.h"
#include "scan/ScanFileAudio.h"
#include "scan/ScanFileImage.h"
#include "scan/ScanFileVideo.h"
#include "scan/ScanItem.h"
#include "scan/ScanMessages.h"
#include "scan/OptionTable.h"
#include "scan/SearchOptions.h"
#include "scan/StoredOptions.h"
#include "scan/ScansManager.h"
#include "startup/CommandLine.h"
#include "startup/CrashFiles.h"
#include "startup/Settings.h"
#include "startup/StoredSettings.h"

#include "SearchFlags.h"
#include "SearchInputs.h"

namespace {

// Ends the event loop with the search: 0 when it ended (or found nothing to
// identify), 2 when its identification was cancelled, 3 when it was stopped.
// With folders, the first end asks for the duplicate-folder search instead
// (through the search's dispatcher, as the automation asks), and the loop
// ends with it; whoever asks, the folder search starts here, once (an ask
// while it runs starts nothing). With automaticFolders the end-of-scan
// automation asks for the folder search: the loop ends with the search's
// second end. With waitForClose an end leaves the loop running: the
// automation's close ends it.
class TEndOfSearch : public IScanObserver
{
public:
    TEndOfSearch(bool folders, bool automaticFolders, bool waitForClose)
        : folders_(folders)
        , automaticFolders_(automaticFolders)
        , waitForClose_(waitForClose)
    {
    }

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
    void OnScanStatus(TScan& scan, std::int32_t, std::int32_t status) override
    {
        const bool folderSearchDue = scan.DuplicateFolders() != nullptr && !scan.DuplicateFolders()->HasRun();
        if (status == eSStatus::Ended && folders_ && !pressed_ && folderSearchDue) {
            pressed_ = true;
            scan.PostToDispatcher(WM_ToggleFoldersView, 0, 0);
            return;
        }
        if (status == eSStatus::Ended && automaticFolders_ && !pressed_ && folderSearchDue) {
            pressed_ = true;
            return;
        }
        if (status == eSStatus::Ended && waitForClose_) {
            ended = true;
            return;
        }
        if (status == eSStatus::Ended || status == eSStatus::Aboarted)
            End(status == eSStatus::Ended ? 0 : 3);
    }
    // What a page's folders-view button does on its first press.
    void OnToggleFoldersView(TScan& scan) override { scan.StartFolderSearch(); }
    void OnThreadCrash(TScan&, const QString& description) override
    {
        std::fprintf(stderr, "worker crash: %s\n", qUtf8Printable(OneLineName(description)));
    }

    bool ended = false; // set by the search's end, not by the loop ending otherwise
    bool identified = false;
    TLeftOutCounts leftOut{};
    std::int64_t admitted = 0; // files that became items

private:
    // Behind what the search queued before: the end-of-scan automation runs
    // before the loop ends.
    void End(int code)
    {
        ended = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
    }

    const bool folders_;
    const bool automaticFolders_;
    const bool waitForClose_;
    bool pressed_ = false;
};

// Holds each comparison worker at its pause point for a random while; a
// pause or a stop lets it go at once.
class THoldingGate : public TPausePointGate
{
public:
    explicit THoldingGate(std::uint32_t seed) : random_(seed) {}

    bool Pass(std::int32_t, const std::function<bool()>& interrupted) override
    {
        std::unique_lock<std::mutex> guard(lock_);
        const auto hold = std::chrono::milliseconds(random_() % 21);
        return !changed_.wait_for(guard, hold, interrupted);
    }
    void Wake() override
    {
        std::lock_guard<std::mutex> guard(lock_);
        changed_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::mt19937 random_;
};

// The main window's place for the end-of-scan automation's close: the event
// loop ends with 0.
class TCloseReceiver : public QObject
{
public:
    HWND Handle() const { return window_.Handle(); }

protected:
    void customEvent(QEvent* event) override
    {
        auto* message = dynamic_cast<TWinMessageEvent*>(event);
        if (message != nullptr && message->Msg() == WM_CloseMainWindow) {
            std::fputs("closed by the end-of-scan automation\n", stderr);
            QCoreApplication::exit(0);
        }
    }

private:
    TMsgWindow window_{this};
};

// The arguments, byte for byte through the file-name codec (as Qt would
// read them, a name that is not UTF-8 would lose its bytes): the driver's
// own, its name first, and the program's options after "--".
void SplitArguments(int argc, char** argv, QStringList& own, QStringList& programOptions)
{
    int i = 0;
    for (; i < argc && (i == 0 || std::strcmp(argv[i], "--") != 0); ++i)
        own.push_back(DecodeFileName(QByteArray(argv[i])));
    for (++i; i < argc; ++i)
        programOptions.push_back(DecodeFileName(QByteArray(argv[i])));
}

// What --help says of the program's options after "--".
const char* const kProgramOptionsHelp =
    "Runs an identical-files search (or a search for similar media) over the folders and prints its groups,\n"
    "one path a line, master first, a blank line between groups.\n"
    "\n"
    "Every path printed, in the groups and on standard error (failed: PATH, a folder refused ...), stands\n"
    "on one line that reads back to its bytes: a backslash is printed as \\\\, a line feed as \\n, any\n"
    "other control character of ASCII and each byte that is not UTF-8 as \\xhh (two hexadecimal digits),\n"
    "a C1 control (U+0080 to U+009F), a format character (U+202E, U+200B, U+FEFF ..., which would make\n"
    "the name show another text) and the line and paragraph separators (U+2028, U+2029) as \\uhhhh\n"
    "(four), a format character beyond the first plane (the tags, U+E0000 to U+E007F) as \\Uhhhhhhhh\n"
    "(eight); every other character is printed as it is. So is every name given to it (a folder, a\n"
    "profile, an option) when a line names it.\n"
    "\n"
    "--images, --videos and --audio combine; --rotations and --negatives need --images, --durations\n"
    "--videos or --audio, --exhaustive and --crash-on a media search, and --properties, --folders and\n"
    "--folders-fast a search of identical files.\n"
    "\n"
    "After \"--\", the program's own options, each one whole argument Name=value (names with their case),\n"
    "each given once; any other argument, an empty value or a word the option does not take ends the run\n"
    "with 1:\n"
    "  Profile=NAME           run the end-of-search automation below when the search ends; a profile\n"
    "                         the settings store holds gives the search its options as the program\n"
    "                         started with it would (the flags given above win); a stored value\n"
    "                         missing or damaged (outside its range too) takes its own default, said\n"
    "                         on standard error, and a damaged value of the profile ends the run\n"
    "                         with 1; the store is only read, a damaged one left as it is\n"
    "  SearchDuplFolders=yes  the duplicate-folder search first\n"
    "  HideFilesAll=yes       the files-view button pressed (the groups of files hidden)\n"
    "  Sort=WORD              filesize, filedate, fileext, pathfilename, filename, quality, bitrate,\n"
    "                         duration, rate or dimension; SortDesc=yes for the descending order\n"
    "  Export0=FILE           every visible file exported (.csv, .html, .xml or .json)\n"
    "  SelectDir=FOLDER       the files in the folder and below it selected\n"
    "  SelectCol=all|all-1    every file, or every file but each group's first, selected\n"
    "  SelectInv=yes          the selection reversed\n"
    "  Export1=FILE           the selection exported; Export2=FILE once more, last\n"
    "  AutoClose=yes          the run ends with the automation's close\n"
    "\n"
    "Exit codes: 0 the search ended; 1 no folder given, a folder that is not there, not a folder or\n"
    "cannot be read, a settings store that cannot be opened, a working folder\n"
    "the cache database cannot be made in, a value its option cannot take (one line on standard error\n"
    "names the option and what it takes), flags that exclude each other, a level or a switch without\n"
    "its kind of search, a program option it cannot take or a damaged value of the profile;\n"
    "2 the identification was cancelled; 3 the search was stopped; 4 the event loop ended before the search;\n"
    "6 an export asked for was not written.";

// Whether the program's options ask for an export.
bool WantsExport(const QStringList& options)
{
    for (const QString& option : options)
        for (const char* name : {"Export0=", "Export1=", "Export2="})
            if (option.startsWith(QLatin1StringView(name)) && option.size() > 8)
                return true;
    return false;
}

// Groups of the identical-files pool of one kind (0 files, 2 folders), each
// master first, the others in path order, groups ordered by master; folder
// paths end in "/". No path is held but the one being printed: the orders
// come from the items' folders and names. first: no group printed yet.
// Whether A's path followed by end sorts before B's. The paths are made only
// when the folders do not decide: a search's groups are as many as a fifth
// of its files, and their paths all at once would be the most memory it
// ever holds.
bool PathLess(const TScanItem* a, const TScanItem* b, const QString& end)
{
    const bool named = !a->name.IsEmpty() && !b->name.IsEmpty();
    if (named && !a->folder.IsNull() && !b->folder.IsNull()) {
        if (a->folder == b->folder) {
            if (end.isEmpty())
                return a->name.View() < b->name.View();
        } else {
            const qsizetype common = std::min(a->folder.Size(), b->folder.Size());
            const int order = a->folder.View().left(common).compare(b->folder.View().left(common));
            if (order != 0)
                return order < 0;
        }
    }
    return a->GetItemPathFilename() + end < b->GetItemPathFilename() + end;
}

void PrintGroups(TScan* scan, std::int32_t kind, bool& first, std::size_t pool = 0)
{
    const QString end = kind == 2 ? QStringLiteral("/") : QString();
    // One pointer a group, with no room to spare: on a large search this
    // list is what the printing adds to the search's peak of memory.
    std::vector<const TGroupItems*> groups;
    if (pool >= scan->Pools().size() || !scan->Pools()[pool])
        return;
    const auto& found = scan->Pools()[pool]->foundGroups->groups;
    const auto printed = [kind](const TGroupItems* group) { return group->Count() >= 2 && group->Kind == kind; };
    groups.reserve(std::size_t(std::count_if(found.begin(), found.end(), printed)));
    for (const TGroupItems* group : found)
        if (printed(group))
            groups.push_back(group);
    std::sort(groups.begin(), groups.end(),
              [&](const TGroupItems* x, const TGroupItems* y) { return PathLess(x->items[0], y->items[0], end); });
    std::vector<const TScanItem*> others;
    QByteArray bytes;
    const auto print = [&](const TScanItem* item) {
        bytes = OneLineName(item->GetItemPathFilename() + end).toUtf8();
        bytes.append('\n');
        std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    };
    for (const TGroupItems* group : groups) {
        if (!first)
            std::fputs("\n", stdout);
        first = false;
        print(group->items[0]);
        // The others in the order of their paths, which PathLess gives
        // without making them.
        others.assign(group->items.begin() + 1, group->items.end());
        std::sort(others.begin(), others.end(),
                  [&](const TScanItem* x, const TScanItem* y) { return PathLess(x, y, end); });
        for (const TScanItem* item : others)
            print(item);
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
        {eLeftOut::ArchiveName, "archive members named to climb out, two named alike or one as another's folder, "
                                "or named otherwise than the archive tool knows them"},
        {eLeftOut::ArchiveCap, "archive members past the 100,000 an archive or a search takes"},
        {eLeftOut::ArchiveSize, "archive members at or above the archive member size limit"},
        {eLeftOut::ArchiveDamaged, "archives the archive tool could not list (damaged), none of their members"},
    };
    for (const auto& [reason, text] : kReasons)
        std::fprintf(stderr, "left out, %s: %d\n", text, end.leftOut[std::size_t(reason)]);
    if (end.admitted == 0)
        std::fputs("no file was admitted to the search: nothing was compared\n", stderr);
}

// What the duplicate-folder search left out, once it has run: the folders
// whose tree was not walked whole, which it cannot offer as duplicates.
void PrintFoldersLeftOut(TScan* scan)
{
    const IDuplicateFolders* folders = scan->DuplicateFolders();
    if (folders == nullptr || !folders->HasRun())
        return;
    std::fprintf(stderr, "left out of the folder search, not walked whole: %llu\n",
                 static_cast<unsigned long long>(folders->Stats().notWalkedWhole));
}

// The video pool's counts, on standard error.
void PrintVideoCounts(TScan* scan)
{
    if (scan->Pools().size() < 3)
        return;
    const auto* pool = dynamic_cast<const TScanFileVideo*>(scan->Pools()[2].get());
    if (pool == nullptr)
        return;
    const std::int32_t decoded = pool->decoded.load();
    const std::int64_t frames = pool->framesHashed.load();
    std::fprintf(stderr,
                 "video pool: files %d, decoded %d, cached %d, from a same-content row %d, failed %d, "
                 "frames hashed %lld, frames per decoded video %.1f, comparisons %llu\n",
                 pool->filesToScan, decoded, pool->cached.load(), pool->sameContentCopies.load(), pool->failed.load(),
                 static_cast<long long>(frames), decoded > 0 ? double(frames) / decoded : 0.0,
                 static_cast<unsigned long long>(pool->comparisons));
}

// One line per file of the pool the search left out, on standard error:
// "refused: PATH" (no fingerprint can be made of it; only with refused) or
// "failed: PATH" (its reading failed in this search; an archive member's
// copy refused for want of room says after it which limit refused it). A
// member the archive tool knows by no name its listing gave has no path of
// its own to name: it is counted with the members left out for their names.
void PrintLeftFiles(const TGroupPool& pool, bool refused)
{
    for (const auto& device : pool.devicePools)
        for (const auto& item : device->items) {
            if (item == nullptr || (item->row.state != 3 && (!refused || item->row.state != 1))
                || ArchiveCopyNameUnknown(item.get()))
                continue;
            const int refusal = ArchiveCopyRefusal(item.get());
            std::fprintf(stderr, "%s: %s%s\n", item->row.state == 1 ? "refused" : "failed",
                         qUtf8Printable(OneLineName(item->GetItemPathFilename())),
                         refusal == eCopyRefusal::Volume   ? " (no room on the cache's volume)"
                         : refusal == eCopyRefusal::Cap    ? " (no room under the cache's cap)"
                         : refusal == eCopyRefusal::Others ? " (no room beside other processes' copies)"
                                                           : "");
        }
}

// The audio pool's counts and the files it left out, on standard error.
void PrintAudioCounts(TScan* scan)
{
    if (scan->Pools().size() < 4)
        return;
    const auto* pool = dynamic_cast<const TScanFileAudio*>(scan->Pools()[3].get());
    if (pool == nullptr)
        return;
    std::fprintf(stderr,
                 "audio pool: files %d, decoded %d, cached %d, from a same-content row %d, refused %d, failed %d\n",
                 pool->filesToScan, pool->decoded.load(), pool->cached.load(), pool->sameContentCopies.load(),
                 pool->refused.load(), pool->failed.load());
    PrintLeftFiles(*pool, true);
}

// The image pool's counts, and the files it failed to read, on standard
// error.
void PrintImageCounts(TScan* scan)
{
    if (scan->Pools().size() < 2)
        return;
    const auto* pool = dynamic_cast<const TScanFileImage*>(scan->Pools()[1].get());
    if (pool == nullptr)
        return;
    std::fprintf(stderr,
                 "image pool: files %d, decoded %d, cached %d, from a same-content row %d, refused %d, failed %d\n",
                 pool->filesToScan, pool->decoded.load(), pool->cached.load(), pool->sameContentCopies.load(),
                 pool->refused.load(), pool->failed.load());
    PrintLeftFiles(*pool, false);
}

// What the command line asks for, read and checked: the step that reads the
// arguments fills it, the others read it.
struct sDriverRun
{
    QStringList arguments;      // the driver's own, before "--"
    QStringList programOptions; // after "--", each taken
    bool exports = false;       // the program's options ask for an export
    bool automation = false;    // "Profile=" given: the end-of-search automation runs
    QStringList given;          // the folders, as given
    std::int32_t threads = 0;
    std::int32_t deviceThreads = 0;
    std::int32_t hash = 0;
    std::int32_t seed = 0;
    std::int32_t cacheCap = 0; // --archive-cache, 0 for the program's own cap
    bool threadsGiven = false;
    bool hold = false;
    bool folderSearch = false; // --folders or --folders-fast
    QString work;              // --work, empty unless given
    QString crashOn;
    QStringList devices; // --device NAME=FOLDER
};

// A step that lets the run go on; any other answer is the run's exit code.
constexpr int kGoOn = -1;

int Refuse(const QString& why)
{
    std::fprintf(stderr, "%s\n", qUtf8Printable(why));
    return 1;
}

// The arguments: every option of the parser, every number given, the
// program's options after "--" (run.programOptions, as main took them
// before the application saw the arguments) and the folders to search,
// each one taken or refused (one line naming it and why, exit code 1).
int ReadArguments(QCommandLineParser& parser, sDriverRun& run)
{
    run.exports = WantsExport(run.programOptions);
    parser.setApplicationDescription(QString::fromLatin1(kProgramOptionsHelp));
    parser.addHelpOption();
    const QCommandLineOption workOption(QStringLiteral("work"), QStringLiteral("Working folder."), QStringLiteral("dir"));
    // As many workers as the settings' list of them offers at most.
    const std::int32_t mostWorkers = FindOptionRow(eOptionStore::Controls, u"NumMaxThreads")->maximum;
    const QCommandLineOption threadsOption(
        QStringLiteral("threads"),
        QStringLiteral("Comparison workers, 0 (one per logical processor) to %1.").arg(mostWorkers),
        QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption deviceThreadsOption(
        QStringLiteral("device-threads"),
        QStringLiteral("Identical-files workers per device, 0 (its kind's count) to %1.").arg(mostWorkers),
        QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption hashOption(QStringLiteral("hash"), QStringLiteral("Content-hash algorithm 1-4."),
                                        QStringLiteral("n"), QStringLiteral("4"));
    const QCommandLineOption holdOption(
        QStringLiteral("hold-workers"),
        QStringLiteral("Tests: hold the workers a random while at each item, drawn from the seed 0 to %1.")
            .arg(std::numeric_limits<std::int32_t>::max()),
        QStringLiteral("seed"));
    const QCommandLineOption cacheOption(
        QStringLiteral("archive-cache"),
        QStringLiteral("Tests: the bytes the archive members' copies may hold together, 1 to %1.")
            .arg(std::numeric_limits<std::int32_t>::max()),
        QStringLiteral("bytes"));
    const QCommandLineOption deviceOption(QStringLiteral("device"),
                                          QStringLiteral("A folder that stands for a portable device."),
                                          QStringLiteral("name=folder"));
    parser.addOption(deviceOption);
    parser.addOptions({workOption, threadsOption, deviceThreadsOption, hashOption});
    AddSearchFlags(parser);
    parser.addOptions({holdOption, cacheOption});
    parser.addPositionalArgument(QStringLiteral("folders"), QStringLiteral("Folders to search."));
    // An argument the parser does not take is named as every input is, on
    // one line.
    if (!parser.parse(run.arguments))
        return Refuse(OneLine(QCoreApplication::applicationName() + QStringLiteral(": ") + parser.errorText()));
    // --help (and Qt's --help-all) as the parser answers them.
    if (parser.isSet(QStringLiteral("help")) || parser.optionNames().contains(QStringLiteral("help-all")))
        parser.process(run.arguments);
    // Every number given converts and fits, or the run ends here.
    QString refused;
    run.hold = parser.isSet(holdOption);
    if (!ReadNumberFlag(parser, threadsOption.names()[0], 0, mostWorkers, run.threads, &refused)
        || !ReadNumberFlag(parser, deviceThreadsOption.names()[0], 0, mostWorkers, run.deviceThreads, &refused)
        || !ReadNumberFlag(parser, hashOption.names()[0], 1, 4, run.hash, &refused)
        || (run.hold
            && !ReadNumberFlag(parser, holdOption.names()[0], 0, std::numeric_limits<std::int32_t>::max(), run.seed,
                               &refused))
        || (parser.isSet(cacheOption)
            && !ReadNumberFlag(parser, cacheOption.names()[0], 1, std::numeric_limits<std::int32_t>::max(),
                               run.cacheCap, &refused)))
        return Refuse(refused);
    run.threadsGiven = parser.isSet(threadsOption);
    run.work = parser.value(workOption);
    run.crashOn = parser.value(QStringLiteral("crash-on"));
    // An empty value names nothing: a script whose variable is empty gets
    // no temporary working folder, nor a search without its crash.
    if (parser.isSet(workOption) && run.work.isEmpty())
        return Refuse(QStringLiteral("--work : a folder the cache database can be made in expected"));
    if (parser.isSet(QStringLiteral("crash-on")) && run.crashOn.isEmpty())
        return Refuse(QStringLiteral("--crash-on : a file name expected"));
    run.devices = parser.values(deviceOption);
    run.folderSearch = parser.isSet(QStringLiteral("folders")) || parser.isSet(QStringLiteral("folders-fast"));
    // The program's options are read as the program reads them, each one
    // taken or refused.
    if (const QString fault = CommandLineFault(run.programOptions); !fault.isEmpty())
        return Refuse(OneLine(fault));
    ReadCommandLine(run.programOptions);
    const TCommandLineParams& line = gCommandLineParams;
    if (!line.Sort.isEmpty() && !SortKeys().contains(line.Sort))
        return Refuse(OneLine(QStringLiteral("Sort=") + line.Sort + QStringLiteral(": one of ")
                              + SortKeys().join(QStringLiteral(", ")) + QStringLiteral(" expected")));
    run.automation = !line.Profile.isEmpty();
    run.given = parser.positionalArguments();
    if (run.given.isEmpty()) {
        std::fputs("no folder given\n", stderr);
        return 1;
    }
    // Each folder is searched or refused by name; a portable device's is
    // looked for once the devices are made.
    for (const QString& folder : run.given) {
        if (const QString fault = IsWpdPath(folder) ? QString() : FolderInputFault(folder); !fault.isEmpty())
            return Refuse(fault);
    }
    return kGoOn;
}

// The store and the profile: with "Profile=NAME" that the user's settings
// store holds, the options of the program started with it (the settings'
// values and the profile's, through the option table); without it, the
// driver's own baseline. Then the flags given. The store is only read.
int ReadStoreAndProfile(const QCommandLineParser& parser, const sDriverRun& run, sSearchOptions& options, bool& own)
{
    TRegistry::SetStoreFile(QString(), eStoreAccess::ReadOnly);
    bool profiled = false;
    // What the profile's reading says, once the flags are known to stand.
    QStringList profileSaid;
    if (run.automation) {
        const QString profile = gCommandLineParams.Profile;
        // A store that is there and cannot be read is not taken for none:
        // the profile asked for may well be in it.
        if (QString why; !TRegistry::StoreOpens(&why))
            return Refuse(OneLine(QStringLiteral("settings store: ") + TRegistry::StoreFile() + QStringLiteral(": ")
                                  + why + QStringLiteral("; nothing searched")));
        sProfileLoadFailure failure;
        TStoredValueIssues issues;
        const bool failed = ProfileSearchOptions(profile, options, &failure, &issues);
        profiled = !(failed && failure.keyMissing);
        if (failed && failure.keyMissing)
            profileSaid << QStringLiteral("profile %1: not in the settings store; the driver's own options stand")
                               .arg(OneLine(profile));
        // A value of the profile that cannot be read: the program started
        // with it would not search by itself either.
        if (failed && !failure.keyMissing) {
            std::fprintf(stderr, "profile %s: its value %s is damaged (%s); nothing searched\n",
                         qUtf8Printable(OneLine(profile)), qUtf8Printable(OneLine(failure.value)),
                         qUtf8Printable(OneLine(failure.reason)));
            return 1;
        }
        // Each stored value missing or damaged took its own default, as the
        // program's window takes it; the search says which.
        // The profile's name in a key path is the user's.
        const QString profileKey = QStringLiteral("Profiles\\");
        for (sStoredValueIssue issue : issues) {
            if (issue.key.startsWith(profileKey))
                issue.key = profileKey + OneLine(issue.key.mid(profileKey.size()));
            profileSaid << QStringLiteral("settings store: ") + StoredValueIssueText(issue);
        }
        if (TRegistry::StoreStartedOver())
            profileSaid << QStringLiteral("settings store: damaged; what could be read of it was read, the file "
                                          "left as it is");
        // And those of the settings record, as the program's start fills it.
        if (profiled) {
            if (!ReadStoredSettingsOnly() && SettingsStored())
                std::fputs("settings store: the settings record could not be read, its defaults taken\n", stderr);
            SetSettingsRecordOptions(gSettings, options);
        }
    }
    own = !profiled;
    if (QString error; !ApplySearchFlags(parser, own, options, &error))
        return Refuse(error);
    for (const QString& said : profileSaid)
        std::fprintf(stderr, "%s\n", qUtf8Printable(said));
    return kGoOn;
}

// The working folder: the cache database's folders, the crash records of a
// media search and the database itself, opened (and waited for while
// another run holds it).
struct sWorkFolder
{
    std::unique_ptr<QTemporaryDir> temporary;
    QString path;
    std::unique_ptr<TCrashFiles> crashFiles;
    std::unique_ptr<TDBLiteDesc> db;

    QString Unusable(const char* why) const
    {
        return OneLine(QStringLiteral("--work ") + path + QStringLiteral(": ") + QLatin1String(why));
    }
};

const char* const kCacheNotOpened = "the cache database could not be opened in it";

int PrepareWorkFolder(const sDriverRun& run, bool media, sWorkFolder& work)
{
    work.path = run.work;
    if (work.path.isEmpty()) {
        work.temporary = std::make_unique<QTemporaryDir>();
        if (!work.temporary->isValid())
            return Refuse(QStringLiteral("no temporary working folder could be made: ")
                          + work.temporary->errorString());
        work.path = work.temporary->path();
    }
    for (const char* folder : {"/DB", "/DB_BCK"}) {
        const QString path = AbsoluteCleanPath(work.path) + QLatin1String(folder);
        if (CreateFolderPath(path, kFolderModeUser) != 0)
            return Refuse(work.Unusable("a folder the cache database can be made in expected"));
    }
    // The crash records of a media search are written to the working
    // folder's own store, as the program's are to its configuration
    // folder's: from here on that store is the one written and read.
    if (media) {
        TRegistry::SetStoreFile(work.path + QStringLiteral("/config/Quenlowe/Registry.db"), eStoreAccess::ReadWrite);
        work.crashFiles = std::make_unique<TCrashFiles>();
    }
    // The database opens on threads of its own (its tables checked, copied
    // to the backup folder and synced) while the search's services are made;
    // the search waits for it only as it starts. A database another run
    // holds (one that has just ended may still hold it a moment) is waited
    // for as the program's unattended start waits for its own, ten seconds
    // at most.
    work.db = std::make_unique<TDBLiteDesc>(work.path + QStringLiteral("/DB"), kDBLiteDataVersion);
    std::int32_t opened = work.db->Open(0, false);
    for (int waited = 0; opened == eDBLiteResult::InUse && waited < 10000; waited += 200) {
        QThread::msleep(200);
        opened = work.db->Open(0, false);
    }
    if (opened != eDBLiteResult::Ok)
        return Refuse(work.Unusable(opened == eDBLiteResult::InUse ? "the cache database in it is held by another run"
                                                                   : kCacheNotOpened));
    return kGoOn;
}

// The folders given as the search finds them (a portable device's as its
// path names it), and the devices they lie on.
int MakeSourcesAndDevices(const sDriverRun& run, sIdentifySources& sources, TDeviceList& devices, TWpdMaker& makeWpd)
{
    QStringList folders;
    for (const QString& folder : run.given) {
        // A portable device's path goes to its device below.
        if (IsWpdPath(folder)) {
            folders.push_back(folder);
            continue;
        }
        const QString path = AbsoluteCleanPath(folder);
        folders.push_back(path);
        TDevice* device = AddVolumeToDevices(devices, TVolumeInfo(path));
        if (run.deviceThreads > 0)
            for (ePoolKind kind : {PoolIdentical, PoolImages, PoolVideos, PoolAudio})
                device->numThreads[kind] = run.deviceThreads;
    }
    // The folders that stand for portable devices, one device (and one
    // identification thread) each; a device folder's source is the object
    // behind its path.
    std::vector<sFolderDevice> folderDevices;
    for (const QString& value : run.devices) {
        const qsizetype equals = value.indexOf(u'=');
        if (equals <= 0 || equals == value.size() - 1) {
            std::fputs("--device takes NAME=FOLDER\n", stderr);
            return 1;
        }
        // The folder that stands for the device is searched, or refused by
        // name as the folders given are.
        if (const QString fault = FolderInputFault(value.mid(equals + 1)); !fault.isEmpty())
            return Refuse(fault);
        folderDevices.push_back({value.left(equals), AbsoluteCleanPath(value.mid(equals + 1))});
    }
    if (!folderDevices.empty()) {
        std::shared_ptr<IWpdManager> manager = MakeFolderWpdManager(folderDevices);
        makeWpd = [manager] {
            sWpdSetup setup;
            setup.manager = manager;
            return std::make_unique<TWpd>(std::move(setup));
        };
        const std::unique_ptr<TWpd> wpd = makeWpd();
        for (int i = 0; i < wpd->GetDeviceCount(); ++i)
            AddWpdToDevices(devices, kWpdPathMarker + wpd->GetDevice(i)->DeviceName, i);
    }
    for (const QString& path : folders) {
        if (!IsWpdPath(path))
            continue;
        const std::unique_ptr<TWpd> wpd = makeWpd ? makeWpd() : nullptr;
        TWpdDevice* device = wpd ? wpd->FindDevice(ExtractWpdDeviceName(path)) : nullptr;
        if (device == nullptr || device->Open() != 0) {
            std::fprintf(stderr, "no portable device for %s (--device NAME=FOLDER)\n",
                         qUtf8Printable(OneLineName(path)));
            return 1;
        }
        if (!path.contains(PathDelim))
            continue;
        WpdObjectRef object;
        device->DetermineWpdObject(object, path);
        if (object.objectId.isEmpty()) {
            std::fprintf(stderr, "no such folder on the portable device: %s\n", qUtf8Printable(OneLineName(path)));
            return 1;
        }
        sources.wpdObjectIds.insert(path, object.objectId);
    }
    for (const auto& device : devices) {
        QString paths;
        device->GetPathsText(paths);
        std::fprintf(stderr, "device %s: category %d, bus %d, identical-files workers %d\n",
                     qUtf8Printable(OneLineName(paths)), device->category, device->busType,
                     device->GetNumThreads(PoolIdentical));
    }
    sources.checkedPaths = folders;
    return kGoOn;
}

// The search's records from its options; a text of them that does not
// convert is named.
int MakeSearchRecords(const sDriverRun& run, bool own, const sSearchOptions& options, sScanParams& params,
                      sCriteria& criteria)
{
    try {
        MakeScanRecords(options, 1, 0, params, criteria);
    } catch (const Exception& e) {
        // Named by the text that does not convert, when one of the texts the
        // search converts is it.
        const QString fault = SearchTextFault(options);
        return Refuse(OneLine(QStringLiteral("the search's options do not convert: ")
                              + (fault.isEmpty() ? e.Message : fault)));
    }
    // 0 workers: the search counts the logical processors itself. A
    // profile's settings decide unless the flag is given.
    if (own || run.threadsGiven)
        params.NumMaxThread = run.threads;
    return kGoOn;
}

// The folders gone during the search: the roots given, and the folders of
// the files the search failed to read, once each; of an archive member, the
// folder of its archive (a folder inside an archive is none of the disk's).
void PrintGoneFolders(TScan* scan, const QStringList& roots)
{
    QStringList failed;
    for (const auto& pool : scan->Pools()) {
        if (pool == nullptr)
            continue;
        for (const auto& device : pool->devicePools)
            for (const auto& item : device->items)
                if (item != nullptr && item->row.state == 3)
                    failed << (item->Archive() != nullptr ? item->GetArchivePath() : item->GetItemPathFilename());
    }
    QStringList local;
    for (const QString& root : roots)
        if (!IsWpdPath(root))
            local << root;
    for (const QString& folder : GoneFolders(local, failed))
        std::fprintf(stderr, "gone during the search: %s\n", qUtf8Printable(OneLineName(folder)));
}

// The report, once the event loop has ended: the groups of each kind
// searched, the pools' counts and the files they left out, an export not
// written (the run's code becomes 6), what the identification left out,
// the folders gone meanwhile and those the folder search did not walk
// whole. The run's code.
int Report(TScansManager& scans, TScan* scan, TEndOfSearch& end, const sDriverRun& run,
           const sSearchOptions& options, const QStringList& roots, int code)
{
    const bool media = options.Mode != 0;
    if (code == 0 && scans.HasScan(scan)) {
        bool first = true;
        if (media && options.Images) {
            PrintGroups(scan, 0, first, 1);
            PrintImageCounts(scan);
        }
        if (media && options.Videos) {
            PrintGroups(scan, 0, first, 2);
            PrintVideoCounts(scan);
        }
        if (media && options.Audios) {
            PrintGroups(scan, 0, first, 3);
            PrintAudioCounts(scan);
        }
        if (!media) {
            PrintGroups(scan, 0, first);
            PrintGroups(scan, 2, first);
            if (!scan->Pools().empty() && scan->Pools()[0] != nullptr)
                PrintLeftFiles(*scan->Pools()[0], false);
        }
    }
    // An export asked for is written, or the run says it was not.
    const TCommandLineParams& line = gCommandLineParams;
    if (run.exports && code == 0 && (!line.AutomationDone || line.RunFailure == eRunExit::ExportFailed)) {
        std::fputs(line.AutomationDone ? "an export was not written\n"
                                       : "no export was written: the end-of-search automation did not run "
                                         "(it runs with Profile=)\n",
                   stderr);
        code = 6;
    }
    // The members whose copies the tool could not make, as it knows none
    // by their listed names, count with those left out for their names.
    if (scans.HasScan(scan))
        end.leftOut[std::size_t(eLeftOut::ArchiveName)] = scan->ArchivesLeftOut().names;
    PrintLeftOut(end);
    if (scans.HasScan(scan)) {
        PrintGoneFolders(scan, roots);
        PrintFoldersLeftOut(scan);
    }
    return code;
}

// What the search is made of: the folders it searches as it finds them and
// the devices they lie on, its services (all of this program's own) and its
// records.
struct sSearchSetup
{
    TStringsBank bank{true};
    TDeviceList devices;
    sIdentifySources sources;
    TWpdMaker makeWpd;
    std::unique_ptr<TIdCardsExt> cards;
    std::unique_ptr<TLang> lang;
    sScanServices services;
    sScanParams params;
    sCriteria criteria;
};

// The media's cards and decoders, and the tests' crash on a file named.
void MakeMediaServices(const sDriverRun& run, const sSearchOptions& options, const sWorkFolder& work,
                       sSearchSetup& setup)
{
    sScanServices& services = setup.services;
    setup.cards = std::make_unique<TIdCardsExt>(sDarkExtLists{});
    services.cards = setup.cards.get();
    services.crashFiles = work.crashFiles.get();
    if (!IsAVcodecUsable() && LoadRessources(QString()))
        std::fputs("FFmpeg cannot be loaded: nothing is decoded\n", stderr);
    InstallThumbnailWriters();
    if (run.crashOn.isEmpty())
        return;
    auto crash = [crashOn = run.crashOn](const QString& path) {
        if (QFileInfo(path).fileName() == crashOn)
            std::raise(SIGSEGV);
    };
    if (options.Images)
        services.onImageDecode = crash;
    if (options.Videos)
        services.onVideoDecode = crash;
    if (options.Audios)
        services.onAudioDecode = crash;
}

// The search's services: the working folder's database and copies, the
// devices, the media's decoders, the archive tool, the exports' texts.
void MakeServices(const sDriverRun& run, const sSearchOptions& options, const sWorkFolder& work,
                  sSearchSetup& setup)
{
    sScanServices& services = setup.services;
    services.database = work.db.get();
    services.stringsBank = &setup.bank;
    services.devices = &setup.devices;
    services.settings.HashAlgo = run.hash;
    services.commandLine = &gCommandLineParams;
    if (setup.makeWpd) {
        services.wpd = setup.makeWpd;
        services.cacheFolder = AbsoluteCleanPath(work.path) + QStringLiteral("/Cache");
    }
    if (options.Mode != 0 && (options.Images || options.Videos || options.Audios))
        MakeMediaServices(run, options, work, setup);
    // Archives through the archive tool, its output files and the members'
    // copies in the working folder.
    if (options.ScanArchives) {
        sZipSetup zip;
        zip.workingFolder = work.path.startsWith(u'/') ? work.path : GetCurrentFolder() + u'/' + work.path;
        zip.tempFolder = zip.workingFolder + QStringLiteral("/Temp");
        zip.cacheFolder = zip.workingFolder + QStringLiteral("/Cache");
        zip.cacheCap = run.cacheCap;
        services.zipFactory = ZipToolFactory(zip);
        services.cacheFolder = zip.cacheFolder;
        // What extractions of a killed run left half-written.
        RemoveStaleZipWorkFolders(zip.cacheFolder + QStringLiteral("/ZIP"));
        // The room the members' copies take on the cache's volume is shared
        // with the user's other searches through the claims' folder; where
        // that cannot be (no folder of the user's alone, no file locks), the
        // search keeps the volume's margin alone, said once.
        SetSharedClaimsNotice([](const QString& folder, const QString& why) {
            WriteStandardErrorLine((QStringLiteral("claims not shared with other searches: ") + OneLineName(folder) + QStringLiteral(" (")
                                    + why + QStringLiteral("); this search keeps its volume's margin alone"))
                                       .toUtf8());
        });
    }
    // The exports' texts (the program's own, English).
    if (run.exports) {
        setup.lang = std::make_unique<TLang>(work.path, QStringLiteral("<Quenlowe>"));
        if (setup.lang->SetLangSource(TLang::kLocalIfNotInDll))
            services.text = [texts = setup.lang.get()](std::int32_t id) { return texts->GetText(id); };
    }
}

// The search made through the scans manager with its results model and
// automation, run until the event loop ends; then the report. The run's
// code.
int RunSearch(QCoreApplication& app, const sDriverRun& run, const sSearchOptions& options, sSearchSetup& setup)
{
    std::unique_ptr<THoldingGate> holding;
    if (run.hold) {
        holding = std::make_unique<THoldingGate>(std::uint32_t(run.seed));
        SetPausePointGate(holding.get());
    }
    struct sGateOff
    {
        ~sGateOff() { SetPausePointGate(nullptr); }
    } gateOff;

    const TCommandLineParams& line = gCommandLineParams;
    TCloseReceiver closeReceiver;
    setup.services.mainWindow = closeReceiver.Handle();
    TScansManager scans;
    TEndOfSearch end(run.folderSearch, run.automation && line.SearchDuplFolders && setup.criteria.Mode == 0,
                     run.automation && line.AutoClose);
    TScan* scan = scans.CreateScan(setup.services, setup.sources, setup.params, setup.criteria, run.automation);
    // The search's results, with no page: each batch and the folder groups
    // as the search hands them over; the automation works on them.
    TScanResults results(scan);
    sResultsOptions resultsOptions;
    resultsOptions.DateFormat = 1;
    results.SetOptions(resultsOptions);
    results.ObserveSearch();
    scan->EndOfScanAutomation = [&results](TScan* search) {
        sAutomationTarget target;
        target.commands = &results;
        target.results = &results;
        RunCommandLineActions(*search, target);
    };
    scan->AddObserver(&end);
    int code = app.exec();
    if (code == 0 && !end.ended) {
        std::fputs("the event loop ended before the search did\n", stderr);
        code = 4;
    }
    code = Report(scans, scan, end, run, options, setup.sources.checkedPaths, code);
    scans.CloseAll();
    return code;
}

// The search: its sources and devices, its services, its records once the
// cache database has opened, then its run and report.
int Search(QCoreApplication& app, const sDriverRun& run, bool own, const sSearchOptions& options, sWorkFolder& work)
{
    sSearchSetup setup;
    if (const int code = MakeSourcesAndDevices(run, setup.sources, setup.devices, setup.makeWpd); code != kGoOn)
        return code;
    MakeServices(run, options, work, setup);
    // The opening procedure ends by itself once Open has started it.
    while (work.db->GetOpenState() == 1)
        QThread::msleep(1);
    if (work.db->GetOpenState() != 0)
        return Refuse(work.Unusable(kCacheNotOpened));
    if (const int code = MakeSearchRecords(run, own, options, setup.params, setup.criteria); code != kGoOn)
        return code;
    return RunSearch(app, run, options, setup);
}

} // namespace

int main(int argc, char** argv)
{
    sDriverRun run;
    SplitArguments(argc, argv, run.arguments, run.programOptions);
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    if (const int code = ReadArguments(parser, run); code != kGoOn)
        return code;
    sSearchOptions options;
    bool own = true;
    if (const int code = ReadStoreAndProfile(parser, run, options, own); code != kGoOn)
        return code;
    const bool media = options.Mode != 0 && (options.Images || options.Videos || options.Audios);
    sWorkFolder work;
    if (const int code = PrepareWorkFolder(run, media, work); code != kGoOn)
        return code;
    return Search(app, run, own, options, work);
}
