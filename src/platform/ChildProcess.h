#pragma once

// Starting other programs with file names among their arguments. The program
// and every argument reach the system byte for byte through the file-name
// codec; QProcess re-encodes its texts through the locale, which changes the
// bytes of a name that is not valid UTF-8, so it is not used for these.
//
// Thread safety: any thread.

#include <atomic>
#include <cstdint>
#include <thread>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/FileAccess.h"

class TWinEvent;

// Every child started here and waited for dies with the thread that started
// it (a parent-death signal, SIGKILL): a program killed by the user leaves
// no tool writing on behind it. That thread therefore stays until the child
// has been waited for, as every caller here does. Only a detached program
// (StartProcessDetached) outlives us, as it is meant to.

// Runs the program (a path, or a name looked up in PATH) with its standard
// input, output and error on the null device, and waits for it to end. Its
// exit code, 255 when a signal ended it, or -1 with the last error set when
// it could not start (ERROR_INVALID_NAME when a text names nothing).
// input, when not empty, is the child's whole standard input instead (at
// most kMaxChildInput bytes, such as a password that must not appear on its
// command line); the child then runs in a session of its own, without a
// terminal, so that a tool that would ask the terminal reads the input.
int RunProcessAndWait(const QString& program, const QStringList& arguments, const QByteArray& input = QByteArray());
constexpr qsizetype kMaxChildInput = 4096;

// Starts the program in a session of its own, its standard streams shared
// with ours, and leaves it running. True when it started; otherwise false
// with the last error set.
bool StartProcessDetached(const QString& program, const QStringList& arguments);

// To be called in a child between its fork and its exec (QProcess's child
// modifier, with our process id taken before the start): the child gets
// SIGKILL when the thread that started it ends, and ends at once when
// parent is no longer its parent.
void DieWithParent(int parent);

// Where a child's standard output and standard error go.
enum class eChildOutput
{
    Null, // the null device
    File, // a descriptor the caller opened for writing (an output file)
    Pipe, // a pipe whose reading end ReadOutput or ReadPipes reads
    Pipes, // standard output into that pipe, standard error into one of its own (ReadPipes)
};

// One child program run with its standard input on the null device, so a
// tool that would ask a question meets the end of its input instead of
// waiting. The child leads a process group of its own: whatever it starts
// belongs to it, and is ended with it, so that no process of the run
// outlives Wait and no forgotten grandchild keeps the output pipe open. The
// object ends and reaps a child still running when it goes.
//
// Thread safety: one owner, the thread that starts the child, which is also
// the one that waits for it (a wait on another thread is refused: the child
// would die with its starting thread, were that one to end first).
// ReadOutput or ReadPipes may run on one other thread while the owner waits.
class TChildProcess
{
public:
    TChildProcess() = default;
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    // Starts the program (a path, or a name looked up in PATH) with its
    // arguments byte for byte; outputFd is the descriptor of
    // eChildOutput::File; folder, when not empty, is the child's current
    // folder (a path the program never parses). fileSizeLimit, when not
    // negative, is the largest file the child and what it starts may write:
    // a write past it fails (EFBIG) instead of growing the file. True when
    // it started, errno as it was before; otherwise false with the last error
    // set (ERROR_INVALID_NAME for a text that names nothing). One run an
    // object.
    bool Start(const QString& program, const QStringList& arguments, eChildOutput output, int outputFd = -1,
               const QString& folder = QString(), std::int64_t fileSizeLimit = -1);

    // Reads what the child wrote into the pipe: the count of bytes read, 0
    // once every writer has gone (the child's group has ended), -1 with the
    // last error set on failure or without a pipe.
    qsizetype ReadOutput(char* buffer, qsizetype size);

    // Waits for the child to end and reaps it; then ends what is left of its
    // process group. Its exit code, or 255 when a signal ended it. When
    // cancel (may be null) is set before the child ends, the child and its
    // group are killed and reaped at once and the result is -1 with the last
    // error ERROR_CANCELLED. When timeoutMs (not negative) passes first, the
    // same with ERROR_TIMEOUT. When writeLimit is not negative, the bytes the
    // child writes (the system's count of its writes, files and pipes alike,
    // with those of the programs it started once it has reaped them) are
    // watched every few milliseconds: past
    // the limit, the same with ERROR_DISK_QUOTA_EXCEEDED, also when the child
    // passed it just before it ended. A child that writes faster than the
    // watch looks passes the limit by what it writes between two looks. -1
    // with ERROR_INVALID_PARAMETER when nothing runs; -1 with
    // ERROR_INVALID_THREAD_ID, logged, on another thread than the one that
    // started it, the child left as it is.
    int Wait(const std::atomic<bool>* cancel = nullptr, int timeoutMs = -1, std::int64_t writeLimit = -1);

    // The child's process id; -1 when none runs.
    int Pid() const { return pid_; }

    // Reads the pipes, for a reader on a thread of its own while the owner
    // waits: standard output into output, standard error (Pipes) into errors
    // (null: read and dropped), each kept up to bound; what comes after is
    // read and dropped, so that the child never waits on a full pipe.
    // Returns once every writer has gone; once ended is set (the owner sets
    // it when Wait has returned: the child is gone and its group killed), as
    // soon as what the pipes held then has been read, as a process that left
    // the child's group may hold them open for ever.
    void ReadPipes(const TWinEvent& ended, QByteArray& output, QByteArray* errors, qsizetype bound) const;

private:
    // Kills the group, reaps the child; its wait status.
    int Reap(bool kill);

    int pid_ = -1;
    TFileHandle pidFd_;  // readable once the child has ended
    TFileHandle pipeRead_;
    TFileHandle errorRead_;
    std::thread::id starter_;
};
