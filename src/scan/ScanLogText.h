#pragma once

// Pieces of the log texts of a search's records.

#include <QString>

// "true" or "false".
inline QString LogBool(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Appends line and CR LF.
inline void LogLine(QString& text, const QString& line)
{
    text += line + QStringLiteral("\r\n");
}
