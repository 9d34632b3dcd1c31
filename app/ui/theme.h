#pragma once

// The app's look in one place: the Material 3 colour roles generated from a seed colour,
// the component colours of the Varnel themes, the text-scale factor, the type scale,
// radii and spacing. Every kit widget reads the current values from Theme::instance()
// and repaints on Theme::changed(); nothing in the app hard-codes a role colour.
//
//   const ColorScheme &c = Theme::instance().colors();
//   painter.setPen(c.onSurface);
//   painter.setFont(Theme::instance().font(TextRole::bodyMedium));
//
//   connect(&Theme::instance(), &Theme::changed, this, [this] { update(); });

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <array>
#include <functional>

class KitClock;

enum class Brightness { light, dark };

// The colour roles of a Material 3 scheme.
struct ColorScheme
{
    Brightness brightness = Brightness::light;

    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, surfaceVariant, onSurfaceVariant;
    QColor surfaceDim, surfaceBright;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer;
    QColor surfaceContainerHigh, surfaceContainerHighest;
    QColor inverseSurface, onInverseSurface, inversePrimary;
    QColor outline, outlineVariant;
    QColor shadow, scrim, surfaceTint;

    // A whole scheme derived from the seed by our tonal generator (TonalPalette): the
    // primary palette keeps the seed's hue with at least a medium chroma, secondary and
    // the neutrals are low-chroma versions of the same hue, tertiary is turned by 60°.
    // Overrides are plain assignments on the result (they change only that role).
    static ColorScheme fromSeed(const QColor &seed, Brightness brightness);

    static ColorScheme lerp(const ColorScheme &a, const ColorScheme &b, double t);
};

// A colour of the current theme by name, for widgets that are told which role to use and
// must follow the theme when it changes (Theme::color()).
enum class ColorRole {
    primary,
    onPrimary,
    primaryContainer,
    onPrimaryContainer,
    secondary,
    onSecondary,
    secondaryContainer,
    onSecondaryContainer,
    tertiary,
    onTertiary,
    tertiaryContainer,
    onTertiaryContainer,
    error,
    onError,
    errorContainer,
    onErrorContainer,
    surface,
    onSurface,
    surfaceVariant,
    onSurfaceVariant,
    surfaceContainerLowest,
    surfaceContainerLow,
    surfaceContainer,
    surfaceContainerHigh,
    surfaceContainerHighest,
    inverseSurface,
    onInverseSurface,
    inversePrimary,
    outline,
    outlineVariant,
    scaffoldBackground,
    appBarBackground,
    appBarForeground,
    cardColor,
    cardBorder,
    inputFill,
    inputBorder,
    divider,
    mutedText,
    // The console's status colours (AppColors).
    consoleGreen,
    consoleAmber,
    consoleGrey,
    consoleRed,
};

// The text styles of the Material 3 type scale.
enum class TextRole {
    displayLarge,
    displayMedium,
    displaySmall,
    headlineLarge,
    headlineMedium,
    headlineSmall,
    titleLarge,
    titleMedium,
    titleSmall,
    bodyLarge,
    bodyMedium,
    bodySmall,
    labelLarge,
    labelMedium,
    labelSmall,
};

// Unscaled metrics of a text role, in logical pixels.
struct TextStyle
{
    double size = 14;
    double lineHeight = 20;
    int weight = QFont::Normal;
    double letterSpacing = 0;
};

// The app's own colours beside the scheme: the brand, the chat's bubbles, tiles and
// background, the charts. Each has a light and a dark value (the same where the design uses
// one colour in both); a brightness change switches them at once rather than blending.
struct AppColors
{
    // The brand's values, the same in both themes, for constants that need them at compile
    // time.
    static constexpr QRgb kBrand = 0xFF0F5F4C;
    static constexpr QRgb kBrandDeep = 0xFF093D32;
    static constexpr QRgb kBrandAmber = 0xFFC67521;
    static constexpr QRgb kBrandGrey = 0xFF64706A;
    static constexpr QRgb kAlertRed = 0xFFFF5252; // the console's failures, light
    static constexpr QRgb kLogOutRed = 0xFFE84A5F;
    // The five colours company names are mapped onto (covers and initials), in their fixed
    // order; the same in both themes.
    static constexpr std::array<QRgb, 5> kCompanySeeds = {kBrand, 0xFF3267A8, 0xFF8B6A23,
                                                          0xFF7A4D91, 0xFF28736E};

    // The brand.
    QColor brand;     // the Varnel green: accents, marks, selected avatars
    QColor brandDeep; // the deep green of the logo and of text and glyphs in brand colour
    QColor brandAmber;
    QColor brandGrey;   // muted marks and meta texts
    QColor onBrand;     // text and glyphs on the brand green
    QColor rail;        // the navigation rail's background
    QColor brandAccent; // the brand green where it must read on the dark theme
    QColor qrBorder;
    QColor avatar, onAvatar; // a person's initials
    QColor avatarBanned, onAvatarBanned;
    QColor companyInitials; // a company's initials on its generated avatar
    // Chat.
    QColor chatBackground, chatEmptyBackground;
    QColor wallpaperText; // the sample text on a wallpaper's preview bubble
    QColor wallpaperBubble, wallpaperDoodle;
    QColor swatchText, swatchDefaultText; // a wallpaper swatch's check and label
    QColor bubbleIncoming, bubbleOutgoing, bubbleSelected;
    QColor bubbleReactionChip, bubbleMetaChip, bubbleText;
    QColor attachmentFill; // an attachment's tile inside a bubble
    QColor tileSelected, tileTitle, tilePreview, tileAccent;
    QColor routeLine; // the line between a route's two ends on a post card
    // Chart series.
    QColor chartUsers, chartLoads, chartVehicles;
    // A plan card's accent when the plan names none (a sponsored plan takes the primary).
    QColor planAccent;
    // The console's status colours: done or healthy, waiting, nothing to do, failed.
    QColor consoleGreen, consoleAmber, consoleGrey, consoleRed;

    // The values for a scheme of the given brightness (roles that follow the scheme from it).
    static AppColors forScheme(const ColorScheme &scheme);
};

// A scheme plus the component colours and the corner radius of one theme.
struct ThemeData
{
    ColorScheme colors;
    QColor scaffoldBackground; // page background
    QColor appBarBackground;
    QColor appBarForeground; // title and icons of an app bar
    QColor cardColor;
    QColor cardBorder; // 1 px, drawn inside the card's edge
    QColor inputFill;
    QColor inputBorder; // enabled border of input fields
    QColor divider;
    QColor mutedText; // secondary texts ("grey")
    int radius = 8;   // cards, input fields, menus
    AppColors app;

    // Component colours taken from the scheme alone.
    static ThemeData fromScheme(const ColorScheme &scheme);
    // The app's two themes: seed 0xFF0F5F4C with the brand overrides.
    static ThemeData varnelLight();
    static ThemeData varnelDark();

    static ThemeData lerp(const ThemeData &a, const ThemeData &b, double t);
};

// Spacing steps, in logical pixels (not scaled with the text).
namespace Spacing {
constexpr int xxs = 2;
constexpr int xs = 4;
constexpr int sm = 8;
constexpr int md = 12;
constexpr int lg = 16;
constexpr int xl = 24;
constexpr int xxl = 32;
} // namespace Spacing

// Corner radii, in logical pixels. `full` makes a stadium / circle.
namespace Radius {
constexpr int xs = 4;
constexpr int sm = 8;
constexpr int md = 12;
constexpr int lg = 16;
constexpr int xl = 20;
constexpr int xxl = 28;
constexpr int full = 9999;
} // namespace Radius

// Opacities of the Material state layers and of disabled parts.
namespace StateLayer {
constexpr double hover = 0.08;
constexpr double focus = 0.10;
constexpr double pressed = 0.10;
constexpr double dragged = 0.16;
constexpr double disabledContent = 0.38;
constexpr double disabledContainer = 0.12;
} // namespace StateLayer

// `color` with its alpha multiplied by `opacity`.
QColor withOpacity(const QColor &color, double opacity);
// `over` laid with `opacity` on the opaque `base`.
QColor blend(const QColor &base, const QColor &over, double opacity);
// Straight interpolation in sRGB (with alpha), t in 0..1.
QColor lerpColor(const QColor &a, const QColor &b, double t);

class Theme : public QObject
{
    Q_OBJECT
public:
    // Length of the colour animation when the brightness changes; it steps on the kit
    // clock's frames (KitClock::kFrameMs).
    static constexpr int kAnimationMs = 200;

    // The one theme of the process, created on first use with the Varnel themes, light,
    // text scale 1.
    static Theme &instance();

    // The factor the whole UI's text is scaled by for a user font-scale preference in per
    // cent: fontScale / 100 × 0.92, kept within 0.82 … 1.12.
    static double textScaleFactor(int fontScale);

    static TextStyle textStyle(TextRole role);

    void setThemes(const ThemeData &light, const ThemeData &dark);
    const ThemeData &lightTheme() const { return _light; }
    const ThemeData &darkTheme() const { return _dark; }

    // Switches between the light and the dark theme; animated: the colours move over
    // kAnimationMs and changed() is emitted once per frame.
    void setBrightness(Brightness brightness, bool animated = true);
    bool isAnimating() const { return _animating; }
    // One frame of a running animation: the colours where the clock says they are now.
    // Every tick of the clock calls it while an animation runs.
    void advanceAnimation();
    // The clock the animation runs on; null restores the system clock.
    void setClock(KitClock *clock);
    Brightness brightness() const { return _brightness; }
    bool isDark() const { return _brightness == Brightness::dark; }

    // The current values (between the two themes while an animation runs).
    const ThemeData &data() const { return _current; }
    const ColorScheme &colors() const { return _current.colors; }
    int radius() const { return _current.radius; }
    QColor color(ColorRole role) const;

    void setTextScale(double factor);
    double textScale() const { return _textScale; }
    // A length given for text (a font size, a line height) scaled by the text scale.
    double scaled(double px) const { return px * _textScale; }

    // Fonts of the type scale and free sizes, both scaled; Roboto with the emoji font as
    // fallback.
    QFont font(TextRole role) const;
    QFont font(double px, int weight = QFont::Normal) const;
    int lineHeight(TextRole role) const;
    QString fontFamily() const;

    // A QPalette of the current colours, for Qt parts we do not paint ourselves (text
    // editors, scroll bars). Applied to the application by applyToApplication(), which
    // sets the palette and font only when they differ from the application's.
    QPalette palette() const;
    void applyToApplication() const;

signals:
    // Any change: colours (every animation step), text scale, themes.
    void changed();
    // Fonts or metrics changed (text scale): widgets should update their geometry.
    void metricsChanged();

private:
    Theme();
    void _setCurrent(const ThemeData &data);
    void _stopAnimation();
    KitClock *_kitClock();
    qint64 _now();

    ThemeData _light;
    ThemeData _dark;
    ThemeData _current;
    ThemeData _animationFrom;
    Brightness _brightness = Brightness::light;
    double _textScale = 1.0;
    QPointer<KitClock> _clock; // null: the system clock
    qint64 _animationStart = 0;
    qint64 _lastFrameElapsed = 0;
    bool _animating = false;
};
