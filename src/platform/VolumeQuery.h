#pragma once

// What the system tells of the storage behind a mount, in place of the
// Windows volume and storage queries: the block device, the whole disks it
// lies on (through partitions and dm, LVM, LUKS or md layers), their bus,
// descriptor texts and TRIM support, the file system's label and UUID, and
// the sizes. Facts come from sysfs (/sys), the udev database
// (/run/udev/data), the links of /dev/disk and the blkid cache, each where it
// is readable; a missing source leaves its facts empty. Nothing asks for
// root's rights. Every reader takes the folder that stands for "/" (empty:
// the running system), so tests hand in a tree of their own.
//
// Thread safety: no state; any thread.

#include <cstdint>
#include <vector>

#include <QString>

#include "platform/MountTable.h"

// One whole disk.
struct sDiskFacts
{
    QString name;            // "sda", "nvme0n1", "vda"
    QString sysPath;         // its sysfs folder below the root folder ("/sys/devices/.../block/sda")
    bool removable = false;  // the kernel's removable flag of the disk
    QString bus;             // "usb", "ata", "nvme", "scsi", "mmc", "virtio", "ieee1394" or empty
    QString vendor;          // descriptor texts, trimmed; empty when absent
    QString model;
    QString revision;
    QString serial;
    int queueDepth = 0;                 // command queue depth; 0 unknown
    std::int64_t discardMaxBytes = -1;  // -1 unknown
    std::uint32_t logicalBlockSize = 0; // 0 unknown
    // A text that names this disk on every run, whatever order the kernel
    // found the disks in: its world-wide name, else bus, model and serial,
    // else its place on the buses.
    QString identity;
};

struct sVolumeDevice
{
    bool found = false;  // a block device backs the mount
    QString name;        // "sda1", "dm-0"
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::vector<sDiskFacts> disks; // in name order; several for a volume across disks
    std::int64_t discardMaxBytes = -1; // of the device itself (a partition: of its disk); -1 unknown
    QString label;  // of the file system; empty when none or unknown
    QString uuid;   // as blkid writes it ("ABCD-1234", "0123456789ABCDEF", "1b4e28ba-2fa1-...")
    QString fsType; // as blkid names it ("ntfs", "exfat"); empty when unknown
};

// The block device of a mount and the disks below it; found false for a
// mount without one (network, memory, overlay) or one sysfs does not know.
sVolumeDevice ReadVolumeDevice(const QString& rootFolder, const sMountEntry& mount);

// The bus named by the folders of a disk's sysfs path; empty when none is.
QString BusOfSysPath(const QString& sysPath);

struct sVolumeSpace
{
    std::uint64_t fragmentSize = 0; // bytes of a block of the counts below
    std::uint64_t blocks = 0;
    std::uint64_t freeBlocks = 0;      // free for root
    std::uint64_t availableBlocks = 0; // free for the user
    bool readOnly = false;
};

// statvfs of rootFolder + mountPoint: 0, or the error code (also the
// thread's last error).
int StatVolume(const QString& rootFolder, const QString& mountPoint, sVolumeSpace& space);

// The mount compares names without case: vfat, msdos, exfat, ntfs, ntfs3,
// cifs, smb3, smbfs, and fuseblk where the device holds NTFS or exFAT.
bool IsCaseFoldingMount(const QString& rootFolder, const sMountEntry& mount);
// The same for the mount that holds the absolute path; false when none does.
bool IsPathOnCaseFoldingVolume(const QString& path, const QString& rootFolder = QString());
