#include "lib/MemLeak.h"

#include "app/LogLevels.h"
#include "app/Logs.h"

TMemLeak gMemLeak;

void TMemLeak::Dump(QString& result, bool log)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    result = QStringLiteral("Memory Leak OFF");
    if (log && gLogs != nullptr)
        gLogs->Add(QStringLiteral("MemLeak.cpp"), __LINE__, QStringLiteral("Dump"),
                   QStringLiteral("MEMORY LEAK: result:"), eLogLevel::Error, result, -1, false);
}
