// The archive tool's wrapper: what the program knows of archives by their
// names, the interface a search uses, the extraction slots, the bounds of a
// run, and the runs of the tool themselves. The listing lives in
// ZipList.cpp, the extractions in ZipExtract.cpp, the cache's copies in
// ZipCopies.cpp.

#include "devices/Zip.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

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
#include "platform/WinError.h"
#include "platform/WinEvent.h"

namespace {

const QString kUnit = QStringLiteral("Zip");
constexpr int kMaxSlots = 12;
// An extraction's output is read up to this size.
constexpr qint64 kMaxOutputBytes = qint64(256) << 20;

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

bool TZip::KeepCopy(const QString&, std::uint64_t)
{
    return true;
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

std::uint64_t ZipWriteBound(std::uint64_t bytes, std::uint64_t members)
{
    constexpr std::uint64_t kMost = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    const std::uint64_t margin = (std::uint64_t(4) << 20) + std::min(members, kMost >> 11) * 1024;
    if (bytes >= (kMost - margin) / 17 * 16)
        return kMost;
    return bytes + bytes / 16 + margin;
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
    if (setup_.cacheCap <= 0)
        setup_.cacheCap = kZipCacheCapBytes;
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

int TZipTool::End(int mode, int timeLimitMs, std::int64_t writeLimit)
{
    const int exitCode = process_->Wait(cancel_, timeLimitMs, writeLimit);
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
        if (listing_.active && !tooLarge && exitCode == 0)
            ParseListing(mode);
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
            loaded = listing_.active ? ParseListing(mode) : LoadOutputFile();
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
    if (failure == ERROR_DISK_QUOTA_EXCEEDED) {
        Log(__LINE__, QStringLiteral("End"), QStringLiteral("Zip.exe ended at its bound of bytes written!"),
            eLogLevel::Error, commandLine_ + QStringLiteral("\r\nLimitBytes=") + QString::number(writeLimit), -1);
        return ERROR_DISK_QUOTA_EXCEEDED;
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

std::uint64_t TZipTool::ArchiveSize() const
{
    const std::int64_t size = GetFileInfos(archivePath_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return size > 0 ? std::uint64_t(size) : 0;
}

TZipFactory ZipToolFactory(const sZipSetup& setup)
{
    return [setup](const QString& archivePath) -> std::unique_ptr<TZip> {
        return std::make_unique<TZipTool>(archivePath, setup);
    };
}
