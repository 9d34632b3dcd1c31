// The board's lists start again at their top when the sort, the filters or the mode change,
// on wide and narrow screens; new data alone keeps the cards in view where they are.

#include "core/app_state_fixture.h"
#include "features/board/board_state.h"
#include "features/board/board_view.h"
#include "features/board/diruzada_screen.h"
#include "platform/url_launcher.h"
#include "ui/kit.h"
#include "ui/virtual_list.h"

namespace tst_board_list_top {

using namespace StoreTest;

namespace {

// Looks for the board of a mode that is also on screen. In the narrow layout the pager holds both
// boards at once, so the mode alone does not say which page the user sees. The result is null
// while the wanted page is hidden or still being built, which is why callers poll it with
// QTRY_VERIFY.
BoardView *boardOf(DiruzadaScreen &screen, BoardMode mode)
{
    for (BoardView *b : screen.boards()) {
        if (b->mode() == mode && b->isVisible()) {
            return b;
        }
    }
    return nullptr;
}

} // namespace

class TstBoardListTop : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Kit::initialise(); }

    void changeGoesBackToTheTop_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("change");
        // Two widths times five changes make ten rows: 1200 px gives the wide layout, 700 px the
        // pager.
        for (int width : {1200, 700}) {
            for (const char *change : {"sort", "filter", "clear", "search", "mode"}) {
                QTest::addRow("%d, %s", width, change) << width << QString::fromLatin1(change);
            }
        }
    }
    void changeGoesBackToTheTop()
    {
        QFETCH(int, width);
        QFETCH(QString, change);
        Fixture f;
        f.startSignedIn(1);
        RecordingUrlLauncher launcher;
        DiruzadaScreen screen(
            *f.state, 0, [] {}, [] {}, &launcher);
        screen.resize(width, 900);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        BoardState &state = screen.boardState();
        // Clearing needs something to clear, so this row starts from a sort that differs from the
        // default values it sets later.
        if (change == QLatin1String("clear")) {
            BoardFilterValues v = state.values();
            v.sort = QStringLiteral("highest_rate");
            state.setValues(v);
        }
        BoardView *board = nullptr;
        QTRY_VERIFY((board = boardOf(screen, BoardMode::loads)));
        QVERIFY(board->shownCount() > 4);
        // Down the list, the last card in view.
        board->list()->scrollToBottom();
        // The list must really have left the top, or the comparison with 0 at the end would prove
        // nothing.
        QVERIFY(board->list()->scrollOffset() > 0);

        BoardFilterValues v = state.values();
        if (change == QLatin1String("sort")) {
            v.sort = QStringLiteral("highest_rate");
            state.setValues(v);
        } else if (change == QLatin1String("filter")) {
            v.urgentOnly = !v.urgentOnly;
            state.setValues(v);
        } else if (change == QLatin1String("clear")) {
            state.setValues(BoardFilterValues());
        } else if (change == QLatin1String("search")) {
            state.setSearch(QStringLiteral("a"));
        } else {
            // The first switch is waited for before the way back, so the list really leaves the
            // screen in between.
            screen.setModeValue(BoardMode::vehicles);
            QTRY_VERIFY(boardOf(screen, BoardMode::vehicles));
            screen.setModeValue(BoardMode::loads);
        }
        // Looked up again, because a change of mode can replace the board, and the earlier pointer
        // would then be stale.
        QTRY_VERIFY((board = boardOf(screen, BoardMode::loads)));
        QCoreApplication::processEvents();
        QCOMPARE(board->list()->scrollOffset(), 0);
        // A filter or a search may leave no card at all; then there is no first row to ask for,
        // and the offset alone is checked.
        if (board->shownCount() > 0) {
            QCOMPARE(board->list()->firstVisibleRow(), 0);
        }
    }

    // A store notification that brings new data keeps the list where the user left it.
    void newDataKeepsThePlace()
    {
        Fixture f;
        f.startSignedIn(1);
        RecordingUrlLauncher launcher;
        DiruzadaScreen screen(
            *f.state, 0, [] {}, [] {}, &launcher);
        screen.resize(1200, 900);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        BoardView *board = nullptr;
        QTRY_VERIFY((board = boardOf(screen, BoardMode::loads)));
        board->list()->scrollToBottom();
        const qint64 offset = board->list()->scrollOffset();
        // A list resting at 0 would pass even if the refresh had sent it to the top.
        QVERIFY(offset > 0);
        TestSupport::await(f.state->refreshAll());
        QCoreApplication::processEvents();
        QCOMPARE(board->list()->scrollOffset(), offset);
    }
};

VARNEL_TEST_MAIN(TstBoardListTop)

} // namespace tst_board_list_top

#include "tst_board_list_top.moc"
