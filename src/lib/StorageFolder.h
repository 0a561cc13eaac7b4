#pragma once

// The storage folder's record: a marker file of the program's own in each
// storage folder it uses, listing the files it moved there. Emptying the
// folder takes those files alone, so a folder of the user's given as the
// storage folder never loses what the user keeps in it; a folder without the
// marker is not emptied at all.
//
// The marker (StorageMarkerName) is a text: its first line names it, each
// further line is one recorded file: its path relative to the folder, its
// bytes percent-encoded, then, each after a tab, the device, the inode, the
// size and the last-write time (FILETIME) of the copy the program moved
// there. Emptying deletes a recorded file only while it is still that copy;
// a line without these facts (written before they were kept) deletes
// nothing. The marker is read bounded; a marker that is not the program's,
// or too large, makes the folder unmarked. Only a record of the user's own
// deletes anything: in a folder that other accounts may write, one of them
// could write a record naming the user's files with their facts. A record
// owned by another account, or that its group or others may write, deletes
// nothing, and is not taken into the record that the next move writes.
//
// Thread safety: any thread; one lock keeps each change of a record whole.

#include <QString>
#include <QStringList>

// The marker's file name inside a storage folder.
QString StorageMarkerName();

// Whose the folder's record is: none (no marker of the program's), the
// user's own, owned by another account, or the user's but writable by its
// group or others.
enum class eStorageRecord
{
    None,
    Own,
    OtherOwner,
    WritableByOthers,
};
eStorageRecord StorageRecordOf(const QString& folder);

// True when the folder holds the program's marker, whoever's it is.
bool IsStorageFolderMarked(const QString& folder);

// Whether a folder the user gives (chosen or typed) may become the storage
// folder: a full path to a folder that is missing, empty, or marked already.
bool IsAcceptableStorageFolder(const QString& folder);

// Adds the files (full paths below the folder; others are left out) to the
// folder's record with the facts of what stands at each now, making the
// marker when there is none. False when the record cannot be written
// (logged): the files are then not the program's to empty.
bool RecordStorageFiles(const QString& folder, const QStringList& files);

// The recorded files that emptying would delete: each still the copy the
// program moved there, a regular file reached below the folder without a
// link, and none from a record that is not the user's own. staying (may be
// null) receives how many other files are there (the marker aside, links to
// folders not entered): the user's own, copies changed since, files whose
// entry an earlier emptying let go, and every file under a record not the
// user's own; emptying leaves them.
qsizetype CountStorageFiles(const QString& folder, qsizetype* staying = nullptr);

// What the folder holds as its record tells it, whoever's the record is:
// the recorded files still the copies the program moved there (as
// CountStorageFiles counts them under a record of the user's own), and in
// others (may be null) how many other files are there: the user's own,
// copies changed since, files whose entry an earlier emptying let go.
qsizetype CountRecordedStorageFiles(const QString& folder, qsizetype* others = nullptr);

// Deletes for good the recorded files that are still the program's copies
// (as CountStorageFiles counts them; anything else there is left), through
// the folder's descriptors, then the folders along their paths that this
// leaves empty. The record keeps only the files that could not go. True
// when something failed (each failure logged), as when the record is not
// the user's own: then nothing is deleted and the record stays as it is.
bool EmptyStorageFolder(const QString& folder);

// The storage folder about to be used: the program's default one
// (GetStorageDir) is made with its marker when missing. True when the
// folder is there; a missing folder of the user's stays missing.
bool PrepareStorageFolder(const QString& folder);
