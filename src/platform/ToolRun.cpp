#include "platform/ToolRun.h"

#include <algorithm>
#include <thread>

#include <QStandardPaths>

#include "platform/ChildProcess.h"
#include "platform/ExceptionEx.h"
#include "platform/FileNameCodec.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/WinError.h"
#include "platform/WinEvent.h"

namespace {

// What a tool wrote to its standard error, as a log entry's details.
QString ErrorsForLog(const QString& program, const QByteArray& errors)
{
    constexpr qsizetype kMaxLogged = 2048;
    QString text = ForeignTextForLog(DecodeFileName(errors.left(kMaxLogged)), true);
    if (errors.size() > kMaxLogged)
        text += QStringLiteral("...");
    return FileNameForLog(program) + QStringLiteral(":\n") + text;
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
    TChildProcess child;
    const bool started = env.isEmpty()
                             ? child.Start(program, arguments, eChildOutput::Pipes)
                             : child.Start(env, QStringList{QStringLiteral("LC_ALL=C"), program} + arguments,
                                           eChildOutput::Pipes);
    if (!started)
        return run;
    run.started = true;

    const qsizetype bound = std::max<qsizetype>(maxOutput, 0);
    // Once the tool is gone, what it started that left its group may hold
    // the pipes open: the reader takes what they hold and ends.
    std::thread reader([&child, &ended, &run, bound] { child.ReadPipes(*ended, run.output, &run.errors, bound); });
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
