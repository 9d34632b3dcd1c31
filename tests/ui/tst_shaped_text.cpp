/*
 * Holds text drawn by ShapedText, and sizes kept by TextLabel and TabBar, against what Qt gives
 * for the same settings. The pixel tests paint both versions on equal canvases with equally
 * prepared painters and ask for no differing pixel. The tests for changes first draw or measure
 * with one set of settings, so that something is kept, and then use another; a result kept for the
 * wrong settings shows as a difference. The theme supplies the fonts and the text scale, which the
 * whole process shares, so a test that changes the scale puts it back.
 */
#include "support/test_support.h"
#include "ui/fonts.h"
#include "ui/kit.h"
#include "ui/shaped_text.h"
#include "ui/tab_bar.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QFont>
#include <QImage>
#include <QLabel>
#include <QPainter>

namespace tst_shaped_text {

// ShapedText must leave the same pixels as QPainter::drawText, on first use and when it
// draws again with its kept layout, and must shape again when what it draws changes.
class TstShapedText : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Kit::initialise(); }

    void drawsAsDrawText_data();
    void drawsAsDrawText();
    void followsChanges_data();
    void followsChanges();
    // Layouts are shared between ShapedTexts that draw the same: one drawn with other
    // settings never stands in for another.
    void sharedLayoutsFollowWhatIsDrawn_data() { followsChanges_data(); }
    // Uses the same rows as followsChanges(), but with several ShapedTexts instead of one, so only
    // what is shared between them can go wrong.
    void sharedLayoutsFollowWhatIsDrawn();
    // Labels share their measures too: each must measure as a QLabel with its settings.
    void labelMeasuresAreQLabels_data();
    void labelMeasuresAreQLabels();
    // And their cut texts: each label is cut for its own width and font.
    void elidedLabelsAreCutForTheirOwnWidth();
    // The tab bar keeps its labels' measures: they must follow new labels and the text scale.
    void tabWidthsFollowLabelsAndTextScale();
};

namespace {

// Gives each picture the same size and opaque background, so any differing pixel comes from the
// text.
QImage canvas()
{
    QImage image(260, 90, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xF4, 0xF1, 0xEA));
    return image;
}

// Both ways of drawing must go through this: another hint, pen or font would change pixels and
// hide what the test is about.
void prepare(QPainter &p, const QFont &font)
{
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(QColor(0x1B, 0x2A, 0x24));
    p.setFont(font);
}

// Makes the reference picture with plain QPainter::drawText.
QImage byDrawText(const QFont &font, const QRectF &rect, int flags, const QString &text)
{
    QImage image = canvas();
    QPainter p(&image);
    prepare(p, font);
    p.drawText(rect, flags, text);
    return image;
}

// Counts the pixels that differ, for the failure message.
int differing(const QImage &a, const QImage &b)
{
    // Walks the size of the first image, so the second must be at least as large; here both come
    // from canvas().
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            // The comparison adds 1 for a differing pixel and 0 for an equal one.
            n += a.pixel(x, y) != b.pixel(x, y);
        }
    }
    return n;
}

} // namespace

void TstShapedText::drawsAsDrawText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<int>("flags");
    QTest::addColumn<double>("pixelSize");

    // Forces the direction, so these rows do not depend on the painter's layout direction.
    const int ltr = Qt::TextForceLeftToRight;
    const QString latin = QStringLiteral("Arta Berisha 104 · Company 12");
    const QString accents = QStringLiteral("Çmimi për ngarkesën: 1.250 € – Übergröße");
    const QString arabic = QStringLiteral("شحنة من تيرانا إلى بريشتينا");
    QTest::newRow("left, centred vertically")
        << latin << QRectF(10, 10, 240, 30) << int(Qt::AlignLeft | Qt::AlignVCenter | ltr) << 14.0;
    // Origin and height are fractions, so any rounding must match drawText's.
    QTest::newRow("fractional origin") << latin << QRectF(10.5, 9.25, 240, 29.5)
                                       << int(Qt::AlignLeft | Qt::AlignVCenter | ltr) << 13.0;
    QTest::newRow("odd height, top")
        << accents << QRectF(4, 3, 250, 21) << int(Qt::AlignLeft | Qt::AlignTop | ltr) << 15.0;
    QTest::newRow("right, bottom")
        << accents << QRectF(0, 0, 255, 60) << int(Qt::AlignRight | Qt::AlignBottom | ltr) << 12.0;
    QTest::newRow("centred both ways")
        << latin << QRectF(0, 0, 260, 37) << int(Qt::AlignCenter | ltr) << 13.0;
    // drawText cuts text at its box unless Qt::TextDontClip is set. This row and the next differ
    // only in that flag.
    QTest::newRow("wider than its box, clipped")
        << latin << QRectF(20, 10, 90, 20) << int(Qt::AlignLeft | Qt::AlignVCenter | ltr) << 16.0;
    QTest::newRow("wider than its box, not clipped")
        << latin << QRectF(20, 10, 90, 20)
        << int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip | ltr) << 16.0;
    QTest::newRow("single line") << latin << QRectF(6, 6, 248, 24)
                                 << int(Qt::AlignLeft | Qt::TextSingleLine | ltr) << 14.0;
    QTest::newRow("word wrap") << (latin + QLatin1Char(' ') + accents) << QRectF(5, 2, 170, 86)
                               << int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | ltr)
                               << 13.0;
    // The box is too low for all the lines, so wrapping and clipping have to work together.
    QTest::newRow("word wrap, cut at the bottom")
        << (latin + QLatin1Char(' ') + accents) << QRectF(5, 2, 120, 40)
        << int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | ltr) << 13.0;
    QTest::newRow("word wrap, centred")
        << (accents + QLatin1Char(' ') + latin) << QRectF(0, 0, 200, 90)
        << int(Qt::AlignCenter | Qt::TextWordWrap | ltr) << 12.0;
    // The file name has no spaces, so lines have to break inside it.
    QTest::newRow("wrap anywhere")
        << QStringLiteral("CMR-2026-000481-PRISHTINA-POZNAN.pdf") << QRectF(3, 4, 110, 80)
        << int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere | ltr) << 13.0;
    QTest::newRow("right to left")
        << arabic << QRectF(8, 8, 240, 30)
        << int(Qt::AlignRight | Qt::AlignVCenter | Qt::TextForceRightToLeft) << 14.0;
    // Without Qt::AlignAbsolute, Qt swaps left and right for right-to-left text. This row lands at
    // the right of its box, and the one above at the left.
    QTest::newRow("left alignment in a right-to-left text")
        << arabic << QRectF(8, 8, 240, 30)
        << int(Qt::AlignLeft | Qt::AlignVCenter | int(Qt::TextForceRightToLeft)) << 14.0;
    // No direction is forced, so it comes from the painter.
    QTest::newRow("painter's direction")
        << latin << QRectF(10, 10, 240, 30) << int(Qt::AlignLeft | Qt::AlignVCenter) << 14.0;
    // Whether the trailing spaces count towards the width decides where right-aligned text starts.
    QTest::newRow("trailing spaces, right")
        << (latin + QStringLiteral("   ")) << QRectF(0, 0, 258, 30)
        << int(Qt::AlignRight | Qt::AlignVCenter | ltr) << 12.0;
    // Left to drawText: the result must still be drawText's.
    QTest::newRow("line break") << (latin + QLatin1Char('\n') + accents) << QRectF(0, 0, 260, 90)
                                << int(Qt::AlignLeft | Qt::AlignTop | ltr) << 12.0;
    // The ampersand is not drawn; it marks the S as the mnemonic.
    QTest::newRow("mnemonic") << QStringLiteral("&Save draft") << QRectF(0, 0, 200, 30)
                              << int(Qt::AlignLeft | Qt::TextShowMnemonic | ltr) << 14.0;
}

void TstShapedText::drawsAsDrawText()
{
    QFETCH(QString, text);
    QFETCH(QRectF, rect);
    QFETCH(int, flags);
    QFETCH(double, pixelSize);
    const QFont font = Theme::instance().font(pixelSize, QFont::Medium);
    const QImage expected = byDrawText(font, rect, flags, text);
    // Lives across both paints below: the first shapes the text, the second can use the kept
    // layout.
    ShapedText shaped;
    QImage image = canvas();
    for (int paint = 0; paint < 2; ++paint) {
        // Starts from a clean canvas each time, as antialiased text drawn twice on one image would
        // come out darker.
        image = canvas();
        QPainter p(&image);
        prepare(p, font);
        shaped.draw(p, rect, flags, text);
        // Ends painting before the image is read for the comparison.
        p.end();
        QVERIFY2(image == expected, qPrintable(QStringLiteral("paint %1: %2 pixels differ")
                                                   .arg(paint + 1)
                                                   .arg(differing(image, expected))));
    }
    // The same box elsewhere keeps the layout and still lands where drawText puts it.
    const QRectF moved = rect.translated(0.5, 3);
    image = canvas();
    QPainter p(&image);
    prepare(p, font);
    shaped.draw(p, moved, flags, text);
    p.end();
    QCOMPARE(differing(image, byDrawText(font, moved, flags, text)), 0);
}

// Each row is a second drawing after the base one: "Arta Berisha 104" at 14 pixels, normal weight,
// 240 wide, aligned left and centred vertically. The row's name says what changes.
void TstShapedText::followsChanges_data()
{
    QTest::addColumn<QString>("secondText");
    QTest::addColumn<double>("secondSize");
    QTest::addColumn<int>("secondWeight");
    QTest::addColumn<double>("secondWidth");
    QTest::addColumn<int>("secondFlags");

    const int flags = int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextForceLeftToRight);
    QTest::newRow("text") << QStringLiteral("Besnik Gashi 7") << 14.0 << int(QFont::Normal) << 240.0
                          << flags;
    QTest::newRow("font size") << QStringLiteral("Arta Berisha 104") << 17.0 << int(QFont::Normal)
                               << 240.0 << flags;
    QTest::newRow("weight") << QStringLiteral("Arta Berisha 104") << 14.0 << int(QFont::Black)
                            << 240.0 << flags;
    // Also aligns right, since left-aligned text that fits would look the same in both boxes. The
    // right edge is now at 10 + 150 = 160 instead of 250.
    QTest::newRow("width") << QStringLiteral("Arta Berisha 104") << 14.0 << int(QFont::Normal)
                           << 150.0
                           << int(Qt::AlignRight | Qt::AlignVCenter | Qt::TextForceLeftToRight);
    QTest::newRow("flags") << QStringLiteral("Arta Berisha 104") << 14.0 << int(QFont::Normal)
                           << 240.0 << int(Qt::AlignCenter | Qt::TextForceLeftToRight);
}

void TstShapedText::followsChanges()
{
    QFETCH(QString, secondText);
    QFETCH(double, secondSize);
    QFETCH(int, secondWeight);
    QFETCH(double, secondWidth);
    QFETCH(int, secondFlags);
    // The same object draws twice. After the base drawing it holds a layout that no longer fits
    // the second set of values.
    ShapedText shaped;
    {
        QImage first = canvas();
        QPainter p(&first);
        prepare(p, Theme::instance().font(14.0, QFont::Normal));
        shaped.draw(p, QRectF(10, 10, 240, 30),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextForceLeftToRight,
                    QStringLiteral("Arta Berisha 104"));
    }
    const QFont font = Theme::instance().font(secondSize, secondWeight);
    const QRectF rect(10, 10, secondWidth, 30);
    QImage image = canvas();
    QPainter p(&image);
    prepare(p, font);
    shaped.draw(p, rect, secondFlags, secondText);
    p.end();
    // The reference is drawn afresh with the second values, so anything left from the first
    // drawing shows as differing pixels.
    QCOMPARE(differing(image, byDrawText(font, rect, secondFlags, secondText)), 0);
}

// Draws variant, base and variant again, each with its own ShapedText, so a layout taken over from
// another object must fit exactly what is drawn.
void TstShapedText::sharedLayoutsFollowWhatIsDrawn()
{
    QFETCH(QString, secondText);
    QFETCH(double, secondSize);
    QFETCH(int, secondWeight);
    QFETCH(double, secondWidth);
    QFETCH(int, secondFlags);
    // Draws on a fresh canvas with the ShapedText handed in, so the caller decides which object's
    // kept layout is used.
    const auto drawnBy = [](ShapedText &shaped, const QFont &font, const QRectF &rect, int flags,
                            const QString &text) {
        QImage image = canvas();
        QPainter p(&image);
        prepare(p, font);
        shaped.draw(p, rect, flags, text);
        return image;
    };
    const QFont baseFont = Theme::instance().font(14.0, QFont::Normal);
    const QRectF baseRect(10, 10, 240, 30);
    const int baseFlags = int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextForceLeftToRight);
    const QString baseText = QStringLiteral("Arta Berisha 104");
    const QFont font = Theme::instance().font(secondSize, secondWeight);
    const QRectF rect(10, 10, secondWidth, 30);

    // One draws the variant, then others draw the base and the variant again.
    ShapedText first;
    drawnBy(first, font, rect, secondFlags, secondText);
    // A new object with nothing of its own. If sharing overlooked the setting that differs, it
    // would draw the variant's layout here.
    ShapedText base;
    QCOMPARE(differing(drawnBy(base, baseFont, baseRect, baseFlags, baseText),
                       byDrawText(baseFont, baseRect, baseFlags, baseText)),
             0);
    // Another new object with the variant's values. It may take over a layout the first one made,
    // but not the base's, which was drawn last.
    ShapedText again;
    QCOMPARE(differing(drawnBy(again, font, rect, secondFlags, secondText),
                       byDrawText(font, rect, secondFlags, secondText)),
             0);
}

// The rows differ in text, font size, wrapping, margin and maximum width, the settings a label's
// size hints are checked against here. QWIDGETSIZE_MAX is Qt's value for no maximum.
void TstShapedText::labelMeasuresAreQLabels_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("size");
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<int>("margin");
    QTest::addColumn<int>("maximumWidth");

    const QString line = QStringLiteral("Pickup 16 Dec 2026, 08:00");
    const QString paragraph =
        QStringLiteral("Palletised machine parts, 33 EUR pallets, tail-lift not needed, two drops "
                       "in Vienna and one in Graz before noon.");
    QTest::newRow("one line") << line << 14.0 << false << 0 << QWIDGETSIZE_MAX;
    QTest::newRow("one line, larger") << line << 18.0 << false << 0 << QWIDGETSIZE_MAX;
    QTest::newRow("one line, margin") << line << 14.0 << false << 6 << QWIDGETSIZE_MAX;
    QTest::newRow("wrapped") << paragraph << 14.0 << true << 0 << QWIDGETSIZE_MAX;
    // Same text and font as the row above; only the limit of 180 differs, so a measure kept
    // without regard to the maximum width would fail.
    QTest::newRow("wrapped, narrow") << paragraph << 14.0 << true << 0 << 180;
    QTest::newRow("wrapped, larger") << paragraph << 18.0 << true << 0 << 180;
}

void TstShapedText::labelMeasuresAreQLabels()
{
    QFETCH(QString, text);
    QFETCH(double, size);
    QFETCH(bool, wrap);
    QFETCH(int, margin);
    QFETCH(int, maximumWidth);
    // Every row measures its text once in each of the other rows' settings first, so a
    // measure kept for other settings would show here.
    const QList<std::tuple<double, bool, int, int>> others = {{14.0, false, 0, QWIDGETSIZE_MAX},
                                                              {18.0, false, 0, QWIDGETSIZE_MAX},
                                                              {14.0, false, 6, QWIDGETSIZE_MAX},
                                                              {14.0, true, 0, QWIDGETSIZE_MAX},
                                                              {14.0, true, 0, 180},
                                                              {18.0, true, 0, 180}};
    // Gives the plain QLabel the row's values. The font comes from the theme, as the TextLabel's
    // must, which the font comparison below confirms.
    const auto configure = [&text](QLabel &label, double pixelSize, bool wrapped, int m,
                                   int maxWidth) {
        label.setWordWrap(wrapped);
        label.setMargin(m);
        label.setMaximumWidth(maxWidth);
        label.setFont(Theme::instance().font(pixelSize, QFont::Normal));
        label.setText(text);
    };
    // Each of these labels is gone at the end of its pass, so only measures kept outside the
    // labels can reach the one under test. The list holds this row's own settings too, so a
    // rightly reused measure is checked as well.
    for (const auto &[s, w, m, mw] : others) {
        TextLabel other(text);
        other.setFontSpec(s);
        other.setWordWrap(w);
        other.setMargin(m);
        other.setMaximumWidth(mw);
        (void)other.sizeHint();
    }
    TextLabel label(text);
    label.setFontSpec(size);
    label.setWordWrap(wrap);
    label.setMargin(margin);
    label.setMaximumWidth(maximumWidth);
    QLabel plain;
    // QLabel guesses the text format by default; plain text keeps it from being measured as rich
    // text.
    plain.setTextFormat(Qt::PlainText);
    configure(plain, size, wrap, margin, maximumWidth);
    // Compared first, because equal sizes mean little if the fonts differ.
    QCOMPARE(label.font(), plain.font());
    QCOMPARE(label.sizeHint(), plain.sizeHint());
    // The minimum size is checked separately, as for wrapped text it need not equal the size hint.
    QCOMPARE(label.minimumSizeHint(), plain.minimumSizeHint());
}

// Compares each label's shown text with what QFontMetricsF cuts for that label's width and font.
void TstShapedText::elidedLabelsAreCutForTheirOwnWidth()
{
    const QString text = QStringLiteral("Alpentrans Logistics - Arben Krasniqi, Prishtina");
    // One text at 14 pixels in three widths, and at 120 wide in two font sizes. Keeping a cut by
    // text and width alone, or by text and font alone, would give a wrong one.
    QList<std::pair<int, double>> cases = {{120, 14.0}, {200, 14.0}, {120, 18.0}, {400, 14.0}};
    std::vector<std::unique_ptr<TextLabel>> labels;
    // The second round asks for the same cuts again, when they may already be kept from the first.
    for (int round = 0; round < 2; ++round) {
        for (const auto &[width, size] : cases) {
            auto label = std::make_unique<TextLabel>(text);
            label->setFontSpec(size);
            label->setElided(true);
            label->resize(width, 30);
            // Measured with the label's own font, so the text scale is included. Text that fits
            // must be shown whole, without an ellipsis.
            const QString expected =
                QFontMetricsF(label->font()).horizontalAdvance(text) > width
                    ? QFontMetricsF(label->font()).elidedText(text, Qt::ElideRight, width)
                    : text;
            QCOMPARE(label->shownText(), expected);
            // Keeps the labels alive to the end, so those of the second round are made while the
            // first ones still exist.
            labels.push_back(std::move(label));
        }
    }
}

// Works out each tab's rectangle from its label and compares it with the bar's, after every change
// that should alter the widths.
void TstShapedText::tabWidthsFollowLabelsAndTextScale()
{
    TabBar tabs;
    tabs.setScrollable(true);
    tabs.resize(400, 48);
    const auto expectWidths = [&tabs](const QStringList &labels) {
        // Fetched anew on each call, so the expected widths follow the text scale set at that
        // moment.
        const QFontMetrics fm(Theme::instance().font(TextRole::titleSmall));
        int x = 0;
        for (int i = 0; i < labels.size(); ++i) {
            // A tab is its text plus 32 pixels, but at least 48: a text 10 wide gives 48, not 42,
            // and one 60 wide gives 92.
            const int w = std::max(48, fm.horizontalAdvance(labels[i]) + 32);
            QCOMPARE(tabs.tabRect(i), QRect(x, 0, w, 48));
            // Tabs lie edge to edge, so one wrong width also moves every tab after it.
            x += w;
        }
    };
    tabs.setTabs({{QStringLiteral("Users"), {}}, {QStringLiteral("Companies"), {}}});
    expectWidths({QStringLiteral("Users"), QStringLiteral("Companies")});
    // Again two tabs but with other labels, so widths kept by position or count would be wrong.
    tabs.setTabs({{QStringLiteral("Verification documents"), {}}, {QStringLiteral("Ads"), {}}});
    expectWidths({QStringLiteral("Verification documents"), QStringLiteral("Ads")});
    // Adding one tab must measure the new label and leave the first two where they were.
    tabs.addTab(QStringLiteral("Audit log"));
    expectWidths({QStringLiteral("Verification documents"), QStringLiteral("Ads"),
                  QStringLiteral("Audit log")});
    const double scale = Theme::instance().textScale();
    // The tabs are not set again here: the bar itself has to notice that its kept measures belong
    // to the old scale.
    Theme::instance().setTextScale(1.3);
    expectWidths({QStringLiteral("Verification documents"), QStringLiteral("Ads"),
                  QStringLiteral("Audit log")});
    // Puts back the scale found before, as the theme outlives this test.
    Theme::instance().setTextScale(scale);
}

VARNEL_TEST_MAIN(TstShapedText)

} // namespace tst_shaped_text

#include "tst_shaped_text.moc"
