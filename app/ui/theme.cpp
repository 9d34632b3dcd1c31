/*
 * Builds the light and dark colour sets from a seed colour, holds the set on show and moves it
 * from one to the other. Values flow one way: a seed gives a ColorScheme, the scheme gives
 * AppColors and ThemeData, and Theme keeps a light set, a dark set and the current one that its
 * getters read. A brightness change either copies the target at once or holds the kit clock and
 * lets its ticks blend the current set towards the target. Each replacement of the current set
 * emits changed(). Fonts, line heights and the Qt palette are worked out on request from the
 * current state.
 */
#include "ui/theme.h"

#include "ui/fonts.h"
#include "ui/kit_clock.h"
#include "ui/tonal_palette.h"

#include <QApplication>
#include <QEasingCurve>
#include <algorithm>
#include <cmath>

namespace {

// Passed through QColor(QRgb), which ignores the alpha byte and gives an opaque colour.
constexpr QRgb kSeed = 0xFF0F5F4C;

// Does not clamp: a t outside 0..1 extrapolates, so blend() and lerpColor() limit it before
// calling.
double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

} // namespace

// The clamp keeps the product within the range setAlphaF() accepts. An alpha of 0.5 with opacity
// 0.35 becomes 0.175; an opacity above 1 can raise the alpha, but not past 1.
QColor withOpacity(const QColor &color, double opacity)
{
    QColor c = color;
    c.setAlphaF(float(std::clamp(color.alphaF() * opacity, 0.0, 1.0)));
    return c;
}

QColor blend(const QColor &base, const QColor &over, double opacity)
{
    const double a = std::clamp(opacity * over.alphaF(), 0.0, 1.0);
    return QColor::fromRgbF(float(lerp(base.redF(), over.redF(), a)),
                            float(lerp(base.greenF(), over.greenF(), a)),
                            float(lerp(base.blueF(), over.blueF(), a)), base.alphaF());
}

QColor lerpColor(const QColor &a, const QColor &b, double t)
{
    // At and beyond either end the input colour itself is returned, so a finished blend equals its
    // target exactly and t never extrapolates.
    if (t <= 0) {
        return a;
    }
    if (t >= 1) {
        return b;
    }
    // The channels are mixed without premultiplying by alpha, so the colour of a fully transparent
    // end still tints the steps between.
    return QColor::fromRgbF(
        float(lerp(a.redF(), b.redF(), t)), float(lerp(a.greenF(), b.greenF(), t)),
        float(lerp(a.blueF(), b.blueF(), t)), float(lerp(a.alphaF(), b.alphaF(), t)));
}

// Six tonal palettes are set up first, then each role picks one palette and a tone for the
// requested brightness. The hue is shared by all of them but the turned tertiary and the error
// palette.
ColorScheme ColorScheme::fromSeed(const QColor &seed, Brightness brightness)
{
    const TonalPalette source = TonalPalette::of(seed);
    const double hue = source.hue();
    // The floor applies to dull seeds only: a chroma of 20 is raised to 36, one of 50 stays 50.
    const TonalPalette p(hue, std::max(source.chroma(), 36.0));
    const TonalPalette s(hue, 16.0);
    // fmod wraps the turned hue back into the circle: 330 + 60 = 390 becomes 30.
    const TonalPalette t(std::fmod(hue + 60.0, 360.0), 24.0);
    const TonalPalette n(hue, 6.0);
    const TonalPalette nv(hue, 8.0);
    // Errors come from a fixed red with its own hue and chroma, so they stay red whatever the seed
    // is.
    const TonalPalette e = TonalPalette::of(QColor(0xFFB3261E));

    ColorScheme c;
    c.brightness = brightness;
    const bool light = brightness == Brightness::light;
    // Tones of each role: (light, dark).
    auto pick = [light](const TonalPalette &pal, double lightTone, double darkTone) {
        return pal.tone(light ? lightTone : darkTone);
    };
    // Each accent follows the same tone pattern. A colour and its "on" partner lie at least 60
    // tones apart in both modes (40 against 100, 80 against 20, 30 against 90), which keeps text
    // readable; changing one tone means checking its partner.
    c.primary = pick(p, 40, 80);
    c.onPrimary = pick(p, 100, 20);
    c.primaryContainer = pick(p, 90, 30);
    c.onPrimaryContainer = pick(p, 10, 90);
    c.secondary = pick(s, 40, 80);
    c.onSecondary = pick(s, 100, 20);
    c.secondaryContainer = pick(s, 90, 30);
    c.onSecondaryContainer = pick(s, 10, 90);
    c.tertiary = pick(t, 40, 80);
    c.onTertiary = pick(t, 100, 20);
    c.tertiaryContainer = pick(t, 90, 30);
    c.onTertiaryContainer = pick(t, 10, 90);
    c.error = pick(e, 40, 80);
    c.onError = pick(e, 100, 20);
    c.errorContainer = pick(e, 90, 30);
    c.onErrorContainer = pick(e, 10, 90);
    c.surface = pick(n, 98, 6);
    c.onSurface = pick(n, 10, 90);
    c.surfaceVariant = pick(nv, 90, 30);
    c.onSurfaceVariant = pick(nv, 30, 80);
    c.surfaceDim = pick(n, 87, 6);
    c.surfaceBright = pick(n, 98, 24);
    // The container steps run from lowest to highest in opposite directions: darker in light mode
    // (100 down to 90), lighter in dark mode (4 up to 22).
    c.surfaceContainerLowest = pick(n, 100, 4);
    c.surfaceContainerLow = pick(n, 96, 10);
    c.surfaceContainer = pick(n, 94, 12);
    c.surfaceContainerHigh = pick(n, 92, 17);
    c.surfaceContainerHighest = pick(n, 90, 22);
    c.inverseSurface = pick(n, 20, 90);
    c.onInverseSurface = pick(n, 95, 20);
    c.inversePrimary = pick(p, 80, 40);
    c.outline = pick(nv, 50, 60);
    c.outlineVariant = pick(nv, 80, 30);
    c.shadow = n.tone(0);
    c.scrim = n.tone(0);
    // Copied by value here, so a later override of primary leaves surfaceTint at the generated
    // tone.
    c.surfaceTint = c.primary;
    return c;
}

ColorScheme ColorScheme::lerp(const ColorScheme &a, const ColorScheme &b, double t)
{
    // The copy supplies what cannot be blended: brightness flips at the midpoint, with t = 0.5
    // already taking b. The colours are overwritten below.
    ColorScheme c = t < 0.5 ? a : b;
    // Pointers to members let one loop blend every role. A colour added to ColorScheme must be
    // added here too, or it will jump at the midpoint instead of blending.
    QColor ColorScheme::*roles[] = {
        &ColorScheme::primary,
        &ColorScheme::onPrimary,
        &ColorScheme::primaryContainer,
        &ColorScheme::onPrimaryContainer,
        &ColorScheme::secondary,
        &ColorScheme::onSecondary,
        &ColorScheme::secondaryContainer,
        &ColorScheme::onSecondaryContainer,
        &ColorScheme::tertiary,
        &ColorScheme::onTertiary,
        &ColorScheme::tertiaryContainer,
        &ColorScheme::onTertiaryContainer,
        &ColorScheme::error,
        &ColorScheme::onError,
        &ColorScheme::errorContainer,
        &ColorScheme::onErrorContainer,
        &ColorScheme::surface,
        &ColorScheme::onSurface,
        &ColorScheme::surfaceVariant,
        &ColorScheme::onSurfaceVariant,
        &ColorScheme::surfaceDim,
        &ColorScheme::surfaceBright,
        &ColorScheme::surfaceContainerLowest,
        &ColorScheme::surfaceContainerLow,
        &ColorScheme::surfaceContainer,
        &ColorScheme::surfaceContainerHigh,
        &ColorScheme::surfaceContainerHighest,
        &ColorScheme::inverseSurface,
        &ColorScheme::onInverseSurface,
        &ColorScheme::inversePrimary,
        &ColorScheme::outline,
        &ColorScheme::outlineVariant,
        &ColorScheme::shadow,
        &ColorScheme::scrim,
        &ColorScheme::surfaceTint,
    };
    for (auto role : roles) {
        c.*role = lerpColor(a.*role, b.*role, t);
    }
    return c;
}

// Nearly all values depend on the scheme's brightness alone. Only the light reaction chip and the
// light bubble text read scheme colours, so overrides of surface and onSurface must be made before
// this call to show up there.
AppColors AppColors::forScheme(const ColorScheme &scheme)
{
    const bool dark = scheme.brightness == Brightness::dark;
    AppColors a;
    // fromRgba() takes the alpha byte as well, so these constants need their leading FF to be
    // opaque.
    a.brand = QColor::fromRgba(kBrand);
    a.brandDeep = QColor::fromRgba(kBrandDeep);
    a.brandAmber = QColor::fromRgba(kBrandAmber);
    a.brandGrey = QColor::fromRgba(kBrandGrey);
    a.onBrand = QColor(Qt::white);
    a.rail = QColor::fromRgba(dark ? 0xFF0E1412 : kBrandDeep);
    a.brandAccent = QColor::fromRgba(dark ? 0xFF7FD6BA : kBrand);
    a.qrBorder = QColor::fromRgba(0xFFE1E7E4);
    a.avatar = QColor::fromRgba(0xFFE3EAE5);
    a.onAvatar = QColor::fromRgba(kBrandDeep);
    a.companyInitials = dark ? QColor(Qt::white) : QColor::fromRgba(kBrandDeep);
    a.avatarBanned = QColor::fromRgba(0xFFFFEBEE);
    a.onAvatarBanned = QColor::fromRgba(0xFFD32F2F);
    a.chatBackground = QColor::fromRgba(dark ? 0xFF111715 : 0xFFF7F9F8);
    a.chatEmptyBackground = QColor::fromRgba(dark ? 0xFF101514 : 0xFFF6F8F7);
    a.wallpaperText = dark ? QColor(Qt::white) : QColor::fromRgba(0xFF111B21);
    a.wallpaperBubble = QColor::fromRgba(dark ? 0xFF075E54 : 0xFFD7F8D8);
    // The dark doodle is white at 5.5 % opacity: 255 × 0.055 = 14.025, rounded to an alpha of 14.
    a.wallpaperDoodle =
        dark ? QColor(255, 255, 255, qRound(255 * 0.055)) : QColor::fromRgba(kBrandDeep);
    a.swatchText = dark ? QColor(Qt::white) : QColor::fromRgba(0xFF1B1B1B);
    a.swatchDefaultText =
        dark ? QColor(255, 255, 255, qRound(255 * 0.7)) : QColor::fromRgba(0xFF1B1B1B);
    a.bubbleIncoming = QColor::fromRgba(dark ? 0xFF202C2B : 0xFFF0F2EF);
    a.bubbleOutgoing = QColor::fromRgba(dark ? 0xFF075E54 : 0xFFD7F5DC);
    a.bubbleSelected = QColor::fromRgba(dark ? 0xFF31413D : 0xFFDDEAE3);
    a.bubbleReactionChip = dark ? QColor::fromRgba(0xFF2B3936) : scheme.surface;
    // Alpha 153 is 60 % white, so the outgoing or incoming bubble colour shows through the chip in
    // light mode.
    a.bubbleMetaChip = dark ? QColor::fromRgba(0xFF31413D) : QColor(255, 255, 255, 153);
    a.bubbleText = dark ? QColor(Qt::white) : scheme.onSurface;
    a.attachmentFill = dark ? QColor::fromRgba(0xFF31413D) : QColor(255, 255, 255, 179);
    a.tileSelected = QColor::fromRgba(dark ? 0xFF2B3230 : 0xFFE8F2ED);
    a.tileTitle = QColor::fromRgba(dark ? 0xFF8CE0C9 : kBrandDeep);
    a.tilePreview = QColor::fromRgba(dark ? 0xFFB7C3BF : kBrandGrey);
    a.tileAccent = QColor::fromRgba(dark ? 0xFF8CE0C9 : kBrand);
    a.routeLine = QColor::fromRgba(0xFF8AA09A);
    a.chartUsers = QColor::fromRgba(0xFF128C7E);
    a.chartLoads = QColor::fromRgba(0xFF2D77D0);
    a.chartVehicles = QColor::fromRgba(0xFFE59B28);
    a.planAccent = QColor::fromRgba(0xFF64748B);
    a.consoleGreen = QColor::fromRgba(dark ? 0xFF7FD6BA : kBrand);
    a.consoleAmber = QColor::fromRgba(dark ? 0xFFF0B46E : kBrandAmber);
    a.consoleGrey = QColor::fromRgba(dark ? 0xFFB7C3BF : kBrandGrey);
    a.consoleRed = QColor::fromRgba(dark ? 0xFFFF8A80 : kAlertRed);
    return a;
}

// Copies the scheme's values as they are now; changing d.colors afterwards does not update the
// component colours or d.app.
ThemeData ThemeData::fromScheme(const ColorScheme &scheme)
{
    ThemeData d;
    d.colors = scheme;
    d.scaffoldBackground = scheme.surface;
    d.appBarBackground = scheme.surface;
    d.appBarForeground = scheme.onSurface;
    d.cardColor = scheme.surfaceContainerLow;
    d.cardBorder = scheme.outlineVariant;
    d.inputFill = scheme.surfaceContainerHighest;
    d.inputBorder = scheme.outline;
    d.divider = scheme.outlineVariant;
    d.mutedText = scheme.onSurfaceVariant;
    d.radius = 8;
    d.app = AppColors::forScheme(scheme);
    return d;
}

ThemeData ThemeData::varnelLight()
{
    ColorScheme scheme = ColorScheme::fromSeed(QColor(kSeed), Brightness::light);
    // The scheme overrides come before fromScheme() so that the values derived from it see them;
    // the white surface, for one, reaches the reaction chip. The "on" and container roles keep
    // their generated tones.
    scheme.primary = QColor(0xFF0F5F4C);
    scheme.secondary = QColor(0xFFC67521);
    scheme.surface = QColor(0xFFFFFFFF);
    ThemeData d = fromScheme(scheme);
    // Component overrides have to follow fromScheme(), which would otherwise replace them. Divider
    // and muted text are not overridden and stay with the scheme.
    d.scaffoldBackground = QColor(0xFFF3F5F2);
    d.appBarBackground = QColor(0xFFFFFFFF);
    d.appBarForeground = QColor(0xFF093D32);
    d.cardColor = QColor(0xFFFFFFFF);
    d.cardBorder = QColor(0xFFDCE4DE);
    d.inputFill = QColor(0xFFFFFFFF);
    d.inputBorder = QColor(0xFFDCE4DE);
    return d;
}

// Same seed and same order as the light theme: scheme overrides, derivation, then component
// overrides.
ThemeData ThemeData::varnelDark()
{
    ColorScheme scheme = ColorScheme::fromSeed(QColor(kSeed), Brightness::dark);
    scheme.primary = QColor(0xFF28B487);
    scheme.secondary = QColor(0xFFE0A24A);
    scheme.surface = QColor(0xFF1B2220);
    ThemeData d = fromScheme(scheme);
    d.scaffoldBackground = QColor(0xFF111715);
    d.appBarBackground = QColor(0xFF1B2220);
    d.appBarForeground = QColor(0xFFFFFFFF);
    d.cardColor = QColor(0xFF1B2220);
    d.cardBorder = QColor(0xFF303A36);
    d.inputFill = QColor(0xFF151B19);
    d.inputBorder = QColor(0xFF303A36);
    return d;
}

ThemeData ThemeData::lerp(const ThemeData &a, const ThemeData &b, double t)
{
    // Supplies the radius, which switches at the midpoint; each colour group is set again below
    // and needs its own line when one is added.
    ThemeData d = t < 0.5 ? a : b;
    d.colors = ColorScheme::lerp(a.colors, b.colors, t);
    d.scaffoldBackground = lerpColor(a.scaffoldBackground, b.scaffoldBackground, t);
    d.appBarBackground = lerpColor(a.appBarBackground, b.appBarBackground, t);
    d.appBarForeground = lerpColor(a.appBarForeground, b.appBarForeground, t);
    d.cardColor = lerpColor(a.cardColor, b.cardColor, t);
    d.cardBorder = lerpColor(a.cardBorder, b.cardBorder, t);
    d.inputFill = lerpColor(a.inputFill, b.inputFill, t);
    d.inputBorder = lerpColor(a.inputBorder, b.inputBorder, t);
    d.divider = lerpColor(a.divider, b.divider, t);
    d.mutedText = lerpColor(a.mutedText, b.mutedText, t);
    // The app colours go over to b on the first step past 0, while the rest is still close to a.
    d.app = t > 0 ? b.app : a.app;
    return d;
}

// Created on the first call and never deleted, so the reference stays valid during the destruction
// of other static objects at exit.
Theme &Theme::instance()
{
    static Theme *theme = new Theme();
    return *theme;
}

// _current can copy _light because members are initialised in declaration order, and _light is
// declared first; keep that order in the class. No clock is attached yet.
Theme::Theme() : _light(ThemeData::varnelLight()), _dark(ThemeData::varnelDark()), _current(_light)
{
}

double Theme::textScaleFactor(int fontScale)
{
    constexpr double low = 0.82;
    constexpr double high = 1.12;
    const double factor = fontScale / 100.0 * 0.92;
    return std::max(low, std::min(factor, high));
}

// Each entry reads size, line height, weight, letter spacing. They are unscaled; font() and
// lineHeight() apply the text scale.
TextStyle Theme::textStyle(TextRole role)
{
    switch (role) {
    case TextRole::displayLarge:
        return {57, 64, QFont::Normal, -0.25};
    case TextRole::displayMedium:
        return {45, 52, QFont::Normal, 0};
    case TextRole::displaySmall:
        return {36, 44, QFont::Normal, 0};
    case TextRole::headlineLarge:
        return {32, 40, QFont::Normal, 0};
    case TextRole::headlineMedium:
        return {28, 36, QFont::Normal, 0};
    case TextRole::headlineSmall:
        return {24, 32, QFont::Normal, 0};
    case TextRole::titleLarge:
        return {22, 28, QFont::Normal, 0};
    case TextRole::titleMedium:
        return {16, 24, QFont::Medium, 0.15};
    case TextRole::titleSmall:
        return {14, 20, QFont::Medium, 0.1};
    case TextRole::bodyLarge:
        return {16, 24, QFont::Normal, 0.5};
    case TextRole::bodyMedium:
        return {14, 20, QFont::Normal, 0.25};
    case TextRole::bodySmall:
        return {12, 16, QFont::Normal, 0.4};
    case TextRole::labelLarge:
        return {14, 20, QFont::Medium, 0.1};
    case TextRole::labelMedium:
        return {12, 16, QFont::Medium, 0.5};
    case TextRole::labelSmall:
        return {11, 16, QFont::Medium, 0.5};
    }
    // Reached only by a value outside the enum, which gets the defaults of TextStyle: 14 px on a
    // 20 px line, normal weight.
    return {};
}

void Theme::setThemes(const ThemeData &light, const ThemeData &dark)
{
    _light = light;
    _dark = dark;
    // Any running blend is dropped, since it started from the old themes. The new set for the
    // present brightness then shows without animation.
    _stopAnimation();
    _setCurrent(isDark() ? _dark : _light);
}

// The brightness changes at once, while an animated call leaves the colours untouched until the
// next tick. In between, isDark() already names the target and colors() still gives the old look.
void Theme::setBrightness(Brightness brightness, bool animated)
{
    // Asking for the present brightness does nothing at rest. During an animation it goes on:
    // unanimated it jumps to the end, animated it starts a fresh run from the colours shown.
    if (brightness == _brightness && !isAnimating()) {
        return;
    }
    _brightness = brightness;
    const ThemeData &target = isDark() ? _dark : _light;
    if (!animated) {
        _stopAnimation();
        _setCurrent(target);
        return;
    }
    // A reversal mid-way starts from the colours shown now.
    _animationFrom = _current;
    // _now() also attaches a clock if there is none. That has to happen before _animating is set,
    // because setClock() acquires the clock itself while an animation runs and the acquire below
    // would then be a second one.
    _animationStart = _now();
    _lastFrameElapsed = 0;
    // One animation holds the clock once. A restart midway keeps that hold, matching the single
    // release in _stopAnimation().
    if (!_animating) {
        _animating = true;
        _kitClock()->acquire();
    }
}

void Theme::setClock(KitClock *clock)
{
    KitClock *next = clock ? clock : KitClock::system();
    if (next == _clock) {
        return;
    }
    // _clock is a QPointer and turns null if the clock is destroyed; there is then nothing to
    // disconnect or release.
    if (_clock) {
        disconnect(_clock, &KitClock::tick, this, &Theme::advanceAnimation);
        if (_animating) {
            _clock->release();
        }
    }
    _clock = next;
    connect(_clock, &KitClock::tick, this, &Theme::advanceAnimation);
    // Hands a running animation's hold over to the new clock, so that each clock sees as many
    // releases as acquires.
    if (_animating) {
        _clock->acquire();
    }
}

// Attaches the system clock on first need, and again if the attached clock has been destroyed.
KitClock *Theme::_kitClock()
{
    if (!_clock) {
        setClock(nullptr);
    }
    return _clock;
}

qint64 Theme::_now()
{
    return _kitClock()->elapsed();
}

void Theme::advanceAnimation()
{
    // The tick connection outlives the animation, so ticks can arrive when there is nothing to
    // move.
    if (!_animating) {
        return;
    }
    // Milliseconds since the start, kept from going negative if the clock reads earlier than the
    // start.
    const qint64 elapsed = std::max<qint64>(0, _now() - _animationStart);
    if (elapsed == _lastFrameElapsed) {
        return; // the clock has not moved: the colours are where they are
    }
    _lastFrameElapsed = elapsed;
    const ThemeData &to = isDark() ? _dark : _light;
    // The last frame copies the target itself, which also covers late ticks beyond the duration.
    // The animation is stopped first, so slots on changed() find isAnimating() false.
    if (elapsed >= kAnimationMs) {
        _stopAnimation();
        _setCurrent(to);
        return;
    }
    static const QEasingCurve easing(QEasingCurve::InOutCubic);
    // The easing is slow at both ends: 50 of 200 ms is progress 0.25 but t = 0.0625; 100 ms gives
    // 0.5, and 150 ms gives 0.9375.
    const double t = easing.valueForProgress(double(elapsed) / kAnimationMs);
    _setCurrent(ThemeData::lerp(_animationFrom, to, t));
}

// Gives the clock back at most once per animation; a further call does nothing. The colours stay
// where they are, so callers set the final ones themselves.
void Theme::_stopAnimation()
{
    if (_animating) {
        _animating = false;
        if (_clock) {
            _clock->release();
        }
    }
}

// Stores before emitting, so slots read the new values. It does not compare: changed() goes out
// even when the data is the same.
void Theme::_setCurrent(const ThemeData &data)
{
    _current = data;
    emit changed();
}

// Takes the factor as given; the limits of textScaleFactor() are not applied here. Geometry is
// announced before the general change, so widgets can resize before they repaint.
void Theme::setTextScale(double factor)
{
    if (qFuzzyCompare(factor, _textScale)) {
        return;
    }
    _textScale = factor;
    emit metricsChanged();
    emit changed();
}

QString Theme::fontFamily() const
{
    return Fonts::textFamily();
}

QFont Theme::font(double px, int weight) const
{
    QFont f;
    f.setFamilies({Fonts::textFamily(), Fonts::emojiFamily()});
    // Pixel sizes are whole numbers and must be above 0, hence the rounding and the minimum: 14 px
    // at scale 0.92 is 12.88 and becomes 13.
    f.setPixelSize(std::max(1, int(std::lround(px * _textScale))));
    f.setWeight(QFont::Weight(weight));
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QFont Theme::font(TextRole role) const
{
    const TextStyle style = textStyle(role);
    QFont f = font(style.size, style.weight);
    if (style.letterSpacing != 0) {
        // Spacing scales with the text but is not rounded: 0.5 px at 0.92 is 0.46 px.
        f.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing * _textScale);
    }
    return f;
}

// Rounded separately from the font size: a 20 px line at 0.92 is 18.4 and becomes 18.
int Theme::lineHeight(TextRole role) const
{
    return int(std::lround(textStyle(role).lineHeight * _textScale));
}

QPalette Theme::palette() const
{
    const ColorScheme &c = colors();
    QPalette p;
    // Active and inactive windows get the same colours, so losing focus does not change the look.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, _current.scaffoldBackground);
        p.setColor(group, QPalette::WindowText, c.onSurface);
        p.setColor(group, QPalette::Base, _current.inputFill);
        p.setColor(group, QPalette::AlternateBase, c.surfaceContainer);
        p.setColor(group, QPalette::Text, c.onSurface);
        p.setColor(group, QPalette::PlaceholderText, _current.mutedText);
        p.setColor(group, QPalette::Button, c.surfaceContainerHigh);
        p.setColor(group, QPalette::ButtonText, c.onSurface);
        // The selection is primary at 35 % opacity, light enough for the selected text to keep its
        // normal colour.
        p.setColor(group, QPalette::Highlight, withOpacity(c.primary, 0.35));
        p.setColor(group, QPalette::HighlightedText, c.onSurface);
        p.setColor(group, QPalette::ToolTipBase, c.inverseSurface);
        p.setColor(group, QPalette::ToolTipText, c.onInverseSurface);
        p.setColor(group, QPalette::Link, c.primary);
        p.setColor(group, QPalette::Light, c.surfaceContainerLowest);
        p.setColor(group, QPalette::Mid, c.outlineVariant);
        p.setColor(group, QPalette::Dark, c.outline);
        p.setColor(group, QPalette::Shadow, c.shadow);
    }
    const QColor disabledText = withOpacity(c.onSurface, StateLayer::disabledContent);
    p.setColor(QPalette::Disabled, QPalette::Window, _current.scaffoldBackground);
    p.setColor(QPalette::Disabled, QPalette::Base, _current.inputFill);
    p.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::PlaceholderText, disabledText);
    return p;
}

// Uses the current values, so a call during an animation applies the colours of that moment.
void Theme::applyToApplication() const
{
    // The cast yields null both when no application object exists and when it is not a widget
    // application; QApplication's palette and font are left alone then.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        return;
    }
    // Either call reaches every widget of the process: only when something changed.
    const QPalette p = palette();
    if (QApplication::palette() != p) {
        QApplication::setPalette(p);
    }
    const QFont f = font(TextRole::bodyMedium);
    if (QApplication::font() != f) {
        QApplication::setFont(f);
    }
}

QColor Theme::color(ColorRole role) const
{
    const ColorScheme &c = _current.colors;
    // Roles are read from the current set, so they blend during an animation, except the console
    // colours, which switch on its first step.
    switch (role) {
    case ColorRole::primary:
        return c.primary;
    case ColorRole::onPrimary:
        return c.onPrimary;
    case ColorRole::primaryContainer:
        return c.primaryContainer;
    case ColorRole::onPrimaryContainer:
        return c.onPrimaryContainer;
    case ColorRole::secondary:
        return c.secondary;
    case ColorRole::onSecondary:
        return c.onSecondary;
    case ColorRole::secondaryContainer:
        return c.secondaryContainer;
    case ColorRole::onSecondaryContainer:
        return c.onSecondaryContainer;
    case ColorRole::tertiary:
        return c.tertiary;
    case ColorRole::onTertiary:
        return c.onTertiary;
    case ColorRole::tertiaryContainer:
        return c.tertiaryContainer;
    case ColorRole::onTertiaryContainer:
        return c.onTertiaryContainer;
    case ColorRole::error:
        return c.error;
    case ColorRole::onError:
        return c.onError;
    case ColorRole::errorContainer:
        return c.errorContainer;
    case ColorRole::onErrorContainer:
        return c.onErrorContainer;
    case ColorRole::surface:
        return c.surface;
    case ColorRole::onSurface:
        return c.onSurface;
    case ColorRole::surfaceVariant:
        return c.surfaceVariant;
    case ColorRole::onSurfaceVariant:
        return c.onSurfaceVariant;
    case ColorRole::surfaceContainerLowest:
        return c.surfaceContainerLowest;
    case ColorRole::surfaceContainerLow:
        return c.surfaceContainerLow;
    case ColorRole::surfaceContainer:
        return c.surfaceContainer;
    case ColorRole::surfaceContainerHigh:
        return c.surfaceContainerHigh;
    case ColorRole::surfaceContainerHighest:
        return c.surfaceContainerHighest;
    case ColorRole::inverseSurface:
        return c.inverseSurface;
    case ColorRole::onInverseSurface:
        return c.onInverseSurface;
    case ColorRole::inversePrimary:
        return c.inversePrimary;
    case ColorRole::outline:
        return c.outline;
    case ColorRole::outlineVariant:
        return c.outlineVariant;
    case ColorRole::scaffoldBackground:
        return _current.scaffoldBackground;
    case ColorRole::appBarBackground:
        return _current.appBarBackground;
    case ColorRole::appBarForeground:
        return _current.appBarForeground;
    case ColorRole::cardColor:
        return _current.cardColor;
    case ColorRole::cardBorder:
        return _current.cardBorder;
    case ColorRole::inputFill:
        return _current.inputFill;
    case ColorRole::inputBorder:
        return _current.inputBorder;
    case ColorRole::divider:
        return _current.divider;
    case ColorRole::mutedText:
        return _current.mutedText;
    case ColorRole::consoleGreen:
        return _current.app.consoleGreen;
    case ColorRole::consoleAmber:
        return _current.app.consoleAmber;
    case ColorRole::consoleGrey:
        return _current.app.consoleGrey;
    case ColorRole::consoleRed:
        return _current.app.consoleRed;
    }
    // Fallback for a value outside the enum; each listed role returns above.
    return c.onSurface;
}

#include "moc_theme.cpp"
