#pragma once

// Actions on users' files that touch only the file a search saw: deleting
// (to the Trash or for good), moving, copying, and replacing a duplicate by
// a link. The caller hands the facts the search recorded of the file
// (sExpectedFacts); right before acting, the path is looked at through its
// parent folder's descriptor, and the action goes through that descriptor
// and the name, so a folder swapped for a link meanwhile cannot send it
// elsewhere. A file that is gone gives ERROR_FILE_NOT_FOUND (its folder gone
// too: ERROR_PATH_NOT_FOUND); another file at its path, or the same file
// changed, gives ERROR_FILE_INVALID, whose text says that the file was
// altered. No action replaces an existing file (ERROR_FILE_EXISTS), none
// leaves a partial copy under a final name, and a move happens whole or not
// at all. A link is acted on as itself, never its target; a folder as a
// whole tree, links inside it never followed.
//
// Results are Windows error numbers (0 = success), also set as the thread's
// last error; nothing throws. Paths reach the system through the file-name
// codec.
//
// Thread safety: no shared state; any thread. A TLinkReplacement belongs to
// one thread.

#include <cstdint>

#include <sys/stat.h>

#include <QByteArray>
#include <QLatin1String>
#include <QString>

#include "platform/FileAccess.h"
#include "platform/FileCopy.h"

enum class eExpectedKind : std::uint8_t {
    File,   // a regular file
    Link,   // a symbolic link; the facts below are its target's
    Folder, // a folder (not a link to one), acted on with its whole tree
};

// What a search recorded of a file, as its scan item keeps it: the kind, the
// identity (for a link, its target's), the size and the last-write time of
// the file or of a link's target (ContentSize, ContentWriteTime). Facts
// marked unknown are not compared; a folder's size is never compared. The
// link count is no fact here: another name made for the file changes it.
struct sExpectedFacts
{
    eExpectedKind kind = eExpectedKind::File;
    bool identityKnown = false;
    std::uint32_t device = 0; // FoldDeviceId of st_dev
    std::uint64_t inode = 0;
    std::int64_t size = -1;      // -1: unknown
    std::uint64_t writeTime = 0; // FILETIME value; 0: unknown
};

// The facts of what the path names now, every one known, as a search would
// record them (a link's identity, size and time are its target's; a
// dangling link has none). ERROR_SUCCESS, or the error of the look.
int ReadFileFacts(const QString& path, sExpectedFacts& facts);

// ERROR_SUCCESS when the path still names the file the facts describe;
// otherwise ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_FILE_INVALID,
// or the error of the look. A link must still be a link, to the recorded
// file (one that now dangles is ERROR_FILE_INVALID).
int CheckFileFacts(const QString& path, const sExpectedFacts& expected);

// Deletes the checked file, link or folder: with toTrash into the Trash of
// its volume (MoveToTrash), where a Trash that refuses leaves it in place
// with that error, never deleted instead; otherwise for good. A folder is
// refused before anything is touched (ERROR_ACCESS_DENIED) when it is a
// root, a mount point or holds one, or is or holds the user's home folder.
int DeleteCheckedFile(const QString& path, const sExpectedFacts& expected, bool toTrash);

// Moves the checked file, link or folder to target (the full new path; its
// missing folders are made). Within a file system, one rename that never
// replaces. Across file systems: a copy made in the target's folder without
// a name (CopyFileIntoFolder; a folder's tree under a temporary name),
// flushed to the disk and compared in size with the source, given the
// target's name without replacing, the folder flushed, then the source
// removed; when the source cannot be removed, the copy is removed again and
// that error returned. Only a folder whose tree could be removed in part
// keeps its copy then: each of its files is in one place or the other, never
// lost. A taken target gives ERROR_FILE_EXISTS and nothing moves; a folder
// that deleting would refuse is refused here too. control (may be null) sees
// the bytes of a copy and may cancel it (ERROR_CANCELLED, the copy removed).
int MoveCheckedFile(const QString& source, const sExpectedFacts& expected, const QString& target,
                    const sCopyControl* control);

// Copies the checked file, link (as a link) or folder (its tree, made under a
// temporary name) to target; nothing stands under the target's name before
// it is whole, and nothing is replaced. Missing folders are made. As
// MoveCheckedFile otherwise.
int CopyCheckedFile(const QString& source, const sExpectedFacts& expected, const QString& target,
                    const sCopyControl* control);

// Gives the checked file, link or folder a new name in its own folder.
// newName is a name, not a path: empty, ".", "..", one holding "/" or NUL,
// or longer than 255 bytes is refused with ERROR_INVALID_NAME before
// anything is touched. The rename never replaces (ERROR_FILE_EXISTS). Where
// the folder holds the file under the new name already, a change of case
// alone on a file system that folds names, it goes through a temporary name
// in the same folder, and back to its old name when the last step fails.
// Success only once the folder lists the new name as given; a file system
// that stored another form of it (a trailing dot dropped) gives
// ERROR_INVALID_NAME. listed (may be null) receives the name the folder
// lists for the file at the end, when it could be told; empty otherwise.
int RenameCheckedFile(const QString& path, const sExpectedFacts& expected, const QString& newName,
                      QString* listed);

// What a duplicate's name is followed by while its link is being made.
constexpr QLatin1String kLinkTemporarySuffix(".TMP_LINK_VRX");

// Replacing a duplicate by a link to its master as one undoable step. Begin
// checks the duplicate, renames it to its path + kLinkTemporarySuffix without
// replacing, and checks that the master is still its recorded file and still
// resolves now that the duplicate has gone aside (a master reached through a
// link into the duplicate no longer does). The caller then makes the link at
// the duplicate's path (MakeSymbolicLink, MakeHardLink, or a link file of its
// own, never replacing) and commits. Until Commit, going (or Undo) puts the
// duplicate back; a process that dies in between leaves it under its
// temporary name, never lost.
class TLinkReplacement
{
public:
    TLinkReplacement() = default;
    ~TLinkReplacement();
    TLinkReplacement(const TLinkReplacement&) = delete;
    TLinkReplacement& operator=(const TLinkReplacement&) = delete;

    // ERROR_SUCCESS with the duplicate aside, or the error with everything
    // as it was (the master's errors as CheckFileFacts gives them, or the
    // look through its path: ERROR_FILE_NOT_FOUND, ERROR_CANT_RESOLVE_FILENAME).
    int Begin(const QString& duplicate, const sExpectedFacts& duplicateFacts, const QString& master,
              const sExpectedFacts& masterFacts);

    // A symbolic link at the duplicate's path holding the master's path.
    int MakeSymbolicLink();
    // A hard link at the duplicate's path to the master's file (a link master
    // is followed). Another file system gives ERROR_NOT_SAME_DEVICE, a folder
    // ERROR_ACCESS_DENIED.
    int MakeHardLink();

    // The link stands: a file's temporary is removed for good; a folder's
    // (IsFolder) is left at TemporaryPath for the caller, which sends it to
    // the Trash. An error when the temporary could not be removed (the link
    // stays).
    int Commit();
    // Removes the link made by MakeSymbolicLink or MakeHardLink (if it is
    // still the one made) and renames the duplicate back, never replacing:
    // ERROR_SUCCESS, or the error with the duplicate under its temporary name.
    int Undo();

    bool IsFolder() const { return folder_; }
    QString DuplicatePath() const { return duplicate_; }
    QString TemporaryPath() const { return duplicate_ + kLinkTemporarySuffix; }

private:
    int Made();

    TFileHandle dir_; // the duplicate's folder
    QByteArray name_;
    QByteArray temporary_;
    QString duplicate_;
    QByteArray masterBytes_;
    TFileHandle masterDir_;
    QByteArray masterName_;
    struct stat madeStat_ {}; // the link made here, to be told from another's
    bool aside_ = false;
    bool made_ = false;
    bool folder_ = false;
};
