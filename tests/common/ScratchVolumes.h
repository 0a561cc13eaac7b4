#pragma once

// What the tests of actions on users' files need beyond a temporary folder:
// a folder on another file system (a tmpfs), a child process that drops to
// an unprivileged user (so that a read-only folder refuses root too), and a
// child process with a file system of its own mounted in a private mount
// namespace. Each tells when it cannot be had, so a test can skip.

#include <functional>

#include <sys/types.h>

#include <QByteArray>
#include <QString>

namespace testutil {

// A writable tmpfs folder whose device is not excluded ($XDG_RUNTIME_DIR,
// /dev/shm, /run/shm, /tmp when they are tmpfs); empty when there is none.
QString FindTmpfsFolder(dev_t excluded);

// What a child process sent back, and how it ended.
struct sChildResult
{
    bool skipped = false;   // what it needed could not be had
    bool exited = false;    // ended normally (exit code in code)
    int code = -1;
    QByteArray output;      // what the body returned
};

// Runs body in a child process: as root, after dropping to the user and
// group "nobody" (65534); as any other user, as that user. The child never
// returns to the test; its body's text comes back.
sChildResult RunUnprivileged(const std::function<QByteArray()>& body);

// Runs body in a child process with a private mount namespace in which a
// fresh tmpfs (16 MiB) is mounted on folder (an existing empty folder).
// Skipped where mounting is not allowed.
sChildResult RunWithOwnVolume(const QByteArray& folder, const std::function<QByteArray()>& body);

// As RunWithOwnVolume with a FAT file system, which folds the case of names,
// made in image (a file path) and mounted on folder. Skipped where the
// formatting program, the kernel's vfat or loop mounts are missing.
sChildResult RunWithFoldingVolume(const QByteArray& image, const QByteArray& folder,
                                  const std::function<QByteArray()>& body);

} // namespace testutil
