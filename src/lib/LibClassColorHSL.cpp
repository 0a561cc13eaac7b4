#include "lib/LibClassColorHSL.h"

#include <algorithm>

namespace {

struct sHSL
{
    float H, S, L;
};

// Components and intermediate values are kept in single precision; each
// expression is evaluated in double before it is stored, so that, say, a
// lightness of 1 gives exactly white whatever the saturation.
sHSL RgbToHsl(TColor color)
{
    const float r = static_cast<float>((color & 0xFF) / 255.0);
    const float g = static_cast<float>(((color >> 8) & 0xFF) / 255.0);
    const float b = static_cast<float>(((color >> 16) & 0xFF) / 255.0);
    const float max = std::max({r, g, b});
    const float min = std::min({r, g, b});
    sHSL hsl{0.0f, 0.0f, static_cast<float>((double(max) + min) * 0.5)};
    if (max == min)
        return hsl;
    const float d = static_cast<float>(double(max) - min);
    hsl.S = static_cast<float>(hsl.L > 0.5f ? d / (2.0 - max - min) : d / (double(max) + min));
    float h;
    if (max == r)
        h = static_cast<float>((double(g) - b) / d + (g < b ? 6.0 : 0.0));
    else if (max == g)
        h = static_cast<float>((double(b) - r) / d + 2.0);
    else
        h = static_cast<float>((double(r) - g) / d + 4.0);
    hsl.H = static_cast<float>(h / 6.0);
    return hsl;
}

// Truncated to 0 to 255, so that components outside 0 to 1 given to SetHSL
// never spill into the neighbouring channel.
int ToChannel(double v)
{
    if (!(v >= 0.0))
        return 0;
    return v >= 255.0 ? 255 : static_cast<int>(v);
}

int ChannelOf(float p, float q, float t)
{
    if (t < 0)
        t += 1.0f;
    if (t > 1)
        t -= 1.0f;
    double v;
    if (t < 1.0 / 6.0)
        v = p + (double(q) - p) * 6.0 * t;
    else if (t < 1.0 / 2.0)
        v = q;
    else if (t < 2.0 / 3.0)
        v = p + (double(q) - p) * (2.0 / 3.0 - t) * 6.0;
    else
        v = p;
    return ToChannel(v * 255.0);
}

TColor HslToRgb(float h, float s, float l)
{
    int red, green, blue;
    if (s == 0) {
        red = green = blue = ToChannel(l * 255.0);
    } else {
        const float q = static_cast<float>(l < 0.5f ? l * (1.0 + s) : double(l) + s - double(l) * s);
        const float p = static_cast<float>(2.0 * l - q);
        red = ChannelOf(p, q, static_cast<float>(h + 1.0 / 3.0));
        green = ChannelOf(p, q, h);
        blue = ChannelOf(p, q, static_cast<float>(h - 1.0 / 3.0));
    }
    return red + green * 256 + blue * 65536;
}

float Clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

} // namespace

void TColorHSL::SetRGB(TColor color)
{
    Color = color;
    const sHSL hsl = RgbToHsl(color);
    H = hsl.H;
    S = hsl.S;
    L = hsl.L;
}

void TColorHSL::SetHSL(float h, float s, float l)
{
    H = h;
    S = s;
    L = l;
    Color = HslToRgb(h, s, l);
}

void TColorHSL::ApplyColor(TColor color, bool keepLightness, bool keepSaturation, bool keepHue)
{
    const sHSL hsl = RgbToHsl(color);
    if (!keepLightness)
        L = hsl.L;
    if (!keepSaturation)
        S = hsl.S;
    if (!keepHue)
        H = hsl.H;
    SetHSL(H, S, L);
}

TColor ShiftColorHSL(TColor color, float lightnessDelta, float saturationDelta, float hueDelta)
{
    const sHSL hsl = RgbToHsl(color);
    return HslToRgb(Clamp01(hsl.H + hueDelta), Clamp01(hsl.S + saturationDelta), Clamp01(hsl.L + lightnessDelta));
}

TColor StretchColorHSL(TColor color, float lightnessDelta, float saturationDelta, float hueDelta)
{
    const auto stretch = [](float v, float delta) { return Clamp01(v > 0.5f ? v + delta : v - delta); };
    const sHSL hsl = RgbToHsl(color);
    return HslToRgb(stretch(hsl.H, hueDelta), stretch(hsl.S, saturationDelta), stretch(hsl.L, lightnessDelta));
}
