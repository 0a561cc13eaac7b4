#include "app/Logs.h"

#include <bit>
#include <chrono>
#include <ctime>
#include <string>
#include <utility>

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include "devices/SysInfo.h"
#include "lib/CharCrypt.h"
#include "lib/LibGenSysMessages.h"
#include "lib/LibGenUsersRights.h"
#include "platform/ExceptionEx.h"
#include "platform/FileNameCodec.h"
#include "platform/FileSystem.h"
#include "platform/LogLevels.h"
#include "platform/ThreadId.h"
#include "platform/WinError.h"
#include "platform/WinTime.h"
#include "platform/ZipWriter.h"

TLogs* gLogs = nullptr;

namespace {

constexpr int kLevelMasks[4] = {0x00, 0x31, 0x37, 0x77};
constexpr int kDefaultLevelIndex = 2;

// Frame of a scrambled entry; the closing marker is the opening one reversed.
constexpr char16_t kOpenMarker[3] = {0x1A8D, 0xDC6D, 0x8897};
constexpr char16_t kCloseMarker[3] = {0x8897, 0xDC6D, 0x1A8D};

// The scrambler takes at most this many units.
constexpr qsizetype kMaxScrambledUnits = 65535;

const QString kCrLf = QStringLiteral("\r\n");

// Hand-over numbers are unique in the process, so a message left over from
// an earlier logger never matches an entry of a later one.
std::atomic<std::uint64_t> gNextHandOver{1};

// year/month/day hour:minute:second:millisecond (FILETIME), in UTC, without
// leading zeros.
QString FormatStartTime(std::uint64_t fileTime)
{
    using namespace std::chrono;
    const std::uint64_t sinceEpoch = fileTime >= kFileTimeUnixEpoch ? fileTime - kFileTimeUnixEpoch : 0;
    const sys_time<milliseconds> when{milliseconds(sinceEpoch / 10000)};
    const sys_days day = floor<days>(when);
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> time{when - day};
    return QStringLiteral("%1/%2/%3 %4:%5:%6:%7 (%8)")
        .arg(int(date.year()))
        .arg(unsigned(date.month()))
        .arg(unsigned(date.day()))
        .arg(time.hours().count())
        .arg(time.minutes().count())
        .arg(time.seconds().count())
        .arg(time.subseconds().count())
        .arg(fileTime);
}

// The user's time separator, taken from the locale's time format.
QString TimeSeparator()
{
    static const QString separator = [] {
        const QString format = QLocale::system().timeFormat(QLocale::LongFormat);
        qsizetype i = 0;
        while (i < format.size() && format[i] != u'h' && format[i] != u'H')
            ++i;
        while (i < format.size() && (format[i] == u'h' || format[i] == u'H'))
            ++i;
        QString sep;
        while (i < format.size() && !format[i].isLetter())
            sep += format[i++];
        // A quoted word between hours and minutes ("HH 'h' mm") is no separator.
        return sep.isEmpty() || sep.size() > 3 || sep.contains(u'\'') ? QStringLiteral(":") : sep;
    }();
    return separator;
}

// hh:nn:ss.zzz of the local time.
QString LocalClock()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    const QString sep = TimeSeparator();
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return two(local.tm_hour) + sep + two(local.tm_min) + sep + two(local.tm_sec) + u'.'
           + QStringLiteral("%1").arg(int(now.tv_nsec / 1000000), 3, 10, QLatin1Char('0'));
}

// One write for the whole block, as UTF-16 little-endian; a short write is
// carried on, a failed one loses the entry.
void WriteUnits(int fd, const char16_t* units, std::size_t count)
{
    std::u16string swapped;
    if constexpr (std::endian::native == std::endian::big) {
        swapped.assign(units, count);
        for (char16_t& u : swapped)
            u = char16_t((u >> 8) | (u << 8));
        units = swapped.data();
    }
    WriteAll(fd, units, count * sizeof(char16_t));
}

} // namespace

TLogs::TLogs(int levelIndex, bool scramble, const QString& folder)
    : TLogs(levelIndex, scramble, folder, GetSystemTimeAsFileTime(), QString())
{
}

TLogs::TLogs(int levelIndex, bool scramble, const QString& folder, std::uint64_t startTime, const QString& banner)
    : levelIndex_(levelIndex)
    , levelMask_(unsigned(levelIndex) <= 3 ? kLevelMasks[levelIndex] : kLevelMasks[kDefaultLevelIndex])
    , scramble_(scramble)
{
    QString base = folder;
    while (base.size() > 1 && base.endsWith(u'/'))
        base.chop(1);
    const QString logName = QStringLiteral("Logs.dat");
    logFileName_ = base + u'/' + logName;
    zipFileName_ = base + u'/' + QFileInfo(logName).completeBaseName() + QStringLiteral(".zip");
    startTick_ = std::chrono::steady_clock::now();
    OpenLogFile(folder, startTime, banner);
    InstallLogSink(this);
}

void TLogs::OpenLogFile(const QString& folder, std::uint64_t startTime, const QString& banner)
{
    QFile::remove(zipFileName_); // the archive of the previous run

    const QString logFolder = QFileInfo(logFileName_).path();
    if (!QFileInfo(logFolder).isDir()) {
        if (const int code = CreateFolderPath(logFolder, kFolderModePrivate))
            throw ExceptionEx(QStringLiteral("Logs.cpp"), 601, QStringLiteral("TLogs"),
                              QStringLiteral("Cannot create folder for logs: \"") + logFolder + u'"' + kCrLf
                                  + QStringLiteral("Error=") + QString::number(code),
                              eLogLevel::Error, folder, code);
    }

    hFile_.Reset(OpenFileEx(logFileName_, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS));
    if (!hFile_.IsOpen()) {
        const int code = GetLastError();
        throw ExceptionEx(QStringLiteral("Logs.cpp"), 617, QStringLiteral("TLogs"),
                          QStringLiteral("Cannot create the log file: \"") + logFileName_ + u'"' + kCrLf
                              + QStringLiteral("Error=") + QString::number(code),
                          eLogLevel::Error, folder, code);
    }
    ExtendUsersGroupRights(logFileName_);

    const char16_t bom = 0xFEFF;
    WriteUnits(hFile_.Get(), &bom, 1);

    Add(QStringLiteral("Logs.cpp"), 634, QStringLiteral("TLogs"),
        QStringLiteral("<Beginning of log> [LogLevel:") + QString::number(levelIndex_) + QStringLiteral("] [") + banner
            + QStringLiteral("]") + QStringLiteral(" Date (UTC): ") + FormatStartTime(startTime),
        eLogLevel::Init, QString(), -1, false);
    if (levelMask_ & eLogLevel::Init) // the snapshot costs file reads
        Add(QStringLiteral("Logs.cpp"), 636, QStringLiteral("TLogs"), QStringLiteral("Memory"), eLogLevel::Init,
            GetMemorySnapshot(), -1, false);
}

TLogs::~TLogs()
{
    // First of all: from here on no thread reaches this object through LogAdd.
    RemoveLogSink(this);
    // Taken before the lock: a figure that cannot be read is logged itself.
    const QString memory = (levelMask_ & eLogLevel::Init) ? GetMemorySnapshot() : QString();
    {
        // The lock is held to the last entry, so an entry of another thread
        // is either written before the closing entry or dropped after it.
        std::lock_guard<std::mutex> guard(lock_);
        for (const auto& [number, post] : handedOver_)
            AddLocked(post.sourceFile, post.line, post.function, post.description, post.level, post.details,
                      post.errorCode, post.defer);
        handedOver_.clear();
        FlushDeferredLocked();
        AddLocked(QStringLiteral("Logs.cpp"), 653, QStringLiteral("~TLogs"), QStringLiteral("<End of log>"),
                  eLogLevel::Init, memory, -1, false);
        hFile_.Reset();
    }
    CloseAndZip();
}

void TLogs::CloseAndZip()
{
    if (!QFileInfo::exists(logFileName_))
        return;
    // Without an archive the log stays where it is rather than be lost.
    if (ZipSingleFile(zipFileName_, logFileName_, QStringLiteral("Logs.dat")) != 0)
        return;
    ExtendUsersGroupRights(zipFileName_);
    QFile::remove(logFileName_);
}

void TLogs::Add(const QString& sourceFile, int line, const QString& function, const QString& description, int level,
                const QString& details, int errorCode, bool defer)
{
    if ((level & levelMask_.load(std::memory_order_relaxed)) == 0)
        return;
    std::lock_guard<std::mutex> guard(lock_);
    AddLocked(sourceFile, line, function, description, level, details, errorCode, defer);
}

void TLogs::AddLocked(const QString& sourceFile, int line, const QString& function, const QString& description,
                      int level, const QString& details, int errorCode, bool defer)
{
    if ((level & levelMask_.load(std::memory_order_relaxed)) == 0)
        return;
    const QString clock = LocalClock();
    const int id = nextId_++;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - startTick_);

    QString text;
    // Room for the whole entry and the line break its writing adds: a long
    // dump is copied once.
    text.reserve(160 + sourceFile.size() + function.size() + description.size() + details.size());
    text += u'[' + LevelName(level) + QStringLiteral("]  Id:") + QString::number(id) + QStringLiteral(" (") + clock
            + QStringLiteral(" +") + QString::number(std::uint64_t(elapsed.count())) + QStringLiteral("s)");
    if (line != 0) {
        const unsigned thread = GetCurrentThreadId();
        text += QStringLiteral("  Th:0x") + QString::number(thread, 16).toUpper() + u'(' + QString::number(thread)
                + QStringLiteral(")  File:\"") + sourceFile + QStringLiteral("\"  Ln:") + QString::number(line)
                + QStringLiteral("  Fct:\"") + function + u'"';
    }
    text += kCrLf + QStringLiteral("Desc: ") + description + kCrLf;
    if (errorCode != -1)
        text += QStringLiteral("GetLastError()=0x") + QString::number(std::uint32_t(errorCode), 16).toUpper()
                + QStringLiteral(": ") + GetSystemErrorText(errorCode, 9) + kCrLf;
    if (!details.isEmpty()) {
        text += QStringLiteral("Dump: [");
        const bool lines = details.contains(kCrLf);
        if (lines)
            text += kCrLf;
        text += details;
        if (lines)
            text += kCrLf;
        text += u']';
        text += kCrLf;
    }

    if (defer)
        deferred_.append(std::move(text));
    else
        WriteEntry(std::move(text));
}

void TLogs::AddException(const ExceptionEx& e, bool defer)
{
    Add(e.SourceFile, e.Line, e.Function, e.Message, e.Level, e.Details, e.Code, defer);
}

void TLogs::AddSysException(const QString& sourceFile, int line, const QString& function, const std::exception& e,
                            int level, const QString& details, int errorCode, bool defer)
{
    Add(sourceFile, line, function, QString::fromUtf8(e.what()), level, details, errorCode, defer);
}

void TLogs::AddFromThread(const QString& sourceFile, int line, const QString& function, const QString& description,
                          int level, const QString& details, int errorCode, bool defer, int delayMs)
{
    const HWND window = hWndPost_.load();
    if (window == HWND{}) {
        Add(sourceFile, line, function, description, level, details, errorCode, false);
        return;
    }
    const std::uint64_t number = gNextHandOver++;
    {
        std::lock_guard<std::mutex> guard(lock_);
        handedOver_.emplace(number,
                            TLogPost{sourceFile, line, function, description, level, details, errorCode, defer});
    }
    if (PostMessageDelayed(window, WM_LogFromThread, WPARAM(number), 0, delayMs))
        return;
    // The window is gone: write the entry here rather than lose it.
    AddPosted(WM_LogFromThread, WPARAM(number), 0);
}

void TLogs::AddPosted(unsigned msg, WPARAM wParam, LPARAM lParam)
{
    Q_UNUSED(lParam);
    if (msg != WM_LogFromThread)
        return;
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = handedOver_.find(std::uint64_t(wParam));
    if (it == handedOver_.end())
        return; // already written, or not ours
    const TLogPost post = std::move(it->second);
    handedOver_.erase(it);
    AddLocked(post.sourceFile, post.line, post.function, post.description, post.level, post.details, post.errorCode,
              post.defer);
}

void TLogs::SetLevel(int levelIndex)
{
    levelIndex_ = levelIndex;
    if (unsigned(levelIndex) <= 3)
        levelMask_ = kLevelMasks[levelIndex];
}

void TLogs::SetWindow(HWND window)
{
    hWndPost_ = window;
}

QString TLogs::LevelName(int level)
{
    switch (level) {
    case eLogLevel::Info: return QStringLiteral("Info");
    case eLogLevel::Warning: return QStringLiteral("Warning");
    case eLogLevel::Error: return QStringLiteral("Error");
    case eLogLevel::Debug: return QStringLiteral("Debug");
    case eLogLevel::DebugRel: return QStringLiteral("DebugRel");
    case eLogLevel::Init: return QStringLiteral("Init");
    case eLogLevel::Verbose: return QStringLiteral("Verbose");
    default: return QStringLiteral("???");
    }
}

void TLogs::FlushDeferred()
{
    std::lock_guard<std::mutex> guard(lock_);
    FlushDeferredLocked();
}

void TLogs::FlushDeferredLocked()
{
    for (QString& text : deferred_)
        WriteEntry(std::move(text));
    deferred_.clear();
}

void TLogs::WriteEntry(QString t)
{
    if (!hFile_.IsOpen())
        return;
    // A path with bytes that are not UTF-8 is written with them visible
    // ("\xE9"), so the line names the real file. Plain text comes back
    // shared and, once t is its only holder, takes the line break in place.
    t = FileNameForLog(t);
    t += kCrLf;
    if (!scramble_) {
        WriteUnits(hFile_.Get(), reinterpret_cast<const char16_t*>(t.utf16()), std::size_t(t.size()));
        return;
    }
    if (t.size() > kMaxScrambledUnits) {
        // "[", byte 0x85, "]" and two line breaks, widened through the
        // Windows-1252 code page the program's 8-bit texts use: 0x85 is the ellipsis.
        const QString mark = QStringLiteral("[\u2026]\r\n\r\n");
        t.truncate(kMaxScrambledUnits - mark.size());
        t += mark;
    }
    const QString scrambled = CharCrypt::Encode(t);
    std::u16string block;
    block.reserve(std::size_t(scrambled.size()) + 6);
    block.append(kOpenMarker, 3);
    block.append(reinterpret_cast<const char16_t*>(scrambled.utf16()), std::size_t(scrambled.size()));
    block.append(kCloseMarker, 3);
    WriteUnits(hFile_.Get(), block.data(), block.size());
}
