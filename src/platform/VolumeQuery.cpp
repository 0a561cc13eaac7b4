#include "platform/VolumeQuery.h"

#include <algorithm>
#include <cerrno>
#include <map>

#include <sys/statvfs.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/RtlText.h"
#include "platform/SystemPath.h"
#include "platform/WinError.h"

namespace {

constexpr qint64 kMaxAttribute = 64 * 1024;
constexpr qint64 kMaxBlkidCache = 4 * 1024 * 1024;
constexpr int kMaxLayers = 16; // dm over dm over md ... deeper is taken as a loop

using TProperties = std::map<QByteArray, QByteArray>;

QByteArray ReadAttribute(const QString& path, qint64 limit = kMaxAttribute)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(limit);
}

QString AttributeText(const QString& path)
{
    return Trim(QString::fromUtf8(ReadAttribute(path)));
}

std::int64_t AttributeNumber(const QString& path, std::int64_t fallback)
{
    bool ok = false;
    const std::int64_t value = ReadAttribute(path).trimmed().toLongLong(&ok);
    return ok && value >= 0 ? value : fallback;
}

// "\x20" escapes of udev's encoded values and of the names in /dev/disk.
QString DecodeHexEscapes(const QByteArray& text)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            bool ok = false;
            const int value = text.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(text[i]);
    }
    return QString::fromUtf8(out);
}

// The "E:" lines of the udev database entry of a block device.
TProperties UdevProperties(const QString& rootFolder, std::uint32_t major, std::uint32_t minor)
{
    TProperties properties;
    const QByteArray text = ReadAttribute(rootFolder + QStringLiteral("/run/udev/data/b") + QString::number(major)
                                          + u':' + QString::number(minor));
    for (const QByteArray& line : text.split('\n')) {
        if (!line.startsWith("E:"))
            continue;
        const qsizetype eq = line.indexOf('=');
        if (eq > 2)
            properties[line.mid(2, eq - 2)] = line.mid(eq + 1);
    }
    return properties;
}

// The value of key, or of its "_ENC" form decoded when that is given.
QString UdevText(const TProperties& properties, const char* key)
{
    const auto encoded = properties.find(QByteArray(key) + "_ENC");
    if (encoded != properties.end())
        return Trim(DecodeHexEscapes(encoded->second));
    const auto plain = properties.find(QByteArray(key));
    return plain != properties.end() ? Trim(QString::fromUtf8(plain->second)) : QString();
}

bool ParseDevNumbers(const QByteArray& text, std::uint32_t& major, std::uint32_t& minor)
{
    const QList<QByteArray> parts = text.trimmed().split(':');
    bool okMajor = false;
    bool okMinor = false;
    if (parts.size() == 2) {
        major = parts[0].toUInt(&okMajor);
        minor = parts[1].toUInt(&okMinor);
    }
    return okMajor && okMinor;
}

QString Canonical(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

// The sysfs folder of the block device that holds the mount, or empty.
QString DeviceFolder(const QString& rootFolder, const sMountEntry& mount)
{
    if (mount.major != 0) {
        const QString folder = Canonical(rootFolder + QStringLiteral("/sys/dev/block/") + QString::number(mount.major)
                                         + u':' + QString::number(mount.minor));
        if (!folder.isEmpty())
            return folder;
    }
    // File systems with an anonymous device number (btrfs, fuseblk): by the source.
    if (!mount.source.startsWith(QLatin1String("/dev/")))
        return QString();
    const QString blockFolder = rootFolder + QStringLiteral("/sys/class/block");
    if (mount.source.startsWith(QLatin1String("/dev/mapper/"))) {
        const QString dmName = mount.source.mid(12);
        for (const QString& entry : QDir(blockFolder).entryList({QStringLiteral("dm-*")}, QDir::AllEntries | QDir::System)) {
            if (AttributeText(blockFolder + u'/' + entry + QStringLiteral("/dm/name")) == dmName)
                return Canonical(blockFolder + u'/' + entry);
        }
        return QString();
    }
    // A link such as /dev/disk/by-uuid/... names the device it points at.
    QFileInfo node(rootFolder + mount.source);
    const QString name = node.isSymLink() ? QFileInfo(node.symLinkTarget()).fileName() : node.fileName();
    return name.isEmpty() ? QString() : Canonical(blockFolder + u'/' + name);
}

bool IsPartition(const QString& folder)
{
    return QFileInfo::exists(folder + QStringLiteral("/partition"));
}

void CollectDisks(const QString& folder, QStringList& disks, int depth)
{
    if (folder.isEmpty() || depth > kMaxLayers)
        return;
    if (IsPartition(folder)) {
        CollectDisks(QFileInfo(folder).absolutePath(), disks, depth + 1);
        return;
    }
    const QString slaves = folder + QStringLiteral("/slaves");
    const QStringList below = QDir(slaves).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    if (below.isEmpty()) {
        if (!disks.contains(folder))
            disks.append(folder);
        return;
    }
    for (const QString& entry : below)
        CollectDisks(Canonical(slaves + u'/' + entry), disks, depth + 1);
}

// The folder names that start with the word, as buses appear in sysfs paths
// (".../usb1/1-2/...", ".../ata3/host2/...", ".../nvme/nvme0/...").
bool HasFolderStarting(const QStringList& folders, const char* word)
{
    for (const QString& folder : folders)
        if (folder.startsWith(QLatin1String(word)))
            return true;
    return false;
}

QString BusOfUdev(const QByteArray& bus)
{
    if (bus == "usb" || bus == "ata" || bus == "nvme" || bus == "scsi" || bus == "mmc" || bus == "ieee1394"
        || bus == "virtio")
        return QString::fromLatin1(bus);
    return QString();
}

sDiskFacts ReadDisk(const QString& rootFolder, const QString& folder)
{
    sDiskFacts disk;
    disk.name = QFileInfo(folder).fileName();
    // The folder is canonical: so must be the root taken off it.
    const QString root = rootFolder.isEmpty() ? QString() : Canonical(rootFolder);
    disk.sysPath = folder.startsWith(root) ? folder.mid(root.size()) : folder;
    disk.removable = ReadAttribute(folder + QStringLiteral("/removable")).trimmed() == "1";

    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    TProperties udev;
    if (ParseDevNumbers(ReadAttribute(folder + QStringLiteral("/dev")), major, minor))
        udev = UdevProperties(rootFolder, major, minor);
    const auto udevBus = udev.find("ID_BUS");
    disk.bus = udevBus != udev.end() ? BusOfUdev(udevBus->second) : QString();
    if (disk.bus.isEmpty())
        disk.bus = BusOfSysPath(disk.sysPath);

    const QString device = folder + QStringLiteral("/device");
    const auto firstOf = [](std::initializer_list<QString> paths) {
        for (const QString& path : paths) {
            const QString text = AttributeText(path);
            if (!text.isEmpty())
                return text;
        }
        return QString();
    };
    disk.vendor = AttributeText(device + QStringLiteral("/vendor"));
    // libata puts "ATA" where SCSI has the maker: no maker is named.
    if (disk.vendor == QLatin1String("ATA"))
        disk.vendor.clear();
    disk.model = firstOf({device + QStringLiteral("/model"), device + QStringLiteral("/name")});
    disk.revision = firstOf({device + QStringLiteral("/rev"), device + QStringLiteral("/firmware_rev"),
                             device + QStringLiteral("/fwrev")});
    disk.serial = firstOf({device + QStringLiteral("/serial"), folder + QStringLiteral("/serial")});
    if (disk.vendor.isEmpty() && disk.bus == QLatin1String("usb"))
        disk.vendor = UdevText(udev, "ID_VENDOR");
    if (disk.model.isEmpty())
        disk.model = UdevText(udev, "ID_MODEL");
    if (disk.revision.isEmpty())
        disk.revision = UdevText(udev, "ID_REVISION");
    if (disk.serial.isEmpty())
        disk.serial = UdevText(udev, "ID_SERIAL_SHORT");

    disk.queueDepth = int(std::min<std::int64_t>(AttributeNumber(device + QStringLiteral("/queue_depth"), 0), 1 << 20));
    disk.discardMaxBytes = AttributeNumber(folder + QStringLiteral("/queue/discard_max_bytes"), -1);
    disk.logicalBlockSize = std::uint32_t(
        std::min<std::int64_t>(AttributeNumber(folder + QStringLiteral("/queue/logical_block_size"), 0), 1 << 30));

    QString wwn = firstOf({folder + QStringLiteral("/wwid"), device + QStringLiteral("/wwid")});
    if (wwn.isEmpty())
        wwn = UdevText(udev, "ID_WWN_WITH_EXTENSION");
    const QString backing = AttributeText(folder + QStringLiteral("/loop/backing_file"));
    if (!wwn.isEmpty())
        disk.identity = QStringLiteral("wwn:") + wwn;
    else if (!disk.serial.isEmpty())
        disk.identity = disk.bus + u'|' + disk.model + u'|' + disk.serial;
    else if (!backing.isEmpty())
        disk.identity = QStringLiteral("loop:") + backing;
    else
        disk.identity = disk.sysPath;
    return disk;
}

// Label, UUID and type from the links of /dev/disk.
void ReadDiskLinks(const QString& rootFolder, const QString& name, sVolumeDevice& volume)
{
    const auto linkName = [&](const char* folder) {
        const QString path = rootFolder + QStringLiteral("/dev/disk/") + QLatin1String(folder);
        for (const QFileInfo& link : QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
            if (link.isSymLink() && QFileInfo(link.symLinkTarget()).fileName() == name)
                return DecodeHexEscapes(link.fileName().toUtf8()); // udev writes them in ASCII
        }
        return QString();
    };
    if (volume.label.isEmpty())
        volume.label = linkName("by-label");
    if (volume.uuid.isEmpty())
        volume.uuid = linkName("by-uuid");
}

// Label, UUID and type from blkid's cache: <device DEVNO="0x0801" LABEL="x" UUID="y" TYPE="z">/dev/sda1</device>.
void ReadBlkidCache(const QString& rootFolder, const QString& name, sVolumeDevice& volume)
{
    const QByteArray node = "/dev/" + name.toUtf8(); // kernel device names are ASCII
    for (const char* file : {"/run/blkid/blkid.tab", "/etc/blkid.tab"}) {
        const QByteArray text = ReadAttribute(rootFolder + QLatin1String(file), kMaxBlkidCache);
        for (const QByteArray& line : text.split('\n')) {
            const qsizetype close = line.indexOf('>');
            if (!line.startsWith("<device ") || close < 0 || line.mid(close + 1, node.size()) != node
                || line.mid(close + 1 + node.size(), 9) != "</device>")
                continue;
            const QByteArray attributes = line.left(close);
            const auto value = [&](const char* key) {
                const QByteArray wanted = ' ' + QByteArray(key) + "=\"";
                const qsizetype at = attributes.indexOf(wanted);
                if (at < 0)
                    return QString();
                const qsizetype begin = at + wanted.size();
                const qsizetype end = attributes.indexOf('"', begin);
                return end < 0 ? QString() : QString::fromUtf8(attributes.mid(begin, end - begin));
            };
            if (volume.label.isEmpty())
                volume.label = value("LABEL");
            if (volume.uuid.isEmpty())
                volume.uuid = value("UUID");
            if (volume.fsType.isEmpty())
                volume.fsType = value("TYPE");
            return;
        }
    }
}

} // namespace

QString BusOfSysPath(const QString& sysPath)
{
    const QStringList folders = sysPath.split(u'/', Qt::SkipEmptyParts);
    // A USB or FireWire bridge carries ATA or SCSI below it: the outer bus counts.
    if (HasFolderStarting(folders, "usb"))
        return QStringLiteral("usb");
    if (HasFolderStarting(folders, "fw"))
        return QStringLiteral("ieee1394");
    if (HasFolderStarting(folders, "nvme"))
        return QStringLiteral("nvme");
    if (HasFolderStarting(folders, "ata"))
        return QStringLiteral("ata");
    if (HasFolderStarting(folders, "mmc"))
        return QStringLiteral("mmc");
    if (HasFolderStarting(folders, "target"))
        return QStringLiteral("scsi");
    if (HasFolderStarting(folders, "virtio"))
        return QStringLiteral("virtio");
    return QString();
}

sVolumeDevice ReadVolumeDevice(const QString& rootFolder, const sMountEntry& mount)
{
    sVolumeDevice volume;
    const QString folder = DeviceFolder(rootFolder, mount);
    if (folder.isEmpty() || !ParseDevNumbers(ReadAttribute(folder + QStringLiteral("/dev")), volume.major, volume.minor))
        return volume;
    volume.found = true;
    volume.name = QFileInfo(folder).fileName();

    QStringList diskFolders;
    CollectDisks(folder, diskFolders, 0);
    for (const QString& diskFolder : diskFolders)
        volume.disks.push_back(ReadDisk(rootFolder, diskFolder));
    std::sort(volume.disks.begin(), volume.disks.end(),
              [](const sDiskFacts& a, const sDiskFacts& b) { return a.name < b.name; });

    const QString queueOwner = IsPartition(folder) ? QFileInfo(folder).absolutePath() : folder;
    volume.discardMaxBytes = AttributeNumber(queueOwner + QStringLiteral("/queue/discard_max_bytes"), -1);

    const TProperties udev = UdevProperties(rootFolder, volume.major, volume.minor);
    volume.label = UdevText(udev, "ID_FS_LABEL");
    volume.uuid = UdevText(udev, "ID_FS_UUID");
    volume.fsType = UdevText(udev, "ID_FS_TYPE");
    ReadDiskLinks(rootFolder, volume.name, volume);
    if (volume.label.isEmpty() || volume.uuid.isEmpty() || volume.fsType.isEmpty())
        ReadBlkidCache(rootFolder, volume.name, volume);
    return volume;
}

int StatVolume(const QString& rootFolder, const QString& mountPoint, sVolumeSpace& space)
{
    QByteArray path;
    if (!EncodePath(rootFolder + mountPoint, path))
        return GetLastError();
    struct statvfs st {};
    if (::statvfs(path.constData(), &st) != 0)
        return SetLastErrorFromErrno(rootFolder + mountPoint);
    space.fragmentSize = st.f_frsize != 0 ? st.f_frsize : st.f_bsize;
    space.blocks = st.f_blocks;
    space.freeBlocks = st.f_bfree;
    space.availableBlocks = st.f_bavail;
    space.readOnly = (st.f_flag & ST_RDONLY) != 0;
    SetLastError(ERROR_SUCCESS);
    return ERROR_SUCCESS;
}

bool IsCaseFoldingMount(const QString& rootFolder, const sMountEntry& mount)
{
    if (IsSmbMount(mount))
        return true;
    for (const char* type : {"vfat", "msdos", "exfat", "ntfs", "ntfs3"})
        if (mount.fsType == QLatin1String(type))
            return true;
    if (mount.fsType != QLatin1String("fuseblk"))
        return false;
    const QString type = ReadVolumeDevice(rootFolder, mount).fsType;
    return type == QLatin1String("ntfs") || type == QLatin1String("exfat");
}

bool IsPathOnCaseFoldingVolume(const QString& path, const QString& rootFolder)
{
    const std::vector<sMountEntry> mounts = ReadMountTable(rootFolder);
    const int index = FindMountOfPath(mounts, path);
    return index >= 0 && IsCaseFoldingMount(rootFolder, mounts[std::size_t(index)]);
}
