/*
 * Converts between sRGB colours and lightness, chroma and hue, and picks tones of one hue from
 * them. toLch() undoes the sRGB curve, goes to XYZ relative to the white point and then to Lab;
 * lchToLinear() runs the same path backwards and reports whether the result fits. tone() builds on
 * that test to reduce chroma until a colour can be shown.
 */
#include "ui/tonal_palette.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kWhiteX = 0.95047;
constexpr double kWhiteY = 1.0;
constexpr double kWhiteZ = 1.08883;

double linearise(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double delinearise(double c)
{
    return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

double labF(double t)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double k = 24389.0 / 27.0;
    return t > e ? std::cbrt(t) : (k * t + 16.0) / 116.0;
}

double labFInverse(double f)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double k = 24389.0 / 27.0;
    const double f3 = f * f * f;
    // Compares the cube with the same limit as labF(), so each value goes back through the branch
    // it came from.
    return f3 > e ? f3 : (116.0 * f - 16.0) / k;
}

// Linear sRGB of L*C*h; false when a channel leaves 0..1 (beyond rounding).
bool lchToLinear(const TonalPalette::Lch &lch, double rgb[3])
{
    const double hr = lch.h * std::numbers::pi / 180.0;
    const double a = lch.c * std::cos(hr);
    const double b = lch.c * std::sin(hr);
    const double fy = (lch.l + 16.0) / 116.0;
    const double fx = fy + a / 500.0;
    const double fz = fy - b / 200.0;
    const double x = labFInverse(fx) * kWhiteX;
    const double y = labFInverse(fy) * kWhiteY;
    const double z = labFInverse(fz) * kWhiteZ;
    rgb[0] = 3.2404542 * x - 1.5371385 * y - 0.4985314 * z;
    rgb[1] = -0.9692660 * x + 1.8760108 * y + 0.0415560 * z;
    rgb[2] = 0.0556434 * x - 0.2040259 * y + 1.0572252 * z;
    // Lets rounding noise at the gamut's edge pass: -0.00005 is accepted and clamped to 0, while
    // -0.001 means the colour doesn't fit.
    constexpr double tolerance = 1e-4;
    for (int i = 0; i < 3; ++i) {
        if (rgb[i] < -tolerance || rgb[i] > 1.0 + tolerance) {
            return false;
        }
        rgb[i] = std::clamp(rgb[i], 0.0, 1.0);
    }
    return true;
}

double relativeLuminance(const QColor &c)
{
    return 0.2126 * linearise(c.redF()) + 0.7152 * linearise(c.greenF()) +
           0.0722 * linearise(c.blueF());
}

} // namespace

TonalPalette TonalPalette::of(const QColor &color)
{
    const Lch lch = toLch(color);
    return TonalPalette(lch.h, lch.c);
}

TonalPalette::Lch TonalPalette::toLch(const QColor &color)
{
    const double r = linearise(color.redF());
    const double g = linearise(color.greenF());
    const double b = linearise(color.blueF());
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / kWhiteX;
    const double y = (0.2126729 * r + 0.7151522 * g + 0.0721750 * b) / kWhiteY;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / kWhiteZ;
    const double fx = labF(x);
    const double fy = labF(y);
    const double fz = labF(z);
    const double l = 116.0 * fy - 16.0;
    const double aa = 500.0 * (fx - fy);
    const double bb = 200.0 * (fy - fz);
    double h = std::atan2(bb, aa) * 180.0 / std::numbers::pi;
    // atan2 gives -180 to 180 degrees; a hue of -90 becomes 270.
    if (h < 0) {
        h += 360.0;
    }
    return {l, std::hypot(aa, bb), h};
}

bool TonalPalette::fromLch(const Lch &lch, QColor *out)
{
    double rgb[3];
    if (!lchToLinear(lch, rgb)) {
        return false;
    }
    // With a null pointer the call only tests whether the colour fits, which is how tone() uses it
    // while bisecting.
    if (out) {
        *out = QColor::fromRgbF(float(delinearise(rgb[0])), float(delinearise(rgb[1])),
                                float(delinearise(rgb[2])));
        // Round through 8-bit channels: the scheme's colours are ARGB values.
        *out = QColor(out->rgb());
    }
    return true;
}

QColor TonalPalette::tone(double tone) const
{
    const double l = std::clamp(tone, 0.0, 100.0);
    if (l <= 0.0) {
        return QColor(0, 0, 0);
    }
    if (l >= 100.0) {
        return QColor(255, 255, 255);
    }
    QColor result;
    if (fromLch({l, _chroma, _hue}, &result)) {
        return result;
    }
    // Chroma is monotone inside the gamut for a fixed L and h: bisect for the most that fits.
    double low = 0.0;
    double high = _chroma;
    // Each round halves the interval, so 24 rounds narrow a chroma of 100 to about 0.000006. low
    // is either 0, a plain grey, or a chroma that passed the test, which is why the final colour
    // is built from it and not from high.
    for (int i = 0; i < 24; ++i) {
        const double mid = (low + high) / 2.0;
        if (fromLch({l, mid, _hue}, nullptr)) {
            low = mid;
        } else {
            high = mid;
        }
    }
    fromLch({l, low, _hue}, &result);
    return result;
}

double TonalPalette::contrast(const QColor &a, const QColor &b)
{
    double la = relativeLuminance(a);
    double lb = relativeLuminance(b);
    if (la < lb) {
        std::swap(la, lb);
    }
    // The lighter colour is on top, so argument order doesn't matter. White on black gives 1.05 /
    // 0.05 = 21, equal colours give 1.
    return (la + 0.05) / (lb + 0.05);
}
