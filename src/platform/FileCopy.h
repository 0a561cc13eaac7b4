#pragma once

// Copying one file as CopyFileW does: the contents, the permission bits of a
// new target, and the source's access and modification times. Safe on any
// thread (the last error is per thread).

#include <QString>

// True on success; otherwise false with the thread's last error set:
// ERROR_FILE_EXISTS when failIfExists and the target exists,
// ERROR_SHARING_VIOLATION when source and target are the same file (which
// would otherwise be truncated), ERROR_PATH_NOT_FOUND when the target's
// folder is missing, ERROR_ACCESS_DENIED for a folder. A target left
// incomplete by a failed copy is removed.
bool CopyFileW(const QString& source, const QString& target, bool failIfExists);

// Makes the file's written contents, or a folder's entries, durable on the
// disk, as FlushFileBuffers does: after a power cut a file renamed into a
// synced folder is there, and a synced file is whole. False with the
// thread's last error set.
bool FlushFileBuffers(const QString& path);
