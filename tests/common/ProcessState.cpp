#include "common/ProcessState.h"

#include <chrono>
#include <thread>

#include <QFile>
#include <QString>

namespace testutil {

bool ProcessRuns(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The state follows the name, which is in parentheses.
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() && text[close + 2] != 'Z';
}

bool ProcessEnds(pid_t pid)
{
    for (int i = 0; i < 1000 && ProcessRuns(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !ProcessRuns(pid);
}

} // namespace testutil
