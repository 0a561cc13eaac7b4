#include "devices/Zip.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <map>
#include <numeric>
#include <thread>

#include <QSet>

#include "devices/SysInfoVolumes.h"
#include "lib/LibGenFileSystem.h"
#include "lib/LibSpec.h"
#include "platform/ChildProcess.h"
#include "platform/ExceptionEx.h"
#include "platform/FileNameCodec.h"
#include "platform/FileSystem.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/ThreadId.h"
#include "platform/VolumeQuery.h"
#include "platform/WinError.h"
#include "platform/WinEvent.h"
#include "platform/WinTime.h"

namespace {

const QString kUnit = QStringLiteral("Zip");
// The cache folder's volume keeps at least this many bytes free (not 50 MiB).
constexpr std::int64_t kLowSpaceBytes = 50000000;
constexpr int kMaxSlots = 12;
// An extraction's output is read up to this size.
constexpr qint64 kMaxOutputBytes = qint64(256) << 20;
constexpr qsizetype kNameColumn = 53; // 0-based start of the member's path in a listing line
// A listing line past this size is unreadable: only its start is kept, for the log.
constexpr qsizetype kMaxLineBytes = 64 * 1024;
// The unreadable lines of one listing logged one by one; the others are counted.
constexpr qsizetype kMaxLineWarnings = 20;
// The listing is read in pieces of this size.
constexpr std::int64_t kListingPieceBytes = 1 << 20;

// The first existing folder of the path and its parents; empty when none.
QString ExistingFolder(QString folder)
{
    while (!folder.isEmpty() && !DirectoryExists(folder)) {
        const qsizetype slash = folder.lastIndexOf(u'/');
        folder = slash > 0 ? folder.left(slash) : slash == 0 && folder.size() > 1 ? QStringLiteral("/") : QString();
    }
    return folder;
}

std::int64_t VolumeFreeBytes(const QString& folder)
{
    const QString existing = ExistingFolder(folder);
    sVolumeSpace space;
    if (existing.isEmpty() || StatVolume(QString(), existing, space) != 0)
        return -1;
    return std::int64_t(space.availableBlocks * space.fragmentSize);
}

// An absolute path without empty, "." or ".." parts, trailing "/" removed.
bool CleanAbsolutePath(QString path, QString& clean)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    if (!path.startsWith(u'/'))
        return false;
    const QStringList parts = path.mid(1).split(u'/');
    for (const QString& part : parts)
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
    clean = path;
    return true;
}

bool IsAtOrBelow(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder.endsWith(u'/') ? folder : folder + u'/');
}

// Digits only, the whole field.
bool ParseDigits(QStringView field, std::uint64_t& value)
{
    if (field.isEmpty())
        return false;
    value = 0;
    for (const QChar c : field) {
        if (c < u'0' || c > u'9' || value > (~std::uint64_t(0) - 9) / 10)
            return false;
        value = value * 10 + std::uint64_t(c.unicode() - u'0');
    }
    return true;
}

// The rule of 19 "-" that opens and closes a listing's table.
bool IsTableRule(const QByteArray& line)
{
    if (line.size() < 19)
        return false;
    for (qsizetype i = 0; i < 19; ++i)
        if (line[i] != '-')
            return false;
    return true;
}

} // namespace

// --- Names ------------------------------------------------------------------------------

int GetArchiveType(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0 || fileName.indexOf(u'/', dot) >= 0)
        return 0;
    const qsizetype length = fileName.size() - dot;
    if (length < 3 || length > 5)
        return 0;
    // "|.ext|" looked up in each list, so ".ta" does not match ".tar".
    const QString key = u'|' + fileName.mid(dot).toLower() + u'|';
    static const QString kWritable = QStringLiteral("|.7z|.tar|.xz|.wim|.zip|.cb7|.cbt|.cbz|");
    static const QString kReadOnly = QStringLiteral("|.ar|.arj|.gz|.bz2|.cab|.dmg|.iso|.lzh|.lzma|.msi|.rar|.cbr|");
    if (kWritable.contains(key))
        return 1;
    if (kReadOnly.contains(key))
        return 2;
    return 0;
}

// --- The interface ----------------------------------------------------------------------

const TZipEntry& TZip::GetEntry(int index) const
{
    throw ExceptionEx(kUnit, __LINE__, QStringLiteral("GetEntry"), QStringLiteral("Entry index out of range!"),
                      eLogLevel::Error, QString::number(index), -1);
}

const TZipEntry* TZip::FindEntry(const QString& innerPath) const
{
    const qsizetype slash = innerPath.lastIndexOf(u'/');
    const QStringView name = QStringView(innerPath).mid(slash + 1);
    const QStringView folder = slash < 0 ? QStringView() : QStringView(innerPath).left(slash);
    const TZipEntry* folded = nullptr;
    const int count = GetNumEntries();
    for (int i = 0; i < count; ++i) {
        const TZipEntry& entry = GetEntry(i);
        if (entry.name == name && entry.folder == folder)
            return &entry;
        // Only ASCII letters fold, as the archive tool's names compare.
        if (folded == nullptr && entry.name.size() == name.size() && entry.folder.size() == folder.size()) {
            const auto same = [](QStringView a, QStringView b) {
                for (qsizetype k = 0; k < a.size(); ++k) {
                    char16_t x = a[k].unicode();
                    char16_t y = b[k].unicode();
                    if (x >= u'A' && x <= u'Z')
                        x = char16_t(x + 32);
                    if (y >= u'A' && y <= u'Z')
                        y = char16_t(y + 32);
                    if (x != y)
                        return false;
                }
                return true;
            };
            if (same(entry.name, name) && same(entry.folder, folder))
                folded = &entry;
        }
    }
    return folded;
}

int TZip::Extract(const QString&, const QString&, int)
{
    return ERROR_NOT_SUPPORTED;
}

int TZip::ExtractRetry(const QString& innerPath, const QString& destination, int mode)
{
    int result = Extract(innerPath, destination, mode);
    for (int attempt = 1; result == eZipResult::Busy && attempt < 3 && !Cancelled(); ++attempt) {
        SleepUnlessCancelled(200 * attempt);
        if (Cancelled())
            return ERROR_CANCELLED;
        result = Extract(innerPath, destination, mode);
    }
    return result;
}

int TZip::ExtractTo(const QString&, const QString&)
{
    return ERROR_NOT_SUPPORTED;
}

void TZip::ExtractMembersTo(const std::vector<sZipMember>& members, const QString&, std::vector<int>& results)
{
    results.assign(members.size(), kZipNotTried);
}

void TZip::SleepUnlessCancelled(int milliseconds) const
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!Cancelled()) {
        const auto left = end - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(20)));
    }
}

// --- Extraction slots -------------------------------------------------------------------

int ZipExtractSlotCount(int physicalCores)
{
    return std::min(std::max(1, physicalCores - 1), kMaxSlots);
}

TZipExtractSlots::TZipExtractSlots(int count) : count_(std::max(1, count)), free_(count_) {}

bool TZipExtractSlots::Acquire(const std::atomic<bool>* cancel, int timeoutMs)
{
    using TClock = std::chrono::steady_clock;
    const auto deadline = timeoutMs >= 0 ? TClock::now() + std::chrono::milliseconds(timeoutMs) : TClock::time_point::max();
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed))
            return false;
        if (free_ > 0) {
            --free_;
            return true;
        }
        const auto now = TClock::now();
        if (now >= deadline)
            return false;
        // The flag rings no bell: it is looked at now and then.
        if (cancel != nullptr)
            freed_.wait_until(guard, std::min(deadline, now + std::chrono::milliseconds(20)));
        else if (timeoutMs >= 0)
            freed_.wait_until(guard, deadline);
        else
            freed_.wait(guard);
    }
}

void TZipExtractSlots::Release()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        ++free_;
    }
    freed_.notify_one();
}

TZipExtractSlots& ProcessZipExtractSlots()
{
    static TZipExtractSlots slots(ZipExtractSlotCount(GetNumPhysicalCores()));
    return slots;
}

// --- Bounds -----------------------------------------------------------------------------

int ZipTimeLimitMs(std::uint64_t bytes, int floorMs)
{
    const std::uint64_t floor = std::uint64_t(floorMs > 0 ? floorMs : kZipTimeFloorMs);
    return int(std::min<std::uint64_t>(floor + bytes / 1024, std::uint64_t(std::numeric_limits<int>::max())));
}

namespace {

const QString kWorkFolderPrefix = QStringLiteral(".zip-");

struct sCopyFile
{
    std::uint64_t written = 0; // FILETIME
    std::uint64_t size = 0;
    QString path;
};

bool IsWorkFolderName(const QString& name)
{
    return name.startsWith(kWorkFolderPrefix) && name.size() == kWorkFolderPrefix.size() + 6;
}

// The copies below folder (links not entered), without the work folders of
// extractions running now.
void ListCopies(const QString& folder, std::vector<sCopyFile>& copies)
{
    TFindFile find;
    WIN32_FIND_DATAW data;
    if (!find.First(folder + QStringLiteral("/*"), data))
        return;
    do {
        const QString name = FindDataName(data);
        const QString path = folder + u'/' + name;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            copies.push_back({FileTimeToUInt64(data.ftLastWriteTime), FindDataSize(data), path});
        else if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && !IsWorkFolderName(name))
            ListCopies(path, copies);
    } while (find.Next(data));
}

std::uint64_t CopiesBytes(const std::vector<sCopyFile>& copies)
{
    std::uint64_t total = 0;
    for (const sCopyFile& copy : copies)
        total += copy.size;
    return total;
}

// The bytes the copies below each folder hold: counted when first asked,
// then kept by the extractions; counted again whenever a copy would pass
// the cap (copies deleted since are not counted by anyone).
std::mutex gCopySpaceLock;
std::map<QString, std::uint64_t> gCopySpace;

// Takes room for bytes below folder: when the copies would pass the cap,
// the oldest go until they fill three quarters of it. False when even then
// the bytes do not fit.
bool TakeCopySpace(const QString& folder, std::uint64_t bytes, std::uint64_t cap, int& removed)
{
    removed = 0;
    if (bytes > cap)
        return false;
    std::lock_guard<std::mutex> guard(gCopySpaceLock);
    const auto [at, added] = gCopySpace.try_emplace(folder, 0);
    std::vector<sCopyFile> copies;
    if (added) {
        ListCopies(folder, copies);
        at->second = CopiesBytes(copies);
    }
    if (at->second + bytes > cap) {
        copies.clear();
        ListCopies(folder, copies);
        std::uint64_t held = CopiesBytes(copies);
        const std::uint64_t target = cap / 4 * 3 > bytes ? cap / 4 * 3 - bytes : 0;
        std::sort(copies.begin(), copies.end(),
                  [](const sCopyFile& a, const sCopyFile& b) { return a.written < b.written; });
        for (const sCopyFile& copy : copies) {
            if (held <= target)
                break;
            if (DeleteFileW(copy.path)) {
                held -= copy.size;
                ++removed;
            }
        }
        at->second = held;
    }
    if (at->second + bytes > cap)
        return false;
    at->second += bytes;
    return true;
}

// Corrects the room taken by what the copy holds (nothing for a copy not
// made, its size for one whose size was not listed).
void ChangeCopySpace(const QString& folder, std::int64_t bytes)
{
    std::lock_guard<std::mutex> guard(gCopySpaceLock);
    const auto at = gCopySpace.find(folder);
    if (at == gCopySpace.end())
        return;
    if (bytes >= 0)
        at->second += std::uint64_t(bytes);
    else
        at->second -= std::min(at->second, std::uint64_t(-bytes));
}

// What the tool left at a path: whether anything is there, whether it is a
// regular file (no folder, link or special file), and its size.
struct sExtractedFile
{
    bool made = false;
    bool regular = false;
    std::uint64_t size = 0;
};

sExtractedFile ExtractedFile(const QString& path)
{
    sExtractedFile file;
    WIN32_FILE_ATTRIBUTE_DATA data;
    file.made = GetFileAttributesExW(path, data);
    if (!file.made)
        return file;
    file.size = (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    file.regular =
        (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_SYSTEM)) == 0;
    return file;
}

void RemoveWorkFoldersBelow(const QString& folder)
{
    TFindFile find;
    WIN32_FIND_DATAW data;
    if (!find.First(folder + QStringLiteral("/*"), data))
        return;
    QStringList below;
    do {
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0
            || (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            continue;
        const QString name = FindDataName(data);
        if (IsWorkFolderName(name))
            DeleteDirTree(folder + u'/' + name, false);
        else
            below.append(folder + u'/' + name);
    } while (find.Next(data));
    find.Close();
    for (const QString& sub : below)
        RemoveWorkFoldersBelow(sub);
}

} // namespace

void RemoveStaleZipWorkFolders(const QString& folder)
{
    if (!folder.isEmpty())
        RemoveWorkFoldersBelow(folder);
}

// --- The tool -----------------------------------------------------------------------------

// Reads the tool's output from the pipe (TChildProcess::ReadPipes) until
// every writer has gone, or, once ended is set, until what is in the pipe has
// been read. Its bytes are used only once it has ended.
class TZipReadPipeTh : public TThread
{
public:
    // Keeps at most limit bytes.
    TZipReadPipeTh(TChildProcess* process, const TWinEvent* ended, QByteArray* output, qsizetype limit)
        : TThread(false), process_(process), ended_(ended), output_(output), limit_(limit)
    {
    }

protected:
    void Execute() override { process_->ReadPipes(*ended_, *output_, nullptr, limit_); }

private:
    TChildProcess* process_;
    const TWinEvent* ended_;
    QByteArray* output_;
    const qsizetype limit_;
};

namespace {

// The counter of output files, shared by every thread.
std::mutex gOutputCounterLock;
int gOutputCounter = 0;

} // namespace

TZipTool::TZipTool(const QString& archivePath, const sZipSetup& setup) : archivePath_(archivePath), setup_(setup)
{
    if (setup_.toolPath.isEmpty())
        setup_.toolPath = Get7zExePath();
    if (setup_.tempFolder.isEmpty())
        setup_.tempFolder = GetTempDir();
    if (setup_.workingFolder.isEmpty())
        setup_.workingFolder = GetWorkingDir();
    if (setup_.cacheFolder.isEmpty())
        setup_.cacheFolder = GetCacheDir();
}

TZipTool::~TZipTool()
{
    // The reader first, as it reads the child's pipe: told to end, it takes
    // what is in the pipe and stops, whoever still holds its other end.
    StopPipeReader();
    process_.reset();
}

void TZipTool::StopPipeReader()
{
    if (pipeReader_) {
        readerEnded_->Set();
        pipeReader_->WaitFor();
        pipeReader_.reset();
    }
    readerEnded_.reset();
}

void TZipTool::Log(int line, const QString& function, const QString& description, int level, const QString& details,
                   int errorCode) const
{
    if (setup_.log != nullptr)
        setup_.log->Add(kUnit, line, function, description, level, details, errorCode, false);
    else
        LogAdd(kUnit, line, function, description, level, details, errorCode);
}

QString TZipTool::MakeOutputFileName() const
{
    int n = 0;
    {
        std::lock_guard<std::mutex> guard(gOutputCounterLock);
        n = ++gOutputCounter;
    }
    return setup_.tempFolder + QStringLiteral("/ZipOutput_") + QString::number(n) + u'_' + operationTag_
           + QStringLiteral("%1").arg(GetCurrentThreadId(), 8, 16, QLatin1Char('0')).toUpper() + QStringLiteral(".txt");
}

bool TZipTool::Begin(int mode, const QStringList& arguments, const QString& folder, std::int64_t fileSizeLimit)
{
    outputBytes_.clear();
    eChildOutput output = eChildOutput::Null;
    if (mode == eZipOutput::File) {
        outputFileName_ = MakeOutputFileName();
        CreateFolderPath(setup_.tempFolder, kFolderModePrivate);
        outputFile_.Reset(OpenFileEx(outputFileName_, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     CREATE_ALWAYS));
        if (!outputFile_.IsOpen()) {
            // Without the file the run's output could not be read: the tool
            // is not run at all.
            Log(__LINE__, QStringLiteral("Begin"), QStringLiteral("Create output zip file failed!"), eLogLevel::Error,
                outputFileName_, GetLastError());
            return false;
        }
        output = eChildOutput::File;
    } else if (mode == eZipOutput::Pipe) {
        try {
            readerEnded_ = std::make_unique<TWinEvent>(false);
        } catch (const ExceptionEx&) {
            return false; // no descriptor left to end the reader with
        }
        output = eChildOutput::Pipe;
    }
    process_ = std::make_unique<TChildProcess>();
    if (!process_->Start(setup_.toolPath, arguments, output, outputFile_.Get(), folder, fileSizeLimit)) {
        const int error = GetLastError();
        process_.reset();
        if (outputFile_.IsOpen()) {
            outputFile_.Reset();
            DeleteFileW(outputFileName_);
        }
        SetLastError(error);
        return false;
    }
    if (mode == eZipOutput::Pipe) {
        pipeReader_ = TThread::Create<TZipReadPipeTh>(process_.get(), readerEnded_.get(), &outputBytes_,
                                                      qsizetype(listing_.active ? kZipListingMaxBytes : kMaxOutputBytes) + 1);
    }
    return true;
}

int TZipTool::End(int mode, int timeLimitMs)
{
    const int exitCode = process_->Wait(cancel_, timeLimitMs);
    const int failure = exitCode < 0 ? GetLastError() : ERROR_SUCCESS;
    // A listing past its bound tells a damaged (or hostile) archive, however
    // the tool ended.
    bool tooLarge = false;
    bool loaded = true;
    const bool piped = bool(pipeReader_);
    StopPipeReader();
    process_.reset();
    if (piped) {
        tooLarge = listing_.active && outputBytes_.size() > kZipListingMaxBytes;
        if (listing_.active && !tooLarge && exitCode == 0) {
            FeedListing(outputBytes_.constData(), outputBytes_.size());
            EndListing();
        }
        outputText_ = DecodeFileName(outputBytes_);
        outputBytes_.clear();
    }
    if (mode == eZipOutput::File) {
        outputFile_.Reset();
        if (listing_.active) {
            const std::int64_t size = GetFileInfos(outputFileName_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            tooLarge = size > kZipListingMaxBytes;
        }
        if (exitCode == 0 && !tooLarge)
            loaded = LoadOutputFile();
        const int error = DeleteFileRetry(outputFileName_, 1, 100);
        if (error != ERROR_SUCCESS)
            Log(__LINE__, QStringLiteral("End"), QStringLiteral("File temp deletion failed!!"), eLogLevel::Warning,
                outputFileName_, error);
    }
    if (failure == ERROR_CANCELLED)
        return ERROR_CANCELLED;
    if (failure == ERROR_TIMEOUT) {
        Log(__LINE__, QStringLiteral("End"), QStringLiteral("Zip.exe ended at its time limit!"), eLogLevel::Error,
            commandLine_ + QStringLiteral("\r\nLimitMs=") + QString::number(timeLimitMs), -1);
        return ERROR_TIMEOUT;
    }
    if (tooLarge) {
        Log(__LINE__, QStringLiteral("End"), QStringLiteral("Archive listing too large: archive damaged!"),
            eLogLevel::Error,
            commandLine_ + QStringLiteral("\r\nLimitBytes=") + QString::number(kZipListingMaxBytes), -1);
        return ERROR_FILE_TOO_LARGE;
    }
    if (exitCode != 0)
        Log(__LINE__, QStringLiteral("End"), QStringLiteral("Zip.exe Exit code error!"), eLogLevel::Error,
            commandLine_ + QStringLiteral("\r\nExitCode=") + QString::number(exitCode), -1);
    // An output that cannot be read confirms nothing.
    return exitCode == 0 && !loaded ? int(eZipResult::NotStarted) : exitCode;
}

bool TZipTool::LoadOutputFile()
{
    outputText_.clear();
    if (!listing_.active) {
        int error = 0;
        const QByteArray bytes = ReadFileStart(outputFileName_, kMaxOutputBytes, error);
        if (error != 0) {
            Log(__LINE__, QStringLiteral("LoadOutputFile"), QStringLiteral("Open output zip file failed!"),
                eLogLevel::Error, outputFileName_, error);
            return false;
        }
        outputText_ = DecodeFileName(bytes);
        return true;
    }
    // A listing is parsed piece by piece: neither its bytes nor its text are
    // kept whole.
    TFileHandle file(OpenFileEx(outputFileName_, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                OPEN_EXISTING));
    const std::int64_t size = file.IsOpen() ? FileSizeOf(file.Get()) : -1;
    if (size < 0) {
        Log(__LINE__, QStringLiteral("LoadOutputFile"), QStringLiteral("Open output zip file failed!"),
            eLogLevel::Error, outputFileName_, GetLastError());
        return false;
    }
    QByteArray piece;
    bool wanted = true;
    for (std::int64_t offset = 0; wanted && offset < std::min(size, kZipListingMaxBytes);) {
        const std::int64_t length = std::min({kListingPieceBytes, size - offset, kZipListingMaxBytes - offset});
        piece.resize(qsizetype(length));
        if (!ReadAllAt(file.Get(), piece.data(), std::size_t(length), std::uint64_t(offset))) {
            Log(__LINE__, QStringLiteral("LoadOutputFile"), QStringLiteral("Read output zip file failed!"),
                eLogLevel::Error, outputFileName_, GetLastError());
            entries_.clear();
            return false;
        }
        wanted = FeedListing(piece.constData(), piece.size());
        offset += length;
    }
    EndListing();
    return true;
}

int TZipTool::List(int mode)
{
    if (mode == eZipOutput::None)
        return eZipResult::NotStarted;
    Log(__LINE__, QStringLiteral("List"), QStringLiteral("TZip::List enter"), eLogLevel::Verbose, archivePath_);
    outputText_.clear();
    entries_.clear();
    membersPastCap_ = 0;
    commandLine_ = setup_.toolPath + QStringLiteral(" l \"") + archivePath_ + QStringLiteral("\" -sccUTF-8 -bd -p");
    operationTag_ = QStringLiteral("LIST_");
    const QStringList arguments{QStringLiteral("l"),    QStringLiteral("-sccUTF-8"), QStringLiteral("-bd"),
                                QStringLiteral("-p"),   QStringLiteral("-spd"),      QStringLiteral("--"),
                                archivePath_};
    listing_ = sListing();
    listing_.active = true;
    int result = eZipResult::NotStarted;
    // The tool may write one byte past the bound, which tells a listing
    // that passed it.
    if (Begin(mode, arguments, QString(), kZipListingMaxBytes + 1)) {
        // The listing reads the archive's headers, at worst all of it.
        result = End(mode, ZipTimeLimitMs(ArchiveSize(), setup_.timeFloorMs));
    }
    if (result != 0) {
        entries_.clear();
        membersPastCap_ = 0;
    }
    listing_ = sListing();
    Log(__LINE__, QStringLiteral("List"), QStringLiteral("TZip::List exit"), eLogLevel::Verbose, archivePath_);
    return result;
}

bool TZipTool::FeedListing(const char* bytes, qsizetype size)
{
    const char* at = bytes;
    const char* const end = bytes + size;
    while (at < end && listing_.stage < 2) {
        // "\r\n" ends one line, as does "\r" or "\n" alone.
        if (listing_.afterCr) {
            listing_.afterCr = false;
            if (*at == '\n') {
                ++at;
                continue;
            }
        }
        const char* stop = at;
        while (stop < end && *stop != '\n' && *stop != '\r')
            ++stop;
        const qsizetype room = kMaxLineBytes - listing_.line.size();
        if (stop - at > room)
            listing_.lineCut = true;
        listing_.line.append(at, std::min<qsizetype>(stop - at, room));
        if (stop == end)
            break;
        listing_.afterCr = *stop == '\r';
        ListingLine(listing_.line);
        listing_.line.clear();
        listing_.lineCut = false;
        at = stop + 1;
    }
    return listing_.stage < 2;
}

void TZipTool::EndListing()
{
    if (listing_.stage < 2 && (!listing_.line.isEmpty() || listing_.lineCut))
        ListingLine(listing_.line);
    listing_.line.clear();
    MarkAmbiguousEntries();
    if (listing_.skipped > kMaxLineWarnings)
        Log(__LINE__, QStringLiteral("List"), QStringLiteral("Unreadable listing lines skipped!"), eLogLevel::Warning,
            archivePath_ + QStringLiteral(" Lines=") + QString::number(listing_.skipped));
    if (listing_.capped)
        Log(__LINE__, QStringLiteral("List"), QStringLiteral("Archive members past the cap left out!"),
            eLogLevel::Warning,
            archivePath_ + QStringLiteral(" Members=") + QString::number(kZipMaxMembers) + QStringLiteral(" LeftOut=")
                + QString::number(membersPastCap_));
}

void TZipTool::MarkAmbiguousEntries()
{
    // Entries listed under one path cannot be told apart by the tool. Their
    // order by folder and name puts them side by side, at the cost of an
    // index an entry rather than a copy of each path.
    std::vector<std::uint32_t> order(entries_.size());
    std::iota(order.begin(), order.end(), 0u);
    const auto less = [this](std::uint32_t a, std::uint32_t b) {
        const TZipEntry& x = entries_[a];
        const TZipEntry& y = entries_[b];
        const int folders = x.folder.compare(y.folder);
        return folders != 0 ? folders < 0 : x.name < y.name;
    };
    std::sort(order.begin(), order.end(), less);
    for (std::size_t i = 1; i < order.size(); ++i) {
        TZipEntry& x = entries_[order[i - 1]];
        TZipEntry& y = entries_[order[i]];
        if (x.folder == y.folder && x.name == y.name)
            x.ambiguous = y.ambiguous = true;
    }
}

void TZipTool::ListingLine(const QByteArray& bytes)
{
    if (listing_.stage == 0) {
        if (IsTableRule(bytes))
            listing_.stage = 1;
        return;
    }
    if (IsTableRule(bytes)) {
        listing_.stage = 2;
        return;
    }
    if (entries_.size() >= std::size_t(kZipMaxMembers)) {
        // What is left of the listing is only counted: its members (not its
        // folders) are left out.
        listing_.capped = true;
        if (bytes.size() <= 20 || bytes[20] != 'D')
            ++membersPastCap_;
        return;
    }
    ParseEntryLine(DecodeFileName(bytes));
}

void TZipTool::ParseEntryLine(const QString& line)
{
    const auto skip = [&] {
        if (++listing_.skipped <= kMaxLineWarnings)
            Log(__LINE__, QStringLiteral("List"), QStringLiteral("Unreadable listing line skipped!"),
                eLogLevel::Warning, archivePath_ + QStringLiteral("\r\n") + line);
    };
    if (line.size() <= kNameColumn || listing_.lineCut) {
        skip();
        return;
    }
    if (line[20] == u'D')
        return; // a folder
    TZipEntry entry;
    const QStringView view(line);
    if (view.left(19).trimmed().isEmpty()) {
        // Stream formats (gz, xz, bz2) give their member no time: it takes the
        // archive's, so that a rewritten archive counts as changed.
        if (archiveTime_ == 0) {
            FILETIME creation;
            FILETIME access;
            FILETIME write;
            if (GetFileTimes(archivePath_, creation, access, write))
                archiveTime_ = FileTimeToUInt64(write);
        }
        entry.modified = archiveTime_;
    } else {
        std::uint64_t year = 0;
        std::uint64_t month = 0;
        std::uint64_t day = 0;
        std::uint64_t hour = 0;
        std::uint64_t minute = 0;
        std::uint64_t second = 0;
        SYSTEMTIME time;
        FILETIME converted;
        if (!ParseDigits(view.mid(0, 4), year) || !ParseDigits(view.mid(5, 2), month) || !ParseDigits(view.mid(8, 2), day)
            || !ParseDigits(view.mid(11, 2), hour) || !ParseDigits(view.mid(14, 2), minute)
            || !ParseDigits(view.mid(17, 2), second)) {
            skip();
            return;
        }
        time.wYear = std::uint16_t(year);
        time.wMonth = std::uint16_t(month);
        time.wDay = std::uint16_t(day);
        time.wHour = std::uint16_t(hour);
        time.wMinute = std::uint16_t(minute);
        time.wSecond = std::uint16_t(second);
        if (!SystemTimeToFileTime(time, converted)) {
            skip();
            return;
        }
        entry.modified = FileTimeToUInt64(converted);
    }
    if (!ParseDigits(view.mid(26, 12).trimmed(), entry.size)) {
        skip();
        return;
    }
    const QString path = line.mid(kNameColumn);
    const qsizetype slash = path.lastIndexOf(u'/');
    entry.name = path.mid(slash + 1);
    // The members of one folder share its text.
    const QStringView folder = QStringView(path).left(std::max<qsizetype>(0, slash));
    if (folder != listing_.lastFolder)
        listing_.lastFolder = folder.toString();
    entry.folder = listing_.lastFolder;
    entries_.push_back(std::move(entry));
}

const TZipEntry& TZipTool::GetEntry(int index) const
{
    if (index < 0 || index >= int(entries_.size()))
        return TZip::GetEntry(index);
    return entries_[std::size_t(index)];
}

bool TZipTool::IsCacheDriveLow(std::uint64_t bytes) const
{
    const std::int64_t free = setup_.freeSpace ? setup_.freeSpace(setup_.cacheFolder) : VolumeFreeBytes(setup_.cacheFolder);
    if (bytes == ~std::uint64_t(0))
        bytes = listedSize_ != ~std::uint64_t(0) ? listedSize_ : 0;
    // What the run writes on top of the margin.
    const std::uint64_t needed = std::uint64_t(kLowSpaceBytes) + bytes;
    return free >= 0 && std::uint64_t(free) < needed;
}

std::uint64_t TZipTool::ArchiveSize() const
{
    const std::int64_t size = GetFileInfos(archivePath_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return size > 0 ? std::uint64_t(size) : 0;
}

int TZipTool::Extract(const QString& innerPath, const QString& destination, int mode)
{
    outputText_.clear();
    Log(__LINE__, QStringLiteral("Extract"), QStringLiteral("TZip::Extract enter"), eLogLevel::Verbose, innerPath);
    if (IsCacheDriveLow()) {
        Log(__LINE__, QStringLiteral("Extract"), QStringLiteral("TZip::Extract failed! NotEnoughMemory!"),
            eLogLevel::Warning, innerPath);
        return eZipResult::LowSpace;
    }
    commandLine_ = setup_.toolPath + QStringLiteral(" e \"") + archivePath_ + QStringLiteral("\" \"") + innerPath
                   + QStringLiteral("\" -y");
    if (!destination.isEmpty())
        commandLine_ += QStringLiteral(" -o\"") + destination + u'"';
    commandLine_ += QStringLiteral(" -bd");
    operationTag_ = QStringLiteral("EXTRACT_");
    // The destination is the tool's current folder rather than its -o
    // switch, where a "*" would stand for the archive's name.
    const QStringList arguments{QStringLiteral("e"),   QStringLiteral("-y"), QStringLiteral("-bd"),
                                QStringLiteral("-p"),  QStringLiteral("-spd"), QStringLiteral("--"),
                                archivePath_,          innerPath};
    TZipExtractSlots& slots = setup_.slots != nullptr ? *setup_.slots : ProcessZipExtractSlots();
    const bool listed = listedSize_ != ~std::uint64_t(0);
    // A byte more than listed tells a member that writes more; a member of
    // no listed size is bounded by the cache's cap.
    const std::int64_t cap = setup_.cacheCap > 0 ? setup_.cacheCap : kZipCacheCapBytes;
    const std::int64_t sizeLimit =
        listed ? std::int64_t(std::min<std::uint64_t>(listedSize_, std::uint64_t(cap))) + 1 : cap;
    int result = ERROR_CANCELLED;
    if (slots.Acquire(cancel_, slotWaitMs_)) {
        result = eZipResult::NotStarted;
        // The tool makes a missing destination, as with its -o switch.
        const bool folderMade = destination.isEmpty() || CreateFolderPath(destination, kFolderModeUser) == 0;
        if (folderMade && Begin(mode, arguments, destination, sizeLimit)) {
            // A solid archive may be read whole for one member.
            result = End(mode, ZipTimeLimitMs(ArchiveSize() + (listed ? listedSize_ : 0), setup_.timeFloorMs));
            if (result == 0 && mode != eZipOutput::None) {
                if (outputText_.contains(QStringLiteral("No files to process")))
                    result = eZipResult::NotStarted;
                else if (!outputText_.contains(QStringLiteral("Everything is Ok")))
                    result = eZipResult::NotStarted;
            }
        } else if (folderMade && (GetLastError() == ERROR_SHARING_VIOLATION || GetLastError() == ERROR_NOT_ENOUGH_MEMORY)) {
            // EAGAIN or ENOMEM: no process could be made just now.
            result = eZipResult::Busy;
        }
        slots.Release();
    } else if (!Cancelled()) {
        result = eZipResult::NoSlot;
        Log(__LINE__, QStringLiteral("Extract"), QStringLiteral("TZip::Extract failed! No extraction slot in time!"),
            eLogLevel::Warning, innerPath);
    }
    Log(__LINE__, QStringLiteral("Extract"), QStringLiteral("TZip::Extract exit"), eLogLevel::Verbose, innerPath);
    return result;
}

bool TZipTool::DestinationInside(const QString& destination, const QString& function, QString& folder) const
{
    // Only below the working folder, links resolved: a destination that
    // climbs out, or a link in the cache that points elsewhere, is refused
    // before any folder of it is made.
    QString working;
    QString finalWorking;
    const auto resolvesInside = [&](const QString& path) {
        QString resolved;
        return GetFinalPathName(path, resolved) && IsAtOrBelow(resolved, finalWorking);
    };
    const bool inside = CleanAbsolutePath(destination, folder) && CleanAbsolutePath(setup_.workingFolder, working)
                        && IsAtOrBelow(folder, working) && CreateFolderPath(working, kFolderModePrivate) == 0
                        && GetFinalPathName(working, finalWorking) && resolvesInside(ExistingFolder(folder))
                        && CreateFolderPath(folder, kFolderModeUser) == 0 && resolvesInside(folder);
    if (!inside)
        Log(__LINE__, function, QStringLiteral("TZip::ExtractTo failed! Destination outside the working folder!"),
            eLogLevel::Error, QStringLiteral("Destination=") + destination + QStringLiteral(" Working=")
                                  + setup_.workingFolder);
    return inside;
}

int TZipTool::ExtractTo(const QString& innerPath, const QString& destination)
{
    const QString function = QStringLiteral("ExtractTo");
    const QString name = innerPath.mid(innerPath.lastIndexOf(u'/') + 1);
    if (name.isEmpty() || name == u"." || name == u"..")
        return ERROR_INVALID_NAME;
    QString folder;
    if (!DestinationInside(destination, function, folder))
        return ERROR_ACCESS_DENIED;
    const QString target = folder + u'/' + name;
    const QString where = archivePath_ + u'|' + innerPath;
    const bool listed = listedSize_ != ~std::uint64_t(0);
    // The copy's room in the cache is taken before it is made.
    const QString copies = setup_.cacheFolder + QStringLiteral("/ZIP");
    const std::uint64_t cap = std::uint64_t(setup_.cacheCap > 0 ? setup_.cacheCap : kZipCacheCapBytes);
    const std::uint64_t room = listed ? listedSize_ : 0;
    int removed = 0;
    if (!TakeCopySpace(copies, room, cap, removed)) {
        Log(__LINE__, function, QStringLiteral("TZip::ExtractTo failed! Cache full!"), eLogLevel::Warning,
            where + QStringLiteral(" Size=") + QString::number(room));
        return ERROR_DISK_FULL;
    }
    if (removed > 0)
        Log(__LINE__, function, QStringLiteral("Oldest archive copies deleted: the cache is full"), eLogLevel::Info,
            copies + QStringLiteral(" Files=") + QString::number(removed));
    const QString fresh = CreateFreshFolder(folder, kWorkFolderPrefix);
    if (fresh.isEmpty()) {
        const int error = GetLastError();
        ChangeCopySpace(copies, -std::int64_t(room));
        return error;
    }
    const int result = ExtractRetry(innerPath, fresh, eZipOutput::None);
    const QString extracted = fresh + u'/' + name;
    const auto [made, regular, size] = ExtractedFile(extracted);
    int code = result;
    std::uint64_t kept = 0;
    if (result == 0 && made && !regular) {
        Log(__LINE__, function, QStringLiteral("TZip::ExtractTo failed! Not a regular file!"), eLogLevel::Warning, where);
        code = ERROR_FILE_INVALID;
    } else if (made && listed && size > listedSize_) {
        // Stopped at its limit, or ended well past its listing: damaged.
        Log(__LINE__, function, QStringLiteral("TZip::ExtractTo failed! Member larger than its listing!"),
            eLogLevel::Warning, where + QStringLiteral(" Listed=") + QString::number(listedSize_));
        code = ERROR_FILE_TOO_LARGE;
    } else if (result == 0 && !made) {
        // The tool knows no member by that name: trying again changes nothing.
        Log(__LINE__, function, QStringLiteral("TZip::ExtractTo failed! File not found!"), eLogLevel::Warning, where);
        code = eZipResult::NotStarted;
    } else if (result == 0 && listed && size != listedSize_) {
        Log(__LINE__, function, QStringLiteral("TZip::ExtractTo failed! Member smaller than its listing!"),
            eLogLevel::Warning,
            where + QStringLiteral(" Listed=") + QString::number(listedSize_) + QStringLiteral(" Size=")
                + QString::number(size));
        code = ERROR_FILE_INVALID;
    } else if (result == 0) {
        if (MoveFileExW(extracted, target, MOVEFILE_REPLACE_EXISTING))
            kept = size;
        else
            code = GetLastError();
    }
    DeleteDirTree(fresh, false);
    ChangeCopySpace(copies, std::int64_t(kept) - std::int64_t(room));
    return code;
}

namespace {

// A member path the tool's list of names gives back as it stands: relative,
// no empty, "." or ".." part, valid UTF-8 once encoded, no line break, no
// blank or quotation mark at its ends (the tool trims a line), no "\".
bool IsListableMemberPath(const QString& path)
{
    if (path.isEmpty() || !path.isValidUtf16() || path.front().isSpace() || path.back().isSpace()
        || path.front() == u'"' || path.front() == u'/')
        return false;
    for (const QChar c : path)
        if (c == u'\n' || c == u'\r' || c == u'\\' || c == QChar(0))
            return false;
    for (const QStringView part : QStringView(path).split(u'/'))
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
    return true;
}

// The members the tool's errors name: its lines "ERROR: <what> : <member>"
// (perhaps followed by " : <more>"). True when every error line names one of
// the members and their count is the count of failed items the tool gives.
bool BlamedMembers(const QString& output, const std::vector<sZipMember>& members,
                   const std::vector<std::size_t>& indexes, QSet<QString>& blamed)
{
    QSet<QString> named;
    for (const std::size_t i : indexes)
        named.insert(members[i].innerPath);
    const QString separator = QStringLiteral(" : ");
    qsizetype errors = 0;
    qsizetype failedItems = -1;
    for (QStringView line : QStringView(output).split(u'\n')) {
        while (line.endsWith(u'\r'))
            line.chop(1);
        if (line.startsWith(u"Sub items Errors: ")) {
            failedItems = std::max(failedItems, line.mid(18).toString().toLongLong());
            continue;
        }
        if (!line.startsWith(u"ERROR: "))
            continue;
        ++errors;
        bool found = false;
        for (qsizetype at = line.indexOf(separator); at >= 0 && !found; at = line.indexOf(separator, at + 1)) {
            const QStringView rest = line.mid(at + separator.size());
            for (qsizetype end = rest.size(); end >= 0 && !found; end = rest.lastIndexOf(separator, end - 1)) {
                const QString path = rest.left(end).toString();
                if (named.contains(path)) {
                    blamed.insert(path);
                    found = true;
                }
                if (end == 0)
                    break;
            }
        }
        if (!found)
            return false;
    }
    return errors > 0 && errors == failedItems;
}

} // namespace

std::uint64_t TZipTool::BatchBytes() const
{
    return std::uint64_t(setup_.cacheCap > 0 ? setup_.cacheCap : kZipCacheCapBytes) / 2;
}

void TZipTool::ExtractMembersTo(const std::vector<sZipMember>& members, const QString& destination,
                                std::vector<int>& results)
{
    results.assign(members.size(), kZipNotTried);
    if (members.empty())
        return;
    QString folder;
    if (!DestinationInside(destination, QStringLiteral("ExtractMembersTo"), folder)) {
        results.assign(members.size(), ERROR_ACCESS_DENIED);
        return;
    }
    // A member whose path is another member's folder stays out of the list:
    // it might come out as a link, and the other be written through it.
    QSet<QString> folders;
    for (const sZipMember& member : members)
        for (qsizetype slash = member.innerPath.indexOf(u'/'); slash > 0;
             slash = member.innerPath.indexOf(u'/', slash + 1))
            folders.insert(member.innerPath.left(slash));
    // A path named twice is listed once, at its first member: in the order
    // of the paths, the first of equal ones has the lowest index.
    std::vector<std::size_t> order(members.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return members[a].innerPath < members[b].innerPath; });
    std::vector<bool> repeated(members.size(), false);
    for (std::size_t k = 1; k < order.size(); ++k)
        if (members[order[k]].innerPath == members[order[k - 1]].innerPath)
            repeated[order[k]] = true;
    order = std::vector<std::size_t>();
    std::vector<std::size_t> listed;
    listed.reserve(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        const QString& path = members[i].innerPath;
        if (!repeated[i] && IsListableMemberPath(path) && !folders.contains(path))
            listed.push_back(i);
    }
    folders.clear();
    // Runs of at most half the cache's room, each taken before it runs.
    const std::uint64_t half = BatchBytes();
    std::vector<std::size_t> run;
    std::uint64_t bytes = 0;
    std::uint64_t largest = 0;
    const auto flush = [&] {
        if (run.empty())
            return;
        if (Cancelled()) {
            for (const std::size_t i : run)
                results[i] = ERROR_CANCELLED;
        } else {
            ExtractMembersRun(members, run, bytes, largest, folder, results);
        }
        run.clear();
        bytes = 0;
        largest = 0;
    };
    for (const std::size_t i : listed) {
        if (!run.empty() && bytes + members[i].size > half)
            flush();
        run.push_back(i);
        bytes += members[i].size;
        largest = std::max(largest, members[i].size);
    }
    flush();
}

void TZipTool::ExtractMembersRun(const std::vector<sZipMember>& members, const std::vector<std::size_t>& indexes,
                                 std::uint64_t bytes, std::uint64_t largest, const QString& folder,
                                 std::vector<int>& results)
{
    const QString function = QStringLiteral("ExtractMembersTo");
    Log(__LINE__, function, QStringLiteral("TZip::Extract enter"), eLogLevel::Verbose,
        archivePath_ + QStringLiteral(" Members=") + QString::number(indexes.size()));
    if (IsCacheDriveLow(bytes)) {
        // Alone, each member asks for less room.
        Log(__LINE__, function, QStringLiteral("TZip::Extract failed! NotEnoughMemory!"), eLogLevel::Warning,
            archivePath_ + QStringLiteral(" Size=") + QString::number(bytes));
        return;
    }
    const QString copies = setup_.cacheFolder + QStringLiteral("/ZIP");
    const std::uint64_t cap = std::uint64_t(setup_.cacheCap > 0 ? setup_.cacheCap : kZipCacheCapBytes);
    int removed = 0;
    if (!TakeCopySpace(copies, bytes, cap, removed)) {
        Log(__LINE__, function, QStringLiteral("TZip::ExtractTo failed! Cache full!"), eLogLevel::Warning,
            archivePath_ + QStringLiteral(" Size=") + QString::number(bytes));
        return;
    }
    if (removed > 0)
        Log(__LINE__, function, QStringLiteral("Oldest archive copies deleted: the cache is full"), eLogLevel::Info,
            copies + QStringLiteral(" Files=") + QString::number(removed));
    const QString fresh = CreateFreshFolder(folder, kWorkFolderPrefix);
    if (fresh.isEmpty()) {
        ChangeCopySpace(copies, -std::int64_t(bytes));
        return;
    }
    // The names, one a line, in UTF-8.
    operationTag_ = QStringLiteral("NAMES_");
    const QString names = MakeOutputFileName();
    QByteArray list;
    for (const std::size_t i : indexes)
        list += members[i].innerPath.toUtf8() + '\n';
    CreateFolderPath(setup_.tempFolder, kFolderModePrivate);
    TFileHandle file(OpenFileEx(names, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_ALWAYS));
    const bool written = file.IsOpen() && WriteAll(file.Get(), list.constData(), std::size_t(list.size())) && file.Close();
    list = QByteArray();
    int result = eZipResult::NotStarted;
    if (!written) {
        Log(__LINE__, function, QStringLiteral("Create output zip file failed!"), eLogLevel::Error, names,
            GetLastError());
    } else {
        commandLine_ = setup_.toolPath + QStringLiteral(" x \"") + archivePath_ + QStringLiteral("\" -i@\"") + names
                       + QStringLiteral("\" -y -bd");
        operationTag_ = QStringLiteral("EXTRACT_");
        const QStringList arguments{QStringLiteral("x"),         QStringLiteral("-y"),   QStringLiteral("-bd"),
                                    QStringLiteral("-p"),        QStringLiteral("-spd"), QStringLiteral("-scsUTF-8"),
                                    QStringLiteral("-i@") + names, QStringLiteral("--"), archivePath_};
        TZipExtractSlots& slots = setup_.slots != nullptr ? *setup_.slots : ProcessZipExtractSlots();
        // A byte more than the largest member tells one that writes more.
        const std::int64_t sizeLimit = std::int64_t(std::min(largest, cap)) + 1;
        if (slots.Acquire(cancel_, slotWaitMs_)) {
            if (Begin(eZipOutput::Pipe, arguments, fresh, sizeLimit))
                result = End(eZipOutput::Pipe,
                             ZipTimeLimitMs(ArchiveSize() + bytes + std::uint64_t(indexes.size()) * kZipMemberTimeMs * 1024,
                                            setup_.timeFloorMs));
            slots.Release();
        } else {
            result = Cancelled() ? ERROR_CANCELLED : int(eZipResult::NoSlot);
        }
    }
    DeleteFileW(names);
    // A run that ends with errors, each of them said of a member it named,
    // made the other members as well: only the members blamed are left to
    // a run of their own.
    QSet<QString> blamed;
    const bool errorsOfMembers = result == 2 && BlamedMembers(outputText_, members, indexes, blamed);
    outputText_.clear();
    std::uint64_t kept = 0;
    int failed = 0;
    for (const std::size_t i : indexes) {
        const sZipMember& member = members[i];
        const QString extracted = fresh + u'/' + member.innerPath;
        const auto [made, regular, size] = ExtractedFile(extracted);
        int code = 0;
        if (result == ERROR_CANCELLED)
            code = ERROR_CANCELLED;
        else if (errorsOfMembers && (blamed.contains(member.innerPath) || !made || size != member.size))
            code = kZipNotTried; // alone, the member tells its own fault
        else if (result != 0 && !errorsOfMembers)
            code = kZipNotTried; // the run failed as a whole
        else if (!made)
            code = eZipResult::NotStarted; // the tool knows no member by that name
        else if (!regular)
            code = ERROR_FILE_INVALID;
        else if (size > member.size)
            code = ERROR_FILE_TOO_LARGE;
        else if (size != member.size)
            code = ERROR_FILE_INVALID;
        if (code == 0) {
            const QString target = folder + u'/' + member.innerPath;
            const int folderMade = CreateFolderPath(target.left(target.lastIndexOf(u'/')), kFolderModeUser);
            if (folderMade == 0 && MoveFileExW(extracted, target, MOVEFILE_REPLACE_EXISTING))
                kept += size;
            else
                code = folderMade != 0 ? folderMade : int(GetLastError());
        }
        if (code != 0 && code != kZipNotTried && code != ERROR_CANCELLED)
            ++failed;
        results[i] = code;
    }
    if (failed > 0)
        Log(__LINE__, function, QStringLiteral("TZip::ExtractTo failed! Members not made as listed!"),
            eLogLevel::Warning, archivePath_ + QStringLiteral(" Members=") + QString::number(failed));
    DeleteDirTree(fresh, false);
    ChangeCopySpace(copies, std::int64_t(kept) - std::int64_t(bytes));
    Log(__LINE__, function, QStringLiteral("TZip::Extract exit"), eLogLevel::Verbose,
        archivePath_ + QStringLiteral(" Members=") + QString::number(indexes.size()));
}

TZipFactory ZipToolFactory(const sZipSetup& setup)
{
    return [setup](const QString& archivePath) -> std::unique_ptr<TZip> {
        return std::make_unique<TZipTool>(archivePath, setup);
    };
}
