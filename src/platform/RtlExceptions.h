#pragma once

// The run-time library's own exceptions, which some helpers raise where the
// program lets them through to the caller: the base class `Exception`, the
// conversion error of number and date texts, and the error of an inflated
// stream that is not valid. They are not ExceptionEx: a caller that wants a
// log entry wraps them with ExceptionEx::FromException.

#include <exception>

#include <QByteArray>
#include <QString>

class Exception : public std::exception
{
public:
    explicit Exception(const QString& message);

    const char* what() const noexcept override;

    QString Message;

private:
    QByteArray utf8; // what() points into it
};

// A text that is not a number, a date that does not exist, a format text
// that does not fit its arguments.
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

// A zlib stream that cannot be inflated.
class EZDecompressionError : public Exception
{
public:
    using Exception::Exception;
};

// The run-time library's error classes that the program's last handler tells
// apart. Nothing on Linux raises them from a signal: a fault or a division
// by zero in our code is not turned into an exception. Code that checks a
// pointer or a divisor itself may throw them.
class EInvalidPointer : public Exception
{
public:
    using Exception::Exception;
};

class EAccessViolation : public Exception
{
public:
    using Exception::Exception;
};

// An integer division by zero.
class EDivByZero : public Exception
{
public:
    using Exception::Exception;
};

// A floating-point division by zero.
class EZeroDivide : public Exception
{
public:
    using Exception::Exception;
};
