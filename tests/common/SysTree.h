#pragma once

// A system root made by the test in a temporary folder: the files of /proc,
// /sys, /run/udev, /dev/disk and /etc that the system-information readers
// take, laid out as the kernel and udev lay them out (sysfs devices with
// their links), so those readers run on known machines.

#include <cstdint>
#include <initializer_list>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testutil {

class TSysTree
{
public:
    struct sDisk
    {
        QString name;       // "sda"
        QString devicePath; // the device's folder below /sys/devices ("pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0")
        QString dev;        // "8:0"
        bool removable = false;
        qint64 discardMaxBytes = 0; // -1: no attribute
        int logicalBlockSize = 512;
        QString vendor; // device/ attributes; empty: none
        QString model;
        QString revision;
        QString serial;
        QString wwid;
        int queueDepth = 0;
    };

    TSysTree();

    QString Root() const { return dir_.path(); }

    // Writes a file below the root (path begins with "/"), making its folders.
    void Write(const QString& path, const QByteArray& bytes) const;
    // A symbolic link below the root to target as given (relative or absolute).
    void Link(const QString& path, const QString& target) const;
    void Folder(const QString& path) const;

    // The disk's sysfs folder with its attributes and the links of
    // /sys/block, /sys/class/block and /sys/dev/block.
    void AddDisk(const sDisk& disk) const;
    // A partition of a disk made by AddDisk.
    void AddPartition(const QString& diskName, const QString& name, const QString& dev) const;
    // A device-mapper device over the given devices (partitions or disks).
    void AddMapper(const QString& name, const QString& dev, const QString& mapperName, const QStringList& below,
                   qint64 discardMaxBytes) const;
    // The udev database entry of a block device: "E:" + each property.
    void Udev(const QString& dev, std::initializer_list<const char*> properties) const;
    // The process's mount table; each mount point that is a folder of the
    // table is made below the root, so statvfs reaches it.
    void Mounts(const QByteArray& mountInfo) const;

    // A workstation with these disks and mounts:
    //   sda   SATA SSD "Samsung SSD 860" (udev: ata, serial S3Z9NB0K123456,
    //         TRIM), partitions sda1 "/" (ext4, label "System", UUID
    //         1b4e28ba-2fa1-11d2-883f-0016d3cca427), sda2, sda3;
    //   dm-0  "cryptroot" over sda3 without TRIM: "/home" (btrfs by its
    //         mapper name, an anonymous device number);
    //   nvme0n1 "WDC PC SN730", partition nvme0n1p1;
    //   dm-1  "vg-data" over sda2 and nvme0n1p1: "/data" (label "data" in
    //         the blkid cache only);
    //   sdb   USB stick "SanDisk Cruzer Blade", removable, no TRIM attribute,
    //         partition sdb1 "/media/usb" (fuseblk, NTFS for udev, serial
    //         0123456789ABCDEF, label "Backup" from /dev/disk/by-label);
    //   "/mnt/nas" cifs //nas/photos, "/tmp" tmpfs, "/proc", "/media/cd"
    //   iso9660 on sr0 (not in sysfs), "/mnt/lost" ext4 on sdz5 (not in sysfs).
    void BuildWorkstation() const;

private:
    QString SysFolderOf(const QString& name) const;

    QTemporaryDir dir_;
};

// The tree's root as the system-information unit's for the object's life.
class TSysInfoRootGuard
{
public:
    explicit TSysInfoRootGuard(const QString& root);
    ~TSysInfoRootGuard();
    TSysInfoRootGuard(const TSysInfoRootGuard&) = delete;
    TSysInfoRootGuard& operator=(const TSysInfoRootGuard&) = delete;

private:
    QString previous_;
};

} // namespace testutil
