#include "startup/InitExe.h"

#include <ctime>
#include <utility>
#include <vector>

#include <unistd.h>

#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

#include "app/Lang.h"
#include "app/Logs.h"
#include "app/MsgDlg.h"
#include "app/QtMessages.h"
#include "dblite/DBLiteDesc.h"
#include "decode/AVcodec.h"
#include "decode/MMF.h"
#include "decode/StreamFacts.h"
#include "devices/SysInfo.h"
#include "devices/SysInfoMachine.h"
#include "devices/NetworkServers.h"
#include "devices/Zip.h"
#include "lib/CharCrypt.h"
#include "lib/LibClassStringsBank.h"
#include "lib/LibGenDynFunctions.h"
#include "lib/LibGenFileSystem.h"
#include "lib/LibGenSystemFolders.h"
#include "lib/LibSpec.h"
#include "lib/MemLeak.h"
#include "media/MediaInfo.h"
#include "mediabase/DecoderSettings.h"
#include "platform/DpiScale.h"
#include "platform/Elevation.h"
#include "platform/ExceptionEx.h"
#include "platform/FileSystem.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/Registry.h"
#include "platform/RtlExceptions.h"
#include "platform/UserAccount.h"
#include "platform/WinError.h"
#include "platform/WinTime.h"
#include "startup/CommandLine.h"
#include "startup/FolderTree.h"
#include "startup/Http.h"
#include "startup/Settings.h"
#include "startup/StartFile.h"
#include "startup/StoredSettings.h"
#include "startup/WebLinks.h"

TInitExe* gInitExe = nullptr;
std::int32_t InitStepCount = 0;

namespace {

const QString kUnit = QStringLiteral("InitExe");
const QString kCrLf = QStringLiteral("\r\n");

// The product name of the first log entry is kept scrambled.
constexpr auto kProductName = CharCrypt::ScrambleConst("Quenlowe", 0x5E);
// The release date of this version.
const QLatin1String kBuildDate("2026/03/02");
const QChar kEllipsis(0x2026);

void LogBegin(int line, const QString& function)
{
    ++InitStepCount;
    LogAdd(kUnit, line, function, QStringLiteral("Begin Step ") + QString::number(InitStepCount), eLogLevel::Init);
}

void LogEnd(int line, const QString& function)
{
    LogAdd(kUnit, line, function, QStringLiteral("End Step ") + QString::number(InitStepCount), eLogLevel::Init);
}

// One listing of the folders' text: a header line ("<title> (<folder>):"),
// a line each, one more line break.
struct sListing
{
    QLatin1String title;
    QString folder;
    QStringList lines;

    qsizetype Size() const
    {
        qsizetype size = title.size() + folder.size() + 6 + 2;
        for (const QString& line : lines)
            size += line.size() + 2;
        return size;
    }
    void AppendTo(QString& text) const
    {
        text += title;
        text += QStringLiteral(" (");
        text += folder;
        text += QStringLiteral("):\r\n");
        for (const QString& line : lines) {
            text += line;
            text += kCrLf;
        }
        text += kCrLf;
    }
};

QString ApplicationText(const TInitExe& initExe)
{
    return QString::fromLatin1(CharCrypt::DecodeStr(kProductName.data())) + QStringLiteral(" Version:")
           + QStringLiteral(QUENLOWE_VERSION_TEXT) + QStringLiteral(" ") + QStringLiteral(" (")
           + QString::number(GetProcessBits()) + QStringLiteral(" bits)") + QStringLiteral(" Date:") + kBuildDate
           + kCrLf + QStringLiteral("Fresh Install Detected\t= ")
           + (initExe.FreshInstall ? QStringLiteral("true") : QStringLiteral("false")) + kCrLf;
}

QString ComputerText()
{
    return GetWindowsDescription() + kCrLf + QLatin1Char('"') + GetCurrentUserName() + QLatin1Char('"')
           + (IsUserAnAdmin() ? QStringLiteral(" is an administrator or run as administrator.\r\n")
                              : QStringLiteral(" is an user.\r\n"));
}

// Appends the main folders and their listings; the working folder holds the
// thumbnail cache, so the listings are gathered first and the text grows once.
void AppendFoldersText(QString& text)
{
    const QString install = GetInstallDir();
    const QString working = GetWorkingDir();
    const QString avcDefault = GetAVcodecDllDir(false);
    const QString avcAlternative = GetAVcodecDllDir(true);
    const QString ellipsis(kEllipsis);

    const QString folders = QStringLiteral("InstallDir=") + install + kCrLf + QStringLiteral("WorkingDir=") + working
                            + kCrLf + QStringLiteral("UserLocalTempDir=") + GetUserTempDir() + kCrLf
                            + QStringLiteral("AvcodecDir (Default)=") + avcDefault + kCrLf
                            + QStringLiteral("AvCodecDir (Alternative)=") + avcAlternative + kCrLf
                            + QStringLiteral("RegistryKey=") + GetRegistryKeyPath() + kCrLf + kCrLf;

    sListing listings[5] = {
        {QLatin1String("InstallDirContent"), install, ListFolderFiles(install, ellipsis)},
        {QLatin1String("WorkingDirContent"), working, {}},
        {QLatin1String("AvCodecDefaultDirContent"), avcDefault, {}},
        {QLatin1String("AvCodecAlternativeDirContent"), avcAlternative, {}},
        {QLatin1String("Users\\<UserAccount>"), QString(), {}},
    };

    // The themes are many small files of our own: only their number is told.
    QStringList& workingLines = listings[1].lines;
    int themeLines = 0;
    for (QString& line : ListFolderFiles(working, ellipsis)) {
        if (line.contains(QStringLiteral("/Themes/")))
            ++themeLines;
        else
            workingLines.append(std::move(line));
    }
    workingLines.append(ellipsis + QStringLiteral("/Themes/: [") + QString::number(themeLines)
                        + QStringLiteral(" files have been removed from Themes folder.]"));

    listings[2].lines = ListFolderFiles(avcDefault, ellipsis);
    listings[3].lines = ListFolderFiles(avcAlternative, ellipsis);
    listings[4].folder = GetUserProfileDir();
    listings[4].lines = ListSubfolders(listings[4].folder);

    qsizetype size = text.size() + folders.size();
    for (const sListing& listing : listings)
        size += listing.Size();
    text.reserve(size);
    text += folders;
    for (const sListing& listing : listings)
        listing.AppendTo(text);
}

// One run of the loader; a run after a reset may not reset again.
void RegistryLoadRun(bool mayReset)
{
    const QString function = QStringLiteral("RegistryLoadStep1");
    LogBegin(__LINE__, function);
    if (!SettingsStored()) {
        SetDefaultSettings(true);
        RegistrySaveStep1();
    } else {
        bool failed = false;
        QStringList defaulted;
        try {
            defaulted = ReadStoredSettings();
        } catch (const ExceptionEx& e) {
            LogAdd(e);
            failed = true;
        } catch (const Exception& e) {
            LogAdd(kUnit, __LINE__, function, e, eLogLevel::Warning);
            failed = true;
        }
        if (failed) {
            if (mayReset && DeleteStoredSettings()) {
                RegistryLoadRun(false);
            } else {
                // The stored settings cannot be removed (or read even after
                // that): the defaults are applied without reading again.
                SetDefaultSettings(true);
                RegistrySaveStep1();
            }
        } else if (!defaulted.isEmpty()) {
            // What the damage took is written back at once, so the next
            // start finds every setting again.
            LogAdd(kUnit, __LINE__, function, QStringLiteral("Settings store damaged: settings at their defaults"),
                   eLogLevel::Warning, defaulted.join(QStringLiteral("\r\n")));
            RegistrySaveStep1();
        }
    }
    LogEnd(__LINE__, function);
}

} // namespace

TInitExe::TInitExe()
    : StartTime(GetSystemTimeAsFileTime())
{
}

TInitExe::~TInitExe() = default;

QString GetInstanceLockPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/Quenlowe.lock");
}

bool TInitExe::CheckSingleInstance()
{
    auto lock = std::make_unique<QLockFile>(GetInstanceLockPath());
    lock->setStaleLockTime(0); // only a lock whose process is gone is stale
    if (lock->tryLock(0)) {
        instanceLock_ = std::move(lock);
        return true;
    }
    if (lock->error() != QLockFile::LockFailedError)
        return true; // no lock can be made at all: the start goes on
    ShowMsgDlg(GetAlreadyStartedText(), eMsgDlgKind::Warning, -1, -1);
    return false;
}

bool TInitExe::InitExe(const QStringList& arguments)
{
    ExitCode = 0;
    // Read before the single-instance check: a second copy started
    // unattended must not wait for a person either.
    ReadCommandLine(arguments);
    const QString commandLine = gCommandLineParams.CommandLine;
    SetMsgDlgUnattended(IsUnattendedRun(gCommandLineParams));
    if (!CheckSingleInstance()) {
        if (IsUnattendedRun(gCommandLineParams))
            ExitCode = eRunExit::AlreadyRunning;
        return false;
    }
    // The system's media libraries are mapped on a thread while the steps up
    // to the data packs run: their loader then finds them in the process.
    TAVcodecPreload mediaPreload;
    FreshInstall = IsFreshInstall();
    ReadStartFile();
    // A step that fails from here on has told the user or the log.
    ExitCode = 1;
    if (PrepareWorkingDirectoryStep1() != 0)
        return false;
    PrepareLogsStep1(*this);
    LogKeptQtMessages();
    if (CheckInstallRequiredFiles() != 0)
        return false;
    LogAdd(kUnit, __LINE__, QStringLiteral("InitExe"),
           QStringLiteral("StartFile (") + GetStartFilePath() + QLatin1Char(')'), eLogLevel::Init,
           DumpStartFileOptions());
    LogAdd(kUnit, __LINE__, QStringLiteral("InitExe"), QStringLiteral("Parameters (Command line)"), eLogLevel::Init,
           commandLine);
    if (PrepareWorkingDirectoryStep2() != 0)
        return false;
    RegistryLoadStep1();
    // The property items of videos and sounds read their facts through
    // FFmpeg once its libraries are loaded.
    SetStreamFactsReader(&ReadStreamFacts);
    ++gSettings.NumStarts;
    PrepareNetServStep1();
    PrepareScreenScale();
    if (InstallLibs() != 0)
        return false;
    mediaPreload.Release();
    CacheTooOldDays = CheckCacheTooOld(static_cast<std::uint32_t>(std::time(nullptr)));
    delete gStringsBank; // a second start-up in one process (tests)
    gStringsBank = new TStringsBank(true);
    PrepareLang();
    PrepareDBStep1(*this, gCommandLineParams.Uninstall);
    delete gHttp;
    gHttp = new THttp(GetWindowsVersionTag());
    ExitCode = 0;
    if (gCommandLineParams.Uninstall) {
        DeleteDirTree(GetAVcodecDllDir(false), false);
        return false;
    }
    MFStartup();
    return true;
}

void TInitExe::ExitExe()
{
    MFShutdownOnce();
    delete std::exchange(gHttp, nullptr);
    QString leaks;
    gMemLeak.Dump(leaks, true);
    delete std::exchange(gStringsBank, nullptr);
    LogQtMessageRepeats();
    // Its destructor withdraws it from LogAdd (waiting for the entries in
    // progress) before it is freed; nothing below logs any more.
    delete std::exchange(gLogs, nullptr);
    delete std::exchange(gNetworkServers, nullptr);
    instanceLock_.reset();
}

bool IsFreshInstall()
{
    try {
        TRegistry reg(KEY_READ);
        reg.SetRootKey(HKEY_CURRENT_USER);
        if (!reg.OpenKeyReadOnly(SettingsKey()))
            return true;
        const QString version = reg.ReadString(QStringLiteral("Version"));
        reg.CloseKey();
        if (!reg.OpenKeyReadOnly(SettingsKey() + QStringLiteral("\\Stats")))
            return true;
        return reg.ReadInteger(QStringLiteral("NumStarts")) == 0 || version != CurrentSettingsVersion();
    } catch (const Exception&) {
        return true;
    }
}

int PrepareWorkingDirectoryStep1()
{
    const QString folder = GetWorkingDir();
    if (QFileInfo(folder).isDir())
        return 0;
    // It holds the log and the caches of the user's files: the user's alone.
    const int code = ForcePrivateDirErr(folder);
    if (code == 0)
        return 0;
    ShowMsgDlg(QStringLiteral("The folder \"") + folder + QStringLiteral("\" cannot be created.\r\n\r\nError=")
                   + QString::number(code),
               eMsgDlgKind::Error, -1, -1);
    return 1;
}

void PrepareLogsStep1(const TInitExe& initExe)
{
    QString details = QStringLiteral("ApplicationInfo:\r\n") + ApplicationText(initExe)
                      + QStringLiteral("\r\nComputerInfo (Lite):\r\n") + ComputerText()
                      + QStringLiteral("\r\nMainDirectories:\r\n");
    AppendFoldersText(details);
    const TStartFileOptions& start = gStartFileOptions;
    const int levelIndex = start.LogLevel == -1 ? 2 : start.LogLevel;
    delete std::exchange(gLogs, nullptr); // a second start-up in one process (tests) starts a new log
    gLogs = new TLogs(levelIndex, !start.LogNoCrypt, GetWorkingDir(), initExe.StartTime,
                      GetVersionBanner(1, true, QStringLiteral(" "), 0, 0, 3, true));
    LogAdd(kUnit, __LINE__, QStringLiteral("PrepareLogsStep1"),
           QStringLiteral("End Step ") + QString::number(InitStepCount), eLogLevel::Init, details);
}

int PrepareWorkingDirectoryStep2()
{
    const QString temp = GetTempDir();
    DeleteDirTree(temp, false); // nothing in it outlives a run
    if (!QFileInfo(temp).isDir()) {
        const int code = ForceDirectoriesErr(temp);
        if (code != 0) {
            LogAdd(kUnit, __LINE__, QStringLiteral("PrepareWorkingDirectoryStep2"),
                   QStringLiteral("Cannot create folder"), eLogLevel::Error, temp, code);
            return 1;
        }
    }
    CreateAllCacheDirectories();
    // What extractions of a killed run left half-written goes too.
    RemoveStaleZipWorkFolders(GetCacheDir(QStringLiteral("ZIP")));
    return 0;
}

int CreateAllCacheDirectories()
{
    struct sFolder
    {
        const char* name;
        bool hexSubfolders;
    };
    const sFolder folders[] = {{"", false},           {"THUMB", false}, {"THUMB/Image", true}, {"THUMB/Video", true},
                               {"THUMB/Audio", true}, {"WPD", false},   {"ZIP", false},        {"Player", false}};
    for (const sFolder& f : folders) {
        const QString folder = GetCacheDir(QString::fromLatin1(f.name));
        const int code = ForceDirectoriesErr(folder);
        if (code != 0) {
            LogAdd(kUnit, __LINE__, QStringLiteral("CreateAllCacheDirectories"),
                   QStringLiteral("Cannot create cache folder"), eLogLevel::Warning, folder, code);
            return 1;
        }
        if (f.hexSubfolders)
            CreateHexSubdirs(folder, 2); // a shard folder that cannot be made is met by its writer
    }
    return 0;
}

void RegistryLoadStep1()
{
    RegistryLoadRun(true);
    // The media layers below read their settings without knowing the settings.
    SetMetadataAlgo(gSettings.MetadataAlgo.load());
    SetDecoderSettings(DecoderSettingsFrom(gSettings));
}

void RegistrySaveStep1()
{
    const QString function = QStringLiteral("RegistrySaveStep1");
    LogBegin(__LINE__, function);
    // What is saved is what the decoders read from now on, even when the
    // store refuses it.
    SetDecoderSettings(DecoderSettingsFrom(gSettings));
    TRegistry reg(KEY_ALL_ACCESS);
    reg.SetRootKey(HKEY_CURRENT_USER);
    // A key that does not open is met by the first write, which raises.
    reg.OpenKey(SettingsKey(), true);
    WriteSettingsGroup(reg, QString());
    for (const QString& key : SettingsSubkeys()) {
        reg.CloseKey();
        reg.OpenKey(SettingsKey() + QLatin1Char('\\') + key, true);
        WriteSettingsGroup(reg, key);
    }
    reg.CloseKey();
    LogEnd(__LINE__, function);
}

void PrepareNetServStep1()
{
    const QString function = QStringLiteral("PrepareNetServStep1");
    LogBegin(__LINE__, function);
    const NetServNS::TNetServSettings settings = NetServSettingsFrom(gSettings);
    NetServNS::sNetServServices services = NetServNS::sNetServServices::System();
    // Read at the moment a network goes or a stopped thread ends.
    services.waitFor = [](std::int32_t method) {
        return (method == NetServNS::NetEnum ? gSettings.EnumNetWaitFor.load() : gSettings.EnumIpScanWaitFor.load())
               != 0;
    };
    delete gNetworkServers;
    gNetworkServers = new NetServNS::TNetworkServers(settings, std::move(services));
    LogEnd(__LINE__, function);
}

namespace {

// "Missing file\r\n" + the file, shown and logged; 1.
int MissingInstallFile(const QString& file)
{
    ShowMsgDlg(QStringLiteral("Missing file\r\n") + file, eMsgDlgKind::Error, -1, -1);
    LogAdd(kUnit, __LINE__, QStringLiteral("CheckInstallRequiredFiles"), QStringLiteral("Missing file in install folder!"),
           eLogLevel::Error, file);
    return 1;
}

bool FileExists(const QString& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    return GetFileAttributesExW(path, data);
}

struct sDataPack
{
    QString name; // the pack's file name, as the log texts have it
    QString pack;
    QString folder;
};

std::vector<sDataPack> DataPacks()
{
    return {{QStringLiteral("Lang_x32.lib"), GetLangLibPath(), GetLangFolder()},
            {QStringLiteral("Misc1.lib"), GetMisc1LibPath(), GetMisc1Dir()},
            {QStringLiteral("Themes.lib"), GetThemesLibPath(), GetThemesDir()}};
}

// The pack is unpacked beside its folder and renamed into place when whole:
// the folder never holds part of a pack. A sibling left by a start that was
// stopped while unpacking is removed first. 0 when installed.
int InstallPackWhole(const sDataPack& p)
{
    const QString part = p.folder + QStringLiteral(".part");
    if (FileExists(part))
        DeleteDirTree(part, false);
    if (InstallLib(p.pack, part, GetDataPackKey(), GetDataPackPassword(), QString(), QStringLiteral("x"), QString()) != 0) {
        DeleteDirTree(part, false);
        return 1;
    }
    // The folder is missing or empty here: the rename takes its place.
    if (!MoveFileExW(part, p.folder, MOVEFILE_REPLACE_EXISTING)) {
        const int code = GetLastError();
        LogAdd(kUnit, __LINE__, QStringLiteral("InstallLibs"), QStringLiteral("Cannot move the unpacked folder"),
               eLogLevel::Error, part + QStringLiteral(" => ") + p.folder, code);
        DeleteDirTree(part, false);
        return 1;
    }
    return 0;
}

TDBOpenFunction gDBOpen;

} // namespace

int CheckInstallRequiredFiles()
{
    if (Get7zExePath().isEmpty())
        return MissingInstallFile(QStringLiteral("7zz"));
    for (const sDataPack& p : DataPacks())
        if (!FileExists(p.pack))
            return MissingInstallFile(p.pack);
    return 0;
}

int InstallLibs()
{
    const QString function = QStringLiteral("InstallLibs");
    LogBegin(__LINE__, function);
    for (const sDataPack& p : DataPacks()) {
        if (!IsDirEmptyOrMissing(p.folder)) {
            LogAdd(kUnit, __LINE__, function, p.name + QStringLiteral(" already installed"), eLogLevel::Init, p.folder);
            continue;
        }
        if (InstallPackWhole(p) == 0) {
            LogAdd(kUnit, __LINE__, function, p.name + QStringLiteral(" installation succeed"), eLogLevel::Init,
                   p.folder);
            continue;
        }
        const QString failed = p.name + QStringLiteral(" installation failed!");
        ShowMsgDlg(failed, eMsgDlgKind::Error, -1, -1);
        LogAdd(kUnit, __LINE__, function, failed, eLogLevel::Error);
        return 1;
    }
    // Without its libraries the program works on without media decoding;
    // the loader has logged why.
    LoadMediaLibraries();
    LogEnd(__LINE__, function);
    return 0;
}

int LoadMediaLibraries()
{
    // The program's folders first, then the system's libraries.
    return InstallAndLoadLib();
}

void PrepareScreenScale()
{
    const int windowsScale = DynGetScaleFactorForDevice();
    DpiScaleFactor = GetDpiScaleFactor();
    const int dpi = qRound(96.0 * double(DpiScaleFactor));
    LogAdd(kUnit, __LINE__, QStringLiteral("InitExe"), QStringLiteral("ScaleFactor"), eLogLevel::Init,
           QStringLiteral("Windows Scale Factor=") + QString::number(windowsScale) + QStringLiteral("%\r\n")
               + QStringLiteral("DPI Scale Factor=") + QString::number(double(DpiScaleFactor) * 100.0, 'g')
               + QStringLiteral("%  (DPI=") + QString::number(dpi) + QLatin1Char(')'));
}

std::int32_t CheckCacheTooOld(std::uint32_t now)
{
    TSettings& s = gSettings;
    if (s.NextCheckDeleteCacheTooOld == 0)
        s.NextCheckDeleteCacheTooOld = now + kCacheCheckPeriod;
    if (now > s.NextCheckDeleteCacheTooOld) {
        s.NextCheckDeleteCacheTooOld = now + kCacheCheckPeriod;
        return s.DeleteCacheTooOldDays;
    }
    return 0;
}

void PrepareLang()
{
    const QString function = QStringLiteral("PrepareLang");
    LogBegin(__LINE__, function);
    if (gLang == nullptr) {
        gLang = new TLang(GetLangFolder(), QStringLiteral("<Quenlowe>"));
        gLang->SetLangSource(static_cast<unsigned>(gSettings.LangSource_F.load()));
        if (gLang->LoadDllByFileName(gSettings.LangDll.Get() + QStringLiteral("x32.dll")) == -1) {
            if (gLang->GetLangCount() != 0 && gLang->LoadDll(0))
                gSettings.LangDll = gLang->GetLangFileName().chopped(7); // less "x32.dll"
            const QString text = QStringLiteral("Cannot load language dll. Default language ressource will be used!");
            LogAdd(kUnit, __LINE__, function, text, eLogLevel::Warning, gSettings.LangDll.Get());
            ShowMsgDlg(text, eMsgDlgKind::Warning, -1, -1);
        }
        if (gSettings.DbgCode == kDeveloperCode)
            gLang->showMissingIds = true;
        LogAdd(kUnit, __LINE__, function, QStringLiteral("Lang"), eLogLevel::Init,
               QStringLiteral("\r\nLanguage:%1 (%2) Version:%3     Rev:%4    Date last rev.:%5")
                   .arg(gSettings.LangDll.Get(), GetLangText(4), GetLangText(5), GetLangText(6), GetLangText(7)));
    }
    LogEnd(__LINE__, function);
}

void PrepareDBStep1(const TInitExe& initExe, bool uninstall)
{
    const QString function = QStringLiteral("PrepareDBStep1");
    LogBegin(__LINE__, function);
    const QString dbFolder = GetWorkingDir() + QStringLiteral("/DB");
    for (const QString& folder : {dbFolder, GetWorkingDir() + QStringLiteral("/DB_BCK")}) {
        if (!QFileInfo(folder).isDir() && ForceDirectoriesErr(folder) != 0)
            throw ExceptionEx(kUnit, __LINE__, function, QStringLiteral("DbLite Failed! Cannot create Directory"),
                              eLogLevel::Error, folder, -1);
    }
    delete gDBLiteDesc; // a second start-up in one process (tests)
    gDBLiteDesc = new TDBLiteDesc(dbFolder, kDBLiteDataVersion);
    const std::int32_t opened = gDBOpen ? gDBOpen(*gDBLiteDesc, initExe.CacheTooOldDays, uninstall)
                                        : gDBLiteDesc->Open(initExe.CacheTooOldDays, uninstall);
    if (opened == 0) {
        LogEnd(__LINE__, function);
        return;
    }
    ShowMsgDlg(GetLangText1(10137, QStringLiteral("Quenlowe")), eMsgDlgKind::Error, -1, -1);
    throw ExceptionEx(kUnit, __LINE__, function,
                      GetLangText1(10133, QString::fromLatin1(CharCrypt::DecodeStr(kProductName.data()))),
                      eLogLevel::Error, QString(), -1);
}

void SetDBOpenFunction(TDBOpenFunction open)
{
    gDBOpen = std::move(open);
}
