#pragma once

// The look, the check and the deletion for good of an entry named by a
// relative path below a folder, never through a link: relative is the
// system's bytes, "/"-separated, no part empty, "." or "..". The folder is
// opened without following a link in its last component, and each folder on
// the way through the descriptor of the one before it (O_NOFOLLOW): a link,
// a missing folder or anything else on the way gives ERROR_PATH_NOT_FOUND.
// The facts are those of the entry itself, never of a link's target, and
// only a regular file matches them (anything else at the name gives
// ERROR_FILE_INVALID). Results are Windows error numbers (0 = success), also
// set as the thread's last error.
//
// Thread safety: no shared state; any thread.

#include <QByteArray>
#include <QString>

#include "platform/FileActions.h"

int ReadFileFactsBelow(const QString& folder, const QByteArray& relative, sExpectedFacts& facts);
int CheckFileFactsBelow(const QString& folder, const QByteArray& relative, const sExpectedFacts& expected);
// Deletes the checked regular file for good.
int DeleteCheckedFileBelow(const QString& folder, const QByteArray& relative, const sExpectedFacts& expected);
// Who could have written a file, as the look at its open descriptor saw it.
struct sFileWriters
{
    bool ownedByUser = false;      // its owner is the user running the program
    bool writableByOthers = false; // its mode lets its group or others write it
};
// Reads the regular file at relative below folder, reached as above and
// opened without following a link, when it holds at most maxBytes (bytes
// stays empty otherwise, and the result is ERROR_FILE_TOO_LARGE), with who
// could have written what was read: a record of the program's that only
// the user may trust is read this way. Anything but a regular file gives
// ERROR_FILE_INVALID.
int ReadFileBelow(const QString& folder, const QByteArray& relative, qint64 maxBytes, QByteArray& bytes,
                  sFileWriters& writers);
// Removes the folder at relative below folder, reached as above, when it is
// an empty folder (ERROR_DIR_NOT_EMPTY otherwise, ERROR_FILE_INVALID for
// anything but a folder).
int RemoveEmptyFolderBelow(const QString& folder, const QByteArray& relative);
