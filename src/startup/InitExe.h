#pragma once

// The start-up object and the start-up steps. The entry point makes one
// TInitExe (reached through gInitExe) and runs InitExe: the single-instance
// check, the fresh-install test, the start file, the command line, the
// working folder, the logger with the first entry of the run, the installed
// files, the temporary and cache folders, the settings, the network-discovery
// object, the screen scale, the data packs and the media libraries, the
// cache-age check, the string pool, the language, the cache database, the
// web client and the media reader. Only when it returns true is the main
// window built; ExitExe takes the program-wide services down at the end.
//
// Thread safety: main thread only; the start time is read-only after
// construction and may be read from any thread.

#include <cstdint>
#include <functional>
#include <memory>

#include <QString>
#include <QStringList>

class QLockFile;
class TDBLiteDesc;

// The count of numbered start-up and shut-down steps begun, 0 at program
// start. A step increments it and logs "Begin Step " with the new value; its
// "End Step " entry shows the value at that time.
extern std::int32_t InitStepCount;

class TInitExe
{
public:
    // Stamps the start time; cannot fail.
    TInitExe();
    // Releases the single-instance lock when ExitExe has not.
    ~TInitExe();
    TInitExe(const TInitExe&) = delete;
    TInitExe& operator=(const TInitExe&) = delete;

    // The start-up sequence; false stops the program without a main window,
    // the failing step having told the user or the log, and ExitCode then
    // holds the process's exit code: 0 when another copy runs (5 in an
    // unattended run) or after the uninstall clean-up, 1 when a step failed.
    // arguments: the program's arguments as the shell gave them, its own path
    // not among them. An unattended run's messages are logged, not shown,
    // from the command line's reading on. Exceptions of the steps pass to the
    // caller.
    bool InitExe(const QStringList& arguments);

    // Frees, in this order, what the start-up set up for the whole run: the
    // media reader's start, the web client, the leak report (logged), the
    // string pool, the logger (its log is zipped), the network-discovery
    // object and the single-instance lock; each program-wide pointer is
    // cleared. The language and the cache database belong to the main
    // window, which frees them before it calls this.
    void ExitExe();

    // When the run started: a FILETIME count, 100-nanosecond intervals since
    // 1 January 1601, UTC.
    std::uint64_t StartTime;
    // The settings were missing, of another version, or never counted a start.
    bool FreshInstall = false;
    // Days handed to the cache database when it opens: 0 unless the cache-age
    // check fell due on this start.
    std::int32_t CacheTooOldDays = 0;
    int ExitCode = 0;

private:
    bool CheckSingleInstance();

    std::unique_ptr<QLockFile> instanceLock_;
};

// Null before the entry point makes the start-up object.
extern TInitExe* gInitExe;

// The lock file that keeps a second copy from starting: "Quenlowe.lock" in
// the user's runtime folder ($XDG_RUNTIME_DIR).
QString GetInstanceLockPath();

// Reads the settings key: true unless "Stats\NumStarts" is not 0 and
// "Version" is the current version text; any read failure gives true.
bool IsFreshInstall();

// 0 when the working folder exists (a link to a folder counts) or was made;
// otherwise the message dialog tells the folder and the error code, and 1.
int PrepareWorkingDirectoryStep1();

// Creates the program's logger in the working folder, with the start file's
// level index (2 when it gives none) and scrambling (off with its plain-log
// switch), and writes the first entry of the run: the application, the
// computer, the main folders and five folder listings. Exceptions of the
// logger pass to the caller.
void PrepareLogsStep1(const TInitExe& initExe);

// Empties the temporary folder and creates the cache folders. 0, or 1 (an
// Error entry logged) when the temporary folder cannot be made again.
int PrepareWorkingDirectoryStep2();

// Creates the cache folders in order: Cache, THUMB, THUMB/Image, THUMB/Video,
// THUMB/Audio (each of the three with "00" to "FF"), WPD, ZIP, Player. 0 when
// all exist; at the first that cannot be made, a Warning entry and 1.
int CreateAllCacheDirectories();

// Numbered step: fills the settings from the store. Missing settings get the
// full defaults, which are saved at once. A stored version other than the
// current one, a missing or mistyped number or a text stored with another
// type is logged, the stored settings are deleted (their "Version" value and
// their subkeys; profiles, never-similar pairs and the other keys below the
// program key stay) and the step runs once more, which saves the full
// defaults. Exceptions of the defaults and the save pass to the caller.
void RegistryLoadStep1();

// Numbered step: writes "Version" and every stored setting, group by group.
// A write that fails raises ERegistryException to the caller; what was
// written before stays.
void RegistrySaveStep1();

// Numbered step: creates the network-discovery object from the settings.
void PrepareNetServStep1();

// 0 when the archive tool is on PATH and the three data packs lie in the
// install folder. At the first missing one: "Missing file\r\n" and its path
// ("7zz" for the tool) shown as an Error, an Error entry "Missing file in
// install folder!", and 1; the later ones are not looked at.
int CheckInstallRequiredFiles();

// Numbered step: unpacks each data pack (languages, small files, themes) whose
// version folder is missing or empty, then has the FFmpeg libraries loaded.
// A pack is unpacked into a sibling folder and renamed into place whole, so a
// start stopped while unpacking leaves nothing that counts as installed. 1
// after a pack that fails (shown and logged; the later ones are not tried);
// FFmpeg libraries that cannot be loaded are only logged (by the loader) and
// give 0 like a load.
int InstallLibs();

// The FFmpeg libraries loaded, or why not logged; the loader's result (0
// when loaded).
int LoadMediaLibraries();

// Sets the program's DPI scale factor and logs it with the system's scale
// ("ScaleFactor").
void PrepareScreenScale();

// Every 30 days the cache database is asked to drop what has not been used
// for DeleteCacheTooOldDays days. now: seconds since 1970 (UTC). A first start
// (NextCheckDeleteCacheTooOld 0) sets the first check 30 days ahead; a start
// after the check time (not at it) gives DeleteCacheTooOldDays and moves the
// check 30 days past now; any other start gives 0.
std::int32_t CheckCacheTooOld(std::uint32_t now);
constexpr std::uint32_t kCacheCheckPeriod = 30 * 86400;

// Numbered step: makes the program's language manager (once) with the library
// the settings name; when that one does not load, the first library of the
// folder (whose name then goes to the settings) or else the own texts serve,
// and the user is warned. Logs the language in use ("Lang").
void PrepareLang();

// Numbered step: makes the cache database's folders ("DB", "DB_BCK" in the
// working folder), then the program's database object, and opens it with the
// start-up's days; uninstall opens the version table only, without the
// opening threads. Throws ExceptionEx "DbLite Failed! Cannot create
// Directory" (no database object made) or, when it cannot be opened, shows
// text 10137 and throws text 10133.
void PrepareDBStep1(const TInitExe& initExe, bool uninstall);

// Tests replace the cache database's opening (an empty function restores it).
using TDBOpenFunction = std::function<std::int32_t(TDBLiteDesc& database, std::int32_t value, bool taOnly)>;
void SetDBOpenFunction(TDBOpenFunction open);
