#pragma once

// The end-of-scan automation: what a search started with "Profile=" on the
// command line does by itself when it ends, as the other options say, on
// the results of the search, with the page's buttons when there is a page
// (its grid shows each step as the results tell it); the headless driver
// has no page.
//
// Thread-safety: main thread only.

#include <functional>

#include <QString>
#include <QStringList>

#include "results/ScanResults.h"

class TScan;
struct TCommandLineParams;

// What the windows hand the automation of a search: the commands of its
// results, and the files-view button of its page, which the automation
// presses (empty without a page: the groups of files then leave the
// results themselves). The folder search is asked of whoever observes the
// search (IScanObserver::OnToggleFoldersView).
struct sAutomationTarget
{
    IResultsCommands* commands = nullptr;
    std::function<void()> toggleFilesView;
    // The results the files view hides without a page; may be null.
    TScanResults* results = nullptr;
};

// The automation (main thread), at most once per program run: the
// duplicate-folder search first when asked (once per search: the
// automation goes on at the search's next end, whatever the folder search
// gave), then the files view, the item order, Export0 of every selectable
// file, the selection steps, Export1 and Export2, and the close of the main
// window. Nothing without a command line or a profile.
void RunCommandLineActions(TScan& scan, const sAutomationTarget& target);

// The words of "Sort=", in the order of its help: filesize, filedate ...
QStringList SortKeys();

// Writes the selected visible files to the path in the format its
// extension names (".csv", ".html", ".xml", ".json", in any case); false,
// exporting nothing, for another extension or none, without commands, and
// for a path the system cannot take (logged at Error); false too when the
// file could not be written whole. reason, when given, receives why, in the
// words of ExportFailureReason. The automation records each failed export
// as the run's failure (eRunExit::ExportFailed) and writes one line on
// standard error: the option, the path in double quotes (a control
// character as "?") and the reason (Export1 "/data/out.csv": no such
// folder). Logged in the search's log.
bool ExportByExtension(const TScan& scan, IResultsCommands* commands, const QString& path,
                       QString* reason = nullptr);

// Why an export was not written, from the system's error code of its file:
// "no such folder", "not writable", "no space", else "not written (error N)".
// The automation's own reasons are "unknown extension" and "invalid path".
QString ExportFailureReason(int error);
