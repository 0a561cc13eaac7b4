#pragma once

// Watches on a folder's names, as the source tree follows the disk: one
// inotify instance per watched folder, so each watch is one descriptor that a
// thread can poll beside its other descriptors. The descriptor becomes
// readable when a name in the folder is created, deleted or moved in or out,
// and when the folder itself is deleted, moved or unmounted; it stays
// readable until drained. Files and folders are not told apart (inotify
// cannot filter by kind), so a watch's owner lists the folder again on any
// change.
//
// Thread safety: no shared state; a watch's descriptor belongs to one owner.

#include <QString>

#include "platform/FileAccess.h"

// Opens a watch on the folder (non-blocking, close-on-exec). On failure an
// empty handle, the thread's last error set (WinError.h) and failedCall the
// call that failed: "inotify_init1 failed!" (no instance left for the user,
// no descriptor left) or "inotify_add_watch failed!" (no such folder, no
// right to read it, a path that names no file, no watch left).
TFileHandle OpenDirWatch(const QString& folder, QString* failedCall);

// Reads every change pending on a watch, so that its descriptor stops being
// readable until the next change. False when the watch has ended: its folder
// was deleted, moved or unmounted, or the descriptor failed (the last error
// is set then); such a watch reports nothing useful any more and is to be
// closed.
bool DrainDirWatch(int fd);
