#include "lib/MemLeak.h"

#include "platform/LogLevels.h"
#include "platform/LogSink.h"

TMemLeak gMemLeak;

namespace {

const QString kTrackingOff = QStringLiteral("Memory Leak OFF");

} // namespace

void TMemLeak::Dump(QString& result, bool log)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    result = kTrackingOff;
    // "Tracking off" is no finding: an Error entry for it at every clean exit
    // would read as a fault to anyone opening the log.
    if (log && result != kTrackingOff)
        LogAdd(QStringLiteral("MemLeak.cpp"), __LINE__, QStringLiteral("Dump"), QStringLiteral("MEMORY LEAK: result:"),
               eLogLevel::Error, result);
}
