#pragma once

// The shell's file operations on Linux: moving and copying lists of files and
// folders as the Windows shell does (SHFileOperation with FO_MOVE or
// FO_COPY), and sending a file or folder to the freedesktop Trash in place of
// the recycle bin. Nothing here shows a window or asks a question: where the
// shell would ask before replacing a file, the file is kept, skipped and the
// operation reported as aborted.
//
// Moves rename; across file systems they copy and then delete the source.
// Copies keep each file's permission bits and modification time, folders
// included. Symbolic links are moved and copied as links and never entered.
// A failed copy removes what it had made of the target; the source is left
// as it was.
//
// Every path goes to the system through the file-name codec; a text that
// names no file fails with ERROR_INVALID_NAME before anything is touched.
//
// Thread safety: no shared state; any thread (each operation on its own lists).

#include <cstdint>

#include <QByteArray>
#include <QString>
#include <QStringList>

constexpr int FO_MOVE = 1;
constexpr int FO_COPY = 2;

constexpr std::uint16_t FOF_MULTIDESTFILES = 0x0001;
constexpr std::uint16_t FOF_SILENT = 0x0004;
constexpr std::uint16_t FOF_RENAMEONCOLLISION = 0x0008;
constexpr std::uint16_t FOF_NOCONFIRMATION = 0x0010;
constexpr std::uint16_t FOF_ALLOWUNDO = 0x0040;
constexpr std::uint16_t FOF_FILESONLY = 0x0080;
constexpr std::uint16_t FOF_NOCONFIRMMKDIR = 0x0200;
constexpr std::uint16_t FOF_NOERRORUI = 0x0400;

// func FO_MOVE or FO_COPY. With FOF_MULTIDESTFILES, targets[i] is the new
// path of sources[i] (the lists must be as long as each other); without it,
// targets[0] is the folder that receives every source under its own name,
// except that a single source with a target that is not an existing folder
// takes the target as its new path. Missing target folders are created.
// A target that exists already: with FOF_RENAMEONCOLLISION the item gets the
// first free name "name (2).ext", "name (3).ext" ...; else with
// FOF_NOCONFIRMATION a file replaces the file and a folder merges into the
// folder; else the item is skipped and anyAborted set. The work stops at the
// first failure. Returns 0 or the first failure's error code (an item onto
// itself or into itself gives ERROR_INVALID_PARAMETER; lists of different
// lengths with FOF_MULTIDESTFILES or no target at all, the same).
int ShellFileOperation(int func, const QStringList& sources, const QStringList& targets, std::uint16_t flags,
                       bool& anyAborted);

// Moves a file, link or folder to the user's Trash (or the Trash of the
// volume that holds it). A link goes as itself, also when it dangles or
// points at another volume. The item keeps its name's bytes in the Trash, and
// its info file records them percent-encoded. 0, ERROR_FILE_NOT_FOUND /
// ERROR_PATH_NOT_FOUND when the item is missing, ERROR_INVALID_NAME for a text
// that names no file, ERROR_ACCESS_DENIED when no Trash took it (the item then
// stays where it was).
int MoveToTrash(const QString& path);

// MoveToTrash of the entry name of the open folder dirFd (a descriptor for
// the *at calls), which path names: the item is renamed through the
// descriptor, so it is the entry that was looked at that goes.
int MoveToTrashAt(int dirFd, const QByteArray& name, const QString& path);
