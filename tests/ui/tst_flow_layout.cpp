// FlowLayout: where items land at a given width, the height it asks for, hidden items,
// right-to-left rows, and a gallery of wrapped chips.

#include "support/test_support.h"
#include "ui/chip.h"
#include "ui/flow_layout.h"
#include "ui/kit.h"
#include "ui/surface.h"
#include "ui/text_label.h"

#include <QDir>
#include <QVBoxLayout>

namespace tst_flow_layout {

namespace {

// Prefers w × h and may be made narrower.
class Box : public QWidget
{
public:
    // The height is fixed and the width is only a hint, so a layout can narrow the box but not
    // stretch it to its row's height. Where the box is placed vertically then shows directly in
    // its position.
    Box(QWidget *parent, QSize hint) : QWidget(parent), _hint(hint)
    {
        setFixedHeight(hint.height());
    }
    QSize sizeHint() const override { return _hint; }

private:
    QSize _hint;
};

// The parent owns the box. The default height of 32 together with a gap of 8 gives the row pitch
// of 40 that the expected positions below count in.
QWidget *box(QWidget *parent, int w, int h = 32)
{
    return new Box(parent, QSize(w, h));
}

} // namespace

class TstFlowLayout : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Kit::initialise(); }
    void wraps_data();
    void wraps();
    void hiddenItemsTakeNoPlace();
    void itemsOfARowCentredUnlessTopAligned();
    void rightToLeftFillsFromTheRight();
    void gallery_data();
    void gallery();
};

// Each row gives the layout's width, the items' preferred widths, where they must land with gaps
// of 8, and the width the first item ends up with.
void TstFlowLayout::wraps_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<QList<QPoint>>("positions");
    QTest::addColumn<int>("firstWidth");
    const QList<int> three{100, 100, 100};
    // Three items and two gaps need 100 + 8 + 100 + 8 + 100 = 316, so this is the narrowest width
    // that still holds them in one row.
    QTest::newRow("exactly fits one row")
        << 316 << three << QList<QPoint>{{0, 0}, {108, 0}, {216, 0}} << 100;
    // At 315 the third item would end one pixel outside, so it starts the next row at y = 32 + 8 =
    // 40.
    QTest::newRow("one pixel short wraps the last")
        << 315 << three << QList<QPoint>{{0, 0}, {108, 0}, {0, 40}} << 100;
    QTest::newRow("one per row") << 100 << three << QList<QPoint>{{0, 0}, {0, 40}, {0, 80}} << 100;
    // A single item that doesn't fit has no better row to go to: it keeps its place at x 0 and is
    // narrowed from 100 to 60.
    QTest::newRow("wider than the layout is cut to it")
        << 60 << three << QList<QPoint>{{0, 0}, {0, 40}, {0, 80}} << 60;
    // 50 + 8 + 400 exceeds 200, so the wide item leaves the first row, and nothing fits beside it
    // afterwards.
    QTest::newRow("a wide item gets its own row")
        << 200 << QList<int>{50, 400, 50} << QList<QPoint>{{0, 0}, {0, 40}, {0, 80}} << 50;
    // A taller item sets its row's height; the shorter one is centred in it.
    QTest::newRow("rows as high as their highest item")
        << 400 << QList<int>{100, -100, 100} << QList<QPoint>{{0, 12}, {108, 0}, {216, 12}} << 100;
}

void TstFlowLayout::wraps()
{
    QFETCH(int, width);
    QFETCH(QList<int>, widths);
    QFETCH(QList<QPoint>, positions);
    QFETCH(int, firstWidth);
    QWidget panel;
    auto *flow = new FlowLayout(&panel, 8, 8);
    QList<QWidget *> items;
    int tallest = 0;
    for (int w : widths) {
        // A negative width marks an item 56 px high.
        const int h = w < 0 ? 56 : 32;
        tallest = qMax(tallest, h);
        items << box(&panel, qAbs(w), h);
        flow->addWidget(items.last());
    }
    const int rows = flow->rowCountForWidth(width);
    // The row count is read from the last item's y: 0 or 12 gives 1, 40 gives 2 and 80 gives 3. It
    // holds as long as an item's offset inside its row stays below 40.
    QCOMPARE(rows, positions.last().y() / 40 + 1);
    // With more than one row the formula takes all boxes as 32 high, for example 3 * 32 + 2 * 8 =
    // 112. Data with a 56 px box must therefore stay in one row.
    const int expectedHeight = rows == 1 ? tallest : rows * 32 + (rows - 1) * 8;
    QCOMPARE(flow->heightForWidth(width), expectedHeight);
    // The panel is never shown; the geometry is handed straight to the layout, so no window size
    // has a say in the result.
    flow->setGeometry(QRect(0, 0, width, expectedHeight));
    // In the mixed row the 32 px boxes sit at y 12, half of 56 - 32.
    for (int i = 0; i < items.size(); ++i) {
        QCOMPARE(items.at(i)->pos(), positions.at(i));
    }
    QCOMPARE(items.first()->width(), firstWidth);
}

void TstFlowLayout::hiddenItemsTakeNoPlace()
{
    QWidget panel;
    auto *flow = new FlowLayout(&panel, 8, 8);
    flow->setContentsMargins(10, 6, 10, 6);
    QWidget *a = box(&panel, 100);
    QWidget *hidden = box(&panel, 100);
    QWidget *c = box(&panel, 100);
    flow->addWidget(a);
    flow->addWidget(hidden);
    flow->addWidget(c);
    // Hidden explicitly before the panel is shown, because showing a parent also shows the
    // children that were not hidden themselves.
    hidden->hide();
    // Room for two items, one gap and the side margins: 10 + 100 + 8 + 100 + 10 = 228. If the
    // hidden item or a second gap counted, the row would break.
    panel.resize(10 + 208 + 10, 44);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QCOMPARE(flow->rowCountForWidth(panel.width()), 1);
    QCOMPARE(a->pos(), QPoint(10, 6));
    // 10 + 100 + 8 = 118, directly after the first item as if nothing lay between them.
    QCOMPARE(c->pos(), QPoint(118, 6));
    QCOMPARE(flow->heightForWidth(panel.width()), 44);
    QCOMPARE(flow->sizeHint(), QSize(228, 44));
}

void TstFlowLayout::itemsOfARowCentredUnlessTopAligned()
{
    QWidget panel;
    auto *flow = new FlowLayout(&panel, 8, 8);
    QWidget *tall = box(&panel, 100, 60);
    QWidget *centred = box(&panel, 100, 20);
    QWidget *top = box(&panel, 100, 20);
    flow->addWidget(tall);
    flow->addWidget(centred);
    flow->addWidget(top);
    // Must follow addWidget: QLayout finds the widget among its items and returns false if it is
    // not there.
    QVERIFY(flow->setAlignment(top, Qt::AlignTop));
    panel.resize(316, 60);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QCOMPARE(tall->pos(), QPoint(0, 0));
    // Centred in the 60 px row: (60 - 20) / 2 = 20, while the top aligned box of the same height
    // stays at 0.
    QCOMPARE(centred->pos(), QPoint(108, 20));
    QCOMPARE(top->pos(), QPoint(216, 0));
}

void TstFlowLayout::rightToLeftFillsFromTheRight()
{
    QWidget panel;
    panel.setLayoutDirection(Qt::RightToLeft);
    auto *flow = new FlowLayout(&panel, 8, 8);
    QWidget *a = box(&panel, 100);
    QWidget *b = box(&panel, 100);
    QWidget *c = box(&panel, 100);
    flow->addWidget(a);
    flow->addWidget(b);
    flow->addWidget(c);
    // 250 holds two items (208) but not three (316). The first one ends at the right edge, 250 -
    // 100 = 150, the second lies left of it at 150 - 8 - 100 = 42, and the wrapped third starts at
    // the right edge again.
    flow->setGeometry(QRect(0, 0, 250, 72));
    QCOMPARE(a->geometry(), QRect(150, 0, 100, 32));
    QCOMPARE(b->geometry(), QRect(42, 0, 100, 32));
    QCOMPARE(c->geometry(), QRect(150, 40, 100, 32));
}

void TstFlowLayout::gallery_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TstFlowLayout::gallery()
{
    QFETCH(bool, dark);
    Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
    Surface window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(new TextLabel(QStringLiteral("Equipment"), TextRole::titleMedium));
    auto *chips = new QWidget;
    auto *flow = new FlowLayout(chips, 8, 8);
    const char *labels[] = {"Reefer",      "Tautliner",     "Box trailer",      "Flatbed",
                            "Mega",        "Jumbo",         "Tanker",           "Low loader",
                            "Car carrier", "Walking floor", "Container chassis"};
    int i = 0;
    for (const char *label : labels) {
        auto *chip = new Chip(QString::fromUtf8(label), Chip::Kind::filter);
        // Selects the chips 0, 3, 6 and 9, so that the picture shows both states side by side.
        chip->setSelected(i % 3 == 0);
        flow->addWidget(chip);
        ++i;
    }
    auto *input = new Chip(QStringLiteral("Germany → Austria"), Chip::Kind::input);
    flow->addWidget(input);
    layout->addWidget(chips);
    // The stretch takes the height left over in the window. Without it the chips' widget could be
    // given more than its rows need, and the comparison of heights below would not hold.
    layout->addStretch(1);
    window.resize(420, 240);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(flow->rowCountForWidth(chips->width()) > 2);
    // The layout asks for the height of all rows.
    QCOMPARE(chips->height(), flow->heightForWidth(chips->width()));
    const QString path =
        QDir(TestSupport::screenshotDir())
            .filePath(QStringLiteral("kit_flow_layout_%1.png")
                          .arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
    QVERIFY(window.grab().save(path));
    Theme::instance().setBrightness(Brightness::light, false);
}

VARNEL_TEST_MAIN(TstFlowLayout)

} // namespace tst_flow_layout

#include "tst_flow_layout.moc"
