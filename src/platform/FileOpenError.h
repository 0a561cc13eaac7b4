#pragma once

// The file stream's failure to open a file, which some helpers let through
// to their caller. Not an ExceptionEx: a caller that wants a log entry wraps
// it with ExceptionEx::FromException.

#include <exception>

#include <QByteArray>
#include <QString>

class EFOpenError : public std::exception
{
public:
    // Message: Cannot open file "<path>". <system error text>
    EFOpenError(const QString& path, int errorCode);

    const char* what() const noexcept override;

    QString Message;
    int ErrorCode;

private:
    QByteArray utf8; // what() points into it
};
