#pragma once

// The files of the archive tool's copies' folder (the cache's "ZIP"): the
// copies below it, and the private work folders the runs write into, which
// lie directly in it, beside the archives' folders, where no member's copy
// can be: a work folder is told by where it is, whatever name a member's
// folder has. What holds the files together while others list, delete or
// place them is the rooms' (ZipCopies.h); these only do the file work.
//
// Thread safety: any thread; nothing is kept.

#include <cstdint>
#include <vector>

#include <QString>
#include <QStringList>

// The prefix of a run's private work folder, followed by six characters.
extern const QString kZipWorkFolderPrefix;

// A copy as listed: its age is the time it was made (its birth, where the
// file system keeps one), as a copy keeps its member's time as its last
// write.
struct sCopyFile
{
    std::uint64_t made = 0; // FILETIME
    std::uint64_t size = 0;
    QString path;
};

// The copies below folder (links not entered), without the work folders
// directly in it.
void ListCopies(const QString& folder, std::vector<sCopyFile>& copies);

// A fresh work folder for a run in the copies' folder; empty, with the
// system's error, when none could be made.
QString MakeZipWorkFolder(const QString& folder);

// Deletes the work folders directly in folder: what killed runs left.
void RemoveZipWorkFolders(const QString& folder);

// Moves the file at from to the copy at to, a copy there before replaced:
// whether there was one, and its size. False, with the system's error,
// when it could not be moved.
bool MoveCopyInPlace(const QString& from, const QString& to, bool& replaced, std::uint64_t& replacedSize);

// Deletes the copy at path: true when it is gone, also when it was gone
// before (another deleter's), false when it is still there.
bool DeleteCopyFile(const QString& path);

// What a run left at a path, against the size the listing gave the member.
namespace eCopyCheck {
enum : int {
    Whole = 0,  // a regular file of the listed size (any size when none was listed)
    Missing,    // nothing there: the tool knows no member by that path
    NotRegular, // a folder, a link or a special file
    TooLarge,   // more than listed: stopped at its limit, or damaged
    OtherSize,  // less than listed
};
}
// The check of the copy at path; its size, when there is a file, in size.
int CheckCopy(const QString& path, std::uint64_t listedSize, std::uint64_t& size);

// What a run wrote below its work folder: every entry that is not a folder
// (a link to a file included, not followed), by its path relative to the
// folder.
QStringList ListRunOutput(const QString& folder);
