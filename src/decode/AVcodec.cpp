#include "decode/AVcodec.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <iterator>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include "fingerprint/ImageHash.h"
#include "fingerprint/LuminanceSampler.h"
#include "lib/LibGenFileSystem.h"
#include "lib/LibSpec.h"
#include "media/MediaInfo.h"
#include "media/MetadataImage.h"
#include "mediabase/BitmapEx.h"
#include "platform/DynLibrary.h"
#include "platform/ExceptionEx.h"
#include "platform/FileNameCodec.h"
#include "platform/FileSystem.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/SystemPath.h"

namespace {

const QString kUnit = QStringLiteral("AVcodec");

struct sAVLibraryInfo
{
    const char* BaseName;     // "avutil"
    int Major;                // of the headers the build used
    const char* VersionLabel; // in the version text
};

// In load order (eAVLibrary).
constexpr std::array<sAVLibraryInfo, AVLibCount> kLibraries = {{
    {"avutil", LIBAVUTIL_VERSION_MAJOR, "libavutil:"},
    {"swresample", LIBSWRESAMPLE_VERSION_MAJOR, "libswresample:"},
    {"swscale", LIBSWSCALE_VERSION_MAJOR, "libswscale:"},
    {"avcodec", LIBAVCODEC_VERSION_MAJOR, "libavcodec:"},
    {"avformat", LIBAVFORMAT_VERSION_MAJOR, "libavformat:"},
}};

sAVFunctions gFunctions;
std::array<HMODULE, AVLibCount> gHandles = {};

// The version function of a library, looked up in its own handle.
const char* VersionFunctionName(eAVLibrary library)
{
    switch (library) {
    case AVLibUtil:
        return "avutil_version";
    case AVLibSwresample:
        return "swresample_version";
    case AVLibSwscale:
        return "swscale_version";
    case AVLibCodec:
        return "avcodec_version";
    default:
        return "avformat_version";
    }
}

using VersionFunction = unsigned (*)();

void LogLoadFailure(eAVLibrary library, const QString& path, const QString& reason)
{
    LogAdd(kUnit, __LINE__, QStringLiteral("LoadRessources"),
           QStringLiteral("AVcodec: LoadLibraryEx ") + QLatin1String(kLibraries[library].BaseName)
               + QStringLiteral(" failed!"),
           eLogLevel::Error, reason.isEmpty() ? path : path + QStringLiteral("\r\n") + reason, -1);
}

// Opens one library; null (logged) when it cannot be opened or is of another
// major version than the headers', which would not match the table's types.
HMODULE OpenLibrary(eAVLibrary library, const QString& folder)
{
    const QString name = GetAVcodecLibraryFileName(library);
    const QString path = folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
    HMODULE handle = LoadLibraryFile(path);
    if (handle == nullptr) {
        LogLoadFailure(library, path, QString());
        return nullptr;
    }
    const auto version = reinterpret_cast<VersionFunction>(GetLibrarySymbol(handle, VersionFunctionName(library)));
    if (version != nullptr) {
        const unsigned value = version();
        if (int(value >> 16) != kLibraries[library].Major) {
            LogLoadFailure(library, path, QStringLiteral("Version=") + AVVersionToStr(int(value)));
            FreeLibraryModule(handle);
            return nullptr;
        }
    }
    return handle;
}

// The package's libraries: the library folder's files without their folder part.
QString PackageMask()
{
    return QStringLiteral("Extra_x32/w7+/*.so.*");
}

// A file (not a folder) at path.
bool IsFile(const QString& path)
{
    const std::uint32_t attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// FFmpeg's own messages, as its log callback receives them: formatted as
// FFmpeg formats a line ("[mjpeg @ 0x...] ..."), gathered per thread until
// the line ends, and logged from the source "FFmpeg" at the matching level.
// Debug and trace messages are dropped unformatted.
using TAVLogFormatLine = int (*)(void*, int, const char*, va_list, char*, int, int*);
std::atomic<TAVLogFormatLine> gFormatLogLine{nullptr};

void AVLogCallback(void* context, int level, const char* format, va_list arguments)
{
    if (level > AV_LOG_VERBOSE || format == nullptr)
        return;
    struct sPending
    {
        std::string text;
        int level = AV_LOG_VERBOSE;
        int printPrefix = 1;
    };
    thread_local sPending pending;
    if (pending.text.empty())
        pending.level = level;
    char piece[1024];
    va_list copy;
    va_copy(copy, arguments);
    const TAVLogFormatLine formatLine = gFormatLogLine.load();
    const int written = formatLine != nullptr
                            ? formatLine(context, level, format, copy, piece, int(sizeof piece), &pending.printPrefix)
                            : std::vsnprintf(piece, sizeof piece, format, copy);
    va_end(copy);
    if (written < 0)
        return;
    pending.text.append(piece, std::min<std::size_t>(std::size_t(written), sizeof piece - 1));
    if (pending.text.empty() || pending.text.back() != '\n')
        return;
    while (!pending.text.empty() && (pending.text.back() == '\n' || pending.text.back() == '\r'))
        pending.text.pop_back();
    const int logLevel = pending.level <= AV_LOG_ERROR     ? eLogLevel::Error
                         : pending.level <= AV_LOG_WARNING ? eLogLevel::Warning
                         : pending.level <= AV_LOG_INFO    ? eLogLevel::Info
                                                           : eLogLevel::Verbose;
    if (!pending.text.empty() && LogWants(logLevel))
        LogAdd(QStringLiteral("FFmpeg"), __LINE__, QStringLiteral("av_log"), QString::fromUtf8(pending.text), logLevel);
    pending.text.clear();
}

// Routes FFmpeg's messages to the program's log from the loaded avutil on.
void RouteAVLog()
{
    using TSetCallback = void (*)(void (*)(void*, int, const char*, va_list));
    const HMODULE util = gHandles[AVLibUtil];
    if (util == nullptr)
        return;
    gFormatLogLine = reinterpret_cast<TAVLogFormatLine>(GetLibrarySymbol(util, "av_log_format_line2"));
    if (const auto setCallback = reinterpret_cast<TSetCallback>(GetLibrarySymbol(util, "av_log_set_callback")))
        setCallback(&AVLogCallback);
}

void LogLoaded(const QString& where, const QString& folder)
{
    LogAdd(kUnit, __LINE__, QStringLiteral("InstallAndLoadLib"),
           QStringLiteral("Extra_x32.lib installation & load succeed (in ") + where + QStringLiteral(" folder)"),
           eLogLevel::Init, QStringLiteral("InstallDir:") + folder + QStringLiteral("\r\nDll versions:")
                                + GetAVcodecVersions());
}

} // namespace

sAVFunctions& AV()
{
    return gFunctions;
}

bool AreAVcodecDllsLoaded()
{
    for (HMODULE handle : gHandles)
        if (handle == nullptr)
            return false;
    return true;
}

bool IsAVcodecUsable()
{
    if (!AreAVcodecDllsLoaded())
        return false;
#define QUENLOWE_AV_CHECK(name, library)                                                                              \
    if (gFunctions.name == nullptr)                                                                                   \
        return false;
    QUENLOWE_AV_FUNCTIONS(QUENLOWE_AV_CHECK)
#undef QUENLOWE_AV_CHECK
    return true;
}

void* GetAVcodecLibraryHandle(eAVLibrary library)
{
    return library >= 0 && library < AVLibCount ? gHandles[library] : nullptr;
}

QString GetAVcodecLibraryFileName(eAVLibrary library)
{
    return QStringLiteral("lib") + QLatin1String(kLibraries[library].BaseName) + QStringLiteral(".so.")
           + QString::number(kLibraries[library].Major);
}

int GetAVcodecLibraryMajor(eAVLibrary library)
{
    return kLibraries[library].Major;
}

QString GetAVcodecDllDir(bool alternative)
{
    const QString version = QStringLiteral(QUENLOWE_VERSION_TEXT);
    if (alternative)
        return GetWorkingDir() + QStringLiteral("/Exe/") + version + QStringLiteral("/AVC/x32/w7+");
    return GetUserTempDir() + QLatin1Char('/') + version + QStringLiteral("/x32/w7+");
}

QString GetAVcodecPackagePath()
{
    return GetInstallDir() + QStringLiteral("/Extra_x32.lib");
}

bool LoadAVcodecFunctions()
{
    bool missing = false;
#define QUENLOWE_AV_RESOLVE(name, library)                                                                            \
    gFunctions.name = reinterpret_cast<decltype(gFunctions.name)>(GetLibrarySymbol(gHandles[library], #name));       \
    missing = missing || gFunctions.name == nullptr;
    QUENLOWE_AV_FUNCTIONS(QUENLOWE_AV_RESOLVE)
#undef QUENLOWE_AV_RESOLVE
    return missing;
}

bool LoadRessources(const QString& folder)
{
    for (int i = 0; i < AVLibCount; ++i) {
        if (gHandles[i] == nullptr)
            gHandles[i] = OpenLibrary(eAVLibrary(i), folder);
    }
    // Runs after a failed load too: the entries of a missing library stay null.
    const bool missingEntry = LoadAVcodecFunctions();
    RouteAVLog();
    // The cap is the library's, for the whole process: set before any decoder
    // exists, and again by each load, with the same value.
    if (gFunctions.av_max_alloc != nullptr)
        gFunctions.av_max_alloc(kMaxDecoderAllocation);
    return missingEntry || !AreAVcodecDllsLoaded();
}

bool CheckAVcodecDlls(const QString& folder)
{
    static constexpr std::array kCheckOrder = {AVLibCodec, AVLibFormat, AVLibUtil, AVLibSwresample, AVLibSwscale};
    for (eAVLibrary library : kCheckOrder) {
        if (!IsFile(folder + QLatin1Char('/') + GetAVcodecLibraryFileName(library)))
            return true;
    }
    return false;
}

int InstallAndLoadLibFrom(const QString& folder, const QString& package)
{
    if (CheckAVcodecDlls(folder)) {
        // The normal install has no package: the folder is simply not a candidate.
        if (!IsFile(package))
            return 1;
        const int installed = InstallLib(package, folder, GetDataPackKey(), GetDataPackPassword(), PackageMask(),
                                         QStringLiteral("e"), QString());
        if (installed != 0 || CheckAVcodecDlls(folder)) {
            LogAdd(kUnit, __LINE__, QStringLiteral("InstallAndLoadLib"),
                   QStringLiteral("Extra_x32.lib installation Dll failed!"), eLogLevel::Init,
                   QStringLiteral("usDestDirLib=") + folder + QStringLiteral(" iInstallRes=")
                       + QString::number(installed));
            DeleteDirTree(folder, false);
            return 1;
        }
    }
    if (LoadRessources(folder)) {
        LogAdd(kUnit, __LINE__, QStringLiteral("InstallAndLoadLib"), QStringLiteral("Extra_x32.lib load Dll failed!"),
               eLogLevel::Init, QStringLiteral("usDestDirLib=") + folder);
        return 2;
    }
    return 0;
}

int InstallAndLoadLib(const QString& folder)
{
    return InstallAndLoadLibFrom(folder, GetAVcodecPackagePath());
}

int InstallAndLoadLib()
{
    const QString defaultFolder = GetAVcodecDllDir(false);
    if (InstallAndLoadLib(defaultFolder) == 0) {
        LogLoaded(QStringLiteral("default"), defaultFolder);
        return 0;
    }
    const QString alternativeFolder = GetAVcodecDllDir(true);
    const int result = InstallAndLoadLib(alternativeFolder);
    if (result == 0) {
        LogLoaded(QStringLiteral("alternative"), alternativeFolder);
        return 0;
    }
    // The system's own FFmpeg, by soname: the usual case on Linux.
    if (!LoadRessources(QString())) {
        LogLoaded(QStringLiteral("system"), QString());
        return 0;
    }
    LogAdd(kUnit, __LINE__, QStringLiteral("InstallAndLoadLib"),
           QStringLiteral("Extra_x32.lib installation & load failed (in default & alternative folder)"),
           eLogLevel::Error, QString());
    return result;
}

TAVcodecPreload::TAVcodecPreload()
{
    if (!CheckAVcodecDlls(GetAVcodecDllDir(false)) || !CheckAVcodecDlls(GetAVcodecDllDir(true))
        || IsFile(GetAVcodecPackagePath()))
        return;
    std::array<QString, AVLibCount> names;
    for (int i = 0; i < AVLibCount; ++i)
        names[i] = GetAVcodecLibraryFileName(eAVLibrary(i));
    try {
        thread_ = std::thread([this, names = std::move(names)] {
            for (int i = 0; i < AVLibCount; ++i)
                handles_[i] = LoadLibraryFile(names[i]);
        });
    } catch (const std::system_error&) {
        // No thread to spare: the loader maps them itself.
    }
}

TAVcodecPreload::~TAVcodecPreload()
{
    Release();
}

void TAVcodecPreload::Release()
{
    if (thread_.joinable())
        thread_.join();
    for (void*& handle : handles_)
        FreeLibraryModule(std::exchange(handle, nullptr));
}

QString AVVersionToStr(int version)
{
    // Written as at least six hexadecimal digits, each pair read back.
    const QString hex = QStringLiteral("%1").arg(unsigned(version), 6, 16, QLatin1Char('0'));
    QString text;
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            text += QLatin1Char('.');
        text += QString::number(hex.mid(i * 2, 2).toInt(nullptr, 16));
    }
    return text;
}

QString GetAVcodecVersions()
{
    struct sVersionEntry
    {
        unsigned (*Function)();
        eAVLibrary Library;
    };
    const sVersionEntry entries[] = {
        {gFunctions.avcodec_version, AVLibCodec},
        {gFunctions.avformat_version, AVLibFormat},
        {gFunctions.avutil_version, AVLibUtil},
        {gFunctions.swresample_version, AVLibSwresample},
        {gFunctions.swscale_version, AVLibSwscale},
    };
    QString text;
    for (const sVersionEntry& entry : entries) {
        if (entry.Function != nullptr)
            text += QLatin1String(kLibraries[entry.Library].VersionLabel) + AVVersionToStr(int(entry.Function()))
                    + QLatin1Char(' ');
        else
            text += QLatin1String(VersionFunctionName(entry.Library)) + QStringLiteral(" function not found! ");
    }
    return text + QLatin1Char(')');
}

void UnloadAVcodecDlls()
{
    static constexpr std::array kUnloadOrder = {AVLibUtil, AVLibSwresample, AVLibCodec, AVLibFormat, AVLibSwscale};
    for (eAVLibrary library : kUnloadOrder) {
        FreeLibraryModule(gHandles[library]);
        gHandles[library] = nullptr;
    }
}

void FreeRessources()
{
    UnloadAVcodecDlls();
}

std::mutex& CodecOpenLock()
{
    static std::mutex lock;
    return lock;
}

// ---------------------------------------------------------------------------
// The decoder object

namespace {

// Bits per pixel by pixel format, FFmpeg 5.1's numbering (0 to 222): what
// each format's descriptor gives, 0 for hardware and unassigned formats, and
// the program's own values where they differ (bgr4_byte 8; nv21, yuv440p,
// yuvj440p and yuv420p9be 0).
constexpr std::int32_t kBitsPerPixel[223] = {
    12, 16, 24, 24, 16, 24, 9, 12, 8, 1, 1, 8, 12, 16, 24, 16, 12, 8, 4, 8,               // 0
    8, 4, 4, 12, 0, 32, 32, 32, 32, 16, 16, 0, 0, 20, 48, 48, 16, 16, 15, 15,             // 20
    16, 16, 15, 15, 0, 24, 24, 32, 32, 48, 48, 0, 12, 12, 12, 12, 16, 48, 48, 0,          // 40
    13, 15, 15, 20, 20, 27, 27, 30, 30, 18, 18, 24, 27, 27, 30, 30, 48, 48, 24, 32,       // 60
    22, 22, 27, 27, 36, 36, 25, 25, 30, 30, 40, 40, 40, 40, 48, 48, 64, 64, 0, 36,        // 80
    36, 16, 20, 20, 64, 64, 64, 64, 16, 32, 32, 32, 64, 64, 0, 0, 0, 0, 24, 24,           // 100
    24, 24, 18, 18, 21, 21, 24, 24, 28, 28, 36, 36, 42, 42, 36, 36, 42, 42, 12, 8,        // 120
    8, 8, 8, 16, 16, 16, 16, 16, 16, 16, 16, 0, 20, 20, 24, 24, 64, 64, 0, 15,            // 140
    15, 48, 48, 40, 40, 0, 12, 12, 10, 10, 24, 24, 0, 9, 9, 96, 96, 128, 128, 0,          // 160
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                           // 180
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                           // 200
    0, 0, 0,                                                                              // 220
};

constexpr int kTryAgain = -42;
constexpr int kMaxTryAgain = 101;

std::atomic<std::int32_t> gScreenWidth{1920};
std::atomic<std::int32_t> gScreenHeight{1080};

// A quotient held as a double and rounded to the nearest integer, halves
// away from zero; AV_NOPTS_VALUE when it is not a number of the range.
std::int64_t RoundTB(double value)
{
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18)
        return AV_NOPTS_VALUE;
    return std::int64_t(std::round(value));
}

// A side of the scaled picture: truncated toward zero, within 0 and INT32_MAX.
std::int32_t Side(long double value)
{
    if (!(value > 0))
        return 0;
    return value >= 2147483647.0L ? 2147483647 : std::int32_t(value);
}

// The BMP headers of an encoded picture, checked against its size.
struct sBmpFacts
{
    std::uint32_t OffBits;
    std::int32_t Width;
    std::int32_t Height;
    std::int32_t BitCount;
    std::uint32_t SizeImage;
};

std::uint32_t ReadU32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

bool ReadBmpFacts(const std::uint8_t* bmp, std::int32_t size, sBmpFacts& facts)
{
    if (bmp == nullptr || size < 54 || bmp[0] != 'B' || bmp[1] != 'M')
        return false;
    facts.OffBits = ReadU32(bmp + 10);
    facts.Width = std::int32_t(ReadU32(bmp + 18));
    facts.Height = std::int32_t(ReadU32(bmp + 22));
    facts.BitCount = bmp[28] | bmp[29] << 8;
    facts.SizeImage = ReadU32(bmp + 34);
    if (facts.Width <= 0 || facts.Height <= 0 || facts.OffBits > std::uint32_t(size))
        return false;
    const std::uint64_t stride = facts.SizeImage / std::uint32_t(facts.Height);
    return stride * 8 >= std::uint64_t(facts.Width) * std::uint64_t(std::max(facts.BitCount, 1))
           && facts.OffBits + stride * std::uint64_t(facts.Height) <= std::uint64_t(size);
}

} // namespace

void SetThumbnailScreenSize(std::int32_t width, std::int32_t height)
{
    gScreenWidth = width;
    gScreenHeight = height;
}

void GetThumbnailScreenSize(std::int32_t& width, std::int32_t& height)
{
    width = gScreenWidth;
    height = gScreenHeight;
}

std::int32_t GetBitsPerPixel(std::int32_t codecId, std::int32_t pixelFormat)
{
    if (codecId == AV_CODEC_ID_MJPEG)
        return 24;
    if (std::uint32_t(pixelFormat) >= std::size(kBitsPerPixel))
        return 0;
    return kBitsPerPixel[pixelFormat];
}

TAVcodec::TAVcodec(bool serializeOpen, const std::atomic<bool>* terminated, TLuminanceSampler* sampler)
    : LumSampler(sampler), SerializeOpen(serializeOpen), Terminated(terminated)
{
    if (!AreAVcodecDllsLoaded())
        throw ExceptionEx(kUnit, __LINE__, QStringLiteral("TAVcodec"), QStringLiteral("AVcodec: Error with Dlls!"),
                          eLogLevel::Error, QString(), -1);
    deadline_ = std::chrono::steady_clock::now() + kBlockingCallLimit;
}

TAVcodec::~TAVcodec()
{
    FreeConversion();
    if (videoFrame_ != nullptr)
        AV().av_frame_free(&videoFrame_);
    if (videoPacket_ != nullptr)
        AV().av_packet_free(&videoPacket_);
}

std::uint64_t TAVcodec::SteadyTickCount()
{
    return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count());
}

void TAVcodec::FreeConversion(sConversion& set)
{
    if (set.Scaler != nullptr)
        AV().sws_freeContext(set.Scaler);
    set.Scaler = nullptr;
    if (set.Picture != nullptr)
        AV().av_frame_free(&set.Picture);
    if (set.Encoder != nullptr)
        AV().avcodec_free_context(&set.Encoder);
    set = sConversion();
}

void TAVcodec::FreeConversion()
{
    for (sConversion& set : conversions_)
        FreeConversion(set);
    if (packet_ != nullptr)
        AV().av_packet_free(&packet_);
}

TAVcodec::sConversion& TAVcodec::ConversionFor(std::int32_t sourceWidth, std::int32_t sourceHeight,
                                               AVPixelFormat source, std::int32_t w, std::int32_t h,
                                               AVPixelFormat format)
{
    sConversion* chosen = nullptr;
    for (sConversion& set : conversions_) {
        if (set.SourceWidth == sourceWidth && set.SourceHeight == sourceHeight && set.SourceFormat == source
            && set.Width == w && set.Height == h && set.Format == format) {
            chosen = &set;
            break;
        }
    }
    if (chosen == nullptr) {
        chosen = &conversions_[0];
        for (sConversion& set : conversions_)
            if (set.LastUse < chosen->LastUse)
                chosen = &set;
        // Its scaler is remade by sws_getCachedContext; its picture and
        // encoder follow the new size.
        chosen->SourceWidth = sourceWidth;
        chosen->SourceHeight = sourceHeight;
        chosen->SourceFormat = source;
        chosen->Width = w;
        chosen->Height = h;
        chosen->Format = format;
    }
    chosen->LastUse = ++conversionUses_;
    return *chosen;
}

void TAVcodec::LogVideo(int line, const QString& message, int level, const QString& details)
{
    LogAdd(kUnit, line, QStringLiteral("ProcessVideo"), message, level, details, -1);
}

void TAVcodec::AppendError(int code)
{
    LogDetails += QStringLiteral("\r\rAvCodecError=") + QString::number(code);
}

void TAVcodec::BeginFile(const sThumbnailWriters& services, TScanItem* item)
{
    Item = item;
    CodecCard = nullptr;
    FilePath = services.AnalysisPath != nullptr ? services.AnalysisPath(item, Terminated) : QString();
    LogDetails = services.ItemLogText != nullptr
                     ? services.ItemLogText(item)
                     : QStringLiteral("[Filename=\"") + FileNameForLog(FilePath) + QStringLiteral("\"]");
}

void TAVcodec::LogFailure(int line, const char* function, const QString& message)
{
    LogAdd(kUnit, line, QString::fromLatin1(function), message, eLogLevel::Error, LogDetails, -1);
}

void LimitDecoder(AVCodecContext* codecContext)
{
    if (codecContext != nullptr)
        codecContext->max_pixels = kMaxDecodedPixels;
}

int FindStreamInfoWithinLimits(AVFormatContext* formatContext)
{
    // One dictionary per stream, which the probing decoders' opens consume;
    // on the stack for the stream counts of ordinary files.
    constexpr std::size_t kStackStreams = 32;
    const std::size_t count = formatContext->nb_streams;
    std::array<AVDictionary*, kStackStreams> few{};
    std::vector<AVDictionary*> many(count > kStackStreams ? count : 0, nullptr);
    AVDictionary** options = count > kStackStreams ? many.data() : few.data();
    static const std::string pixels = std::to_string(kMaxDecodedPixels);
    for (std::size_t i = 0; i < count; ++i)
        AV().av_dict_set(&options[i], "max_pixels", pixels.c_str(), 0);
    const int r = AV().avformat_find_stream_info(formatContext, count != 0 ? options : nullptr);
    for (std::size_t i = 0; i < count; ++i)
        AV().av_dict_free(&options[i]);
    return r;
}

int TAVcodec::OpenCodec(AVCodecContext* codecContext, const AVCodec* codec, AVDictionary** options)
{
    LimitDecoder(codecContext);
    if (!SerializeOpen)
        return AV().avcodec_open2(codecContext, codec, options);
    std::lock_guard<std::mutex> lock(CodecOpenLock());
    return AV().avcodec_open2(codecContext, codec, options);
}

int TAVcodec::Decode(AVCodecContext* codecContext, AVFrame* frame, AVPacket* packet, bool retry)
{
    int tryAgain = 0;
    for (;;) {
        int r = AV().avcodec_send_packet(codecContext, packet);
        if (r < 0) {
            AppendError(r);
            LogFailure(__LINE__, "Decode", QStringLiteral("AVcodec failed!"));
            return r;
        }
        r = AV().avcodec_receive_frame(codecContext, frame);
        if (r == AVERROR(EAGAIN) || r == kTryAgain) {
            if (++tryAgain >= kMaxTryAgain) {
                LogFailure(__LINE__, "Decode", QStringLiteral("AVcodec failed! infinite EAGAIN loop!"));
                return AVERROR_BUG;
            }
            if (retry)
                continue;
            return kTryAgain;
        }
        if (r == AVERROR_EOF)
            return r;
        if (r < 0) {
            AppendError(r);
            LogFailure(__LINE__, "Decode", QStringLiteral("AVcodec failed!"));
        }
        return r;
    }
}

int TAVcodec::Encode(AVCodecContext* codecContext, AVPacket* packet, AVFrame* frame)
{
    int r = AV().avcodec_send_frame(codecContext, frame);
    if (r < 0) {
        AppendError(r);
        LogFailure(__LINE__, "Encode", QStringLiteral("AVcodec failed!"));
        return r;
    }
    for (;;) {
        r = AV().avcodec_receive_packet(codecContext, packet);
        if (r == AVERROR_EOF || r == kTryAgain || r == AVERROR(EAGAIN))
            return 0;
        if (r < 0) {
            AppendError(r);
            LogFailure(__LINE__, "Encode", QStringLiteral("AVcodec failed!"));
            return r;
        }
        if (r == 0)
            return 0;
    }
}

int TAVcodec::Interrupt(void* opaque)
{
    const auto* self = static_cast<const TAVcodec*>(opaque);
    return self->IsTerminated() || std::chrono::steady_clock::now() > self->deadline_ ? 1 : 0;
}

AVIOInterruptCB TAVcodec::InterruptCallback()
{
    return AVIOInterruptCB{&TAVcodec::Interrupt, this};
}

void TAVcodec::StartBlockingCall()
{
    deadline_ = std::chrono::steady_clock::now() + kBlockingCallLimit;
}

int TAVcodec::OpenInput(AVFormatContext** formatContext, AVDictionary** options)
{
    *formatContext = nullptr;
    if (!EncodePath(FilePath, filePathBytes_))
        return AVERROR(EINVAL);
    AVFormatContext* context = AV().avformat_alloc_context();
    if (context == nullptr)
        return AVERROR(ENOMEM);
    context->interrupt_callback = InterruptCallback();
    StartBlockingCall();
    // On failure FFmpeg frees the context and clears the pointer.
    const int r = AV().avformat_open_input(&context, filePathBytes_.constData(), nullptr, options);
    if (r == 0)
        *formatContext = context;
    return r;
}

int TAVcodec::FindStreamInfo(AVFormatContext* formatContext)
{
    StartBlockingCall();
    return FindStreamInfoWithinLimits(formatContext);
}

int TAVcodec::ReadFrame(AVFormatContext* formatContext, AVPacket* packet)
{
    StartBlockingCall();
    return AV().av_read_frame(formatContext, packet);
}

std::int64_t TAVcodec::GetStreamDurationTB(AVFormatContext* formatContext, std::int32_t streamIndex,
                                          AVCodecContext* codecContext)
{
    if (formatContext == nullptr || streamIndex < 0 || unsigned(streamIndex) >= formatContext->nb_streams)
        return AV_NOPTS_VALUE;
    const AVStream* s = formatContext->streams[streamIndex];
    const double tn = TimeBase.num;
    const double td = TimeBase.den;
    if (s->duration != AV_NOPTS_VALUE)
        return s->duration;
    // The frame count needs a frame rate: only a video stream's own counts.
    if (s->nb_frames != 0 && s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && FrameRate.num != 0
        && FrameRate.den != 0 && TimeBase.num != 0) {
        const double frames = std::int32_t(std::uint32_t(s->nb_frames));
        const std::int64_t d = RoundTB(frames * FrameRate.den * td / (tn * FrameRate.num));
        if (d != AV_NOPTS_VALUE)
            return d;
    }
    if (formatContext->duration != 0 && formatContext->duration != AV_NOPTS_VALUE && TimeBase.num != 0) {
        const double ms = std::uint32_t(formatContext->duration / 1000);
        const std::int64_t d = RoundTB(ms * td / (tn * 1000.0));
        if (d != AV_NOPTS_VALUE)
            return d;
    }
    if (codecContext == nullptr)
        return AV_NOPTS_VALUE;

    // Decoding the end of the file: the last packet of the stream with a
    // decoding time stamp, plus the duration of its frame.
    AVPacket* packet = AV().av_packet_alloc();
    AVFrame* frame = AV().av_frame_alloc();
    std::int64_t d = AV_NOPTS_VALUE;
    if (packet != nullptr && frame != nullptr) {
        StartBlockingCall();
        if (AV().av_seek_frame(formatContext, streamIndex, INT64_MAX, AVSEEK_FLAG_BACKWARD) >= 0
            && ReadFrame(formatContext, packet) >= 0) {
            AV().avcodec_flush_buffers(codecContext);
            std::int64_t lastDts = AV_NOPTS_VALUE;
            std::int64_t lastDuration = 0;
            bool atEnd = false;
            while (!IsTerminated()) {
                if (packet->stream_index == streamIndex) {
                    if (packet->dts != AV_NOPTS_VALUE) {
                        lastDts = packet->dts;
                        lastDuration = packet->duration;
                    }
                    const int r = Decode(codecContext, frame, packet, false);
                    if (r == 0 && frame->pkt_duration > 0)
                        lastDuration = frame->pkt_duration;
                    else if (r < 0 && r != kTryAgain && r != AVERROR_EOF)
                        LogFailure(__LINE__, "GetStreamDurationTB", QStringLiteral("AVcodec failed!"));
                }
                AV().av_packet_unref(packet);
                if (ReadFrame(formatContext, packet) < 0) {
                    atEnd = true;
                    break;
                }
            }
            AV().av_packet_unref(packet);
            d = lastDts;
            if (atEnd && lastDts != AV_NOPTS_VALUE && lastDuration > 0 && lastDts <= INT64_MAX - lastDuration)
                d = lastDts + lastDuration;
        }
    }
    AV().av_frame_free(&frame);
    AV().av_packet_free(&packet);
    return d;
}

std::int32_t TAVcodec::GetStreamRotation(const AVStream* stream)
{
    return StreamRotationDegrees(stream);
}

std::int32_t StreamRotationDegrees(const AVStream* stream)
{
    if (stream == nullptr)
        return 0;
    double theta = 0;
    const AVDictionaryEntry* tag = AV().av_dict_get(stream->metadata, "rotate", nullptr, 0);
    size_t sideSize = 0;
    const std::uint8_t* side = AV().av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &sideSize);
    if (tag != nullptr && tag->value != nullptr && tag->value[0] != 0 && std::strcmp(tag->value, "0") != 0) {
        char* end = nullptr;
        theta = AV().av_strtod(tag->value, &end);
        if (end == nullptr || *end != 0 || !std::isfinite(theta))
            theta = 0;
    }
    // A display matrix is nine 32-bit numbers.
    if (side != nullptr && sideSize >= 9 * sizeof(std::int32_t) && theta == 0) {
        const double matrix = AV().av_display_rotation_get(reinterpret_cast<const std::int32_t*>(side));
        if (std::isfinite(matrix))
            theta = -matrix;
    }
    const double turned = theta - 360 * std::floor(theta / 360 + 0.0025);
    return turned >= 0 && turned < 360 ? std::int32_t(turned) : 0;
}

std::int32_t TAVcodec::GetFrameOrientation(const AVDictionary* metadata)
{
    return OrientationToAngle(GetFrameExifOrientation(metadata), false);
}

std::uint8_t TAVcodec::GetFrameExifOrientation(const AVDictionary* metadata)
{
    const AVDictionaryEntry* entry = AV().av_dict_get(metadata, "Orientation", nullptr, 0);
    if (entry == nullptr || entry->value == nullptr)
        return 0;
    // The leading decimal number, modulo 256.
    const char* p = entry->value;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    std::uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = (value * 10 + std::uint32_t(*p - '0')) % 256;
    if (negative)
        value = (256 - value) % 256;
    return std::uint8_t(value);
}

bool TAVcodec::PreparePicture(sConversion& set, std::int32_t w, std::int32_t h, AVPixelFormat format)
{
    // A reference-counted picture: the encoder takes a reference instead of
    // copying it, and gives it back before the next frame.
    AVFrame*& picture = set.Picture;
    if (picture != nullptr && picture->width == w && picture->height == h && picture->format == format) {
        const int r = AV().av_frame_make_writable(picture);
        if (r < 0)
            AppendError(r);
        return r < 0;
    }
    if (picture != nullptr)
        AV().av_frame_free(&picture);
    picture = AV().av_frame_alloc();
    if (picture == nullptr)
        return true;
    picture->width = w;
    picture->height = h;
    picture->format = format;
    const int r = AV().av_frame_get_buffer(picture, 32);
    if (r < 0) {
        AppendError(r);
        AV().av_frame_free(&picture);
        return true;
    }
    return false;
}

bool TAVcodec::PrepareEncoder(sConversion& set, std::int32_t w, std::int32_t h, AVPixelFormat format)
{
    AVCodecContext*& encoder = set.Encoder;
    if (encoder != nullptr && encoder->width == w && encoder->height == h && encoder->pix_fmt == format)
        return false;
    if (encoder != nullptr)
        AV().avcodec_free_context(&encoder);
    const AVCodec* codec = AV().avcodec_find_encoder(AV_CODEC_ID_BMP);
    if (codec == nullptr)
        return true;
    encoder = AV().avcodec_alloc_context3(codec);
    if (encoder == nullptr)
        return true;
    encoder->width = w;
    encoder->height = h;
    encoder->pix_fmt = format;
    encoder->codec_type = AVMEDIA_TYPE_VIDEO;
    encoder->time_base = AVRational{1, 30};
    encoder->bit_rate = 0;
    const int r = OpenCodec(encoder, codec, nullptr);
    if (r < 0) {
        AppendError(r);
        AV().avcodec_free_context(&encoder);
        return true;
    }
    return false;
}

bool TAVcodec::HashGrid(const std::uint8_t* bmp, std::int32_t size, AVCodecContext* codecContext)
{
    sBmpFacts facts;
    if (LumSampler == nullptr || !ReadBmpFacts(bmp, size, facts)) {
        LogFailure(__LINE__, "AVFrame2BMP", QStringLiteral("AVcodec failed!"));
        return true;
    }
    TMediaInfo info;
    info.Width = std::uint32_t(std::max(codecContext->width, 0));
    info.Height = std::uint32_t(std::max(codecContext->height, 0));
    info.BitDepth = std::uint32_t(GetBitsPerPixel(codecContext->codec_id, codecContext->pix_fmt));
    info.Codec = codecContext->codec_id;
    info.RotationAngle = Rotation;
    // The rows are bottom-up: the top row is presented first, as every
    // decoder presents its rows to the grid.
    const std::int32_t stride = std::int32_t(facts.SizeImage / std::uint32_t(facts.Height));
    const std::uint8_t* top = bmp + facts.OffBits + std::uint64_t(stride) * std::uint64_t(facts.Height - 1);
    if (InitLuminanceSampling(*LumSampler, top, -stride, facts.BitCount, facts.Width, facts.Height, 0,
                              codecContext->codec_id, &info)) {
        LogFailure(__LINE__, "AVFrame2BMP", QStringLiteral("AVcodec failed!"));
        return true;
    }
    // A picture's own orientation, mirrors included, else its rotation.
    if (Orientation == 0)
        ComputeLuminanceGrid(*LumSampler, Rotation);
    else if (!ComputeLuminanceGrid(*LumSampler, 0))
        OrientLuminanceGrid(LumSampler->ImageHash->grid, Orientation);
    return false;
}

bool TAVcodec::AVFrame2BMP(AVCodecContext* codecContext, AVFrame* frame, std::int32_t kind, AVPixelFormat dstFormat,
                           std::int32_t flags, const sScaleRule* rule, VideoSubHash* frameHash, sBmpBuffer* picture)
{
    if (codecContext == nullptr || frame == nullptr || frame->width <= 0 || frame->height <= 0
        || frame->data[0] == nullptr) {
        LogFailure(__LINE__, "AVFrame2BMP", QStringLiteral("AVcodec: Failed!"));
        return true;
    }
    const std::int32_t W = frame->width;
    const std::int32_t H = frame->height;
    std::int32_t w = W;
    std::int32_t h = H;
    if (rule != nullptr && rule->FitWithin) {
        if (W > rule->MinWidth || H > rule->MinHeight) {
            const std::int64_t boxW = std::max(rule->MinWidth, 1);
            const std::int64_t boxH = std::max(rule->MinHeight, 1);
            if (std::int64_t(W) * boxH >= std::int64_t(H) * boxW) {
                w = std::int32_t(boxW);
                h = std::int32_t((2 * std::int64_t(H) * boxW + W) / (2 * std::int64_t(W)));
            } else {
                h = std::int32_t(boxH);
                w = std::int32_t((2 * std::int64_t(W) * boxH + H) / (2 * std::int64_t(H)));
            }
            w = std::max(w, 1);
            h = std::max(h, 1);
        }
    } else if (rule != nullptr && W >= rule->MinWidth && H >= rule->MinHeight) {
        w = Side(W / static_cast<long double>(rule->ScaleX));
        h = Side(H / static_cast<long double>(rule->ScaleY));
        if (rule->MinWidth == 0 && rule->MinHeight == 0) {
        } else if (!rule->KeepRatio) {
            w = std::max(w, rule->MinWidth);
            h = std::max(h, rule->MinHeight);
        } else {
            if (w < rule->MinWidth) {
                h = Side(H / (W / static_cast<long double>(rule->MinWidth)));
                w = rule->MinWidth;
            }
            if (h < rule->MinHeight) {
                w = Side(W / (H / static_cast<long double>(rule->MinHeight)));
                h = rule->MinHeight;
            }
        }
        w = std::max(w, 1);
        h = std::max(h, 1);
    }
    // The frame's own format: a damaged stream can change it under the context.
    const AVPixelFormat source = frame->format >= 0 && frame->format < AV_PIX_FMT_NB
                                     ? AVPixelFormat(frame->format)
                                     : codecContext->pix_fmt;
    sConversion& set = ConversionFor(W, H, source, w, h, dstFormat);
    set.Scaler = AV().sws_getCachedContext(set.Scaler, W, H, source, w, h, dstFormat, SWS_POINT, nullptr, nullptr,
                                           nullptr);
    if (set.Scaler == nullptr) {
        LogFailure(__LINE__, "AVFrame2BMP", QStringLiteral("AVcodec: Failed!"));
        return true;
    }
    if (packet_ == nullptr)
        packet_ = AV().av_packet_alloc();
    if (packet_ == nullptr || PreparePicture(set, w, h, dstFormat)) {
        LogFailure(__LINE__, "AVFrame2BMP", QStringLiteral("AVcodec failed!"));
        return true;
    }
    const int scaled =
        AV().sws_scale(set.Scaler, frame->data, frame->linesize, 0, H, set.Picture->data, set.Picture->linesize);
    if (scaled <= 0 || PrepareEncoder(set, w, h, dstFormat)) {
        LogFailure(__LINE__, "AVFrame2BMP", QStringLiteral("AVcodec failed!"));
        return true;
    }
    if (Encode(set.Encoder, packet_, set.Picture) != 0) {
        AV().av_packet_unref(packet_);
        return true;
    }
    // Nothing came out, or not a whole BMP: the encoder is not to be trusted
    // with the next frame either.
    sBmpFacts facts;
    if (!ReadBmpFacts(packet_->data, packet_->size, facts)) {
        AV().av_packet_unref(packet_);
        AV().avcodec_free_context(&set.Encoder);
        LogFailure(__LINE__, "AVFrame2BMP", QStringLiteral("AVcodec failed!"));
        return true;
    }
    const std::uint8_t* bmp = packet_->data;
    const std::int32_t size = packet_->size;
    bool result = false;
    if (picture != nullptr) {
        picture->Width = codecContext->width;
        picture->Height = codecContext->height;
        picture->BytesPerPixel = GetBitsPerPixel(codecContext->codec_id, codecContext->pix_fmt) / 8;
        picture->Data = new (std::nothrow) std::uint8_t[std::size_t(size)];
        if (picture->Data == nullptr) {
            LogFailure(__LINE__, "AVFrame2BMP", QStringLiteral("Mem allocation failed!"));
            picture->Size = 0;
            AV().av_packet_unref(packet_);
            return true;
        }
        std::memcpy(picture->Data, bmp, std::size_t(size));
        picture->Size = size;
    }
    if (kind == eFrameKind::Image) {
        if (flags & eFrameFlag::Thumbnail)
            result = CreateVideoThumbnail(bmp, size);
        if (flags & eFrameFlag::Hash)
            result = HashGrid(bmp, size, codecContext) || result;
    } else if (kind == eFrameKind::Video && frameHash != nullptr) {
        const bool testBlank = (flags & eFrameFlag::BlankTest) != 0;
        if (flags & eFrameFlag::Hash)
            HashFrame(bmp, std::uint64_t(size), Rotation, *frameHash, testBlank, true);
        if (flags & eFrameFlag::Thumbnail) {
            if (frameHash->Blank == -1)
                HashFrame(bmp, std::uint64_t(size), Rotation, *frameHash, testBlank, false);
            if (frameHash->Blank == 0)
                result = CreateVideoThumbnail(bmp, size);
        }
        if (flags & eFrameFlag::Stripe) {
            if (frameHash->Blank == -1)
                HashFrame(bmp, std::uint64_t(size), Rotation, *frameHash, testBlank, false);
            if (frameHash->Blank == 0
                && CreateVideoStripe(bmp, size, std::int32_t(std::uint32_t(std::uint64_t(frame->pkt_dts)))))
                result = true;
        }
    }
    AV().av_packet_unref(packet_);
    return result;
}

bool TAVcodec::CreateVideoThumbnail(const std::uint8_t* bmp, std::int32_t size)
{
    const sThumbnailWriters writers = GetThumbnailWriters();
    TBitmapEx bitmap;
    if (bmp != nullptr && size > 0 && bitmap.LoadBmpFromMemory(bmp, std::uint64_t(size)) == 0x1003) {
        std::int32_t width = 0;
        std::int32_t height = 0;
        GetThumbnailScreenSize(width, height);
        if (writers.MakeThumbnail != nullptr)
            writers.MakeThumbnail(Item, &bitmap, Rotation, width, height);
        return false;
    }
    LogAdd(kUnit, __LINE__, QStringLiteral("CreateVideoThumbnail"), QStringLiteral("LoadFromBmp failed!"),
           eLogLevel::Error, writers.ItemLogText != nullptr ? writers.ItemLogText(Item) : LogDetails, -1);
    return true;
}

bool TAVcodec::CreateVideoStripe(const std::uint8_t* bmp, std::int32_t size, std::int32_t timeStamp)
{
    const sThumbnailWriters writers = GetThumbnailWriters();
    TBitmapEx bitmap;
    if (bmp != nullptr && size > 0 && bitmap.LoadBmpFromMemory(bmp, std::uint64_t(size)) == 0x1003) {
        if (writers.MakeStripe != nullptr)
            writers.MakeStripe(Item, &bitmap, timeStamp, Rotation);
        return false;
    }
    LogAdd(kUnit, __LINE__, QStringLiteral("CreateVideoStripe"), QStringLiteral("LoadFromBmp failed!"),
           eLogLevel::Error, writers.ItemLogText != nullptr ? writers.ItemLogText(Item) : LogDetails, -1);
    return true;
}
