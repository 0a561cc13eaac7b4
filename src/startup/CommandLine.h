#pragma once

// The command-line options of an unattended search, and the message a second
// copy of the program shows. The options are looked for anywhere in one
// command-line text, Windows style: text options as Name="value", flags as
// Name=yes, words as Name=word. The shell has already removed the quotes that
// the patterns expect, so the entry point rebuilds that text from its
// arguments first (BuildCommandLine).
//
// Thread safety: ReadCommandLine runs once on the main thread at start-up;
// afterwards only AutomationDone and ProfileFailed change, each once, on the
// main thread.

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
};

extern TCommandLineParams gCommandLineParams;

// The Windows-style command-line text of the arguments (the program's own
// path not among them), joined by blanks. An argument whose name part ends
// with one of the quoted-value options (Profile, Export0, Export1, Export2,
// SelectDir) and whose value does not begin with a double quote gets its
// value quoted: Profile=My search becomes Profile="My search". Any other
// argument that is empty or holds a blank is quoted whole; the rest stand
// unchanged, so Sort=filesize and AutoStart=yes keep their form.
QString BuildCommandLine(const QStringList& arguments);

// Empties gCommandLineParams, keeps the text in CommandLine and matches the
// option patterns against it, each anywhere in the text, case-sensitively,
// its first match counting. Does not fail.
void ReadCommandLine(const QString& commandLine);

// "A copy is already running" in the primary language of the user's
// interface language (eleven languages, English for any other).
QString GetAlreadyStartedText();
