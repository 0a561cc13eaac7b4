#pragma once

// Around the desktop shell: the program associated with a file type and the
// opening of a file with it, shortcut files (freedesktop link files), the
// test whether symbolic links can be made in a folder, and the name of the
// machine's root in the folder tree. Failures come back as codes and are
// logged; nothing throws.
//
// Thread safety: no shared state. Opening files and writing shortcuts belong
// to the main thread; GetDefaultProgram and TestSymbolicLink run anywhere.

#include <cstdint>

#include <QString>

// The full path of the program that opens files of this name or extension
// (".jpg"); empty when there is none.
QString GetDefaultProgram(const QString& fileNameOrExtension);

// With useDefaultProgram, starts the program associated with the file's
// extension with the file as its argument; when there is none, logs a warning
// and opens the file through the desktop. Without it, opens the file through
// the desktop. False when started, true when that failed.
bool ExeDefaultProgramForFile(const QString& file, bool useDefaultProgram);

// Writes a link file (".desktop", Type=Link) that opens target: named
// linkPath without its extension + ".desktop" when bit 0 of flags is set,
// else linkPath + ".desktop". The file is written under a temporary name and
// then takes its own, so it appears whole; an existing file of that name is
// never replaced. 0 when written, 1 after a logged failure, with the thread's
// last error set (ERROR_FILE_EXISTS when the name is taken; that file stays
// as it was).
int CreateShortCut(const QString& linkPath, const QString& target, unsigned flags);

// Makes a symbolic link "Murvo_VRX_SymbolicLink_" + a random number in the
// folder, pointing at the program file, and deletes it again. 0 when links
// can be made there, else the error; nothing is left behind.
int TestSymbolicLink(const QString& folder, std::uint32_t linkFlags);

// With parsingName, the parsing name of This PC that the portable-device
// layer compares; without, the name the folder tree shows for the machine.
QString GetThisPCName(bool parsingName);
