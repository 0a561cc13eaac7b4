#pragma once

// The places the program owns: the install folder with the archive tool and
// the data packs, the per-user working folder with its subfolders, the
// per-user folder for media libraries, the settings key and the start file
// with its section name, and the installer of the data packs. Every other
// unit asks these functions instead of building a path. Paths are POSIX texts without a trailing "/"; the key path
// keeps the backslashes of key names.
//
// Thread safety: the folders that several threads use are computed once
// (thread-safe one-time initialisation) and never change; everything else
// composes its text anew on each call. Only CreateHexSubdirs, InstallLib and
// RunAndWait touch the disk; concurrent installs use separate temporary copies.

#include <QByteArray>
#include <QString>
#include <QStringList>

// $XDG_DATA_HOME + "/" + first name + "/" + second name + "/" + program
// folder name.
QString GetWorkingDir();
// Working folder + "/Temp", or + "/Temp/" + subPath when subPath is not empty.
QString GetTempDir(const QString& subPath = QString());
QString GetStorageDir();
// Working folder + "/Cache", or + "/Cache/" + subPath.
QString GetCacheDir(const QString& subPath = QString());
// Working folder + "/Exe/<version>/Misc1": the small files and icons.
QString GetMisc1Dir();
// Working folder + "/Exe/<version>/Themes": the theme folders.
QString GetThemesDir();
// A fixed word followed by "x32", as the stored folder names have it.
QString GetBuildFolderName();

// The folder of the running program file, where the data packs lie, or the
// folder a test has set (empty: the program file's folder again).
QString GetInstallDir();
void SetInstallFolder(const QString& folder);
// The folder of the given program file, with every "/./" collapsed and
// without a trailing "/".
QString InstallDirOf(const QString& programFile);
// The archive tool: "7zz" or else "7z" found on PATH; empty when neither is
// installed (running it then fails as a missing program).
QString Get7zExePath();
// Install folder + "/Misc1.lib".
QString GetMisc1LibPath();
// Install folder + "/Themes.lib": the packed themes the start-up unpacks.
QString GetThemesLibPath();

// The folder for media libraries, per user: $XDG_CACHE_HOME +
// "/E3DE4EFB-A60A-40B7-8661-3B3DF353E160". Create it with ForcePrivateDirErr,
// which makes it the user's alone and refuses one owned by anybody else.
QString GetUserTempDir();

// "Software\" + first name + "\" + second name + "\" + program folder name,
// below HKEY_CURRENT_USER of the settings store.
QString GetRegistryKeyPath();

// "vrx.ini" in the start-file folder: "/" unless a test has set another. It
// is never looked for in the current folder.
QString GetStartFilePath();
void SetStartFileFolder(const QString& folder);
// The first six hexadecimal digits, in capitals, of the MD5 of the version
// text followed by the salt.
QString GetStartFileSection();

// Creates folder + "/" + i as n upper-case hexadecimal digits for every i
// below 16^n (with missing parents), each attempted; true when at least one
// was not created. n above 4 is refused (true, nothing made).
bool CreateHexSubdirs(const QString& folder, int n);

// True for the working folder itself (exact text) and for a Trash folder
// (IsRecycleBinFolder); never for a folder below them.
bool IsSkippedFolder(const QString& path);

// "Thumbnails cache location:" + the pattern + CR LF, then one line per entry
// of the desktop's thumbnail cache ($XDG_CACHE_HOME/thumbnails/*: the size
// folders), sorted by name: name, TAB "Date=" + last write (UTC, day first),
// TAB "Filesize=" + the low 32 bits of the bytes of its files (signed), CR LF.
// Empty when there is no entry.
QString ListThumbnailCacheFiles();

// Index of the logo picture windows show: always 0.
int GetLogoIndex();

// Installs a data pack: a password-protected archive of the archive tool
// whose bytes are XORed with the repeating key. The pack is copied into the
// temporary folder, unscrambled there and extracted by the archive tool into
// destination (created with its missing parents) with the command line
//   command "copy" entryArgument -o"destination" -aoa [extraSwitches]
// and the copy is deleted. The password goes to the tool's standard input,
// which it reads when the archive asks for one: a command line can be read
// by any user. The logged command line shows it as -p***. command is "x" (with the stored folders) or "e"
// (without); entryArgument is empty or a wildcard of the entries to extract.
// 0 when copied, unscrambled and extracted without error; 1 otherwise, after
// one logged entry (the password shows as "***"). A destination that was
// missing or empty before a failed install is left missing or empty again,
// so a half-unpacked pack never counts as installed.
int InstallLib(const QString& pack, const QString& destination, const QByteArray& key, const QString& password,
               const QString& entryArgument, const QString& command, const QString& extraSwitches);

// The one key (371 bytes) and archive password (12 characters) of every data
// pack the program installs; kept scrambled in the program file.
QByteArray GetDataPackKey();
QString GetDataPackPassword();

// Runs the program with the parameters (split as a Windows command line),
// with no input, its output discarded, and waits for it without a time
// limit. Its exit code (255 when it ended by a signal), or -1 when there is
// no such file or it could not be started.
int RunAndWait(const QString& programPath, const QString& parameters);

// The words of a Windows command line: blanks separate words outside double
// quotes, quotes are removed, backslashes count only before a quote.
QStringList SplitCommandLine(const QString& parameters);

// The 8-bit base name of the language library for a Windows primary
// language id: 7 "LangDE", 10 "LangES", 12 "LangFR", 16 "LangIT",
// 17 "LangJP", 18 "LangKO", 19 "LangNL", 21 "LangPL", 22 "LangPT",
// 25 "LangRU", any other id "LangEN".
QByteArray GetLangDllName(int primaryLanguageId);
