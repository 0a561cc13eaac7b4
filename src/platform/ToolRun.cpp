#include "platform/ToolRun.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <QStandardPaths>

#include "platform/ChildProcess.h"

namespace {

// How often a run with a stop flag looks at it.
constexpr std::chrono::milliseconds kStopPoll(20);

} // namespace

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
    std::atomic<bool> kill{false};
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    bool timedOut = false;
    bool stopped = false;
    std::thread watchdog([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
        std::unique_lock<std::mutex> guard(lock);
        while (!done) {
            if (stop != nullptr && stop->load()) {
                stopped = true;
                break;
            }
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) {
                timedOut = true;
                break;
            }
            // Without a stop flag, one wait to the limit.
            ended.wait_until(guard, stop != nullptr ? std::min(deadline, now + kStopPoll) : deadline);
        }
        if (!done)
            kill = true;
    });
    // Returns when the tool ends, or kills it and its group.
    run.exitCode = child.Wait(&kill);
    {
        const std::lock_guard<std::mutex> guard(lock);
        done = true;
    }
    ended.notify_all();
    watchdog.join();
    // With the group gone, every writer of the pipe is gone.
    reader.join();
    run.timedOut = timedOut;
    run.stopped = stopped;
    // env's own codes: the tool is gone, or may not be run.
    if (!env.isEmpty() && (run.exitCode == 126 || run.exitCode == 127))
        run.started = false;
    return run;
}
