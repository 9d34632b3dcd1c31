#include "support/test_support.h"
#include "ui/fonts.h"
#include "ui/icon.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

namespace tst_icon {

class TstIcon : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(Fonts::load()); }

    // A name that the font knows shapes into one square glyph; drawn, it covers the
    // middle of its box, where the letters of the name would not reach.
    void ligatureNamesBecomeGlyphs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("search") << "search";
        QTest::newRow("local_shipping") << "local_shipping";
        QTest::newRow("arrow_back") << "arrow_back";
    }
    void ligatureNamesBecomeGlyphs()
    {
        QFETCH(QString, name);
        const QFontMetricsF fm(Icon::font(24));
        QVERIFY2(fm.horizontalAdvance(name) <= 24.5,
                 qPrintable(QString::number(fm.horizontalAdvance(name))));
        const QImage image = Icon::pixmap(name, 48, Qt::black).toImage();
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                inked += qAlpha(image.pixel(x, y)) > 128;
            }
        }
        QVERIFY2(inked > 48 * 48 / 10, qPrintable(QString::number(inked)));
    }
};

VARNEL_TEST_MAIN(TstIcon)

} // namespace tst_icon

#include "tst_icon.moc"
