#include "common/SysTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "devices/SysInfo.h"
#include "platform/FileSystem.h"
#include "platform/MountTable.h"

namespace testutil {

TSysTree::TSysTree() = default;

void TSysTree::Write(const QString& path, const QByteArray& bytes) const
{
    const QString full = Root() + path;
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

void TSysTree::Link(const QString& path, const QString& target) const
{
    const QString full = Root() + path;
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile::link(target, full);
}

void TSysTree::Folder(const QString& path) const
{
    CreateFolderPath(Root() + path, 0777); // through the codec: mount points may hold any bytes
}

QString TSysTree::SysFolderOf(const QString& name) const
{
    const QString root = QFileInfo(Root()).canonicalFilePath();
    return QFileInfo(Root() + QStringLiteral("/sys/class/block/") + name).canonicalFilePath().mid(root.size());
}

void TSysTree::AddDisk(const sDisk& disk) const
{
    const QString device = QStringLiteral("/sys/devices/") + disk.devicePath;
    const QString folder = device + QStringLiteral("/block/") + disk.name;
    Write(folder + QStringLiteral("/dev"), disk.dev.toLatin1() + '\n');
    Write(folder + QStringLiteral("/removable"), disk.removable ? "1\n" : "0\n");
    if (disk.discardMaxBytes >= 0)
        Write(folder + QStringLiteral("/queue/discard_max_bytes"), QByteArray::number(disk.discardMaxBytes) + '\n');
    Write(folder + QStringLiteral("/queue/logical_block_size"), QByteArray::number(disk.logicalBlockSize) + '\n');
    // The kernel pads the SCSI texts with blanks.
    const auto attribute = [&](const char* name, const QString& value) {
        if (!value.isEmpty())
            Write(device + u'/' + QLatin1String(name), value.toUtf8() + "  \n");
    };
    attribute("vendor", disk.vendor);
    attribute("model", disk.model);
    attribute("rev", disk.revision);
    attribute("serial", disk.serial);
    attribute("wwid", disk.wwid);
    if (disk.queueDepth > 0)
        Write(device + QStringLiteral("/queue_depth"), QByteArray::number(disk.queueDepth) + '\n');
    Link(folder + QStringLiteral("/device"), QStringLiteral("../.."));
    const QString target = QStringLiteral("devices/") + disk.devicePath + QStringLiteral("/block/") + disk.name;
    Link(QStringLiteral("/sys/block/") + disk.name, QStringLiteral("../") + target);
    Link(QStringLiteral("/sys/class/block/") + disk.name, QStringLiteral("../../") + target);
    Link(QStringLiteral("/sys/dev/block/") + disk.dev, QStringLiteral("../../") + target);
}

void TSysTree::AddPartition(const QString& diskName, const QString& name, const QString& dev) const
{
    const QString diskFolder = SysFolderOf(diskName);
    const QString folder = diskFolder + u'/' + name;
    Write(folder + QStringLiteral("/dev"), dev.toLatin1() + '\n');
    Write(folder + QStringLiteral("/partition"), "1\n");
    const QString up = QStringLiteral("../..") + folder.mid(4); // from /sys/class/block to /sys/devices/...
    Link(QStringLiteral("/sys/class/block/") + name, up);
    Link(QStringLiteral("/sys/dev/block/") + dev, up);
}

void TSysTree::AddMapper(const QString& name, const QString& dev, const QString& mapperName, const QStringList& below,
                         qint64 discardMaxBytes) const
{
    const QString folder = QStringLiteral("/sys/devices/virtual/block/") + name;
    Write(folder + QStringLiteral("/dev"), dev.toLatin1() + '\n');
    Write(folder + QStringLiteral("/removable"), "0\n");
    Write(folder + QStringLiteral("/dm/name"), mapperName.toUtf8() + '\n');
    if (discardMaxBytes >= 0)
        Write(folder + QStringLiteral("/queue/discard_max_bytes"), QByteArray::number(discardMaxBytes) + '\n');
    for (const QString& slave : below)
        Link(folder + QStringLiteral("/slaves/") + slave, QStringLiteral("../../../../..") + SysFolderOf(slave).mid(4));
    const QString target = QStringLiteral("devices/virtual/block/") + name;
    Link(QStringLiteral("/sys/block/") + name, QStringLiteral("../") + target);
    Link(QStringLiteral("/sys/class/block/") + name, QStringLiteral("../../") + target);
    Link(QStringLiteral("/sys/dev/block/") + dev, QStringLiteral("../../") + target);
}

void TSysTree::Udev(const QString& dev, std::initializer_list<const char*> properties) const
{
    QByteArray text;
    for (const char* property : properties)
        text += QByteArray("E:") + property + '\n';
    Write(QStringLiteral("/run/udev/data/b") + dev, text);
}

void TSysTree::Mounts(const QByteArray& mountInfo) const
{
    Write(QStringLiteral("/proc/self/mountinfo"), mountInfo);
    for (const sMountEntry& mount : ParseMountInfo(mountInfo))
        Folder(mount.mountPoint);
}

void TSysTree::BuildWorkstation() const
{
    sDisk sda;
    sda.name = QStringLiteral("sda");
    sda.devicePath = QStringLiteral("pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0");
    sda.dev = QStringLiteral("8:0");
    sda.discardMaxBytes = 2147450880;
    sda.vendor = QStringLiteral("ATA");
    sda.model = QStringLiteral("Samsung SSD 860");
    sda.revision = QStringLiteral("1B6Q");
    sda.wwid = QStringLiteral("t10.ATA     Samsung SSD 860                            S3Z9NB0K123456");
    sda.queueDepth = 32;
    AddDisk(sda);
    AddPartition(QStringLiteral("sda"), QStringLiteral("sda1"), QStringLiteral("8:1"));
    AddPartition(QStringLiteral("sda"), QStringLiteral("sda2"), QStringLiteral("8:2"));
    AddPartition(QStringLiteral("sda"), QStringLiteral("sda3"), QStringLiteral("8:3"));
    Udev(QStringLiteral("8:0"), {"ID_BUS=ata", "ID_MODEL=Samsung_SSD_860", "ID_SERIAL_SHORT=S3Z9NB0K123456"});
    Udev(QStringLiteral("8:1"), {"ID_BUS=ata", "ID_FS_LABEL=System", "ID_FS_LABEL_ENC=System",
                                 "ID_FS_UUID=1b4e28ba-2fa1-11d2-883f-0016d3cca427", "ID_FS_TYPE=ext4"});
    AddMapper(QStringLiteral("dm-0"), QStringLiteral("253:0"), QStringLiteral("cryptroot"), {QStringLiteral("sda3")}, 0);

    sDisk nvme;
    nvme.name = QStringLiteral("nvme0n1");
    nvme.devicePath = QStringLiteral("pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0");
    nvme.dev = QStringLiteral("259:0");
    nvme.discardMaxBytes = 2199023255040;
    nvme.model = QStringLiteral("WDC PC SN730");
    nvme.serial = QStringLiteral("20085D800123");
    AddDisk(nvme);
    Write(QStringLiteral("/sys/devices/") + nvme.devicePath + QStringLiteral("/firmware_rev"), "11170101\n");
    AddPartition(QStringLiteral("nvme0n1"), QStringLiteral("nvme0n1p1"), QStringLiteral("259:1"));
    AddMapper(QStringLiteral("dm-1"), QStringLiteral("253:1"), QStringLiteral("vg-data"),
              {QStringLiteral("sda2"), QStringLiteral("nvme0n1p1")}, 2199023255040);
    Write(QStringLiteral("/etc/blkid.tab"),
          "<device DEVNO=\"0xfd01\" TIME=\"1700000000.1\" LABEL=\"data\" UUID=\"c0ffee00-0000-4000-8000-000000000001\" "
          "TYPE=\"ext4\">/dev/dm-1</device>\n"
          "<device DEVNO=\"0x0802\" LABEL=\"wrong\">/dev/sda2x</device>\n");

    sDisk sdb;
    sdb.name = QStringLiteral("sdb");
    sdb.devicePath = QStringLiteral("pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0");
    sdb.dev = QStringLiteral("8:16");
    sdb.removable = true;
    sdb.discardMaxBytes = -1;
    sdb.vendor = QStringLiteral("SanDisk");
    sdb.model = QStringLiteral("Cruzer Blade");
    sdb.revision = QStringLiteral("1.00");
    sdb.queueDepth = 1;
    AddDisk(sdb);
    AddPartition(QStringLiteral("sdb"), QStringLiteral("sdb1"), QStringLiteral("8:17"));
    Udev(QStringLiteral("8:16"), {"ID_BUS=usb", "ID_SERIAL_SHORT=4C530001230915117143"});
    Udev(QStringLiteral("8:17"), {"ID_FS_UUID=0123456789ABCDEF", "ID_FS_TYPE=ntfs"});
    Link(QStringLiteral("/dev/disk/by-label/Backup"), QStringLiteral("../../sdb1"));
    Link(QStringLiteral("/dev/disk/by-label/Other\\x20Disk"), QStringLiteral("../../sdc1"));

    Mounts("21 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
           "22 21 0:31 / /home rw,relatime shared:2 - btrfs /dev/mapper/cryptroot rw,ssd\n"
           "23 21 253:1 / /data rw,relatime - ext4 /dev/mapper/vg-data rw\n"
           "24 21 0:40 / /media/usb rw,nosuid - fuseblk /dev/sdb1 rw,user_id=0\n"
           "25 21 0:41 / /mnt/nas rw - cifs //nas/photos rw,vers=3.1.1\n"
           "26 21 0:42 / /tmp rw - tmpfs tmpfs rw\n"
           "27 21 0:43 / /proc rw - proc proc rw\n"
           "28 21 11:0 / /media/cd ro - iso9660 /dev/sr0 ro\n"
           "29 21 8:85 / /mnt/lost rw - ext4 /dev/sdz5 rw\n");
}

TSysInfoRootGuard::TSysInfoRootGuard(const QString& root) : previous_(SetSysInfoRoot(root)) {}

TSysInfoRootGuard::~TSysInfoRootGuard()
{
    SetSysInfoRoot(previous_);
}

} // namespace testutil
