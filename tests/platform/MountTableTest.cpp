#include "platform/MountTable.h"

#include <gtest/gtest.h>

#include "platform/FileNameCodec.h"

namespace {

sMountEntry Mount(const char* point, const char* type, const char* source)
{
    sMountEntry m;
    m.mountPoint = QString::fromUtf8(point);
    m.fsType = QString::fromUtf8(type);
    m.source = QString::fromUtf8(source);
    return m;
}

TEST(MountTable, FieldsAreDecodedAndMalformedLinesSkipped)
{
    const QByteArray text =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw,errors=remount-ro\n"
        "40 22 0:45 /sub /mnt/my\\040share rw,relatime shared:20 master:3 - cifs //server/My\\040Photos rw,vers=3.1.1\n"
        "41 22 8:17 / /media/tab\\011line\\012back\\134slash ro - vfat /dev/sdb1 ro\n"
        "42 22 8:18 / /mnt/bad\\0x9 rw - vfat /dev/sdb2 rw\n"  // not an octal escape
        "43 22 8:18 / /mnt/cut\\04 rw - vfat /dev/sdb2 rw\n"   // escape cut short
        "44 22 8:18 / /mnt/big\\777 rw - vfat /dev/sdb2 rw\n"  // beyond a byte
        "45 22 8:18 / /mnt/short rw - vfat /dev/sdb2\n"        // no super options
        "46 22 8:18 / /mnt/long rw - vfat /dev/sdb2 rw extra\n"
        "47 22 8:18 / /mnt/nodash rw vfat /dev/sdb2 rw\n"
        "x 22 8:18 / /mnt/id rw - vfat /dev/sdb2 rw\n"
        "48 22 818 / /mnt/device rw - vfat /dev/sdb2 rw\n"
        "49 22 8:18 / relative rw - vfat /dev/sdb2 rw\n"
        "50 22 8:19 / /mnt/caf\\351 rw - vfat /dev/sdb3 rw\n" // a name that is not UTF-8
        "\n"
        "broken line\n";
    const std::vector<sMountEntry> mounts = ParseMountInfo(text);
    ASSERT_EQ(mounts.size(), 4u);
    EXPECT_EQ(mounts[0].mountId, 22);
    EXPECT_EQ(mounts[0].parentId, 1);
    EXPECT_EQ(mounts[0].major, 8u);
    EXPECT_EQ(mounts[0].minor, 1u);
    EXPECT_EQ(mounts[0].mountPoint, QStringLiteral("/"));
    EXPECT_EQ(mounts[0].superOptions, QStringLiteral("rw,errors=remount-ro"));
    EXPECT_EQ(mounts[1].root, QStringLiteral("/sub"));
    EXPECT_EQ(mounts[1].mountPoint, QStringLiteral("/mnt/my share"));
    EXPECT_EQ(mounts[1].options, QStringLiteral("rw,relatime"));
    EXPECT_EQ(mounts[1].fsType, QStringLiteral("cifs"));
    EXPECT_EQ(mounts[1].source, QStringLiteral("//server/My Photos"));
    EXPECT_EQ(mounts[2].mountPoint, QStringLiteral("/media/tab\tline\nback\\slash"));
    EXPECT_EQ(mounts[2].major, 8u);
    EXPECT_EQ(mounts[2].minor, 17u);
    // Decoded through the file-name codec: the byte comes back as it was.
    EXPECT_EQ(mounts[3].mountPoint, DecodeFileName(QByteArray("/mnt/caf\xE9")));
    EXPECT_TRUE(HasEscapedBytes(mounts[3].mountPoint));
    EXPECT_EQ(FindMountOfPath(mounts, mounts[3].mountPoint + QStringLiteral("/a.jpg")), 3);
}

TEST(MountTable, ThePathsVolumeIsTheLongestLeadingMountPoint)
{
    const std::vector<sMountEntry> mounts = {
        Mount("/", "ext4", "/dev/sda1"),          Mount("/home", "ext4", "/dev/sda2"),
        Mount("/home/ann/usb", "vfat", "/dev/sdb1"), Mount("/mnt/x", "ext4", "/dev/sdc1"),
        Mount("/mnt/x", "ext4", "/dev/sdd1"), // mounted over the one before
    };
    const struct
    {
        const char* path;
        int index;
    } rows[] = {
        {"/", 0},          {"/etc/fstab", 0},       {"/home", 1},      {"/home/ann/a.jpg", 1}, {"/homework", 0},
        {"/home/ann/usb", 2}, {"/home/ann/usb2", 1}, {"/mnt/x/y", 4},   {"relative", -1},       {"", -1},
    };
    for (const auto& r : rows)
        EXPECT_EQ(FindMountOfPath(mounts, QString::fromUtf8(r.path)), r.index) << r.path;
    EXPECT_EQ(FindMountOfPath({Mount("/home", "ext4", "/dev/sda2")}, QStringLiteral("/etc")), -1);
}

TEST(MountTable, KindsOfMounts)
{
    const struct
    {
        const char* point;
        const char* type;
        const char* source;
        eMountKind kind;
    } rows[] = {
        {"/", "ext4", "/dev/sda1", eMountKind::Block},
        {"/home", "btrfs", "/dev/mapper/cryptroot", eMountKind::Block},
        {"/run/media/ann/USB", "vfat", "/dev/sdb1", eMountKind::Block},
        {"/media/win", "fuseblk", "/dev/sdb2", eMountKind::Block},
        {"/mnt/nas", "cifs", "//nas/photos", eMountKind::Network},
        {"/mnt/smb", "smb3", "//nas/music", eMountKind::Network},
        {"/mnt/nfs", "nfs4", "server:/export", eMountKind::Network},
        {"/mnt/old", "nfs", "server:/old", eMountKind::Network},
        {"/home/ann/remote", "fuse.sshfs", "ann@host:/", eMountKind::Network},
        {"/media/cd", "iso9660", "/dev/sr0", eMountKind::Optical},
        {"/media/dvd", "udf", "/dev/sr1", eMountKind::Optical},
        {"/tmp", "tmpfs", "tmpfs", eMountKind::Memory},
        {"/mnt/ram", "ramfs", "none", eMountKind::Memory},
        {"/", "overlay", "overlay", eMountKind::Local},
        {"/tank", "zfs", "tank", eMountKind::Local},
        {"/run", "tmpfs", "tmpfs", eMountKind::System},
        {"/run/user/1000", "tmpfs", "tmpfs", eMountKind::System},
        {"/dev/shm", "tmpfs", "tmpfs", eMountKind::System},
        {"/proc", "proc", "proc", eMountKind::System},
        {"/sys/fs/cgroup", "cgroup2", "cgroup2", eMountKind::System},
        {"/boot/efi/x", "efivarfs", "efivarfs", eMountKind::System},
        {"/snap/core/1", "squashfs", "/dev/loop0", eMountKind::System},
        {"/run/user/1000/gvfs", "fuse.gvfsd-fuse", "gvfsd-fuse", eMountKind::System},
        {"/run/user/1000/doc", "fuse.portal", "portal", eMountKind::System},
        {"/media/disk", "fuse.something", "thing", eMountKind::System},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(MountKindOf(Mount(r.point, r.type, r.source)), r.kind) << r.point << ' ' << r.type;
        EXPECT_EQ(IsVolumeMount(Mount(r.point, r.type, r.source)), r.kind != eMountKind::System) << r.point;
    }
    EXPECT_TRUE(IsSmbMount(Mount("/mnt/nas", "cifs", "//nas/photos")));
    EXPECT_FALSE(IsSmbMount(Mount("/mnt/nfs", "nfs4", "server:/export")));
}

TEST(MountTable, TheLiveTableHasTheRoot)
{
    const std::vector<sMountEntry> mounts = ReadMountTable();
    ASSERT_FALSE(mounts.empty());
    EXPECT_GE(FindMountOfPath(mounts, QStringLiteral("/")), 0);
    EXPECT_TRUE(ReadMountTable(QStringLiteral("/nonexistent-root")).empty());
}

} // namespace
