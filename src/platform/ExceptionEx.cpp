#include "platform/ExceptionEx.h"

ExceptionEx::ExceptionEx(const QString& sourceFile, int line, const QString& function, const QString& message,
                         int level, const QString& details, int code)
    : Message(message)
    , SourceFile(sourceFile)
    , Line(line)
    , Function(function)
    , Code(code)
    , Level(level)
    , Details(details)
{
}

ExceptionEx ExceptionEx::FromException(const QString& sourceFile, int line, const QString& function,
                                       const std::exception& e, int level, const QString& details, int code)
{
    return ExceptionEx(sourceFile, line, function, QString::fromUtf8(e.what()), level, details, code);
}
