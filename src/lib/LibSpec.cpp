#include "lib/LibSpec.h"

#include <mutex>

#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include "lib/CharCrypt.h"
#include "lib/LibGenFileSystem.h"
#include "lib/LibGenSystemFolders.h"
#include "lib/MD5.h"
#include "platform/ChildProcess.h"
#include "platform/FileSystem.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/SystemPath.h"
#include "platform/WinError.h"

namespace {

// The name of the working folder and the two middle names of the settings key
// are kept scrambled, so they cannot be read from the program file.
constexpr auto kFirstName = CharCrypt::ScrambleConst("Quenlowe", 0x3C);
constexpr auto kSecondName = CharCrypt::ScrambleConst("Finder", 0xA7);
const QLatin1String kProgramFolderName("Quenlowe4");
const QLatin1String kBuildWord("Bin");
const QLatin1String kVersionText(QUENLOWE_VERSION_TEXT);
const QLatin1String kMediaFolderName("E3DE4EFB-A60A-40B7-8661-3B3DF353E160");
const QLatin1String kStartFileName("vrx.ini");
const char kSectionSalt[] = "BVqR1X42vt16";
// The data packs' key and password, in pieces of at most 255 bytes.
constexpr auto kPackKey0 = CharCrypt::ScrambleConst("*p{60EZP@o&-tq#Y}ldM/2ZUZO}|KIJ8tzX1@_tRPHHn/PWUT^FzQd~GUOZ(lO7@PPz='j&Pr]]I'GDLl~}Pu62Gk3lNZS^T>q7]_W]]/C4!m.(4Ilfv6oL{=3tH1ApTPA2}qI@|/4m^H76tZU4Vj`Wj6C!WK,_!wESe}mOtM&S`rwpG/6a|uM}fKMW.c)`JDE5THfolt;(4JNy1KQ^cQ^0){ji)YqGjeG@R]8YfdUnSX7JB%qP7&kxgcb~@&ir", 0x4B);
constexpr auto kPackKey1 = CharCrypt::ScrambleConst("oY.Txu~sWtWU`EeN%xr`F}|AVr;7001!-@Ad66N=9Y<%;#r]$/X$em$PLGl^x&!_t>Sv^[''.(00bk0B4H]4O0M2U_6z{wdHIvN4H2V.PM>CD3QzM`Qg", 0x70);
constexpr auto kPackPassword = CharCrypt::ScrambleConst("el7FPUpK7ntQ", 0xC3);

QString Unscrambled(const std::uint8_t* constant)
{
    return QString::fromLatin1(CharCrypt::DecodeStr(constant));
}

QString UserFolder(QStandardPaths::StandardLocation location)
{
    QString folder = QStandardPaths::writableLocation(location);
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

QString Below(const QString& folder, const QString& subPath)
{
    return subPath.isEmpty() ? folder : folder + QLatin1Char('/') + subPath;
}

std::mutex gStartFolderLock;
QString gStartFolder = QStringLiteral("/");
QString gInstallFolder; // guarded by gStartFolderLock

} // namespace

QString GetWorkingDir()
{
    // The user's data folder holds one folder for the program, named as the
    // settings' folder is.
    static const QString working =
        UserFolder(QStandardPaths::GenericDataLocation) + QLatin1Char('/') + Unscrambled(kFirstName.data());
    return working;
}

QString GetTempDir(const QString& subPath)
{
    static const QString temp = GetWorkingDir() + QStringLiteral("/Temp");
    return Below(temp, subPath);
}

QString GetStorageDir()
{
    static const QString storage = GetWorkingDir() + QStringLiteral("/Storage");
    return storage;
}

QString GetCacheDir(const QString& subPath)
{
    static const QString cache = GetWorkingDir() + QStringLiteral("/Cache");
    return Below(cache, subPath);
}

QString GetMisc1Dir()
{
    return GetWorkingDir() + QStringLiteral("/Exe/") + kVersionText + QStringLiteral("/Misc1");
}

QString GetThemesDir()
{
    return GetWorkingDir() + QStringLiteral("/Exe/") + kVersionText + QStringLiteral("/Themes");
}

QString GetBuildFolderName()
{
    return kBuildWord + QStringLiteral("x32");
}

QString InstallDirOf(const QString& programFile)
{
    QString path = programFile;
    for (qsizetype at = path.indexOf(QStringLiteral("/./")); at >= 0; at = path.indexOf(QStringLiteral("/./")))
        path.remove(at, 2);
    const qsizetype sep = path.lastIndexOf(QLatin1Char('/'));
    return sep < 0 ? QString() : path.left(sep);
}

QString GetInstallDir()
{
    {
        std::lock_guard<std::mutex> lock(gStartFolderLock);
        if (!gInstallFolder.isEmpty())
            return gInstallFolder;
    }
    QString program;
    if (!ReadSymbolicLink(QStringLiteral("/proc/self/exe"), program) || program.isEmpty())
        return QString();
    return InstallDirOf(program);
}

QString Get7zExePath()
{
    QString tool = QStandardPaths::findExecutable(QStringLiteral("7zz"));
    if (tool.isEmpty())
        tool = QStandardPaths::findExecutable(QStringLiteral("7z"));
    return tool;
}

QString GetMisc1LibPath()
{
    return GetInstallDir() + QStringLiteral("/Misc1.lib");
}

void SetInstallFolder(const QString& folder)
{
    std::lock_guard<std::mutex> lock(gStartFolderLock);
    gInstallFolder = folder;
}

QString GetThemesLibPath()
{
    return GetInstallDir() + QStringLiteral("/Themes.lib");
}

QString GetUserTempDir()
{
    return UserFolder(QStandardPaths::GenericCacheLocation) + QLatin1Char('/') + kMediaFolderName;
}

QString GetRegistryKeyPath()
{
    return QStringLiteral("Software\\") + Unscrambled(kFirstName.data()) + QLatin1Char('\\')
           + Unscrambled(kSecondName.data()) + QLatin1Char('\\') + kProgramFolderName;
}

QString GetStartFilePath()
{
    std::lock_guard<std::mutex> lock(gStartFolderLock);
    const QString folder = gStartFolder.endsWith(QLatin1Char('/')) ? gStartFolder : gStartFolder + QLatin1Char('/');
    return folder + kStartFileName;
}

void SetStartFileFolder(const QString& folder)
{
    std::lock_guard<std::mutex> lock(gStartFolderLock);
    gStartFolder = folder.isEmpty() ? QStringLiteral("/") : folder;
}

QString GetStartFileSection()
{
    const QByteArray text = QByteArray(QUENLOWE_VERSION_TEXT) + kSectionSalt;
    return QString::fromLatin1(MD5String(text).left(6).toUpper());
}

bool CreateHexSubdirs(const QString& folder, int n)
{
    if (n > 4)
        return true;
    const int count = n < 0 ? 0 : 1 << (4 * n);
    int made = 0;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("%1").arg(i, n, 16, QLatin1Char('0')).toUpper();
        if (ForceDirectoriesErr(folder + QLatin1Char('/') + name) == 0)
            ++made;
    }
    return made != count;
}

bool IsSkippedFolder(const QString& path)
{
    static const QString working = GetWorkingDir();
    return path == working || IsRecycleBinFolder(path);
}

QString ListThumbnailCacheFiles()
{
    const QString folder = UserFolder(QStandardPaths::GenericCacheLocation) + QStringLiteral("/thumbnails");
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    if (entries.isEmpty())
        return QString();
    QString text = QStringLiteral("Thumbnails cache location:") + folder + QStringLiteral("/*\r\n");
    for (const QFileInfo& entry : entries) {
        qint64 bytes = 0;
        if (entry.isDir()) {
            for (const QFileInfo& file : QDir(entry.filePath()).entryInfoList(QDir::Files | QDir::Hidden))
                bytes += file.size();
        } else {
            bytes = entry.size();
        }
        const QDateTime t = entry.lastModified().toUTC();
        text += entry.fileName()
                + QString::asprintf("\tDate=%.2d/%.2d/%d %.2d:%.2d:%.2d", t.date().day(), t.date().month(),
                                    t.date().year(), t.time().hour(), t.time().minute(), t.time().second())
                + QStringLiteral("\tFilesize=") + QString::number(std::int32_t(std::uint32_t(bytes)))
                + QStringLiteral("\r\n");
    }
    return text;
}

int GetLogoIndex()
{
    return 0;
}

namespace {

const QString kSpecUnit = QStringLiteral("LibSpec.cpp");

QString FileNameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// input, when not empty, is the child's whole standard input.
int RunAndWaitArgs(const QString& programPath, const QStringList& arguments, const QByteArray& input = QByteArray())
{
    // Links followed: the program's file itself must be there.
    BY_HANDLE_FILE_INFORMATION info;
    if (programPath.isEmpty() || !GetFileInformationByPath(programPath, info))
        return -1;
    // No input: a tool that would ask a question gets an end of file and fails.
    return RunProcessAndWait(programPath, arguments, input);
}

} // namespace

QStringList SplitCommandLine(const QString& parameters)
{
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < parameters.size(); ++i) {
        const QChar c = parameters[i];
        if (c == QLatin1Char('\\')) {
            qsizetype count = 0;
            while (i < parameters.size() && parameters[i] == QLatin1Char('\\')) {
                ++count;
                ++i;
            }
            inWord = true;
            if (i < parameters.size() && parameters[i] == QLatin1Char('"')) {
                word += QString(count / 2, QLatin1Char('\\'));
                if (count % 2 == 1) {
                    word += QLatin1Char('"'); // an escaped quote
                    continue;
                }
            } else {
                word += QString(count, QLatin1Char('\\'));
            }
            --i; // the quote or other character is looked at next
            continue;
        }
        if (c == QLatin1Char('"')) {
            inWord = true;
            if (quoted && i + 1 < parameters.size() && parameters[i + 1] == QLatin1Char('"')) {
                word += QLatin1Char('"'); // "" inside quotes stands for one quote
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (!quoted && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.append(word);
    return words;
}

int RunAndWait(const QString& programPath, const QString& parameters)
{
    return RunAndWaitArgs(programPath, SplitCommandLine(parameters));
}

int InstallLib(const QString& pack, const QString& destination, const QByteArray& key, const QString& password,
               const QString& entryArgument, const QString& command, const QString& extraSwitches)
{
    const QString details = pack + QStringLiteral(" => ") + destination;
    const bool existed = QFileInfo(destination).isDir();
    const bool wasEmpty = existed && IsDirEmptyOrMissing(destination);
    if (ForceDirectoriesErr(destination) != 0) {
        LogAdd(kSpecUnit, 50, QStringLiteral("InstallLib"),
               QStringLiteral("InstallLib failed! (cannot create destination folder)"), eLogLevel::Error, details);
        return 1;
    }

    // A name nobody uses yet, so that two installs never share a copy.
    QString copy;
    int copied = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 16 && copied == ERROR_FILE_EXISTS; ++attempt) {
        copy = GetTempDir() + QLatin1Char('/') + FileNameOf(pack) + QLatin1Char('_')
               + QString::number(QRandomGenerator::global()->bounded(65000)) + QStringLiteral(".tmp");
        copied = CopyFileMakeDir(pack, copy, true);
    }
    if (copied != 0) {
        // A failed copy has removed what it wrote; nothing else is ours to delete.
        LogAdd(kSpecUnit, 76, QStringLiteral("InstallLib"), QStringLiteral("InstallLib failed!"), eLogLevel::Error,
               details, copied);
        return 1;
    }

    // The copy took the pack's rights, and installed packs may be read-only:
    // it is unscrambled in place.
    if (QByteArray bytes; EncodePath(copy, bytes))
        ::chmod(bytes.constData(), S_IRUSR | S_IWUSR);

    int result = 0;
    ByteBuffer buffer;
    buffer.Init();
    if (XorFile(buffer, copy, key) != 0) {
        LogAdd(kSpecUnit, 60, QStringLiteral("InstallLib"), QStringLiteral("InstallLib failed!"), eLogLevel::Error,
               details);
        result = 1;
    }

    const auto commandLine = [&](const QString& shownPassword) {
        QString text = command + QStringLiteral(" \"") + copy + QStringLiteral("\" ") + entryArgument
                       + QStringLiteral(" -o\"") + destination + QStringLiteral("\" -p") + shownPassword
                       + QStringLiteral(" -aoa");
        if (!extraSwitches.isEmpty())
            text += QLatin1Char(' ') + extraSwitches;
        return text;
    };
    // The words are made here rather than split from the text, so that a
    // quote in a path cannot change them. The password is not among them:
    // any user can read a command line in the process list. Without -p the
    // tool asks for it when the archive needs it and reads the answer from
    // its standard input.
    QStringList arguments{command, copy};
    arguments += SplitCommandLine(entryArgument);
    arguments << QStringLiteral("-o") + destination << QStringLiteral("-aoa");
    arguments += SplitCommandLine(extraSwitches);
    const int exitCode = RunAndWaitArgs(Get7zExePath(), arguments, password.toUtf8() + '\n');
    if (exitCode != 0) {
        // The log never holds the password.
        LogAdd(kSpecUnit, 71, QStringLiteral("InstallLib"), QStringLiteral("InstallLib failed!"), eLogLevel::Error,
               details + QStringLiteral("\r\nError=") + QString::number(exitCode) + QStringLiteral("\r\nCommandLine=")
                   + commandLine(QStringLiteral("***")));
        result = 1;
    }

    if (result != 0 && !existed)
        DeleteDirTree(destination, false);
    else if (result != 0 && wasEmpty)
        DeleteDirContent(destination, true, true);
    DeleteFileLong(copy);
    return result;
}

QByteArray GetLangDllName(int primaryLanguageId)
{
    switch (primaryLanguageId) {
    case 7: return QByteArrayLiteral("LangDE");
    case 10: return QByteArrayLiteral("LangES");
    case 12: return QByteArrayLiteral("LangFR");
    case 16: return QByteArrayLiteral("LangIT");
    case 17: return QByteArrayLiteral("LangJP");
    case 18: return QByteArrayLiteral("LangKO");
    case 19: return QByteArrayLiteral("LangNL");
    case 21: return QByteArrayLiteral("LangPL");
    case 22: return QByteArrayLiteral("LangPT");
    case 25: return QByteArrayLiteral("LangRU");
    default: return QByteArrayLiteral("LangEN");
    }
}

QByteArray GetDataPackKey()
{
    return CharCrypt::DecodeStr(kPackKey0.data()) + CharCrypt::DecodeStr(kPackKey1.data());
}

QString GetDataPackPassword()
{
    return Unscrambled(kPackPassword.data());
}
