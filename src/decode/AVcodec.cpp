#include "decode/AVcodec.h"

#include <array>

#include "lib/LibGenFileSystem.h"
#include "lib/LibSpec.h"
#include "platform/DynLibrary.h"
#include "platform/FileSystem.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"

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
