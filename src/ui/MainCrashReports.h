#pragma once

// The crash reports to the web service, part of the main window's unit: the
// application report, sent while the main window is built when the previous
// run died during a search, and the worker report, sent when a comparison
// worker of a search has crashed. Two settings decide: AS2S 0 or SC2S 0 sends
// nothing; SC2S 1 sends full details, any other value reduced ones. A report
// is one value, a run of tagged fields, packed and masked by the web client
// (gHttp) with the service key; its result is not examined. Each report logs
// "An event will be sent to Server!" before it is sent and "An event has
// been sent to Server!" once the exchange has ended, whatever it answered.

#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include <QString>

// The tags of the fields, what the program and its web service agree on.
struct sCrashReportTags
{
    QString version;     // the program's version
    QString width;       // the build's processor width
    QString computer;    // the short computer summary
    QString lastScan;    // the parameters of the last search
    QString files;       // the crash bookkeeping's short report
    QString description; // the file a crashed worker was processing
};
sCrashReportTags CrashReportTags();
// The request paths of the two reports.
QString AppliCrashReportPath();
QString ThreadCrashReportPath();

// "x64" for a build with 64-bit pointers, "x32" otherwise.
QString BuildWidthText();

// A worker's description (the file's path, a tab, "Size=" and the size)
// reduced to the file's extension: the text from the last "." of the file's
// name to its end, the size part left out; empty when the name has no ".".
QString ReducedCrashDescription(const QString& description);

// The reports' texts for the detail setting (SC2S): each field enclosed in
// its tags and passed through the web client's 8-bit form, so that what the
// code page cannot hold arrives as "?". The application report's fifth field
// (the bookkeeping's short report as loaded, none without gCrashFiles) comes
// only with detail 1; the worker report's description is reduced unless the
// detail is 1. The computer summary prints the settings' counters.
QString AppliCrashReport(std::int32_t detail);
QString ThreadCrashReport(const QString& description, std::int32_t detail);

// The application report, made on the calling thread (the main window's
// construction) and sent without waiting for the service. Raises ExceptionEx
// without a web client (gHttp), and what the computer summary raises.
void SendAppliCrashEventToServer();

// The worker reports of the main window. Each is sent on a thread of its own,
// so the window never waits for the web service; the client lets one request
// out at a time. Main thread only, but for the threads it owns.
class TCrashReporter
{
public:
    TCrashReporter() = default;
    // Waits for the report being sent, which the client's time-out bounds;
    // the reports still waiting for their turn are dropped, each logged.
    ~TCrashReporter();
    TCrashReporter(const TCrashReporter&) = delete;
    TCrashReporter& operator=(const TCrashReporter&) = delete;

    // The worker crash counter rises and is stored at once, whatever the
    // settings; then, when they allow it, the report is logged as coming and
    // goes out on a thread of its own. A failing counter write is logged and
    // the report still goes.
    void SendThreadCrashEventToServer(const QString& description);

private:
    void Send(const QString& description, std::int32_t detail);

    std::mutex lock_; // threads_ and closing_
    std::vector<std::thread> threads_;
    bool closing_ = false;
    // One report at a time: those that get their turn after the close are
    // dropped rather than sent.
    std::mutex sendLock_;
};
