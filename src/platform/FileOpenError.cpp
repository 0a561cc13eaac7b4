#include "platform/FileOpenError.h"

#include "platform/WinError.h"

EFOpenError::EFOpenError(const QString& path, int errorCode)
    : Message(QStringLiteral("Cannot open file \"") + path + QStringLiteral("\". ") + WinErrorText(errorCode)),
      ErrorCode(errorCode), utf8(Message.toUtf8())
{
}

const char* EFOpenError::what() const noexcept
{
    return utf8.constData();
}
