#include "platform/RtlExceptions.h"

Exception::Exception(const QString& message)
    : Message(message)
    , utf8(message.toUtf8())
{
}

const char* Exception::what() const noexcept
{
    return utf8.constData();
}
