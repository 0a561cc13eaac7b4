#include "lib/LibClassColorHSL.h"

#include <gtest/gtest.h>

namespace {

TColor Rgb(int r, int g, int b)
{
    return r | (g << 8) | (b << 16);
}

} // namespace

TEST(ColorHSL, RgbToHslAndBack)
{
    struct Case
    {
        TColor color;
        float h, s, l;
        bool roundTrip; // truncation may cost others one step
    };
    const Case cases[] = {
        {Rgb(255, 0, 0), 0.0f, 1.0f, 0.5f, true},
        {Rgb(0, 255, 0), 1.0f / 3, 1.0f, 0.5f, true},
        {Rgb(0, 0, 255), 2.0f / 3, 1.0f, 0.5f, true},
        {Rgb(153, 102, 51), 1.0f / 12, 0.5f, 0.4f, false},
        {Rgb(255, 0, 255), 5.0f / 6, 1.0f, 0.5f, false}, // red maximum with green below blue
        {Rgb(0, 0, 0), 0.0f, 0.0f, 0.0f, true},
        {Rgb(255, 255, 255), 0.0f, 0.0f, 1.0f, true},
        {Rgb(128, 128, 128), 0.0f, 0.0f, 128.0f / 255, false},
    };
    for (const Case& c : cases) {
        TColorHSL hsl;
        hsl.SetRGB(c.color);
        EXPECT_NEAR(hsl.H, c.h, 1e-6) << std::hex << c.color;
        EXPECT_NEAR(hsl.S, c.s, 1e-6) << std::hex << c.color;
        EXPECT_NEAR(hsl.L, c.l, 1e-6) << std::hex << c.color;
        EXPECT_EQ(hsl.Color, c.color);
        TColorHSL back;
        back.SetHSL(hsl.H, hsl.S, hsl.L);
        for (int shift : {0, 8, 16}) {
            const int channel = (back.Color >> shift) & 0xFF;
            const int expected = (c.color >> shift) & 0xFF;
            EXPECT_TRUE(channel == expected || (!c.roundTrip && channel == expected - 1))
                << std::hex << c.color << " -> " << back.Color;
        }
    }
}

TEST(ColorHSL, GreysTruncateAndTheHighByte)
{
    TColorHSL grey;
    grey.SetHSL(0.0f, 0.0f, 0.3f);
    EXPECT_EQ(grey.Color, Rgb(76, 76, 76)); // 76.5 truncated

    TColorHSL flagged;
    flagged.SetRGB(static_cast<TColor>(0x1F0000FF)); // red with a high byte
    EXPECT_EQ(flagged.Color, 0x1F0000FF);
    EXPECT_FLOAT_EQ(flagged.H, 0.0f);
    EXPECT_FLOAT_EQ(flagged.S, 1.0f);
    flagged.SetHSL(flagged.H, flagged.S, flagged.L);
    EXPECT_EQ(flagged.Color, Rgb(255, 0, 0));
    EXPECT_EQ(ShiftColorHSL(static_cast<TColor>(0x1F0000FF), 0, 0, 0), Rgb(255, 0, 0));
    EXPECT_EQ(StretchColorHSL(static_cast<TColor>(0x1F0000FF), 0, 0, 0), Rgb(255, 0, 0));
}

TEST(ColorHSL, ComponentsOutsideTheRangeStayInTheirChannel)
{
    TColorHSL over;
    over.SetHSL(0.0f, 2.0f, 0.9f);
    EXPECT_EQ(over.Color & ~0xFFFFFF, 0);
    EXPECT_EQ(over.Color & 0xFF, 255);
    TColorHSL under;
    under.SetHSL(0.5f, 0.0f, -0.5f);
    EXPECT_EQ(under.Color, 0);
}

TEST(ColorHSL, ApplyColorTakesTheComponentsNotKept)
{
    TColorHSL hsl;
    hsl.SetRGB(Rgb(0, 0, 255)); // H 2/3, S 1, L 0.5
    TColorHSL keepAll = hsl;
    keepAll.ApplyColor(Rgb(255, 0, 0), true, true, true);
    EXPECT_EQ(keepAll.Color, Rgb(0, 0, 255));

    TColorHSL takeHue = hsl;
    takeHue.ApplyColor(Rgb(0, 255, 0), true, true, false);
    EXPECT_EQ(takeHue.Color, Rgb(0, 255, 0));

    TColorHSL takeLightness = hsl;
    takeLightness.ApplyColor(Rgb(255, 255, 255), false, true, true);
    EXPECT_FLOAT_EQ(takeLightness.L, 1.0f);
    EXPECT_EQ(takeLightness.Color, Rgb(255, 255, 255));

    TColorHSL takeSaturation = hsl;
    takeSaturation.ApplyColor(Rgb(128, 128, 128), true, false, true);
    EXPECT_FLOAT_EQ(takeSaturation.S, 0.0f);
    EXPECT_EQ(takeSaturation.Color, Rgb(127, 127, 127)); // L 0.5 of blue, grey
}

TEST(ColorHSL, ShiftAndStretch)
{
    const TColor colors[] = {Rgb(153, 102, 51), Rgb(10, 200, 30), Rgb(0, 0, 0), Rgb(255, 255, 255)};
    for (TColor c : colors) {
        EXPECT_EQ(ShiftColorHSL(c, 1.0f, 0, 0), Rgb(255, 255, 255)) << std::hex << c;
        EXPECT_EQ(ShiftColorHSL(c, -1.0f, 0, 0), Rgb(0, 0, 0)) << std::hex << c;
    }
    // The hue stops at 1, which is red again.
    EXPECT_EQ(ShiftColorHSL(Rgb(0, 0, 255), 0, 0, 0.9f), Rgb(255, 0, 0));
    EXPECT_EQ(ShiftColorHSL(Rgb(0, 0, 255), 0, 0, -1.0f), Rgb(255, 0, 0));
    EXPECT_EQ(ShiftColorHSL(Rgb(255, 0, 0), 0, 0, 1.0f / 3), Rgb(0, 255, 0));
    EXPECT_EQ(ShiftColorHSL(Rgb(255, 0, 0), 0, -1.0f, 0), Rgb(127, 127, 127));

    // A grey stays grey: its saturation 0 is below the middle and clamped.
    EXPECT_EQ(StretchColorHSL(Rgb(100, 100, 100), 0, 0.5f, 0), Rgb(100, 100, 100));
    // Lightness above the middle goes up, below (and at) it goes down.
    EXPECT_EQ(StretchColorHSL(Rgb(200, 200, 200), 1.0f, 0, 0), Rgb(255, 255, 255));
    EXPECT_EQ(StretchColorHSL(Rgb(50, 50, 50), 1.0f, 0, 0), Rgb(0, 0, 0));
    EXPECT_EQ(StretchColorHSL(Rgb(255, 0, 0), 0.1f, 0, 0), ShiftColorHSL(Rgb(255, 0, 0), -0.1f, 0, 0)); // L 0.5
    // Saturation 1 stays 1; the hue of blue (above 0.5) goes up, of red (0) down.
    EXPECT_EQ(StretchColorHSL(Rgb(0, 0, 255), 0, 0.2f, 1.0f), Rgb(255, 0, 0));
    EXPECT_EQ(StretchColorHSL(Rgb(255, 0, 0), 0, 0.2f, 0.3f), Rgb(255, 0, 0));
}
