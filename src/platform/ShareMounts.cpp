#include "platform/ShareMounts.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/FileNameCodec.h"
#include "platform/FileStamp.h"
#include "platform/MountTable.h"
#include "platform/ShareNames.h"
#include "platform/WinError.h"

namespace {

const QString kScheme = QStringLiteral("smb://");
const QLatin1String kGvfsSharePrefix("smb-share:");

// The stamp of a source of the table: a local path, through the codec.
sFileStamp SourceStamp(const QString& path)
{
    QByteArray bytes;
    return EncodeFileName(path, bytes) ? FileStampOfBytes(bytes) : sFileStamp();
}

// The table read last with what tells whether it is still the current one.
// /proc/self/mountinfo keeps its times when mounts come and go: the kernel
// flags a change to a poll of an open descriptor instead.
struct sTable
{
    std::mutex lock;
    bool custom = false;
    sShareMountSources sources;
    bool read = false;
    std::vector<sShareMount> mounts;
    sFileStamp mountInfoStamp;
    sFileStamp gvfsStamp;
    int mountInfoFd = -1;

    void CloseFd()
    {
        if (mountInfoFd >= 0)
            ::close(mountInfoFd);
        mountInfoFd = -1;
    }

    // True when the kernel reported a change of the mount table since the
    // last look (the report is taken).
    bool PollChanged()
    {
        if (mountInfoFd < 0)
            return false;
        pollfd p{mountInfoFd, POLLPRI, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLERR | POLLPRI)) != 0;
    }

    bool Stale()
    {
        if (!read)
            return true;
        const bool polled = PollChanged();
        return polled || SourceStamp(sources.mountInfo) != mountInfoStamp || SourceStamp(sources.gvfsFolder) != gvfsStamp;
    }

    void Read()
    {
        CloseFd();
        QByteArray bytes;
        if (!sources.mountInfo.isEmpty() && EncodeFileName(sources.mountInfo, bytes))
            mountInfoFd = ::open(bytes.constData(), O_RDONLY | O_CLOEXEC);
        // Stamps first: a change made while reading is seen next time.
        mountInfoStamp = SourceStamp(sources.mountInfo);
        gvfsStamp = SourceStamp(sources.gvfsFolder);
        PollChanged();
        mounts = ReadShareMounts(sources);
        read = true;
    }

    const std::vector<sShareMount>& Current(bool forceRead)
    {
        if (!custom) {
            const sShareMountSources defaults = DefaultShareMountSources();
            if (!(defaults == sources)) {
                sources = defaults;
                read = false;
            }
        }
        if (forceRead || Stale())
            Read();
        return mounts;
    }
};

sTable& Table()
{
    static sTable table;
    return table;
}

QStringList SplitPath(QStringView text)
{
    QStringList parts;
    for (const QStringView part : text.split(u'/', Qt::SkipEmptyParts))
        parts.append(part.toString());
    return parts;
}

// A server and a share that name one: anything else could pass for
// another server's share, or lead out of its place.
bool IsNamedShare(const sShareMount& mount)
{
    return IsHostName(mount.server) && IsShareName(mount.share);
}

void ReadMountTableShares(const QString& mountInfo, std::vector<sShareMount>& out)
{
    for (const sMountEntry& mount : ReadMountTableFile(mountInfo)) {
        sShareMount share;
        if (!IsSmbMount(mount) || !ParseShareSource(mount.source, share.server, share.share)
            || !IsNamedShare(share))
            continue;
        QString source = mount.source;
        source.replace(u'\\', u'/');
        const QStringList parts = SplitPath(source);
        share.subFolder = parts.mid(2).join(u'/');
        share.mountPoint = mount.mountPoint;
        out.push_back(std::move(share));
    }
}

void ReadGvfsShares(const QString& folder, std::vector<sShareMount>& out)
{
    QByteArray bytes;
    if (folder.isEmpty() || !EncodeFileName(folder, bytes))
        return;
    DIR* dir = ::opendir(bytes.constData());
    if (dir == nullptr)
        return;
    QStringList names;
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = DecodeFileName(entry->d_name, qsizetype(std::strlen(entry->d_name)));
        if (name.startsWith(kGvfsSharePrefix))
            names.append(name);
    }
    ::closedir(dir);
    names.sort();
    for (const QString& name : names) {
        sShareMount share;
        if (!ParseGvfsShareFolder(name, share.server, share.share) || !IsNamedShare(share))
            continue;
        share.mountPoint = folder + u'/' + name;
        out.push_back(std::move(share));
    }
}

} // namespace

sShareMountSources DefaultShareMountSources()
{
    sShareMountSources s;
    s.mountInfo = QStringLiteral("/proc/self/mountinfo");
    // Read, never created: the desktop makes this folder when it mounts shares.
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = QStringLiteral("/run/user/") + QString::number(::getuid());
    s.gvfsFolder = runtime + QStringLiteral("/gvfs");
    return s;
}

sShareMountSources ShareMountSources()
{
    sTable& table = Table();
    const std::lock_guard<std::mutex> guard(table.lock);
    return table.custom ? table.sources : DefaultShareMountSources();
}

void SetShareMountSources(const sShareMountSources& sources)
{
    sTable& table = Table();
    const std::lock_guard<std::mutex> guard(table.lock);
    table.custom = true;
    table.sources = sources;
    table.read = false;
}

void ResetShareMountSources()
{
    sTable& table = Table();
    const std::lock_guard<std::mutex> guard(table.lock);
    table.custom = false;
    table.sources = sShareMountSources();
    table.read = false;
    table.CloseFd();
}

bool ParseGvfsShareFolder(const QString& name, QString& server, QString& share)
{
    server.clear();
    share.clear();
    if (!name.startsWith(kGvfsSharePrefix))
        return false;
    for (const QString& pair : name.mid(kGvfsSharePrefix.size()).split(u',')) {
        const qsizetype eq = pair.indexOf(u'=');
        if (eq < 0)
            continue;
        // Decoded as file names are: a leading byte order mark stays, so the
        // name cannot pass for the one without it.
        const QString value = DecodeFileName(QByteArray::fromPercentEncoding(pair.mid(eq + 1).toUtf8()));
        const QStringView key = QStringView(pair).left(eq);
        if (key == u"server")
            server = value;
        else if (key == u"share")
            share = value;
    }
    return !server.isEmpty() && !share.isEmpty();
}

bool ParseShareSource(const QString& source, QString& server, QString& share)
{
    QString s = source;
    s.replace(u'\\', u'/');
    if (!s.startsWith(QLatin1String("//")))
        return false;
    const QStringList parts = s.mid(2).split(u'/', Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return false;
    server = parts[0];
    share = parts[1];
    return true;
}

std::vector<sShareMount> ReadShareMounts(const sShareMountSources& sources)
{
    std::vector<sShareMount> mounts;
    if (!sources.mountInfo.isEmpty())
        ReadMountTableShares(sources.mountInfo, mounts);
    ReadGvfsShares(sources.gvfsFolder, mounts);
    return mounts;
}

std::vector<sShareMount> CurrentShareMounts()
{
    sTable& table = Table();
    const std::lock_guard<std::mutex> guard(table.lock);
    return table.Current(false);
}

namespace {

char16_t AsciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

} // namespace

int CompareNetworkNames(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = AsciiLower(a[i].unicode());
        const char16_t y = AsciiLower(b[i].unicode());
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

QString NetworkNameKey(QStringView name)
{
    QString key = name.toString();
    for (QChar& c : key)
        c = QChar(AsciiLower(c.unicode()));
    return key;
}

bool IsNetworkName(QStringView path)
{
    return path.size() >= kScheme.size() && CompareNetworkNames(path.left(kScheme.size()), kScheme) == 0;
}

namespace {

// The parts of a network name that names a share: server, share, folders.
// A "." or ".." part names nothing: appended to a mount's path it would
// leave the share, or stand for another place of it.
bool NetworkNameParts(QStringView path, QStringList& parts)
{
    if (!IsNetworkName(path))
        return false;
    parts = SplitPath(path.mid(kScheme.size()));
    return parts.size() >= 2 && IsHostName(parts[0]) && IsShareName(parts[1]) && !parts.contains(QStringLiteral("."))
           && !parts.contains(QStringLiteral(".."));
}

} // namespace

bool ShareOfNetworkName(QStringView path, QString& server, QString& share)
{
    QStringList parts;
    if (!NetworkNameParts(path, parts))
        return false;
    server = parts[0];
    share = parts[1];
    return true;
}

bool ResolveNetworkNameIn(const std::vector<sShareMount>& mounts, QStringView path, QString& local)
{
    local.clear();
    QStringList parts;
    if (!NetworkNameParts(path, parts)) {
        SetLastError(ERROR_BAD_NETPATH);
        return false;
    }
    const sShareMount* best = nullptr;
    qsizetype bestDepth = -1;
    for (const sShareMount& mount : mounts) {
        if (CompareNetworkNames(mount.server, parts[0]) != 0 || CompareNetworkNames(mount.share, parts[1]) != 0)
            continue;
        const QStringList sub = SplitPath(mount.subFolder);
        if (sub.size() > parts.size() - 2)
            continue;
        bool inside = true;
        for (qsizetype i = 0; i < sub.size() && inside; ++i)
            inside = CompareNetworkNames(sub[i], parts[2 + i]) == 0;
        if (inside && sub.size() >= bestDepth) {
            best = &mount;
            bestDepth = sub.size();
        }
    }
    if (best == nullptr) {
        SetLastError(ERROR_BAD_NETPATH);
        return false;
    }
    local = best->mountPoint;
    for (qsizetype i = 2 + bestDepth; i < parts.size(); ++i) {
        if (!local.endsWith(u'/'))
            local += u'/';
        local += parts[i];
    }
    return true;
}

bool ResolveNetworkName(QStringView path, QString& local)
{
    sTable& table = Table();
    const std::lock_guard<std::mutex> guard(table.lock);
    if (ResolveNetworkNameIn(table.Current(false), path, local))
        return true;
    // A share mounted a moment ago may not have changed what is watched
    // (the gvfs folder keeps its time on some desktops): one fresh read
    // before the answer.
    if (QStringList parts; !NetworkNameParts(path, parts))
        return false;
    return ResolveNetworkNameIn(table.Current(true), path, local);
}
