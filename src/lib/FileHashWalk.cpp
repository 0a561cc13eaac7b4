#include "lib/FileHashWalk.h"

#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "platform/WinError.h"

void CheckHashCoverage(const QString& unit, int percent)
{
    if (percent < 1 || percent > 100)
        throw ExceptionEx(unit, __LINE__, QStringLiteral("SetCoverage"), QStringLiteral("Coverage out of range!"),
                          eLogLevel::Error, QString::number(percent), ERROR_INVALID_PARAMETER);
}
