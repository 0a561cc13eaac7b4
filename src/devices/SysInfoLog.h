#pragma once

// Private to the SysInfo unit: the source file its log entries and
// exceptions name, and its one way into the log (nothing is written while
// the program has no logger).

#include <QString>

class ExceptionEx;

inline const QString kSysInfoUnit = QStringLiteral("SysInfo.cpp");

void SysInfoLog(int line, const QString& function, const QString& description, int level, const QString& details,
                int code);
// The exception's own entry, unchanged.
void SysInfoLogException(const ExceptionEx& e);
