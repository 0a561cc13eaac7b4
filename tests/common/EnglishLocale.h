#pragma once

// Names collate and dates read as in English (United States) while the scope
// lives, whatever the machine's locale; the locale before it comes back.

#include <QLocale>

namespace testutil {

class TEnglishLocaleScope
{
public:
    TEnglishLocaleScope() : saved_(QLocale()) { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~TEnglishLocaleScope() { QLocale::setDefault(saved_); }
    TEnglishLocaleScope(const TEnglishLocaleScope&) = delete;
    TEnglishLocaleScope& operator=(const TEnglishLocaleScope&) = delete;

private:
    QLocale saved_;
};

} // namespace testutil
