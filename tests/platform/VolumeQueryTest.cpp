#include "platform/VolumeQuery.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/SysTree.h"
#include "platform/FileNameCodec.h"
#include "platform/WinError.h"

namespace {

using testutil::TSysTree;

class VolumeQueryTest : public ::testing::Test
{
protected:
    void SetUp() override { tree.BuildWorkstation(); }

    sVolumeDevice DeviceOf(const char* point) const
    {
        const std::vector<sMountEntry> mounts = ReadMountTable(tree.Root());
        const int index = FindMountOfPath(mounts, QString::fromUtf8(point));
        EXPECT_GE(index, 0) << point;
        return index < 0 ? sVolumeDevice() : ReadVolumeDevice(tree.Root(), mounts[std::size_t(index)]);
    }
    static QStringList Names(const sVolumeDevice& device)
    {
        QStringList names;
        for (const sDiskFacts& disk : device.disks)
            names << disk.name;
        return names;
    }

    TSysTree tree;
};

TEST_F(VolumeQueryTest, APartitionLeadsToItsDiskAndItsDescriptor)
{
    const sVolumeDevice root = DeviceOf("/");
    ASSERT_TRUE(root.found);
    EXPECT_EQ(root.name, QStringLiteral("sda1"));
    EXPECT_EQ(root.major, 8u);
    EXPECT_EQ(root.minor, 1u);
    ASSERT_EQ(Names(root), QStringList{"sda"});
    const sDiskFacts& disk = root.disks.front();
    EXPECT_EQ(disk.bus, QStringLiteral("ata"));
    EXPECT_EQ(disk.vendor, QString()); // libata's "ATA" names no maker
    EXPECT_EQ(disk.model, QStringLiteral("Samsung SSD 860"));
    EXPECT_EQ(disk.revision, QStringLiteral("1B6Q"));
    EXPECT_EQ(disk.serial, QStringLiteral("S3Z9NB0K123456"));
    EXPECT_EQ(disk.queueDepth, 32);
    EXPECT_FALSE(disk.removable);
    EXPECT_EQ(disk.logicalBlockSize, 512u);
    EXPECT_EQ(disk.identity, QStringLiteral("wwn:t10.ATA     Samsung SSD 860                            S3Z9NB0K123456"));
    EXPECT_EQ(disk.sysPath,
              QStringLiteral("/sys/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda"));
    EXPECT_EQ(root.discardMaxBytes, 2147450880); // the partition's disk's
    EXPECT_EQ(root.label, QStringLiteral("System"));
    EXPECT_EQ(root.uuid, QStringLiteral("1b4e28ba-2fa1-11d2-883f-0016d3cca427"));
    EXPECT_EQ(root.fsType, QStringLiteral("ext4"));
}

TEST_F(VolumeQueryTest, LayersArePassedThroughToTheWholeDisks)
{
    // LUKS over a partition, found by its mapper name (btrfs has no device number).
    const sVolumeDevice home = DeviceOf("/home");
    ASSERT_TRUE(home.found);
    EXPECT_EQ(home.name, QStringLiteral("dm-0"));
    EXPECT_EQ(Names(home), QStringList{"sda"});
    EXPECT_EQ(home.discardMaxBytes, 0); // the encryption layer passes no TRIM

    // A volume group across two disks, named by the blkid cache only.
    const sVolumeDevice data = DeviceOf("/data");
    ASSERT_TRUE(data.found);
    EXPECT_EQ(Names(data), (QStringList{"nvme0n1", "sda"}));
    const sDiskFacts& nvme = data.disks.front();
    EXPECT_EQ(nvme.bus, QStringLiteral("nvme"));
    EXPECT_EQ(nvme.model, QStringLiteral("WDC PC SN730"));
    EXPECT_EQ(nvme.revision, QStringLiteral("11170101"));
    EXPECT_EQ(nvme.serial, QStringLiteral("20085D800123"));
    EXPECT_EQ(nvme.identity, QStringLiteral("nvme|WDC PC SN730|20085D800123"));
    EXPECT_EQ(data.label, QStringLiteral("data"));
    EXPECT_EQ(data.uuid, QStringLiteral("c0ffee00-0000-4000-8000-000000000001"));
    EXPECT_EQ(data.fsType, QStringLiteral("ext4"));

    // A USB stick under fuseblk, found by its source; its label from /dev/disk.
    const sVolumeDevice usb = DeviceOf("/media/usb");
    ASSERT_TRUE(usb.found);
    ASSERT_EQ(Names(usb), QStringList{"sdb"});
    EXPECT_TRUE(usb.disks.front().removable);
    EXPECT_EQ(usb.disks.front().bus, QStringLiteral("usb"));
    EXPECT_EQ(usb.disks.front().vendor, QStringLiteral("SanDisk"));
    EXPECT_EQ(usb.disks.front().serial, QStringLiteral("4C530001230915117143"));
    EXPECT_EQ(usb.discardMaxBytes, -1);
    EXPECT_EQ(usb.label, QStringLiteral("Backup"));
    EXPECT_EQ(usb.fsType, QStringLiteral("ntfs"));

    for (const char* point : {"/mnt/nas", "/tmp", "/media/cd", "/mnt/lost"})
        EXPECT_FALSE(DeviceOf(point).found) << point;
}

TEST_F(VolumeQueryTest, WithoutTheUdevDatabaseSysfsStillTells)
{
    ASSERT_TRUE(QDir(tree.Root() + QStringLiteral("/run/udev")).removeRecursively());
    const sVolumeDevice root = DeviceOf("/");
    ASSERT_EQ(root.disks.size(), 1u);
    EXPECT_EQ(root.disks.front().bus, QStringLiteral("ata")); // from the sysfs path
    EXPECT_EQ(root.disks.front().serial, QString());
    // The world-wide name keeps the identity of the disk.
    EXPECT_EQ(root.disks.front().identity.left(8), QStringLiteral("wwn:t10."));
    EXPECT_EQ(root.label, QString());

    const sVolumeDevice usb = DeviceOf("/media/usb");
    EXPECT_EQ(usb.disks.front().bus, QStringLiteral("usb"));
    EXPECT_EQ(usb.disks.front().identity, usb.disks.front().sysPath); // nothing else names it
    EXPECT_EQ(usb.fsType, QString());
}

TEST(VolumeQuery, BusOfTheSysfsPath)
{
    const struct
    {
        const char* path;
        const char* bus;
    } rows[] = {
        {"/sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb", "usb"},
        {"/sys/devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1", "nvme"},
        {"/sys/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda", "ata"},
        {"/sys/devices/pci0000:00/0000:00:02.0/virtio1/block/vda", "virtio"},
        {"/sys/devices/pci0000:00/0000:00:05.0/virtio0/host2/target2:0:0/2:0:0:0/block/sda", "scsi"},
        {"/sys/devices/platform/soc/mmc_host/mmc0/mmc0:0001/block/mmcblk0", "mmc"},
        {"/sys/devices/pci0000:00/fw1/fw1.0/host7/target7:0:0/7:0:0:0/block/sdc", "ieee1394"},
        {"/sys/devices/virtual/block/loop0", ""},
        {"/sys/devices/platform/data/block/x", ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(BusOfSysPath(QString::fromUtf8(r.path)), QString::fromUtf8(r.bus)) << r.path;
}

TEST_F(VolumeQueryTest, CaseFoldingVolumes)
{
    const struct
    {
        const char* path;
        bool folds;
    } rows[] = {
        {"/media/usb/Photos/a.jpg", true}, // fuseblk that udev calls NTFS
        {"/mnt/nas/x", true},              // cifs
        {"/home/ann", false},
        {"/", false},
        {"/tmp/a", false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(IsPathOnCaseFoldingVolume(QString::fromUtf8(r.path), tree.Root()), r.folds) << r.path;

    sMountEntry mount;
    mount.mountPoint = QStringLiteral("/media/stick");
    mount.source = QStringLiteral("/dev/sdx1");
    for (const char* type : {"vfat", "msdos", "exfat", "ntfs", "ntfs3", "smb3"}) {
        mount.fsType = QLatin1String(type);
        EXPECT_TRUE(IsCaseFoldingMount(tree.Root(), mount)) << type;
    }
    for (const char* type : {"ext4", "btrfs", "fuseblk", "nfs4", "iso9660"}) {
        mount.fsType = QLatin1String(type);
        EXPECT_FALSE(IsCaseFoldingMount(tree.Root(), mount)) << type; // fuseblk of an unknown device
    }
}

TEST_F(VolumeQueryTest, SizesOfAMountPoint)
{
    sVolumeSpace space;
    ASSERT_EQ(StatVolume(tree.Root(), QStringLiteral("/data"), space), ERROR_SUCCESS);
    EXPECT_GT(space.fragmentSize, 0u);
    EXPECT_GT(space.blocks, 0u);
    EXPECT_LE(space.freeBlocks, space.blocks);
    EXPECT_LE(space.availableBlocks, space.freeBlocks);
    EXPECT_EQ(StatVolume(tree.Root(), QStringLiteral("/not/there"), space), ERROR_PATH_NOT_FOUND);

    // A mount point whose name is not UTF-8 reaches the system byte for byte.
    TSysTree latin;
    latin.Mounts("21 1 8:1 / /mnt/caf\\351 rw - vfat /dev/sdb1 rw\n");
    const std::vector<sMountEntry> mounts = ReadMountTable(latin.Root());
    ASSERT_EQ(mounts.size(), 1u);
    EXPECT_EQ(mounts[0].mountPoint, DecodeFileName(QByteArray("/mnt/caf\xE9")));
    EXPECT_EQ(StatVolume(latin.Root(), mounts[0].mountPoint, space), ERROR_SUCCESS);
    EXPECT_TRUE(QFileInfo::exists(latin.Root() + QStringLiteral("/mnt")));
    EXPECT_EQ(StatVolume(latin.Root(), QStringLiteral("/mnt/caf\u00E9"), space), ERROR_FILE_NOT_FOUND);
}

} // namespace
