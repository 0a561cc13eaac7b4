#include "lib/MemLeak.h"

#include "platform/LogLevels.h"
#include "platform/LogSink.h"

TMemLeak gMemLeak;

void TMemLeak::Dump(QString& result, bool log)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    result = QStringLiteral("Memory Leak OFF");
    if (log)
        LogAdd(QStringLiteral("MemLeak.cpp"), __LINE__, QStringLiteral("Dump"), QStringLiteral("MEMORY LEAK: result:"),
               eLogLevel::Error, result);
}
