/*
 * Pins the theme's brand colours, the roles derived from the seed colour, the tone maths behind
 * them, and how changes of text scale and brightness reach the shared Theme. The colour tests take
 * their ThemeData from varnelLight() or varnelDark() and measure it in LCh where lightness and hue
 * matter. The last two tests work on Theme::instance(), which lives on between them, so each
 * leaves it in a known state.
 */
#include "support/test_support.h"
#include "ui/fonts.h"
#include "ui/theme.h"
#include "ui/tonal_palette.h"

#include <QApplication>
#include <QSignalSpy>
#include <cmath>

namespace tst_theme {

class TstTheme : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Fonts::load(); }

    void brandOverrides_data();
    void brandOverrides();
    void derivedRoles_data();
    void derivedRoles();
    void tonesKeepLightnessAndHue();
    void textScaleTable_data();
    void textScaleTable();
    void textScaleScalesFonts();
    void brightnessAnimatesToTarget();
};

void TstTheme::brandOverrides_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QRgb>("expected");
    // The role is a key of the table in brandOverrides(), so both must spell it alike; the colour
    // is 0xAARRGGBB.
    const auto row = [](const char *name, bool dark, const char *role, QRgb rgb) {
        QTest::newRow(name) << dark << QString::fromLatin1(role) << rgb;
    };
    row("light primary", false, "primary", 0xFF0F5F4C);
    row("light secondary", false, "secondary", 0xFFC67521);
    row("light surface", false, "surface", 0xFFFFFFFF);
    row("light page", false, "scaffold", 0xFFF3F5F2);
    row("light app bar", false, "appBar", 0xFFFFFFFF);
    row("light app bar text", false, "appBarFg", 0xFF093D32);
    row("light card", false, "card", 0xFFFFFFFF);
    row("light card border", false, "cardBorder", 0xFFDCE4DE);
    row("light input", false, "input", 0xFFFFFFFF);
    row("light input border", false, "inputBorder", 0xFFDCE4DE);
    row("dark primary", true, "primary", 0xFF28B487);
    row("dark secondary", true, "secondary", 0xFFE0A24A);
    row("dark surface", true, "surface", 0xFF1B2220);
    row("dark page", true, "scaffold", 0xFF111715);
    row("dark app bar", true, "appBar", 0xFF1B2220);
    row("dark app bar text", true, "appBarFg", 0xFFFFFFFF);
    row("dark card", true, "card", 0xFF1B2220);
    row("dark card border", true, "cardBorder", 0xFF303A36);
    row("dark input", true, "input", 0xFF151B19);
    row("dark input border", true, "inputBorder", 0xFF303A36);
}

void TstTheme::brandOverrides()
{
    QFETCH(bool, dark);
    QFETCH(QString, role);
    QFETCH(QRgb, expected);
    const ThemeData d = dark ? ThemeData::varnelDark() : ThemeData::varnelLight();
    const QHash<QString, QColor> roles = {
        {"primary", d.colors.primary},  {"secondary", d.colors.secondary},
        {"surface", d.colors.surface},  {"scaffold", d.scaffoldBackground},
        {"appBar", d.appBarBackground}, {"appBarFg", d.appBarForeground},
        {"card", d.cardColor},          {"cardBorder", d.cardBorder},
        {"input", d.inputFill},         {"inputBorder", d.inputBorder},
    };
    // An unknown role yields an invalid QColor, which reads as opaque black, 0xFF000000; no row
    // expects that, so a misspelt key fails. rgba() brings the alpha into the comparison too.
    QCOMPARE(roles.value(role).rgba(), expected);
    QCOMPARE(d.radius, 8);
    QCOMPARE(d.colors.brightness, dark ? Brightness::dark : Brightness::light);
}

void TstTheme::derivedRoles_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TstTheme::derivedRoles()
{
    QFETCH(bool, dark);
    const ColorScheme c = (dark ? ThemeData::varnelDark() : ThemeData::varnelLight()).colors;
    const double seedHue = TonalPalette::toLch(QColor(0xFF0F5F4C)).h;

    // Containers and on-colours come from the seed's hue at the mode's tones, not from
    // the overridden primary.
    const auto container = TonalPalette::toLch(c.primaryContainer);
    // A plain difference is enough here: the seed is a green, far from the seam where hue wraps
    // from 360 to 0.
    QVERIFY2(std::abs(container.h - seedHue) < 3, qPrintable(QString::number(container.h)));
    QVERIFY(std::abs(container.l - (dark ? 30 : 90)) < 1.0);
    QVERIFY(std::abs(TonalPalette::toLch(c.onPrimary).l - (dark ? 20 : 100)) < 1.0);
    if (!dark) {
        QCOMPARE(c.onPrimary.rgb(), QColor(Qt::white).rgb());
    }

    // Text roles stay readable on their backgrounds.
    QVERIFY(TonalPalette::contrast(c.onPrimaryContainer, c.primaryContainer) >= 7.0);
    QVERIFY(TonalPalette::contrast(c.onSurface, c.surface) >= 7.0);
    QVERIFY(TonalPalette::contrast(c.onSurfaceVariant, c.surfaceContainerHighest) >= 4.5);
    QVERIFY(TonalPalette::contrast(c.onErrorContainer, c.errorContainer) >= 7.0);
    // The lower bar of 3.0 belongs to a mixed pair: primary is a brand override, while onPrimary
    // is derived from the seed.
    QVERIFY(TonalPalette::contrast(c.onPrimary, c.primary) >= 3.0);

    // The error palette is red whatever the seed.
    const double errorHue = TonalPalette::toLch(c.error).h;
    // Red straddles the seam, hence two ranges: hues of 25 and 350 both pass, a green at 170
    // fails.
    QVERIFY2(errorHue < 50 || errorHue > 340, qPrintable(QString::number(errorHue)));

    // Surface containers step away from the surface in one direction.
    const double lowest = TonalPalette::toLch(c.surfaceContainerLowest).l;
    const double highest = TonalPalette::toLch(c.surfaceContainerHighest).l;
    const double mid = TonalPalette::toLch(c.surfaceContainer).l;
    QVERIFY(dark ? (lowest < mid && mid < highest) : (lowest > mid && mid > highest));
    // Outline variant is the quieter of the two outlines.
    const double surfaceL = dark ? 6 : 98;
    // The reference is a fixed L, not the surface shown, which the light theme overrides with
    // white at L 100. An outline at L 50 would be 48 away from 98, a variant at L 80 only 18.
    QVERIFY(std::abs(TonalPalette::toLch(c.outlineVariant).l - surfaceL) <
            std::abs(TonalPalette::toLch(c.outline).l - surfaceL));
}

void TstTheme::tonesKeepLightnessAndHue()
{
    // A saturated seed asks for more chroma than sRGB has at the extremes.
    const TonalPalette p(TonalPalette::toLch(QColor(0xFF0044FF)).h, 90);
    QCOMPARE(p.tone(0).rgb(), QColor(Qt::black).rgb());
    QCOMPARE(p.tone(100).rgb(), QColor(Qt::white).rgb());
    for (int t = 5; t <= 95; t += 5) {
        const auto lch = TonalPalette::toLch(p.tone(t));
        QVERIFY2(std::abs(lch.l - t) < 0.8,
                 qPrintable(QStringLiteral("tone %1 -> L %2").arg(t).arg(lch.l)));
        // Chroma may drop below the 90 asked for to fit sRGB, but must not exceed it; the extra
        // 0.5 allows for rounding.
        QVERIFY(lch.c <= 90.5);
        // Close to grey the hue swings widely on one step of a channel, so it is compared only
        // above chroma 5.
        if (lch.c > 5) {
            QVERIFY2(std::abs(lch.h - p.hue()) < 2.5, qPrintable(QString::number(t)));
        }
    }
}

// The factors follow 0.92 × fontScale / 100, held within 0.82 and 1.12: 110 gives 1.012, 125 gives
// 1.15 and is cut to 1.12, 50 gives 0.46 and is raised to 0.82.
void TstTheme::textScaleTable_data()
{
    QTest::addColumn<int>("fontScale");
    QTest::addColumn<double>("factor");
    QTest::newRow("90") << 90 << 0.828;
    QTest::newRow("100") << 100 << 0.92;
    QTest::newRow("110") << 110 << 1.012;
    QTest::newRow("125 clamped") << 125 << 1.12;
    QTest::newRow("50 clamped") << 50 << 0.82;
    QTest::newRow("200 clamped") << 200 << 1.12;
}

void TstTheme::textScaleTable()
{
    QFETCH(int, fontScale);
    QFETCH(double, factor);
    QVERIFY2(std::abs(Theme::textScaleFactor(fontScale) - factor) < 1e-9,
             qPrintable(QString::number(Theme::textScaleFactor(fontScale), 'g', 12)));
}

void TstTheme::textScaleScalesFonts()
{
    Theme &theme = Theme::instance();
    QSignalSpy metrics(&theme, &Theme::metricsChanged);
    theme.setTextScale(Theme::textScaleFactor(125));
    QCOMPARE(metrics.count(), 1);
    QCOMPARE(theme.font(TextRole::bodyLarge).pixelSize(), 18); // 16 × 1.12
    QCOMPARE(theme.font(20, QFont::Black).pixelSize(), 22);
    QCOMPARE(theme.font(20, QFont::Black).weight(), QFont::Black);
    QCOMPARE(theme.lineHeight(TextRole::bodyMedium), 22); // 20 × 1.12
    theme.setTextScale(Theme::textScaleFactor(125));
    QCOMPARE(metrics.count(), 1);
    // setTextScale() takes the factor itself, so 1.0 means unscaled sizes, unlike a font scale of
    // 100, which maps to 0.92. It also leaves the shared theme unscaled for the next test.
    theme.setTextScale(1.0);
    QCOMPARE(theme.font(TextRole::bodyLarge).pixelSize(), 16);
}

void TstTheme::brightnessAnimatesToTarget()
{
    Theme &theme = Theme::instance();
    // Jumps to light without animation and before the spy exists, so only signals of the switch to
    // dark are counted.
    theme.setBrightness(Brightness::light, false);
    QSignalSpy changed(&theme, &Theme::changed);
    theme.setBrightness(Brightness::dark);
    // isDark() tells the target at once, while the colours are still on their way.
    QVERIFY(theme.isDark());
    QTRY_COMPARE_WITH_TIMEOUT(theme.colors().surface.rgb(),
                              ThemeData::varnelDark().colors.surface.rgb(), 2000);
    QVERIFY2(changed.count() > 2, "the colours move in steps");
    QCOMPARE(theme.data().scaffoldBackground.rgb(), QColor(0xFF111715).rgb());
    theme.setBrightness(Brightness::light, false);
    QCOMPARE(theme.colors().primary.rgb(), QColor(0xFF0F5F4C).rgb());
}

VARNEL_TEST_MAIN(TstTheme)

} // namespace tst_theme

#include "tst_theme.moc"
