#include "devices/BSysInfo.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include "app/LogLevels.h"
#include "app/Logs.h"
#include "platform/FileAccess.h"
#include "platform/WinError.h"

namespace {

// "Name:   123 kB" lines; values in kB, a line that does not parse is skipped.
bool ReadProcFigures(const QString& path, std::map<QByteArray, std::uint64_t>& figures)
{
    const int fd = OpenFileEx(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0) {
            ::close(fd);
            SetLastError(ERROR_IO_DEVICE);
        }
        if (TLogs* logs = gLogs)
            logs->Add(QStringLiteral("BSysInfo.cpp"), __LINE__, QStringLiteral("GetMemorySnapshot"),
                      QStringLiteral("Memory figures not available"), eLogLevel::Warning, path, GetLastError(), false);
        return false;
    }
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

namespace {

std::mutex gCacheLock;
QString gProfileDir;
QString gUserAccount;

QString HomeFromPasswordDatabase()
{
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return QString();
    return QFile::decodeName(found->pw_dir);
}

} // namespace

int GetProcessBits()
{
    return int(sizeof(void*) * 8);
}

QString GetUserProfileDir()
{
    std::lock_guard<std::mutex> lock(gCacheLock);
    if (gProfileDir.isEmpty()) {
        const char* home = std::getenv("HOME");
        gProfileDir = home && *home ? QFile::decodeName(home) : HomeFromPasswordDatabase();
    }
    return gProfileDir;
}

QString GetUserAccount()
{
    const QString profile = GetUserProfileDir();
    std::lock_guard<std::mutex> lock(gCacheLock);
    if (gUserAccount.isEmpty()) {
        QString dir = profile;
        while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
            dir.chop(1); // a home given as /home/ann/ still names ann
        gUserAccount = dir.mid(dir.lastIndexOf(QLatin1Char('/')) + 1).left(9999);
    }
    return gUserAccount;
}
