#pragma once

// The program's entry function and its last line of defence. app/main.cpp
// calls wWinMain; a test driver calls it too, with a probe that injects a
// fault at one step. Main thread only.

#include <functional>

#include <QApplication>
#include <QString>

// The steps where the probe is called.
enum class eEntryStep {
    StartUp,    // inside the guarded region, before the start-up sequence
    MainWindow, // the main window made, before the loop
};
using TEntryProbe = std::function<void(eEntryStep)>;

// The application object: an exception that leaves an event handler is
// caught here once, logged and shown as the entry's handlers do, and the
// program goes on.
class TApplication : public QApplication
{
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The application object first, then the start-up object, the hidden
// image-list form, the start-up sequence, the main window and the loop;
// after the loop the settings are saved, the main window is deleted (its
// destructor runs the shut-down sequence; without a main window the entry
// runs it) and the image-list form freed.
// The arguments are read from argv through the file-name codec, each as the
// shell gave it. SIGTERM and SIGINT end the program: an open dialog closes
// as its close button closes it, then the main window closes as the user
// closes it, without its question, and the program ends. Returns the exit
// code: after a normal end 0, or in an unattended run its eRunExit code;
// the start-up's exit code when it stopped; 1 after an exception that
// reached it.
int wWinMain(int argc, char** argv, const TEntryProbe& probe = {});

// Logs the exception being handled (when the logger exists) and shows it:
// ExceptionEx unchanged; the run-time library's exceptions and any other
// std::exception at their own lines of "Quenlowe.cpp"; anything else as
// "Generic exception ...!". In an unattended run the run then ends, failed.
// Call only inside a catch block.
void HandleTopLevelException();

// Runs an event handler; its failure goes to the program's one top-level
// handler, as a failure of any other event handler does, and never leaves.
template <class F>
void Guarded(F&& handler)
{
    try {
        handler();
    } catch (...) {
        HandleTopLevelException();
    }
}

// The error dialog of the top-level handler: text 10110 (or "An error
// occurred." without the language manager), an empty line and the message
// in double quotes.
void ShowTopLevelError(const QString& message);
