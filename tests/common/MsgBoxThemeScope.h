#pragma once

// The theme values of the small dialogs (their panel and form colours, the
// panel's text colour and DefaultFont), set by a test and restored when the
// object goes.

#include "themes/Themes.h"

namespace testutil {

class TMsgBoxThemeScope
{
public:
    TMsgBoxThemeScope()
        : top_(gTheme.ColorMsgBoxTopBack)
        , bottom_(gTheme.ColorMsgBoxBottomBack)
        , font_(gTheme.ColorMsgBoxTopFont)
        , defaultFont_(gTheme.DefaultFont)
    {
    }
    ~TMsgBoxThemeScope()
    {
        gTheme.ColorMsgBoxTopBack = top_;
        gTheme.ColorMsgBoxBottomBack = bottom_;
        gTheme.ColorMsgBoxTopFont = font_;
        gTheme.DefaultFont = defaultFont_;
    }
    TMsgBoxThemeScope(const TMsgBoxThemeScope&) = delete;
    TMsgBoxThemeScope& operator=(const TMsgBoxThemeScope&) = delete;

private:
    TColor top_, bottom_, font_;
    TThemeFont defaultFont_;
};

} // namespace testutil
