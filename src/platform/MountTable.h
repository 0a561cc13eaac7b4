#pragma once

// The mount table of the running process (/proc/self/mountinfo): one entry a
// mount, in the kernel's order, so a later mount on the same point covers an
// earlier one. The table stands for the drive letters of Windows: a volume is
// a mount of a block device, a network file system or an optical or memory
// file system; pseudo file systems and the system's own mounts are none.
//
// Thread safety: no state; any thread.

#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QString>

struct sMountEntry
{
    int mountId = 0;
    int parentId = 0;
    std::uint32_t major = 0; // st_dev of the file system (0 for those without a block device)
    std::uint32_t minor = 0;
    QString root;         // folder of the file system shown at the mount point
    QString mountPoint;
    QString options;      // of this mount ("rw,relatime")
    QString fsType;       // "ext4", "cifs", "fuse.sshfs"
    QString source;       // "/dev/sda1", "//server/share", "server:/export"
    QString superOptions; // of the file system
};

// What a mount is to the program.
enum class eMountKind {
    System,  // pseudo file system or the system's own mount: no volume
    Block,   // a file system on a block device
    Network, // cifs, smb3, smbfs, nfs, nfs4, fuse.sshfs
    Optical, // iso9660, udf
    Memory,  // tmpfs, ramfs outside the system's folders
    Local,   // another local file system without a block device (overlay, zfs)
};

// A mountinfo field: the kernel's octal escapes (\040 blank, \011 tab, \012
// line feed, \134 backslash) undone, then the bytes decoded as a file name.
// False for a backslash that does not start such an escape.
bool DecodeMountField(const QByteArray& field, QString& text);

// The entries of a mountinfo text; a line that does not parse is skipped.
std::vector<sMountEntry> ParseMountInfo(const QByteArray& text);
// rootFolder + "/proc/self/mountinfo" (rootFolder empty: the running
// system); empty when it cannot be read.
std::vector<sMountEntry> ReadMountTable(const QString& rootFolder = QString());
// The same from a mount table file of any name.
std::vector<sMountEntry> ReadMountTableFile(const QString& path);

// The index of the mount that holds the absolute path: the longest mount
// point that is the path or one of its leading folders, the later of equal
// ones; -1 when none does.
int FindMountOfPath(const std::vector<sMountEntry>& mounts, const QString& path);

eMountKind MountKindOf(const sMountEntry& mount);
// A Windows share (cifs, smb3, smbfs), its source "//server/share".
bool IsSmbMount(const sMountEntry& mount);
inline bool IsVolumeMount(const sMountEntry& mount)
{
    return MountKindOf(mount) != eMountKind::System;
}
