#include "platform/MountTable.h"

#include <algorithm>

#include <QFile>
#include <QList>

#include "platform/BoundedRead.h"
#include "platform/FileNameCodec.h"

namespace {

constexpr qint64 kMaxMountTable = 16 * 1024 * 1024;

// Fields of a mountinfo line: id, parent, major:minor, root, mount point,
// options, optional fields ending with "-", then type, source, super options.
constexpr int kFixedFields = 6;

bool ParseNumber(const QByteArray& text, int& value)
{
    bool ok = false;
    value = text.toInt(&ok);
    return ok && value >= 0;
}

bool ParseDevice(const QByteArray& text, std::uint32_t& major, std::uint32_t& minor)
{
    const qsizetype colon = text.indexOf(':');
    if (colon <= 0)
        return false;
    bool okMajor = false;
    bool okMinor = false;
    major = text.left(colon).toUInt(&okMajor);
    minor = text.mid(colon + 1).toUInt(&okMinor);
    return okMajor && okMinor;
}

bool ParseLine(const QByteArray& line, sMountEntry& entry)
{
    const QList<QByteArray> fields = line.split(' ');
    qsizetype dash = -1;
    for (qsizetype i = kFixedFields; i < fields.size(); ++i) {
        if (fields[i] == "-") {
            dash = i;
            break;
        }
    }
    if (dash < 0 || dash + 4 != fields.size())
        return false;
    if (!ParseNumber(fields[0], entry.mountId) || !ParseNumber(fields[1], entry.parentId)
        || !ParseDevice(fields[2], entry.major, entry.minor) || !DecodeMountField(fields[3], entry.root)
        || !DecodeMountField(fields[4], entry.mountPoint) || !DecodeMountField(fields[5], entry.options)
        || !DecodeMountField(fields[dash + 1], entry.fsType) || !DecodeMountField(fields[dash + 2], entry.source)
        || !DecodeMountField(fields[dash + 3], entry.superOptions))
        return false;
    return entry.mountPoint.startsWith(u'/') && !entry.fsType.isEmpty();
}

bool IsAtOrBelow(const QString& folder, const QString& path)
{
    if (folder == QLatin1String("/"))
        return path.startsWith(u'/');
    return path.startsWith(folder) && (path.size() == folder.size() || path[folder.size()] == u'/');
}

bool InSystemFolder(const QString& mountPoint)
{
    // Removable media that the desktop mounts for the user live under /run/media.
    if (IsAtOrBelow(QStringLiteral("/run/media"), mountPoint))
        return false;
    for (const char* folder : {"/proc", "/sys", "/dev", "/run", "/snap"})
        if (IsAtOrBelow(QLatin1String(folder), mountPoint))
            return true;
    return false;
}

bool IsPseudoType(const QString& type)
{
    static const char* const kPseudo[] = {
        "proc",     "sysfs",   "devtmpfs", "devpts",   "cgroup",    "cgroup2",  "securityfs", "debugfs",
        "tracefs",  "pstore",  "bpf",      "mqueue",   "hugetlbfs", "configfs", "fusectl",    "autofs",
        "binfmt_misc", "efivarfs", "nsfs", "rpc_pipefs", "selinuxfs", "squashfs", "nfsd",
    };
    for (const char* pseudo : kPseudo)
        if (type == QLatin1String(pseudo))
            return true;
    return false;
}

} // namespace

bool DecodeMountField(const QByteArray& field, QString& text)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out.append(field[i]);
            continue;
        }
        if (i + 3 >= field.size())
            return false;
        int value = 0;
        for (qsizetype k = i + 1; k <= i + 3; ++k) {
            if (field[k] < '0' || field[k] > '7')
                return false;
            value = value * 8 + (field[k] - '0');
        }
        if (value > 0xFF)
            return false;
        out.append(char(value));
        i += 3;
    }
    text = DecodeFileName(out);
    return true;
}

std::vector<sMountEntry> ParseMountInfo(const QByteArray& text)
{
    std::vector<sMountEntry> entries;
    for (const QByteArray& line : text.split('\n')) {
        sMountEntry entry;
        if (!line.isEmpty() && ParseLine(line, entry))
            entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<sMountEntry> ReadMountTableFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ParseMountInfo(ReadAtMost(file, kMaxMountTable));
}

std::vector<sMountEntry> ReadMountTable(const QString& rootFolder)
{
    return ReadMountTableFile(rootFolder + QStringLiteral("/proc/self/mountinfo"));
}

int FindMountOfPath(const std::vector<sMountEntry>& mounts, const QString& path)
{
    int best = -1;
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        const QString& point = mounts[i].mountPoint;
        if (IsAtOrBelow(point, path) && (best < 0 || point.size() >= mounts[std::size_t(best)].mountPoint.size()))
            best = int(i);
    }
    return best;
}

bool IsSmbMount(const sMountEntry& mount)
{
    const QString& type = mount.fsType;
    return type == QLatin1String("cifs") || type == QLatin1String("smb3") || type == QLatin1String("smbfs");
}

eMountKind MountKindOf(const sMountEntry& mount)
{
    const QString& type = mount.fsType;
    if (IsSmbMount(mount) || type == QLatin1String("nfs") || type == QLatin1String("nfs4") || type == QLatin1String("fuse.sshfs"))
        return eMountKind::Network;
    if (IsPseudoType(type) || InSystemFolder(mount.mountPoint))
        return eMountKind::System;
    if (type == QLatin1String("iso9660") || type == QLatin1String("udf"))
        return eMountKind::Optical;
    if (type == QLatin1String("tmpfs") || type == QLatin1String("ramfs"))
        return eMountKind::Memory;
    // FUSE file systems other than those above serve the desktop (portals,
    // gvfs, AppImages); fuseblk is NTFS or exFAT on a block device.
    if (type.startsWith(QLatin1String("fuse")) && type != QLatin1String("fuseblk"))
        return eMountKind::System;
    if (mount.source.startsWith(QLatin1String("/dev/")))
        return eMountKind::Block;
    return eMountKind::Local;
}
