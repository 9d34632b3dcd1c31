#include "support/test_support.h"
#include "ui/theme.h"
#include "ui/virtual_list.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QWheelEvent>

namespace tst_virtual_list {

namespace {

int g_measures = 0;

// A row whose height follows its row data (and, below 300 px, its width).
class Row : public QWidget
{
public:
    using QWidget::QWidget;
    int baseHeight = 40;
    int boundRow = -1;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        ++g_measures;
        return baseHeight + (width < 300 ? 20 : 0);
    }
    QSize sizeHint() const override { return {200, baseHeight}; }
};

class Rows : public VirtualListAdapter
{
public:
    QStringList ids;
    QHash<QString, int> extra; // height added to a row by id
    QHash<QString, quint64> revisions;
    int created = 0;
    mutable int idReads = 0;

    static int heightOf(const QString &id, int extra) { return 30 + int(qHash(id) % 90) + extra; }
    void fill(int n, const QString &prefix = QStringLiteral("r"))
    {
        ids.clear();
        ids.reserve(n);
        for (int i = 0; i < n; ++i) {
            ids << prefix + QString::number(i);
        }
    }
    int height(int row) const { return heightOf(ids[row], extra.value(ids[row])); }

    int rowCount() const override { return int(ids.size()); }
    QString rowId(int row) const override
    {
        ++idReads;
        return ids[row];
    }
    quint64 rowRevision(int row) const override { return revisions.value(ids[row]); }
    QWidget *createRow(int, QWidget *parent) override
    {
        ++created;
        return new Row(parent);
    }
    void bindRow(QWidget *widget, int row) override
    {
        auto *r = static_cast<Row *>(widget);
        r->boundRow = row;
        r->baseHeight = height(row);
    }
    int estimatedRowHeight(int) const override { return 64; }
};

} // namespace

class TstVirtualList : public QObject
{
    Q_OBJECT
private slots:
    void init() { g_measures = 0; }

    void hugeListKeepsFewWidgets();
    void scrollingMovesByExactlyTheDelta();
    void rowsOutOfViewAreHiddenAndLoseTheFocus();
    void scrollingUpIntoUnmeasuredRowsDoesNotJump();
    void heightsAreMeasuredOncePerIdAndWidth();
    void reloadKeepsRowsInPlaceById_data();
    void reloadKeepsRowsInPlaceById();
    void revisionChangeMeasuresAgain();
    void stickToBottomFollowsNewRows();
    void reportsNearingEachEndOnce();
    void emptyAndShortLists();
    void bottomAlignedShortListSitsAtTheBottom();
    void reportsEveryScroll();
    void wheelNotchScrollsThreeLines_data();
    void wheelNotchScrollsThreeLines();
    void idsAreReadWhenNeeded();

private:
    static int countRowWidgets(const VirtualList &list)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        int n = 0;
        for (QObject *child : list.findChildren<QWidget *>()) {
            n += dynamic_cast<Row *>(child) != nullptr;
        }
        return n;
    }
};

void TstVirtualList::hugeListKeepsFewWidgets()
{
    Rows rows;
    rows.fill(100000);
    VirtualList list;
    list.resize(400, 600);
    list.setSpacing(4);
    list.setAdapter(&rows);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));

    QCOMPARE(list.rowCount(), 100000);
    QCOMPARE(list.firstVisibleRow(), 0);
    QVERIFY(countRowWidgets(list) < 100);

    // Jump far down, then wheel through a stretch: the widgets stay few.
    list.scrollToRow(54321);
    QCOMPARE(list.firstVisibleRow(), 54321);
    QCOMPARE(list.rowTop(54321), 0);
    auto *row = static_cast<Row *>(list.rowWidget(54321));
    QVERIFY(row);
    QCOMPARE(row->boundRow, 54321);
    QCOMPARE(row->geometry().top(), 0);
    QCOMPARE(row->height(), rows.height(54321));
    int most = 0;
    for (int i = 0; i < 300; ++i) {
        list.scrollBy(97);
        most = std::max(most, list.liveRowWidgetCount());
    }
    QVERIFY2(most < 100, qPrintable(QString::number(most)));
    QVERIFY(countRowWidgets(list) < 100);
    QVERIFY(rows.created < 100);

    // The scroll bar's end shows the last row at the bottom.
    list.scrollToBottom();
    QCOMPARE(list.lastVisibleRow(), 99999);
    auto *last = list.rowWidget(99999);
    QVERIFY(last);
    QCOMPARE(last->geometry().bottom() + 1, list.viewportHeight());
    QCOMPARE(static_cast<Row *>(last)->boundRow, 99999);
}

void TstVirtualList::scrollingMovesByExactlyTheDelta()
{
    Rows rows;
    rows.fill(5000);
    VirtualList list;
    list.resize(400, 500);
    list.setSpacing(6);
    list.setPadding(10, 20);
    list.setAdapter(&rows);
    list.show();

    qint64 moved = 0;
    for (int step = 0; step < 40; ++step) {
        list.scrollBy(113);
        moved += 113;
        // Where the rows really are, from the real heights.
        qint64 top = 10;
        int expected = 0;
        while (top + rows.height(expected) + 6 <= moved) {
            top += rows.height(expected) + 6;
            ++expected;
        }
        QCOMPARE(list.firstVisibleRow(), expected);
        QCOMPARE(list.rowTop(expected), top - moved);
        QCOMPARE(list.rowWidget(expected)->y(), int(top - moved));
    }
}

void TstVirtualList::rowsOutOfViewAreHiddenAndLoseTheFocus()
{
    Rows rows;
    rows.fill(3000);
    VirtualList list;
    list.resize(400, 500);
    list.setAdapter(&rows);
    list.show();
    QVERIFY(QTest::qWaitForWindowActive(&list));
    // A widget a row leaves behind is reused for a row coming into view in the same step;
    // whatever is shown is a row in view, shown by the widget that the list holds for it.
    const auto onlyLiveRowsShow = [&] {
        for (QObject *child : list.findChildren<QWidget *>()) {
            auto *row = dynamic_cast<Row *>(child);
            if (row && row->isVisible() && list.rowWidget(row->boundRow) != row) {
                return false;
            }
        }
        return true;
    };
    for (const int delta : {37, 260, 900, -130, -1200, 5000, -77}) {
        list.scrollBy(delta);
        QVERIFY2(onlyLiveRowsShow(), qPrintable(QString::number(delta)));
    }

    // A row holding the focus gives it up when it scrolls out, before its widget shows
    // another row.
    const int focusedRow = list.firstVisibleRow();
    QWidget *focused = list.rowWidget(focusedRow);
    focused->setFocusPolicy(Qt::StrongFocus);
    focused->setFocus();
    QVERIFY(focused->hasFocus());
    list.scrollBy(rows.height(focusedRow) + 200);
    QVERIFY(!list.rowWidget(focusedRow));
    QVERIFY(!focused->hasFocus());
    QVERIFY(onlyLiveRowsShow());
}

void TstVirtualList::scrollingUpIntoUnmeasuredRowsDoesNotJump()
{
    Rows rows;
    rows.fill(20000);
    VirtualList list;
    list.resize(400, 500);
    list.setAdapter(&rows);
    list.show();
    list.scrollToRow(10000);
    QCOMPARE(list.rowTop(10000), 0);
    // Rows above 10000 were never measured; their estimates differ from their heights.
    for (int i = 1; i <= 12; ++i) {
        list.scrollBy(-40);
        QCOMPARE(list.rowTop(10000), 40 * i);
        QCOMPARE(list.rowWidget(10000)->y(), 40 * i);
    }
    // And the rows above sit on each other without gaps.
    const int first = list.firstVisibleRow();
    for (int r = first; r < 10000; ++r) {
        QCOMPARE(list.rowTop(r) + rows.height(r), list.rowTop(r + 1));
    }
}

void TstVirtualList::heightsAreMeasuredOncePerIdAndWidth()
{
    Rows rows;
    rows.fill(2000);
    VirtualList list;
    list.resize(400, 500);
    list.setAdapter(&rows);
    list.show();
    for (int i = 0; i < 50; ++i) {
        list.scrollBy(100);
    }
    const int afterDown = g_measures;
    QVERIFY(afterDown > 0);
    for (int i = 0; i < 50; ++i) {
        list.scrollBy(-100);
    }
    QCOMPARE(list.scrollOffset(), 0);
    QCOMPARE(g_measures, afterDown);

    // A narrower width measures the rows in view again; back at the old width the
    // cached heights serve.
    list.resize(250, 500);
    QCOMPARE(list.rowWidget(0)->height(), rows.height(0) + 20);
    const int afterNarrow = g_measures;
    QVERIFY(afterNarrow > afterDown);
    list.resize(400, 500);
    QCOMPARE(list.rowWidget(0)->height(), rows.height(0));
    QCOMPARE(g_measures, afterNarrow);
}

void TstVirtualList::reloadKeepsRowsInPlaceById_data()
{
    QTest::addColumn<int>("prepend");
    QTest::addColumn<int>("removeAbove");
    QTest::newRow("same rows") << 0 << 0;
    QTest::newRow("older rows loaded on top") << 50 << 0;
    QTest::newRow("rows above removed") << 0 << 30;
    QTest::newRow("both") << 20 << 10;
}

void TstVirtualList::reloadKeepsRowsInPlaceById()
{
    QFETCH(int, prepend);
    QFETCH(int, removeAbove);
    Rows rows;
    rows.fill(1000);
    VirtualList list;
    list.resize(400, 500);
    list.setAdapter(&rows);
    list.show();
    list.scrollToRow(500);
    list.scrollBy(37);
    const int first = list.firstVisibleRow();
    const QString firstId = rows.ids[first];
    const qint64 top = list.rowTop(first);

    QStringList next;
    for (int i = 0; i < prepend; ++i) {
        next << QStringLiteral("old") + QString::number(i);
    }
    next += rows.ids.mid(removeAbove);
    rows.ids = next;
    list.reload();

    const int now = rows.ids.indexOf(firstId);
    QCOMPARE(list.firstVisibleRow(), now);
    QCOMPARE(list.rowTop(now), top);
    QCOMPARE(static_cast<Row *>(list.rowWidget(now))->boundRow, now);
}

void TstVirtualList::revisionChangeMeasuresAgain()
{
    Rows rows;
    rows.fill(100);
    VirtualList list;
    list.resize(400, 500);
    list.setAdapter(&rows);
    list.show();
    const qint64 belowTop = list.rowTop(3);
    const int oldHeight = list.rowWidget(2)->height();
    rows.extra[QStringLiteral("r2")] = 55;
    list.reload();
    // Same id, width and revision: the cached height holds.
    QCOMPARE(list.rowWidget(2)->height(), oldHeight);
    QCOMPARE(list.rowTop(3), belowTop);
    rows.revisions[QStringLiteral("r2")] = 1;
    list.reload();
    QCOMPARE(list.rowWidget(2)->height(), rows.height(2));
    QCOMPARE(list.rowTop(3), belowTop + 55);
}

void TstVirtualList::stickToBottomFollowsNewRows()
{
    Rows rows;
    rows.fill(300);
    VirtualList list;
    list.resize(400, 500);
    list.setStickToBottom(true);
    list.setAdapter(&rows);
    list.show();
    QVERIFY(list.isAtBottom());
    QCOMPARE(list.lastVisibleRow(), 299);
    QCOMPARE(list.rowWidget(299)->geometry().bottom() + 1, list.viewportHeight());

    rows.ids << QStringLiteral("new1") << QStringLiteral("new2");
    list.reload();
    QVERIFY(list.isAtBottom());
    QCOMPARE(list.lastVisibleRow(), 301);
    QCOMPARE(list.rowWidget(301)->geometry().bottom() + 1, list.viewportHeight());

    // Scrolled away from the bottom, new rows do not move the view.
    list.scrollBy(-300);
    QVERIFY(!list.isAtBottom());
    const int first = list.firstVisibleRow();
    const qint64 top = list.rowTop(first);
    rows.ids << QStringLiteral("new3");
    list.reload();
    QVERIFY(!list.isAtBottom());
    QCOMPARE(list.rowTop(first), top);

    // Back at the bottom, it sticks again; a row growing there keeps the bottom in view.
    list.scrollToBottom();
    QVERIFY(list.isAtBottom());
    rows.extra[QStringLiteral("new3")] = 80;
    rows.revisions[QStringLiteral("new3")] = 1;
    list.reload();
    QVERIFY(list.isAtBottom());
    QCOMPARE(list.rowWidget(302)->geometry().bottom() + 1, list.viewportHeight());
}

void TstVirtualList::reportsNearingEachEndOnce()
{
    Rows rows;
    rows.fill(400);
    VirtualList list;
    list.resize(400, 500);
    list.setEndThreshold(300);
    QSignalSpy start(&list, &VirtualList::nearStart);
    QSignalSpy end(&list, &VirtualList::nearEnd);
    list.setAdapter(&rows);
    list.show();
    QCOMPARE(start.count(), 1);
    QCOMPARE(end.count(), 0);
    list.scrollBy(50);
    QCOMPARE(start.count(), 1); // still in the zone: not again

    list.scrollToBottom();
    QCOMPARE(end.count(), 1);
    list.scrollBy(-100);
    list.scrollBy(100);
    QCOMPARE(end.count(), 1);
    // A reload that brings no rows does not ask again (no endless paging) ...
    list.reload();
    QCOMPARE(end.count(), 1);
    // ... one with more rows does, once the view nears the new end.
    rows.fill(420);
    list.reload();
    list.scrollToBottom();
    QCOMPARE(end.count(), 2);
    // Leaving the zone and coming back reports again.
    list.scrollToTop();
    QCOMPARE(start.count(), 2);
}

void TstVirtualList::emptyAndShortLists()
{
    Rows rows;
    VirtualList list;
    list.resize(400, 500);
    list.setStickToBottom(true);
    list.setAdapter(&rows);
    list.show();
    QCOMPARE(list.rowCount(), 0);
    QCOMPARE(list.firstVisibleRow(), -1);
    QCOMPARE(list.contentHeight(), 0);
    list.scrollBy(100);
    QCOMPARE(list.scrollOffset(), 0);

    rows.fill(3);
    list.reload();
    QCOMPARE(list.scrollOffset(), 0);
    QCOMPARE(list.rowTop(0), 0);
    QVERIFY(list.rowWidget(2));
    rows.ids.clear();
    list.reload();
    QCOMPARE(list.liveRowWidgetCount() <= 3, true);
    QVERIFY(!list.rowWidget(0));
}

void TstVirtualList::bottomAlignedShortListSitsAtTheBottom()
{
    Rows rows;
    rows.fill(3);
    VirtualList list;
    list.resize(400, 500);
    list.setPadding(14, 14, 14, 14);
    list.setStickToBottom(true);
    list.setBottomAligned(true);
    list.setAdapter(&rows);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    const auto lastBottom = [&] {
        QWidget *w = list.rowWidget(list.rowCount() - 1);
        return w ? w->geometry().bottom() + 1 : -1;
    };
    const int bottom = list.viewportHeight() - 14;
    QCOMPARE(lastBottom(), bottom);
    QCOMPARE(list.rowTop(0), bottom - rows.height(0) - rows.height(1) - rows.height(2));
    QCOMPARE(list.scrollOffset(), 0);
    for (int row = 0; row < 3; ++row) {
        QWidget *w = list.rowWidget(row);
        QCOMPARE(list.rowTop(row), w->y());
        QCOMPARE(list.rowAt(w->geometry().center()), row);
    }
    QCOMPARE(list.firstVisibleRow(), 0);
    QCOMPARE(list.lastVisibleRow(), 2);

    // A row growing, rows arriving and a taller view keep the last row at the bottom.
    rows.extra[QStringLiteral("r1")] = 50;
    rows.revisions[QStringLiteral("r1")] = 1;
    list.reload();
    QCOMPARE(lastBottom(), bottom);
    rows.ids << QStringLiteral("new1");
    list.reload();
    QCOMPARE(lastBottom(), bottom);
    list.resize(400, 700);
    QCOMPARE(lastBottom(), list.viewportHeight() - 14);

    // Longer than the view, the rows run from the top padding as in any list.
    rows.fill(300);
    list.reload();
    QVERIFY(list.isAtBottom());
    QCOMPARE(lastBottom(), list.viewportHeight() - 14);
    list.scrollToTop();
    QCOMPARE(list.rowTop(0), 14);
    QCOMPARE(list.rowWidget(0)->y(), 14);

    // Without it, a short list starts at the top.
    rows.fill(2);
    list.setBottomAligned(false);
    list.reload();
    QCOMPARE(list.rowTop(0), 14);
}

void TstVirtualList::reportsEveryScroll()
{
    Rows rows;
    rows.fill(200);
    VirtualList list;
    list.resize(400, 500);
    list.setAdapter(&rows);
    list.show();
    QSignalSpy scrolled(&list, &VirtualList::scrolled);
    // A call, a step, the wheel and the scroll bar each report the new offset once.
    list.setScrollOffset(120);
    list.scrollBy(30);
    QWheelEvent wheel(QPointF(10, 10), list.mapToGlobal(QPointF(10, 10)), QPoint(0, -40), QPoint(),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&list, &wheel);
    QCOMPARE(scrolled.size(), 3);
    QCOMPARE(scrolled.at(0).first().toLongLong(), 120);
    QCOMPARE(scrolled.at(1).first().toLongLong(), 150);
    QCOMPARE(scrolled.at(2).first().toLongLong(), 190);
    // No move, no report.
    list.setScrollOffset(190);
    QCOMPARE(scrolled.size(), 3);
}

void TstVirtualList::wheelNotchScrollsThreeLines_data()
{
    QTest::addColumn<double>("scale");
    QTest::newRow("100 %") << 1.0;
    QTest::newRow("125 %") << 1.25;
}

void TstVirtualList::wheelNotchScrollsThreeLines()
{
    QFETCH(double, scale);
    Theme &theme = Theme::instance();
    const double before = theme.textScale();
    theme.setTextScale(scale);
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    Rows rows;
    rows.fill(200);
    VirtualList list;
    list.resize(400, 500);
    list.setAdapter(&rows);
    list.show();
    QWheelEvent notch(QPointF(10, 10), list.mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&list, &notch);
    // Three lines of the cards' body text at least, at the current text size.
    const int line = theme.lineHeight(TextRole::bodyLarge);
    QVERIFY2(
        list.scrollOffset() >= 3 * line,
        qPrintable(
            QStringLiteral("%1 px a notch, lines of %2 px").arg(list.scrollOffset()).arg(line)));
    QVERIFY(notch.isAccepted());
}

void TstVirtualList::idsAreReadWhenNeeded()
{
    // A long list opens at its bottom with the ids of the rows in view only.
    Rows rows;
    rows.fill(100000);
    VirtualList list;
    list.resize(400, 600);
    list.setStickToBottom(true);
    list.setAdapter(&rows);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QVERIFY(list.isAtBottom());
    QCOMPARE(static_cast<Row *>(list.rowWidget(99999))->boundRow, 99999);
    QVERIFY2(rows.idReads < 100, qPrintable(QString::number(rows.idReads)));
    QCOMPARE(list.rowId(5), QStringLiteral("r5"));

    // A look-up finds rows far from the view; an id given twice finds the later row.
    rows.ids[70000] = QStringLiteral("r12");
    list.reload();
    QCOMPARE(list.indexOfId(QStringLiteral("r40000")), 40000);
    QCOMPARE(list.indexOfId(QStringLiteral("r12")), 70000);
    QCOMPARE(list.indexOfId(QStringLiteral("r99999")), 99999);
    QCOMPARE(list.indexOfId(QStringLiteral("none")), -1);

    // Other ids, then rows added below, before any look-up: the old ids are gone, the new
    // and the added ones are found.
    rows.fill(50000, QStringLiteral("s"));
    list.reload();
    rows.ids << QStringLiteral("added");
    list.reloadAppended();
    QVERIFY(list.isAtBottom());
    QVERIFY(list.rowWidget(50000));
    QCOMPARE(list.indexOfId(QStringLiteral("r5")), -1);
    QCOMPARE(list.indexOfId(QStringLiteral("s30000")), 30000);
    QCOMPARE(list.indexOfId(QStringLiteral("added")), 50000);
    QCOMPARE(list.rowId(49999), QStringLiteral("s49999"));
}

VARNEL_TEST_MAIN(TstVirtualList)

} // namespace tst_virtual_list

#include "tst_virtual_list.moc"
