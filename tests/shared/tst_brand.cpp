/*
 * Checks brand helpers that turn a name into initials and a seed colour, then checks the logo
 * widget by rendering it and reading a pixel. The two name helpers are table-driven: a slot ending
 * in _data fills rows, and the slot of the same name runs once per row. The last slot renders the
 * logo under both brightness settings through the shared Theme instance, which it sets back to
 * light at the end.
 */
#include "shared/brand.h"
#include "support/test_support.h"
#include "ui/fonts.h"
#include "ui/theme.h"

#include <QApplication>
#include <QPainter>

namespace tst_brand {

class TstBrand : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test, so the fonts are loaded before any widget is
    // painted.
    void initTestCase() { Fonts::load(); }

    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // Only the first two words count, and runs of blanks or tabs yield no empty words: trans,
        // alpine, logistics gives T and A.
        QTest::newRow("three words, blanks between and around") << "  trans   alpine \t logistics  "
                                                                << "TA";
        QTest::newRow("one word") << "varnel"
                                  << "V";
        QTest::newRow("already upper") << "ACME Cargo"
                                       << "AC";
        // A name without any word falls back to the fixed VX, so callers always get something to
        // draw.
        QTest::newRow("empty") << ""
                               << "VX";
        QTest::newRow("blank") << " \t\n "
                               << "VX";
        QTest::newRow("non-breaking space separates")
            << QString::fromUtf8("nord\u00a0express") << "NE";
        QTest::newRow("accented") << QString::fromUtf8("ëlira çaushi") << QString::fromUtf8("ËÇ");
        QTest::newRow("digits stay") << "4 wheels"
                                     << "4W";
        // A letter outside the basic plane is two UTF-16 units: both are taken.
        QTest::newRow("surrogate pair") << QString::fromUtf8("\U0001D4D0lpha \U0001F69Aroad")
                                        << QString::fromUtf8("\U0001D4D0\U0001F69A");
        // Upper-casing has to see the whole surrogate pair, since neither half has a case mapping
        // alone. The x belongs to the same word and is dropped.
        QTest::newRow("deseret lower to upper")
            << QString::fromUtf8("\U00010428x") << QString::fromUtf8("\U00010400");
    }
    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const QString got = Brand::initials(name);
        QCOMPARE(got, expected);
        for (qsizetype i = 0; i < got.size(); ++i) {
            // Never half of a pair.
            if (got.at(i).isHighSurrogate()) {
                QVERIFY(i + 1 < got.size() && got.at(i + 1).isLowSurrogate());
                // Steps over the low half just checked; otherwise the next pass would reject it as
                // a stray low surrogate.
                ++i;
            } else {
                QVERIFY(!got.at(i).isLowSurrogate());
            }
        }
    }

    void seedColor_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<uint>("expected");
        QTest::newRow("A: 65 mod 5 = 0") << "A" << 0xFF0F5F4Cu;
        QTest::newRow("B: 66 mod 5 = 1") << "B" << 0xFF3267A8u;
        QTest::newRow("C: 2") << "C" << 0xFF8B6A23u;
        QTest::newRow("D: 3") << "D" << 0xFF7A4D91u;
        QTest::newRow("E: 4") << "E" << 0xFF28736Eu;
        QTest::newRow("empty: sum 0") << "" << 0xFF0F5F4Cu;
        // The sum covers the whole name, not just its first letter: 86 + 97 + 114 + 110 + 101 +
        // 108 = 616.
        QTest::newRow("Varnel: 616 mod 5 = 1") << "Varnel" << 0xFF3267A8u;
        // Units, not code points: U+1F69A is D83D DE9A, 55357 + 56986 = 112343, mod 5 = 3.
        QTest::newRow("surrogate units") << QString::fromUtf8("\U0001F69A") << 0xFF7A4D91u;
        // The name is not trimmed: 32 + 65 = 97, mod 5 = 2.
        QTest::newRow("untrimmed blank counts") << " A" << 0xFF8B6A23u;
    }
    void seedColor()
    {
        QFETCH(QString, name);
        QFETCH(uint, expected);
        QCOMPARE(Brand::seedColor(name).rgba(), QRgb(expected));
    }

    void logoShowsTheAsset()
    {
        // Checked first, so a missing asset fails with this message instead of an unexplained
        // pixel mismatch.
        QVERIFY2(VarnelLogo::assetAvailable(), "assets/brand/favicon.png is missing");
        VarnelLogo logo(true);
        QCOMPARE(logo.sizeHint(), QSize(38, 38));
        QCOMPARE(logo.isCompact(), true);
        logo.resize(logo.sizeHint());
        const QImage shot = logo.grab().toImage();
        // The brand green tile fills the middle of the box.
        const QColor middle = shot.pixelColor(shot.width() / 2, shot.height() - 6);
        QVERIFY2(middle.alpha() > 200, qPrintable(middle.name(QColor::HexArgb)));
    }

    void screenshots()
    {
        for (Brightness b : {Brightness::light, Brightness::dark}) {
            Theme::instance().setBrightness(b, false);
            QWidget frame;
            frame.setAutoFillBackground(true);
            QPalette pal;
            pal.setColor(QPalette::Window, Theme::instance().data().scaffoldBackground);
            frame.setPalette(pal);
            frame.resize(300, 80);
            auto *logo = new VarnelLogo(true, &frame);
            // With the compact height of 38, (80 - 38) / 2 = 21 leaves equal space above and
            // below.
            logo->move(20, 21);
            const QString suffix = b == Brightness::dark ? "dark" : "light";
            QImage mark(256, 256, QImage::Format_ARGB32_Premultiplied);
            // A new QImage holds uninitialised pixels, so it must be cleared before painting.
            mark.fill(Qt::transparent);
            {
                // The inner scope ends the painter before the image is saved.
                QPainter p(&mark);
                VarnelLogo::paintMark(p, QRectF(0, 0, 256, 256));
            }
            VARNEL_SCREENSHOT(frame, "varnel_logo_" + suffix + ".png");
            QVERIFY(mark.save(TestSupport::screenshotDir() + "/varnel_logo_mark.png"));
        }
        Theme::instance().setBrightness(Brightness::light, false);
    }
};

VARNEL_TEST_MAIN(TstBrand)

} // namespace tst_brand

#include "tst_brand.moc"
