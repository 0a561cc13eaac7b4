#pragma once

// Colours in hue, saturation and lightness, each 0 to 1 (hue: 0 red, 1/3
// green, 2/3 blue), and colours derived by moving in that space. Components
// are single precision; a channel 0 to 1 becomes v x 255 truncated.

#include "platform/Color.h"

// Keeps the RGB colour and its H, S, L in step. Belongs to its owner.
struct TColorHSL
{
    // Color is kept as given, high byte included; H, S, L come from its
    // three low bytes.
    void SetRGB(TColor color);
    // Color gets a high byte of 0.
    void SetHSL(float h, float s, float l);
    // Takes from color the components whose keep flag is false, then sets
    // Color from H, S, L.
    void ApplyColor(TColor color, bool keepLightness, bool keepSaturation, bool keepHue);

    float H = 0.0f;
    float S = 0.0f;
    float L = 0.0f;
    TColor Color = 0;
};

// The colour moved by the deltas, each component clamped to 0 to 1 (the hue
// is clamped, not wrapped).
TColor ShiftColorHSL(TColor color, float lightnessDelta, float saturationDelta, float hueDelta);

// Each component moved away from the middle: up by its delta above 0.5, down
// otherwise (0.5 included), then clamped to 0 to 1.
TColor StretchColorHSL(TColor color, float lightnessDelta, float saturationDelta, float hueDelta);
