// Rows whose content changes while they are in view, and text-scale and font changes.

#include "support/test_support.h"
#include "ui/fonts.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/virtual_list.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace tst_virtual_list_remeasure {

namespace {

// A row that paints itself and has no layout: it asks with updateGeometry().
class PaintedRow : public QWidget
{
public:
    using QWidget::QWidget;
    // Hides QWidget::height() inside this class; the tests read a row's real height through a
    // QWidget pointer, so they get the laid out one.
    int height = 40;
    QSize sizeHint() const override { return {200, height}; }
    void grow(int px)
    {
        height += px;
        // Changing the number alone tells nobody; this is what posts the request to the parent.
        updateGeometry();
    }
};

// A row made like the app's: a layout with a word-wrapped label and a picture label.
class CardRow : public QWidget
{
public:
    explicit CardRow(QWidget *parent) : QWidget(parent)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(8, 8, 8, 8);
        text = new TextLabel(QString(), TextRole::bodyMedium, ColorRole::onSurface, this);
        // Wrapping makes the card's height depend on its width, so its layout answers
        // heightForWidth().
        text->setWordWrap(true);
        picture = new QLabel(this);
        column->addWidget(text);
        column->addWidget(picture);
    }
    TextLabel *text;
    QLabel *picture;
};

// The data are plain public fields that a test edits and then hands over with reload(). Each test
// declares its Rows before its list, so the adapter outlives the list that points to it.
class Rows : public VirtualListAdapter
{
public:
    QStringList ids;
    QHash<QString, QString> texts;
    QHash<QString, int> heights; // of painted rows
    int kind = 0;                // 0: CardRow, 1: PaintedRow

    int rowCount() const override { return int(ids.size()); }
    QString rowId(int row) const override { return ids[row]; }
    int rowKind(int) const override { return kind; }
    QWidget *createRow(int k, QWidget *parent) override
    {
        if (k == 1) {
            return new PaintedRow(parent);
        }
        return new CardRow(parent);
    }
    void bindRow(QWidget *widget, int row) override
    {
        if (auto *card = dynamic_cast<CardRow *>(widget)) {
            card->text->setText(texts.value(ids[row], QStringLiteral("Row ") + ids[row]));
            // A card bound again must not keep a picture set on it earlier, which would also keep
            // it tall.
            card->picture->setPixmap(QPixmap());
        } else {
            // Like most painted rows, binding does not ask to be measured.
            static_cast<PaintedRow *>(widget)->height = heights.value(ids[row], 40);
        }
    }
    // Differs from the 40 of a painted row, so a test that reads 40 has seen a measured height and
    // not this guess.
    int estimatedRowHeight(int) const override { return 50; }
};

QStringList idsOf(int n, const QString &prefix = QStringLiteral("r"))
{
    QStringList ids;
    for (int i = 0; i < n; ++i) {
        ids << prefix + QString::number(i);
    }
    return ids;
}

// Lets the posted layout requests and the list's queued measuring run.
void settle()
{
    // Measuring can post further requests, so one pass may not be enough. The count is fixed, and
    // no condition is waited for.
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
    }
}

const QString kLongText = QStringLiteral(
    "Forty pallets of tiles from Tirana to Munich, loading on Monday morning, two drivers, "
    "tail lift needed, customs papers ready, payment thirty days after delivery, call first.");

} // namespace

class TstVirtualListRemeasure : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Fonts::load(); }
    // Runs before each data row too. It undoes the enlarged application font, and a text scale
    // left behind when a failed check returns early.
    void init()
    {
        Theme::instance().setTextScale(1.0);
        QApplication::setFont(Theme::instance().font(TextRole::bodyMedium));
    }

    void contentChangeInViewMeasuresAgain_data();
    void contentChangeInViewMeasuresAgain();
    void textScaleAndFontChangesMeasureAgain_data();
    void textScaleAndFontChangesMeasureAgain();
    void cacheKeepsOnlyCurrentIds();
    void returningIdIsMeasuredAfresh();
};

void TstVirtualListRemeasure::contentChangeInViewMeasuresAgain_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("text changed") << "text";
    QTest::newRow("picture loaded") << "picture";
    QTest::newRow("painted row asks") << "painted";
}

// Grows row 2 in one of three ways, then checks that row 1 stays put and row 3 moves by exactly
// the growth. For the painted row that is 40 to 110, so row 3 must lie 70 lower.
void TstVirtualListRemeasure::contentChangeInViewMeasuresAgain()
{
    QFETCH(QString, change);
    Rows rows;
    rows.ids = idsOf(50);
    // Must agree with the static_casts below: only "painted" makes PaintedRow widgets.
    rows.kind = change == QLatin1String("painted") ? 1 : 0;
    VirtualList list;
    list.resize(400, 600);
    list.setAdapter(&rows);
    list.show();
    settle();
    list.scrollBy(5); // the first row in view keeps its place
    const qint64 firstTop = list.rowTop(1);
    const int before = list.rowWidget(2)->height();
    const qint64 belowTop = list.rowTop(3);

    // This pointer is used again after settle(), so the list has to keep the same widget for row
    // 2.
    QWidget *row = list.rowWidget(2);
    if (change == QLatin1String("text")) {
        static_cast<CardRow *>(row)->text->setText(kLongText);
    } else if (change == QLatin1String("picture")) {
        QPixmap picture(120, 90);
        picture.fill(Qt::darkGreen);
        static_cast<CardRow *>(row)->picture->setPixmap(picture);
    } else {
        static_cast<PaintedRow *>(row)->grow(70);
    }
    settle();

    const int after = list.rowWidget(2)->height();
    QVERIFY2(after > before + 20, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
    // A card is compared with its height at its present width, a painted row with its size hint,
    // as it has no height for width.
    QCOMPARE(after, row->hasHeightForWidth() ? row->heightForWidth(row->width())
                                             : row->sizeHint().height());
    QCOMPARE(list.rowTop(1), firstTop);
    QCOMPARE(list.rowTop(3), belowTop + (after - before));
    // The list's figures and the widget's place are checked apart, since a new top could be worked
    // out without the widget being moved.
    QCOMPARE(list.rowWidget(3)->geometry().top(), int(list.rowTop(3)));
}

void TstVirtualListRemeasure::textScaleAndFontChangesMeasureAgain_data()
{
    QTest::addColumn<bool>("viaTextScale");
    QTest::newRow("text scale") << true;
    QTest::newRow("application font") << false;
}

void TstVirtualListRemeasure::textScaleAndFontChangesMeasureAgain()
{
    QFETCH(bool, viaTextScale);
    Rows rows;
    rows.ids = idsOf(200);
    // Every row wraps over several lines, so larger text makes it clearly taller.
    for (const QString &id : rows.ids) {
        rows.texts.insert(id, kLongText);
    }
    VirtualList list;
    list.resize(360, 500);
    list.setAdapter(&rows);
    list.show();
    settle();
    const int before = list.rowWidget(0)->height();
    // Row 150 measured once, then out of view when the change comes.
    list.scrollToRow(150);
    settle();
    const int farBefore = list.rowWidget(150)->height();
    list.scrollToTop();
    settle();
    // If row 150 still had a widget, it would be measured again like the rows in view and its
    // cached height would go untested.
    QVERIFY(!list.rowWidget(150));

    if (viaTextScale) {
        Theme::instance().setTextScale(1.12 / 0.92 * 1.4);
    } else {
        QFont bigger = QApplication::font();
        // Multiplying first keeps the fraction: 15 * 3 / 2 is 22. The font must be sized in
        // pixels, as pixelSize() is -1 for one sized in points.
        bigger.setPixelSize(QApplication::font().pixelSize() * 3 / 2);
        QApplication::setFont(bigger);
        // Labels of the kit keep their own font: make these follow the application's.
        for (auto *label : list.findChildren<TextLabel *>()) {
            label->setFont(bigger);
        }
    }
    settle();

    QWidget *row = list.rowWidget(0);
    QVERIFY2(row->height() > before,
             qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(row->height())));
    QCOMPARE(row->height(), row->heightForWidth(row->width()));
    QCOMPARE(list.rowWidget(1)->geometry().top(), int(list.rowTop(1)));

    // Only for the text scale: the loop above changed just the labels that existed then, so a row
    // built later need not have the bigger font.
    if (viaTextScale) {
        // The stale cached height of a row out of view is not used when it comes back.
        list.scrollToRow(150);
        settle();
        QVERIFY(list.rowWidget(150)->height() > farBefore);
    }
    Theme::instance().setTextScale(1.0);
}

void TstVirtualListRemeasure::cacheKeepsOnlyCurrentIds()
{
    Rows rows;
    rows.ids = idsOf(400);
    VirtualList list;
    list.resize(400, 500);
    list.setAdapter(&rows);
    list.show();
    // Steps of 400 in a list 500 high overlap, so no row is jumped over. At the estimated 50 a row
    // this takes about 49 steps; the cap ends the loop if the bottom is never reached.
    for (int i = 0; i < 400 && !list.isAtBottom(); ++i) {
        list.scrollBy(400);
    }
    QVERIFY(list.cachedHeightCount() > 100);

    // A new page of data: the old ids are gone.
    rows.ids = idsOf(30, QStringLiteral("n"));
    list.reload();
    // An upper bound, because rows out of view may not be measured yet. There is no settle() here,
    // so reload() itself must drop the old ids and measure the rows in view.
    QVERIFY(list.cachedHeightCount() <= 30);
    QVERIFY(list.cachedHeightCount() > 0);

    rows.ids.clear();
    list.reload();
    QCOMPARE(list.cachedHeightCount(), 0);
}

void TstVirtualListRemeasure::returningIdIsMeasuredAfresh()
{
    Rows rows;
    rows.kind = 1;
    rows.ids = idsOf(10);
    VirtualList list;
    list.resize(400, 600);
    list.setAdapter(&rows);
    list.show();
    QCOMPARE(list.rowWidget(0)->height(), 40);

    // r0 leaves the data and comes back (same id and revision) looking different.
    rows.ids.removeFirst();
    // This reload without r0 is what makes the list forget its height of 40; changing the height
    // and reloading once would keep the id present throughout.
    list.reload();
    rows.heights.insert(QStringLiteral("r0"), 120);
    rows.ids.prepend(QStringLiteral("r0"));
    list.reload();
    list.scrollToTop();

    // Binding a painted row asks for nothing, so 120 can only come from the list measuring it
    // anew.
    QCOMPARE(list.rowWidget(0)->height(), 120);
    QCOMPARE(list.rowTop(1), 120);
}

VARNEL_TEST_MAIN(TstVirtualListRemeasure)

} // namespace tst_virtual_list_remeasure

#include "tst_virtual_list_remeasure.moc"
