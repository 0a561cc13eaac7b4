#pragma once

// Renaming an entry of an open folder without ever replacing what stands
// under the new name. The folders are descriptors (or AT_FDCWD, the names
// then being paths), so a folder swapped for a link after it was opened
// cannot send the rename elsewhere. Names are the system's bytes.
//
// Thread safety: no state; any thread.

// renameat2 with RENAME_NOREPLACE. Where the file system refuses that flag,
// a file or link is linked under the new name and its old name removed
// (RenameAtByLink), which cannot replace either; a folder, which cannot be
// linked, is looked for under the new name first and an existing one
// reported, the rename following (only a name made between the look and the
// rename could then be replaced). 0, or -1 with errno: EEXIST when the new
// name is taken, EXDEV across file systems.
int RenameAtNoReplace(int fromDir, const char* fromName, int toDir, const char* toName);

// The rename as a hard link under the new name and the removal of the old
// one: link fails on a taken name, so nothing is replaced. When the old name
// cannot be removed, the new one is removed again and the error returned.
// Not for folders (EPERM). 0, or -1 with errno.
int RenameAtByLink(int fromDir, const char* fromName, int toDir, const char* toName);
