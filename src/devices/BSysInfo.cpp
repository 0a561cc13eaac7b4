#include "devices/BSysInfo.h"

#include <cstdint>
#include <map>

#include <sys/utsname.h>

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include "platform/FileAccess.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/WinError.h"

namespace {

// "Name:   123 kB" lines; values in kB, a line that does not parse is skipped.
bool ReadProcFigures(const QString& path, std::map<QByteArray, std::uint64_t>& figures)
{
    TFileHandle fd(OpenFileEx(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
    QFile file;
    if (!fd.IsOpen() || !file.open(fd.Get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd.IsOpen())
            SetLastError(ERROR_IO_DEVICE);
        LogAdd(QStringLiteral("BSysInfo.cpp"), __LINE__, QStringLiteral("GetMemorySnapshot"),
               QStringLiteral("Memory figures not available"), eLogLevel::Warning, path, GetLastError());
        return false;
    }
    fd.Release(); // the file closes it
    const QByteArray text = file.readAll();
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        QByteArray value = line.mid(colon + 1).trimmed();
        if (value.endsWith(" kB"))
            value.chop(3);
        bool ok = false;
        const std::uint64_t number = value.trimmed().toULongLong(&ok);
        if (ok)
            figures[line.left(colon)] = number;
    }
    return true;
}

void AppendFigures(QString& out, const std::map<QByteArray, std::uint64_t>& figures,
                   std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const auto it = figures.find(QByteArray(name));
        if (it != figures.end())
            out += QLatin1String(name) + QStringLiteral("=\t") + QString::number(it->second)
                   + QStringLiteral(" kB\r\n");
    }
}

} // namespace

QString GetMemorySnapshot()
{
    QString out;
    std::map<QByteArray, std::uint64_t> system;
    if (ReadProcFigures(QStringLiteral("/proc/meminfo"), system)) {
        const auto total = system.find("MemTotal");
        const auto available = system.find("MemAvailable");
        if (total != system.end() && available != system.end() && total->second > 0
            && available->second <= total->second) {
            const std::uint64_t load = (total->second - available->second) * 100 / total->second;
            out += QStringLiteral("MemoryLoad=\t") + QString::number(load) + QStringLiteral(" %\r\n");
        }
        AppendFigures(out, system,
                      {"MemTotal", "MemAvailable", "SwapTotal", "SwapFree", "CommitLimit", "Committed_AS"});
    }
    std::map<QByteArray, std::uint64_t> process;
    if (ReadProcFigures(QStringLiteral("/proc/self/status"), process))
        AppendFigures(out, process, {"VmData", "VmSwap", "VmRSS", "VmHWM", "VmSize", "VmPeak"});
    return out;
}

QString GetVersionBanner(int kind, bool flag, const QString& separator, int unused1, int unused2, int tagBits,
                         bool architectureFlag)
{
    Q_UNUSED(kind);
    Q_UNUSED(flag);
    Q_UNUSED(unused1);
    Q_UNUSED(unused2);
    QStringList parts{QStringLiteral("Quenlowe"), QStringLiteral("v") + QStringLiteral(QUENLOWE_VERSION_TEXT)};
    if (tagBits & 1)
        parts << QStringLiteral("INNO");
    if (tagBits & 2)
        parts << (architectureFlag ? QStringLiteral("x64") : QStringLiteral("(64 bits)"));
    return parts.join(separator);
}

int GetProcessBits()
{
    return int(sizeof(void*) * 8);
}

namespace {

// Windows primary language ids of the language codes (ISO 639-1).
struct sLanguageId
{
    const char* code;
    int primary;
};

const sLanguageId kLanguageIds[] = {
    {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06}, {"de", 0x07},
    {"el", 0x08}, {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C}, {"he", 0x0D}, {"hu", 0x0E},
    {"is", 0x0F}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12}, {"nl", 0x13}, {"nb", 0x14}, {"nn", 0x14},
    {"no", 0x14}, {"pl", 0x15}, {"pt", 0x16}, {"rm", 0x17}, {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1A},
    {"sr", 0x1A}, {"bs", 0x1A}, {"sk", 0x1B}, {"sq", 0x1C}, {"sv", 0x1D}, {"th", 0x1E}, {"tr", 0x1F},
    {"ur", 0x20}, {"id", 0x21}, {"uk", 0x22}, {"be", 0x23}, {"sl", 0x24}, {"et", 0x25}, {"lv", 0x26},
    {"lt", 0x27}, {"fa", 0x29}, {"vi", 0x2A}, {"hy", 0x2B}, {"az", 0x2C}, {"eu", 0x2D}, {"mk", 0x2F},
    {"af", 0x36}, {"ka", 0x37}, {"fo", 0x38}, {"hi", 0x39}, {"ms", 0x3E}, {"kk", 0x3F}, {"sw", 0x41},
    {"uz", 0x43}, {"bn", 0x45}, {"ta", 0x49}, {"gl", 0x56},
};

constexpr int kLangEnglish = 0x09;
constexpr int kSubLangDefault = 0x01;

QString UILocaleName()
{
    // $LANGUAGE is a priority list; its first entry counts.
    const QString list = qEnvironmentVariable("LANGUAGE");
    const QString first = list.section(QLatin1Char(':'), 0, 0);
    if (!first.isEmpty())
        return first;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value;
    }
    return QString();
}

QString OsReleaseName()
{
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : file.read(64 * 1024).split('\n')) {
            if (!line.startsWith("PRETTY_NAME="))
                continue;
            QByteArray value = line.mid(12).trimmed();
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.mid(1, value.size() - 2);
            return QString::fromUtf8(value);
        }
    }
    return QStringLiteral("Linux");
}

} // namespace

int PrimaryLanguageIdOf(const QString& localeName)
{
    // "de_AT.UTF-8@euro": the language code ends at the first of _ - . @
    qsizetype end = 0;
    while (end < localeName.size() && localeName[end].isLetter())
        ++end;
    const QByteArray code = localeName.left(end).toLower().toLatin1();
    for (const sLanguageId& id : kLanguageIds)
        if (code == id.code)
            return id.primary;
    return kLangEnglish;
}

QString GetUILanguageText(int* primary, int* sub)
{
    const int p = PrimaryLanguageIdOf(UILocaleName());
    const int s = kSubLangDefault;
    if (primary)
        *primary = p;
    if (sub)
        *sub = s;
    const auto hex2 = [](int v) { return QString::number(v, 16).toUpper().rightJustified(2, QLatin1Char('0')); };
    return QStringLiteral("0x") + hex2(p) + QStringLiteral(" 0x") + hex2(s);
}

QString GetWindowsDescription()
{
    QString text = OsReleaseName();
    utsname names {};
    if (::uname(&names) == 0)
        text += u' ' + QString::fromUtf8(names.sysname) + u' ' + QString::fromUtf8(names.release) + u' '
                + QString::fromUtf8(names.machine);
    return text + QStringLiteral(" (") + QString::number(GetProcessBits()) + QStringLiteral(" bits)");
}
