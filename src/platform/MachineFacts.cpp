#include "platform/MachineFacts.h"

#include <cerrno>
#include <climits>

#include <dirent.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include "platform/BoundedRead.h"
#include "platform/SystemPath.h"
#include "platform/WinError.h"

namespace {

constexpr qint64 kMaxText = 1024 * 1024;

bool ReadSmallFile(const QString& path, QByteArray& text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool ok = false;
    text = ReadAtMost(file, kMaxText, &ok);
    return ok;
}

QByteArray ReadOrEmpty(const QString& path)
{
    QByteArray text;
    return ReadSmallFile(path, text) ? text : QByteArray();
}

QString DmiFolder(const QString& rootFolder)
{
    return rootFolder + QStringLiteral("/sys/class/dmi/id");
}

// The value after "key" and the colon of the first such line of cpuinfo.
QByteArray CpuInfoValue(const QByteArray& cpuinfo, const char* key)
{
    for (const QByteArray& line : cpuinfo.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed() == key)
            return line.mid(colon + 1).trimmed();
    }
    return QByteArray();
}

// A kHz value of cpufreq in MHz; 0 when absent.
std::uint32_t FrequencyFile(const QString& path)
{
    bool ok = false;
    const qulonglong khz = ReadOrEmpty(path).trimmed().toULongLong(&ok);
    return ok && khz / 1000 <= 0xFFFFFFFFu ? std::uint32_t(khz / 1000) : 0;
}

} // namespace

QString GetHostName()
{
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return QString();
    return QString::fromUtf8(name);
}

QString GetKernelRelease()
{
    utsname names {};
    return ::uname(&names) == 0 ? QString::fromUtf8(names.release) : QString();
}

QString OsReleaseField(const QString& rootFolder, const char* key)
{
    const QByteArray wanted = QByteArray(key) + '=';
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QByteArray text;
        if (!ReadSmallFile(rootFolder + QLatin1String(path), text))
            continue;
        for (const QByteArray& line : text.split('\n')) {
            if (!line.startsWith(wanted))
                continue;
            QByteArray value = line.mid(wanted.size()).trimmed();
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.mid(1, value.size() - 2);
            return QString::fromUtf8(value);
        }
        return QString(); // the first file that exists is the one that counts
    }
    return QString();
}

sProcessorFacts ReadProcessorFacts(const QString& rootFolder)
{
    sProcessorFacts facts;
    const QByteArray cpuinfo = ReadOrEmpty(rootFolder + QStringLiteral("/proc/cpuinfo"));
    facts.name = QString::fromUtf8(CpuInfoValue(cpuinfo, "model name"));
    const QString cpufreq = rootFolder + QStringLiteral("/sys/devices/system/cpu/cpu0/cpufreq/");
    facts.mhz = FrequencyFile(cpufreq + QStringLiteral("base_frequency"));
    if (facts.mhz == 0)
        facts.mhz = FrequencyFile(cpufreq + QStringLiteral("cpuinfo_max_freq"));
    if (facts.mhz == 0) {
        bool ok = false;
        const double mhz = CpuInfoValue(cpuinfo, "cpu MHz").toDouble(&ok);
        facts.mhz = ok && mhz > 0 && mhz < 4.0e9 ? std::uint32_t(mhz + 0.5) : 0;
    }
    const QList<QByteArray> flags = CpuInfoValue(cpuinfo, "flags").split(' ');
    facts.sse2 = flags.contains("sse2");
    return facts;
}

int DmiFolderState(const QString& rootFolder)
{
    const QString folder = DmiFolder(rootFolder);
    if (!QFileInfo(folder).exists())
        return ERROR_PATH_NOT_FOUND;
    QByteArray path;
    if (!EncodePath(folder, path))
        return GetLastError();
    DIR* dir = ::opendir(path.constData());
    if (dir == nullptr) {
        // It exists: "not found" here means it is no folder.
        const int code = ErrnoToWinError(errno);
        return code == ERROR_PATH_NOT_FOUND || code == ERROR_FILE_NOT_FOUND ? ERROR_DIRECTORY : code;
    }
    ::closedir(dir);
    return ERROR_SUCCESS;
}

int ReadDmiAttribute(const QString& rootFolder, const QString& name, QString& value)
{
    const QString path = DmiFolder(rootFolder) + u'/' + name;
    QByteArray text;
    if (!ReadSmallFile(path, text))
        return QFileInfo(path).exists() ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
    if (text.endsWith('\n'))
        text.chop(1);
    value = QString::fromUtf8(text);
    return ERROR_SUCCESS;
}

std::uint64_t FirstPhysicalAdapterAddress(const QString& rootFolder)
{
    const QString folder = rootFolder + QStringLiteral("/sys/class/net");
    long bestIndex = -1;
    std::uint64_t best = 0;
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        const QString interface = folder + u'/' + name;
        const QFileInfo device(interface + QStringLiteral("/device"));
        if (!device.isSymLink() && !device.exists())
            continue; // virtual: loopback, bridges, tunnels
        bool ok = false;
        const long index = ReadOrEmpty(interface + QStringLiteral("/ifindex")).trimmed().toLong(&ok);
        const QList<QByteArray> bytes = ReadOrEmpty(interface + QStringLiteral("/address")).trimmed().split(':');
        if (!ok || index < 0 || bytes.size() != 6 || (bestIndex >= 0 && index >= bestIndex))
            continue;
        std::uint64_t address = 0;
        for (const QByteArray& byte : bytes) {
            bool hex = false;
            const uint value = byte.toUInt(&hex, 16);
            ok = ok && hex && byte.size() == 2 && value <= 0xFF;
            address = (address << 8) | value;
        }
        if (ok) {
            bestIndex = index;
            best = address;
        }
    }
    return best;
}
