#include "platform/ToolRun.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include <poll.h>
#include <unistd.h>

#include <QStandardPaths>

#include "platform/ChildProcess.h"
#include "platform/ExceptionEx.h"
#include "platform/FileNameCodec.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/WinError.h"
#include "platform/WinEvent.h"

namespace {

using TClock = std::chrono::steady_clock;

// What a tool wrote to its standard error, as a log entry's details.
QString ErrorsForLog(const QString& program, const QByteArray& errors)
{
    constexpr qsizetype kMaxLogged = 2048;
    QString text = ForeignTextForLog(DecodeFileName(errors.left(kMaxLogged)), true);
    if (errors.size() > kMaxLogged)
        text += QStringLiteral("...");
    return FileNameForLog(program) + QStringLiteral(":\n") + text;
}

// Reads the tool's standard output and error into run until both reach
// their end, or until the deadline; once ended is set (the tool is gone and
// its group killed) only until what is in the pipes has been read, as a
// process that left the group may hold them open for ever.
void ReadTool(const TChildProcess& child, const TWinEvent& ended, TClock::time_point deadline, qsizetype bound,
              sToolRun& run)
{
    pollfd fds[3] = {{child.OutputFd(), POLLIN, 0}, {child.ErrorFd(), POLLIN, 0}, {ended.Handle(), POLLIN, 0}};
    QByteArray* targets[2] = {&run.output, &run.errors};
    bool draining = false;
    char buffer[4096];
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        const auto now = TClock::now();
        if (now >= deadline)
            return;
        const int waitMs =
            draining ? 0 : int(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
        const int ready = ::poll(fds, draining ? 2 : 3, waitMs);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (ready == 0) {
            if (draining)
                return; // all that the tool wrote has been read
            continue;
        }
        if (!draining && fds[2].revents != 0)
            draining = true;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                fds[i].fd = -1; // poll passes over it from now on
                continue;
            }
            QByteArray& target = *targets[i];
            if (target.size() < bound)
                target.append(buffer, std::min<qsizetype>(n, bound - target.size()));
        }
    }
}

} // namespace

sToolRun RunBoundedTool(const QString& program, const QStringList& arguments, int timeoutMs,
                        const std::atomic<bool>* stop, qsizetype maxOutput)
{
    sToolRun run;
    if (stop != nullptr && stop->load()) {
        run.stopped = true;
        return run;
    }
    std::unique_ptr<TWinEvent> ended;
    try {
        ended = std::make_unique<TWinEvent>(false);
    } catch (const ExceptionEx&) {
        return run; // no descriptor left to wait with
    }
    static const QString env = QStandardPaths::findExecutable(QStringLiteral("env"));
    const int limitMs = std::max(timeoutMs, 0);
    const auto deadline = TClock::now() + std::chrono::milliseconds(limitMs);
    TChildProcess child;
    const bool started = env.isEmpty()
                             ? child.Start(program, arguments, eChildOutput::Pipes)
                             : child.Start(env, QStringList{QStringLiteral("LC_ALL=C"), program} + arguments,
                                           eChildOutput::Pipes);
    if (!started)
        return run;
    run.started = true;

    const qsizetype bound = std::max<qsizetype>(maxOutput, 0);
    std::thread reader([&child, &ended, &run, deadline, bound] { ReadTool(child, *ended, deadline, bound, run); });
    // Returns when the tool ends, or kills it and its group at the limit or
    // once stop is set.
    run.exitCode = child.Wait(stop, limitMs);
    if (run.exitCode < 0) {
        const int error = GetLastError();
        run.timedOut = error == ERROR_TIMEOUT;
        run.stopped = error == ERROR_CANCELLED;
    }
    ended->Set();
    reader.join();
    // env's own codes: the tool is gone, or may not be run.
    if (!env.isEmpty() && (run.exitCode == 126 || run.exitCode == 127))
        run.started = false;
    if (!run.errors.isEmpty())
        LogAdd(QStringLiteral("ToolRun"), __LINE__, QStringLiteral("RunBoundedTool"),
               QStringLiteral("The tool wrote to its standard error"), eLogLevel::Verbose,
               ErrorsForLog(program, run.errors), run.exitCode);
    return run;
}
