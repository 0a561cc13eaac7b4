#pragma once

// The user's number format, read from the system locale once and kept here,
// the one place the helpers take it from. Start-up or a test may replace it
// (SetFormatSettings); every thread may read it.

#include <QLocale>
#include <QString>

struct TFormatSettings
{
    QString DecimalSeparator = QStringLiteral(".");
    QString ThousandSeparator = QStringLiteral(",");
};

TFormatSettings FormatSettingsFromLocale(const QLocale& locale);

// A copy of the current settings; the system locale's at the first call
// unless SetFormatSettings came first.
TFormatSettings GetFormatSettings();
void SetFormatSettings(const TFormatSettings& settings);
