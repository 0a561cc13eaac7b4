#pragma once

// The storage folder's record: a marker file of the program's own in each
// storage folder it uses, listing the files it moved there. Emptying the
// folder takes those files alone, so a folder of the user's given as the
// storage folder never loses what the user keeps in it; a folder without the
// marker is not emptied at all.
//
// The marker (StorageMarkerName) is a text: its first line names it, each
// further line is the path of one recorded file relative to the folder, its
// bytes percent-encoded. It is read bounded; a marker that is not the
// program's, or too large, makes the folder unmarked.
//
// Thread safety: any thread; one lock keeps each change of a record whole.

#include <QString>
#include <QStringList>

// The marker's file name inside a storage folder.
QString StorageMarkerName();

// True when the folder holds the program's marker.
bool IsStorageFolderMarked(const QString& folder);

// Whether a folder the user gives (chosen or typed) may become the storage
// folder: a full path to a folder that is missing, empty, or marked already.
bool IsAcceptableStorageFolder(const QString& folder);

// Adds the files (full paths below the folder; others are left out) to the
// folder's record, making the marker when there is none. False when the
// record cannot be written (logged): the files are then not the program's
// to empty.
bool RecordStorageFiles(const QString& folder, const QStringList& files);

// The recorded files still there, each a file reached below the folder
// without a link.
qsizetype CountStorageFiles(const QString& folder);

// Deletes the recorded files for good (each a file reached below the folder
// without a link; anything else there is left), then the folders along
// their paths that this leaves empty. The record keeps the files that could
// not go. True when something failed (each failure logged).
bool EmptyStorageFolder(const QString& folder);
