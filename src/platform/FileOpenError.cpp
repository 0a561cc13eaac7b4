#include "platform/FileOpenError.h"

#include "platform/WinError.h"

EFOpenError::EFOpenError(const QString& path, int errorCode)
    : Exception(QStringLiteral("Cannot open file \"") + path + QStringLiteral("\". ") + WinErrorText(errorCode))
    , ErrorCode(errorCode)
{
}
