#include "startup/StartFile.h"

#include <QFileInfo>

#include "decode/AVcodec.h"
#include "lib/LibSpec.h"
#include "platform/FileOpenError.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "lib/LibGenFileSystem.h"

TStartFileOptions gStartFileOptions;

namespace {

// A decimal integer with an optional sign and nothing else; the default for
// any other text and for a number beyond 64 bits.
std::int64_t StrToInt64Def(const QString& text, std::int64_t defaultValue)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    if (!ok || text.isEmpty() || text.front().isSpace() || text.back().isSpace())
        return defaultValue;
    return value;
}

void DeleteFolderIfPresent(const QString& folder)
{
    if (QFileInfo(folder).isDir()) // a link to a folder counts
        DeleteDirTree(folder, false);
}

QString Flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

void ReadStartFile()
{
    TStartFileOptions& o = gStartFileOptions;
    const QString path = GetStartFilePath();
    if (!QFileInfo::exists(path))
        return;
    o.StartFileFound = true;

    const TIniFile ini(path);
    if (ini.LoadError() != 0)
        throw EFOpenError(path, ini.LoadError());
    const QString section = GetStartFileSection();
    o.ValidSection = ini.SectionExists(section);
    o.FileContent = ini.Text();

    if (o.ValidSection) {
        const auto number = [&](const char* key, std::int64_t defaultValue) {
            const QString text = ini.ReadString(section, QString::fromLatin1(key), QString::number(defaultValue));
            return StrToInt64Def(text, defaultValue);
        };
        o.RegistryDelete = number("7196", 0) != 0;
        o.PgmDataDelete = number("7263", 0) != 0;
        o.AppDataDelete = number("7319", 0) != 0;
        o.LogNoCrypt = number("3960", 0) != 0;
        o.LogLevel = std::int32_t(number("3483", -1));
        o.DebugMode = number("5397", 0) != 0;
        o.CrashMode = number("9620", 0) != 0;
    }

    if (o.RegistryDelete) {
        TRegistry reg(KEY_READ);
        reg.SetRootKey(HKEY_CURRENT_USER);
        reg.DeleteKey(GetRegistryKeyPath());
    }
    if (o.PgmDataDelete)
        DeleteFolderIfPresent(GetWorkingDir());
    if (o.AppDataDelete) {
        DeleteFolderIfPresent(GetAVcodecDllDir(false));
        DeleteFolderIfPresent(GetAVcodecDllDir(true));
    }
}

QString DumpStartFileOptions()
{
    const TStartFileOptions& o = gStartFileOptions;
    QString text = QStringLiteral("StartFileFound=") + Flag(o.StartFileFound) + QLatin1Char('\t');
    if (!o.StartFileFound)
        return text;
    const QString crlf = QStringLiteral("\r\n");
    text += QStringLiteral("ValidSection=") + Flag(o.ValidSection) + crlf;
    text += QStringLiteral("RegistryDelete (7196)=") + Flag(o.RegistryDelete) + crlf;
    text += QStringLiteral("PgmDataDelete (7263)=") + Flag(o.PgmDataDelete) + crlf;
    text += QStringLiteral("AppDataDelete (7319)=") + Flag(o.AppDataDelete) + crlf;
    text += QStringLiteral("LogNoCrypt (3960)=") + Flag(o.LogNoCrypt) + crlf;
    text += QStringLiteral("LogLevel (3483)=") + QString::number(o.LogLevel) + crlf;
    text += QStringLiteral("DebugMode (5397)=") + Flag(o.DebugMode) + crlf;
    text += QStringLiteral("CrashMode (9620)=") + Flag(o.CrashMode) + crlf;
    text += QStringLiteral("\r\nFile Content:\r\n=============\r\n") + o.FileContent;
    return text;
}
