// Texts drawn from a kept layout against QPainter::drawText: the same pixels for wrapped,
// one-line, centred, clipped and elided texts, icons (ligatures), emoji and right-to-left
// words, in the fonts the bubbles use, drawn once and again from the kept layout.

#include "features/chat/painted_text.h"
#include "support/test_support.h"
#include "ui/icon.h"
#include "ui/paint.h"
#include "ui/theme.h"

#include <QImage>
#include <QPainter>
#include <QTest>

namespace tst_painted_text {

namespace {

// Compares pictures pixel by pixel: the expected one comes from QPainter or the kit's helpers, the
// other from PaintedTexts, both on equal canvases and with the same painter state from prepare().
// The first test draws twice through one PaintedTexts, to cover both the fresh and the kept
// layout; the second covers its elided line and icon. Since whole images are compared, one pixel
// of difference anywhere on the 360 × 160 canvas is enough to fail.
QImage canvas()
{
    QImage image(360, 160, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromRgba(0xFFF0F2EF));
    return image;
}

// Both painters of a comparison must pass through here, as font, pen, antialiasing and origin all
// affect the pixels. The shifted origin also tests drawing away from zero: a box at (10, 10) lands
// at (13, 12).
void prepare(QPainter &p, const QFont &font)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(3, 2);
    p.setFont(font);
    p.setPen(QColor(20, 30, 40));
}

} // namespace

class TestPaintedText : public QObject
{
    Q_OBJECT

private slots:
    void drawsWhatDrawTextDraws_data()
    {
        QTest::addColumn<QFont>("font");
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("text");
        const int wrap = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
        const int line = Qt::AlignLeft | Qt::AlignVCenter;
        const int icon = Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip;
        // Holds a word too long for the narrow boxes, a line feed, a carriage return and a tab,
        // characters that a layout of its own has to treat just as drawText does.
        const QString longText = QStringLiteral(
            "A message that wraps over several lines, with averyveryverylongwordthatcannotbreak "
            "and more\nafter a line feed\r\tand a tab");
        const QFont body = Theme::instance().font(TextRole::bodyMedium);
        QFont italic = body;
        italic.setItalic(true);
        const QFont black = Theme::instance().font(11, QFont::Black);
        // A height of 1 << 20, or 1,048,576 px, leaves the text practically unbounded downwards,
        // so only the canvas cuts it.
        QTest::newRow("wrapped") << body << QRectF(10, 10, 290, 1 << 20) << wrap << longText;
        // The fractional origin (10.5, 10.25) shows whether text and clip edge are rounded as
        // drawText rounds them.
        QTest::newRow("wrapped, cut by its box")
            << body << QRectF(10.5, 10.25, 120, 60) << wrap << longText;
        QTest::newRow("one line, centred vertically")
            << italic << QRectF(26, 10, 200, 17) << line << QStringLiteral("Deleted message");
        QTest::newRow("quote name, clipped")
            << black << QRectF(17, 6.5, 60, 17) << line << QStringLiteral("Miriam Vogel-Krasniqi");
        QTest::newRow("emoji chip")
            << Theme::instance().font(12, QFont::Bold) << QRectF(8, 0, 30, 24) << line
            << QStringLiteral("\U0001F44D 2");
        QTest::newRow("icon ligature")
            << Icon::font(18) << QRectF(12.5, 9, 18, 18) << icon << QStringLiteral("add_reaction");
        // With TextDontClip the glyph may extend past its 12 px box, and the part outside must
        // match too.
        QTest::newRow("icon wider than its box")
            << Icon::font(12) << QRectF(8, 6, 12, 12) << icon << QStringLiteral("sticky_note_2");
        QTest::newRow("bottom, not clipped")
            << Theme::instance().font(14, QFont::Black) << QRectF(58, 10, 150, 19)
            << int(Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine | Qt::TextDontClip)
            << QStringLiteral("Rate confirmation, Hamburg → München.pdf");
        QTest::newRow("right to left")
            << body << QRectF(10, 10, 200, 40) << wrap << QStringLiteral("مرحبا بالعالم hello");
        QTest::newRow("centred, wrapped") << body << QRectF(10, 10, 150, 60)
                                          << int(Qt::AlignCenter | Qt::TextWordWrap) << longText;
    }
    void drawsWhatDrawTextDraws()
    {
        QFETCH(QFont, font);
        QFETCH(QRectF, rect);
        QFETCH(int, flags);
        QFETCH(QString, text);
        QImage expected = canvas();
        {
            QPainter p(&expected);
            prepare(p, font);
            p.drawText(rect, flags, text);
        }
        // Lives across both passes: the first lays the text out, the second has to reproduce it
        // from what was kept.
        PaintedTexts texts;
        for (int pass = 0; pass < 2; ++pass) {
            QImage drawn = canvas();
            QPainter p(&drawn);
            prepare(p, font);
            texts.draw(p, rect, flags, text);
            // The painter would otherwise stay active on the image until the end of the pass,
            // after the comparison.
            p.end();
            QVERIFY2(drawn == expected, pass == 0 ? "laid out" : "drawn again");
        }
        // The second pass must find the entry of the first; a size of 2 would mean that the same
        // text was laid out again.
        QCOMPARE(texts.size(), 1);
    }

    // The icon and the elided line drawn as the kit's helpers draw them.
    void drawsIconsAndElidedLinesAsTheKit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qreal>("width");
        QTest::newRow("fits") << QStringLiteral("CMR-2026.pdf") << 150.0;
        QTest::newRow("overflows by a pixel") << QStringLiteral("CMR-2026.pdf") << 80.0;
        QTest::newRow("elided") << QStringLiteral("Rate confirmation, Hamburg → München.pdf")
                                << 120.0;
    }
    void drawsIconsAndElidedLinesAsTheKit()
    {
        QFETCH(QString, text);
        QFETCH(qreal, width);
        const QFont font = Theme::instance().font(14, QFont::Black);
        const QRectF line(58, 10, width, 19);
        // Spans 18.5 to 39.5 in x and so ends left of the text, which starts at 58: the two never
        // cover each other's box.
        const QRectF glyph(18.5, 18.5, 21, 21);
        const QColor color = QColor::fromRgba(0xFF0F5F4C);
        QImage expected = canvas();
        {
            QPainter p(&expected);
            prepare(p, font);
            Paint::elidedText(p, line, Qt::AlignLeft | Qt::AlignBottom, text);
            Icon::paint(p, glyph, QStringLiteral("picture_as_pdf"), color);
        }
        PaintedTexts texts;
        QImage drawn = canvas();
        {
            QPainter p(&drawn);
            prepare(p, font);
            // Text first, then icon, in the same order as the expected picture, so state left by
            // one call meets the next one alike.
            texts.drawElided(p, line, Qt::AlignLeft | Qt::AlignBottom, text);
            texts.drawIcon(p, glyph, QStringLiteral("picture_as_pdf"), color);
        }
        QVERIFY(drawn == expected);
    }
};

VARNEL_TEST_MAIN(TestPaintedText)

} // namespace tst_painted_text

#include "tst_painted_text.moc"
