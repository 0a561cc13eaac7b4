#pragma once

// A desktop tool run to its end within a time limit (smbclient, gio,
// avahi-browse): a child process (platform/ChildProcess.h) in the C locale,
// so its messages are the ones its caller reads, with no input, its standard
// output and its standard error read apart, each kept up to a bound (what
// it wrote to standard error is logged). A tool still running at its time
// limit, or when its caller's stop flag is set, is killed with its process
// group; what it started that left the group may hold its output open, but
// never past the limit: the reading ends then, or once the tool is gone and
// its output has been read.
//
// Thread safety: any thread; the calling thread waits for the tool (and
// starts it, so a child that dies with the thread that started it lives
// exactly as long as the wait).

#include <atomic>

#include <QByteArray>
#include <QString>
#include <QStringList>

// A tool's listing is a few lines an entry; more than this is not a listing.
constexpr qsizetype kMaxToolOutput = 1 << 20;

struct sToolRun
{
    // False when the tool could not be run (not there, or not a program).
    bool started = false;
    // Killed at the time limit.
    bool timedOut = false;
    // Killed, or never started, because stop was set.
    bool stopped = false;
    int exitCode = -1;
    // Standard output as written, the first maxOutput bytes.
    QByteArray output;
    // Standard error as written, the first maxOutput bytes.
    QByteArray errors;
};

// Runs program with arguments for at most timeoutMs; stop (may be null) ends
// the run early once it is set. What the tool writes past maxOutput is read
// and dropped, so the tool never waits on a full pipe.
sToolRun RunBoundedTool(const QString& program, const QStringList& arguments, int timeoutMs,
                        const std::atomic<bool>* stop = nullptr, qsizetype maxOutput = kMaxToolOutput);
