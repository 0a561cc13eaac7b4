#pragma once

// The file stream's failure to open a file, which some helpers let through
// to their caller. Not an ExceptionEx: a caller that wants a log entry wraps
// it with ExceptionEx::FromException.

#include <QString>

#include "platform/RtlExceptions.h"

class EFOpenError : public Exception
{
public:
    // Message: Cannot open file "<path>". <system error text>
    EFOpenError(const QString& path, int errorCode);

    int ErrorCode;
};
