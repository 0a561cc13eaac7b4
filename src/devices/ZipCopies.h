#pragma once

// The archive tool's copies in the cache folder's "ZIP", as the extractions
// of Zip.h make them: the room the copies take together, the private work
// folders a run writes into, and the check of what a run left against the
// listing. Only the units of Zip.h use it.
//
// Thread safety: any thread; the room is counted under one lock.

#include <cstdint>

#include <QString>
#include <QStringList>

// The prefix of a run's private work folder, followed by six characters.
extern const QString kZipWorkFolderPrefix;

// Room in the copies' folder for what a run may keep, taken when it is
// made: when the copies held and the bytes would pass the cap, the oldest
// copies (by the time each was made) go until three quarters of the cap
// hold the bytes too. When it goes, it gives back what was not kept, or
// counts what was kept beyond it (a copy of no listed size).
class TCopyRoom
{
public:
    TCopyRoom(const QString& folder, std::uint64_t bytes, std::uint64_t cap);
    ~TCopyRoom();
    TCopyRoom(const TCopyRoom&) = delete;
    TCopyRoom& operator=(const TCopyRoom&) = delete;

    // False when even the oldest copies' room is too little: nothing is taken.
    bool Taken() const { return taken_; }
    // The copies deleted to make the room.
    int Removed() const { return removed_; }
    // A copy of size bytes was kept.
    void Keep(std::uint64_t size) { kept_ += size; }

private:
    const QString folder_;
    const std::uint64_t bytes_;
    std::uint64_t kept_ = 0;
    int removed_ = 0;
    bool taken_ = false;
};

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
