#pragma once

// The one exception the program throws for its own failures. It carries what a
// log entry needs, so a handler logs it unchanged and then decides whether to
// go on. Thrown by value, caught by reference.

#include <exception>

#include <QString>

class ExceptionEx
{
public:
    // Arguments follow the order of a log entry (TLogs::Add); code is -1 when
    // the failure has no system error code.
    ExceptionEx(const QString& sourceFile, int line, const QString& function, const QString& message,
                int level, const QString& details, int code);

    // Wraps a caught exception of the platform: Message is a copy of its text.
    static ExceptionEx FromException(const QString& sourceFile, int line, const QString& function,
                                     const std::exception& e, int level, const QString& details, int code);

    QString Message;
    QString SourceFile;
    int Line;
    QString Function;
    int Code;
    int Level;
    QString Details;
};
