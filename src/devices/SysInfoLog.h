#pragma once

// Private to the SysInfo unit: the source file its log entries and
// exceptions name.

#include <QString>

inline const QString kSysInfoUnit = QStringLiteral("SysInfo.cpp");
