#pragma once

// Logging from every layer. The program's logger (app's TLogs) installs itself
// here as the sink when it starts and removes itself when it ends; the code
// below it logs through LogAdd, which drops the entry while no sink is
// installed (before the start-up has made the logger, after the shut-down, in
// tests without one). In the manner of a logger handed to the readers, but
// reached without a parameter through every layer.
//
// Lifetime rule: RemoveLogSink returns only when every LogAdd that could have
// reached the removed sink has left it, and a LogAdd that begins after the
// removal cannot reach it. So the owner frees the sink right after removing
// it, whatever other threads are logging at that moment.
//
// Thread safety: every function may be called from any thread. A sink's own
// Add must neither install nor remove a sink (the removal would wait for
// itself).

#include <exception>

#include <QString>

class ExceptionEx;

class TLogSink
{
public:
    // An entry as the logger takes it: source file, line, function,
    // description, level (eLogLevel bits), details, system error code or -1,
    // and whether it waits for the end of the log.
    virtual void Add(const QString& sourceFile, int line, const QString& function, const QString& description,
                     int level, const QString& details, int errorCode, bool defer) = 0;
    // The same entry handed to the main thread after delayMs; a sink that
    // cannot hand it over writes it at once.
    virtual void AddFromThread(const QString& sourceFile, int line, const QString& function,
                               const QString& description, int level, const QString& details, int errorCode,
                               bool defer, int delayMs) = 0;
    // Whether an entry of level would be written: a caller whose entry is
    // costly to build asks first. Every level unless the sink says otherwise.
    virtual bool Wants(int /*level*/) const { return true; }

protected:
    ~TLogSink() = default;
};

// Makes sink the one that LogAdd reaches (replacing any other).
void InstallLogSink(TLogSink* sink);
// Withdraws sink when it is the one installed, then waits until no LogAdd is
// inside it any more (see the lifetime rule). Removing a sink that another
// replaced still waits for the entries that reached it.
void RemoveLogSink(TLogSink* sink);

// Hands the entry to the installed sink; nothing without one.
void LogAdd(const QString& sourceFile, int line, const QString& function, const QString& description, int level,
            const QString& details = QString(), int errorCode = -1, bool defer = false);
// An entry of the program's exception, its fields unchanged.
void LogAdd(const ExceptionEx& e, bool defer = false);
// An entry of a caught exception of the platform: its text is the description.
void LogAdd(const QString& sourceFile, int line, const QString& function, const std::exception& e, int level,
            const QString& details = QString(), int errorCode = -1, bool defer = false);
// Whether the installed sink writes entries of level; false without a sink.
bool LogWants(int level);
// Whether a sink is installed: an entry that must not be lost waits while
// none is.
bool LogSinkInstalled();
// The sink's AddFromThread; nothing without a sink.
void LogAddFromThread(const QString& sourceFile, int line, const QString& function, const QString& description,
                      int level, const QString& details, int errorCode, bool defer, int delayMs);
