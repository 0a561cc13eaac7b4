#pragma once

// The start-up object and the start-up steps. The entry point makes one
// TInitExe (reached through gInitExe) and runs InitExe: the single-instance
// check, the fresh-install test, the start file, the command line, the
// working folder, the logger with the first entry of the run, the temporary
// and cache folders, the settings and the network-discovery object. Only when
// it returns true is the main window built; ExitExe takes the program-wide
// services down at the end. Steps that other parts of the program add (data
// packs, languages, cache database, web client) join the sequence in their
// place.
//
// Thread safety: main thread only; the start time is read-only after
// construction and may be read from any thread.

#include <cstdint>
#include <memory>

#include <QString>

class QLockFile;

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
    // holds the process's exit code: 0 when another copy runs or after the
    // uninstall clean-up, 1 when a step failed. commandLine is the
    // Windows-style text of the arguments (BuildCommandLine). Exceptions of
    // the steps pass to the caller.
    bool InitExe(const QString& commandLine);

    // Frees what the start-up set up for the whole run: the logger (its log
    // is zipped), the network-discovery object and the single-instance lock.
    void ExitExe();

    // When the run started: a FILETIME count, 100-nanosecond intervals since
    // 1 January 1601, UTC.
    std::uint64_t StartTime;
    // The settings were missing, of another version, or never counted a start.
    bool FreshInstall = false;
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
