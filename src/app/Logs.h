#pragma once

// The program's one logger. Every entry carries its source file, line and
// function, an English description, a level, optional details and an
// optional system error code. Entries whose level passes the mask are
// numbered, time-stamped and written at once to "Logs.dat" in the folder given
// at construction, or kept back (deferred) and written just before the closing
// entry. Worker threads log directly or hand an entry to the main window
// (WM_LogFromThread), which passes it back through AddPosted on the main
// thread. At the end of the run the log is zipped into "Logs.zip".
//
// Thread-safety: the Add operations, AddFromThread and AddPosted may be called
// on any thread; one lock serialises the numbering, composing and writing of
// entries, so ids rise in file order and entries never interleave. Construct
// and destroy on the main thread; the destructor writes its last entries under
// the same lock, and entries that arrive after it has closed the file are
// dropped.
//
// Lifetime: the logger is the sink of platform/LogSink.h from the end of its
// construction to the start of its destruction, and every layer logs through
// LogAdd. The destructor first removes the sink, which waits until no LogAdd
// is inside the logger any more; only then does it write its last entries and
// free itself. So a thread that logs through LogAdd never reaches a freed
// logger. gLogs is for the main thread, which makes and frees the logger;
// other threads never read it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>

#include <QString>
#include <QStringList>

#include "platform/FileAccess.h"
#include "platform/LogSink.h"
#include "platform/WinMessages.h"

class ExceptionEx;

// A log entry handed to the main window by a worker thread.
constexpr unsigned WM_LogFromThread = WM_USER + 48;

// The fields of a handed-over entry, as TLogs::Add takes them.
struct TLogPost
{
    QString sourceFile;
    int line;
    QString function;
    QString description;
    int level;
    QString details;
    int errorCode;
    bool defer;
};

class TLogs final : public TLogSink
{
public:
    // levelIndex 0 to 3 selects the mask 0, 0x31, 0x37 or 0x77 (any other value
    // the mask of 2). Creates folder if needed and "Logs.dat" in it and writes
    // the opening entries, which print the banner and the run's start time
    // (FILETIME, UTC); throws ExceptionEx when the folder or the file cannot be
    // created. A "Logs.zip" of an earlier run is deleted first. Then installs
    // itself as the log sink.
    TLogs(int levelIndex, bool scramble, const QString& folder, std::uint64_t startTime, const QString& banner);
    // The same with the present time and an empty banner (tests, tools).
    TLogs(int levelIndex, bool scramble, const QString& folder);
    // Removes itself as the log sink (waiting for the entries in progress),
    // writes what is still handed over and the deferred entries, then the
    // closing entry; closes the file, zips it into "Logs.zip" and deletes it
    // (kept when the archive cannot be made).
    ~TLogs();

    TLogs(const TLogs&) = delete;
    TLogs& operator=(const TLogs&) = delete;

    // errorCode -1 for none. An entry whose level fails the mask is dropped
    // and uses no id.
    void Add(const QString& sourceFile, int line, const QString& function, const QString& description, int level,
             const QString& details, int errorCode, bool defer) override;
    bool Wants(int level) const override { return (level & LevelMask()) != 0; }
    void AddException(const ExceptionEx& e, bool defer);
    void AddSysException(const QString& sourceFile, int line, const QString& function, const std::exception& e,
                         int level, const QString& details, int errorCode, bool defer);
    // Hands the entry to the window set by SetWindow, after delayMs; without a
    // window it is written at once (never deferred). The caller does not wait.
    void AddFromThread(const QString& sourceFile, int line, const QString& function, const QString& description,
                       int level, const QString& details, int errorCode, bool defer, int delayMs) override;
    // The window's handler of WM_LogFromThread: logs the entry handed over,
    // with its own defer flag. Other messages are ignored.
    void AddPosted(unsigned msg, WPARAM wParam, LPARAM lParam);

    // Stores the index; 0 to 3 also select their mask, others keep the mask.
    void SetLevel(int levelIndex);
    void SetWindow(HWND window);
    // "Info", "Warning", "Error", "Debug", "DebugRel", "Init", "Verbose"; "???" otherwise.
    static QString LevelName(int level);
    // Writes the deferred entries in the order they were made and empties the list.
    void FlushDeferred();

    int LevelIndex() const { return levelIndex_.load(std::memory_order_relaxed); }
    int LevelMask() const { return levelMask_.load(std::memory_order_relaxed); }
    const QString& LogFileName() const { return logFileName_; }
    const QString& ZipFileName() const { return zipFileName_; }

private:
    void OpenLogFile(const QString& folder, std::uint64_t startTime, const QString& banner);
    void AddLocked(const QString& sourceFile, int line, const QString& function, const QString& description,
                   int level, const QString& details, int errorCode, bool defer);
    void FlushDeferredLocked();
    void WriteEntry(QString text);
    void CloseAndZip();

    std::atomic<HWND> hWndPost_{};
    int nextId_ = 0;
    std::mutex lock_;
    std::chrono::steady_clock::time_point startTick_;
    QString logFileName_;
    QString zipFileName_;
    TFileHandle hFile_;
    std::atomic<int> levelIndex_;
    QStringList deferred_;
    std::atomic<int> levelMask_;
    bool scramble_;
    // Entries handed to the window and not yet back, by hand-over number:
    // the destructor writes what the window never passed back.
    std::map<std::uint64_t, TLogPost> handedOver_;
};

// The program's logger; null before start-up creates it and after shut-down.
// Main thread only (see Lifetime above).
extern TLogs* gLogs;
