#pragma once

// Tones of one hue and chroma, for generating colour schemes. Colours are worked out in
// CIE L*C*h (D65): tone is L* (0 black … 100 white), and where the wanted chroma does
// not fit into sRGB at a tone, the most chroma that fits is used, so the hue and the
// lightness stay exact.

#include <QColor>

class TonalPalette
{
public:
    TonalPalette(double hue, double chroma) : _hue(hue), _chroma(chroma) {}
    // A palette with the hue and chroma of the colour.
    static TonalPalette of(const QColor &color);

    double hue() const { return _hue; }
    double chroma() const { return _chroma; }
    QColor tone(double tone) const;

    // Conversions used by the generator and its tests.
    struct Lch
    {
        double l = 0;
        double c = 0;
        double h = 0; // degrees, 0 … 360
    };
    static Lch toLch(const QColor &color);
    // The colour for the values, or nothing when it lies outside sRGB.
    static bool fromLch(const Lch &lch, QColor *out);
    // WCAG contrast ratio of two opaque colours (1 … 21).
    static double contrast(const QColor &a, const QColor &b);

private:
    double _hue;
    double _chroma;
};
