#pragma once

// What tells that a file changed, links followed: where it is (device and
// inode), its size, and its modification and change times in nanoseconds
// since 1970. A rewrite, a replacement and a restore with an older time
// (cp -p, rsync -t) all change it: the change time cannot be set back.
// The record and its reading stand at the bottom of the platform layer, so
// that the mount table's reader, below the paths of shares, tells its
// sources' changes with the same record as every other reader.
//
// Thread safety: no state; any thread.

#include <cstdint>

#include <QByteArray>

struct sFileStamp
{
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;

    bool operator==(const sFileStamp&) const = default;
};

// The stamp of what the path names, the path's bytes as the system takes
// them (through the file-name codec already); exists false when it cannot
// be read. A path as the program names it is read by GetFileStamp
// (platform/FileSystem.h).
sFileStamp FileStampOfBytes(const QByteArray& path);
