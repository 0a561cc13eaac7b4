#include "platform/ToolRun.h"

#include <algorithm>
#include <thread>

#include <QStandardPaths>

#include "platform/ChildProcess.h"
#include "platform/WinError.h"

sToolRun RunBoundedTool(const QString& program, const QStringList& arguments, int timeoutMs,
                        const std::atomic<bool>* stop, qsizetype maxOutput)
{
    sToolRun run;
    if (stop != nullptr && stop->load()) {
        run.stopped = true;
        return run;
    }
    static const QString env = QStandardPaths::findExecutable(QStringLiteral("env"));
    TChildProcess child;
    const bool started = env.isEmpty()
                             ? child.Start(program, arguments, eChildOutput::Pipe)
                             : child.Start(env, QStringList{QStringLiteral("LC_ALL=C"), program} + arguments,
                                           eChildOutput::Pipe);
    if (!started)
        return run;
    run.started = true;

    const qsizetype bound = std::max<qsizetype>(maxOutput, 0);
    std::thread reader([&child, &run, bound] {
        char buffer[4096];
        for (;;) {
            const qsizetype n = child.ReadOutput(buffer, sizeof buffer);
            if (n <= 0)
                return;
            if (run.output.size() < bound)
                run.output.append(buffer, std::min(n, bound - run.output.size()));
        }
    });
    // Returns when the tool ends, or kills it and its group at the limit or
    // once stop is set.
    run.exitCode = child.Wait(stop, std::max(timeoutMs, 0));
    if (run.exitCode < 0) {
        const int error = GetLastError();
        run.timedOut = error == ERROR_TIMEOUT;
        run.stopped = error == ERROR_CANCELLED;
    }
    // With the group gone, every writer of the pipe is gone.
    reader.join();
    // env's own codes: the tool is gone, or may not be run.
    if (!env.isEmpty() && (run.exitCode == 126 || run.exitCode == 127))
        run.started = false;
    return run;
}
