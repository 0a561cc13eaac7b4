#pragma once

// Waits for the results' look on the disk: the look's end (the results'
// onFilesChecked) quits the event loop the test runs meanwhile.

#include <cstdint>
#include <utility>

#include <QEventLoop>
#include <QTimer>

#include "results/ScanResults.h"

namespace testutil {

// Runs the main thread's events until the look under way has ended, at most
// limitMs: how many files it marked deleted; -1 when none was under way or
// it did not end in time.
inline int WaitForFileCheck(TScanResults& results, int limitMs = 120000)
{
    if (!results.IsCheckingFiles())
        return -1;
    int marked = -1;
    QEventLoop loop;
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    auto previous = std::move(results.onFilesChecked);
    results.onFilesChecked = [&marked, &loop](int count) {
        marked = count;
        loop.quit();
    };
    loop.exec();
    results.onFilesChecked = std::move(previous);
    return marked;
}

// Starts the look with the options and waits for its end as above; -1 when
// none started.
inline int CheckFilesAndWait(TScanResults& results, std::int32_t options, int limitMs = 120000)
{
    if (!results.CheckFilesOnDisk(options))
        return -1;
    return WaitForFileCheck(results, limitMs);
}

} // namespace testutil
