#pragma once

// The command-line options of an unattended search, the way such a run ends
// (its exit code), and the message a second copy of the program shows. Each
// option is one whole argument as the shell gave it: Name=value for a text
// or a word, Name=yes for a flag. The value is everything after the first
// "=", double quotes and further "=" included, so a path never turns on an
// option it happens to contain.
//
// Thread safety: ReadCommandLine runs once on the main thread at start-up;
// afterwards only AutomationDone, ProfileFailed and RunFailure change, on
// the main thread.

#include <cstdint>

#include <QString>
#include <QStringList>

struct TCommandLineParams
{
    QString CommandLine; // the whole text the options were read from
    bool Uninstall = false;
    bool AutomationDone = false; // the end-of-scan actions have run
    QString Profile;
    QString Export0;
    QString Export1;
    QString Export2;
    QString Sort;
    bool SearchDuplFolders = false;
    bool SortDesc = false;
    QString SelectDir;
    std::int32_t SelectCol = 0; // 2147483647 every item, -1 all but each group's master, 0 none
    bool HideFilesAll = false;
    bool SelectInv = false;
    bool DeleteSelected = false; // no option sets it
    bool RecycleBin = false;
    QString MoveToDir; // no option sets it
    QString CopyToDir; // no option sets it
    bool AutoStart = false;
    bool AutoClose = false;
    std::int32_t WindowState = 0; // -1 minimized, 1 maximized, 0 unchanged
    std::int32_t ProfileFailed = 0;
    // What ended an unattended run short of success (an eRunExit code); the
    // first failure counts. 0 while none.
    std::int32_t RunFailure = 0;
};

// The exit codes of an unattended run.
namespace eRunExit {
enum : int {
    Success = 0,         // the search ended and every export asked for was written
    Failed = 1,          // the start-up failed, or an error reached the program's top
    NothingToSearch = 2, // no file was found to search
    ExportFailed = 3,    // an export asked for was not written
    SearchFailed = 4,    // the search could not start, was stopped or never reached its end
    AlreadyRunning = 5,  // another copy of the program runs
};
}

extern TCommandLineParams gCommandLineParams;

// The Windows-style command-line text of the arguments (the program's own
// path not among them), joined by blanks, for the log. An argument whose name
// part ends with one of the quoted-value options (Profile, Export0, Export1,
// Export2, SelectDir) and whose value does not begin with a double quote gets
// its value quoted: Profile=My search becomes Profile="My search". Any other
// argument that is empty or holds a blank is quoted whole; the rest stand
// unchanged, so Sort=filesize and AutoStart=yes keep their form.
QString BuildCommandLine(const QStringList& arguments);

// Empties gCommandLineParams, keeps the arguments' text in CommandLine
// (BuildCommandLine) and reads the options from the arguments. An option is
// an argument whose text before its first "=" is the option's name exactly
// (case-sensitive). A flag is set by Name=yes exactly; a text or a word takes
// the value of the first such argument whose value is not empty; the words of
// Sort, SelectCol and WindowState are compared whole. Anything else is no
// option. Does not fail.
void ReadCommandLine(const QStringList& arguments);

// Why the arguments are not all options as ReadCommandLine reads them, for
// a run that refuses what it cannot take (the headless driver): the first
// argument that is not Name=value, names no option (its name in other
// letter case included), has an empty value, a flag's value other than
// "yes", a word other than its words, or names an option given before, as
// one text: the argument, ": " and why ("profile=x: no program option named
// profile (Profile is spelt with its case)"). Empty when they all are. The
// words of Sort are the automation's, not checked here.
QString CommandLineFault(const QStringList& arguments);

// A run started by itself: AutoStart=yes with a profile. It never waits for
// a person: messages are logged instead of shown, and it ends with an
// eRunExit code.
bool IsUnattendedRun(const TCommandLineParams& params);
// Records what ended the run short of success, unless a failure is recorded
// already.
void SetRunFailure(TCommandLineParams& params, int code);
// The exit code of an unattended run at its end: the failure recorded, else
// SearchFailed while the end-of-scan automation has not run, else Success.
int UnattendedExitCode(const TCommandLineParams& params);

// "A copy is already running" in the primary language of the user's
// interface language (eleven languages, English for any other).
QString GetAlreadyStartedText();
