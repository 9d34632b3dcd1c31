/*
 * Checks how a page header for phones switches between a large and a compact title, places its
 * buttons and lets the pointer through. The first tests call static functions that turn a width, a
 * top inset and button counts into paddings and title boxes, so they need no window. The later
 * ones put a header on a plain page, feed it state through its setters and read back opacities and
 * child geometry. Fades run either on real time, where the test polls, or on a manual clock that
 * the test moves, which has to be installed before the state changes.
 */
#include "shared/collapsible_page_search.h"
#include "shared/collapsing_mobile_header.h"
#include "support/test_support.h"
#include "ui/fonts.h"
#include "ui/icon_button.h"
#include "ui/kit_clock.h"
#include "ui/surface.h"
#include "ui/theme.h"

#include <QMouseEvent>
#include <QWheelEvent>

// QTest stores table columns by meta-type, so this type has to be known there before
// leadingRowWidth_data() can use it as a column.
Q_DECLARE_METATYPE(std::optional<double>)

namespace tst_collapsing_mobile_header {

namespace {

// Stands for the page content under the header.
class Content : public QWidget
{
public:
    using QWidget::QWidget;
    int presses = 0;
    int releases = 0;
    int wheels = 0;
    QPoint lastPress;

protected:
    // Mouse events arrive accepted, and no handler here ignores them, so an event that gets this
    // far is counted once and goes no further up.
    void mousePressEvent(QMouseEvent *e) override
    {
        ++presses;
        // The position is in this widget's own coordinates. It can be compared with a point on the
        // header only while both start at the page's top left corner.
        lastPress = e->position().toPoint();
    }
    void mouseReleaseEvent(QMouseEvent *) override { ++releases; }
    void wheelEvent(QWheelEvent *) override { ++wheels; }
};

// The button has no parent yet; the caller has to hand it to a header. The placement tests expect
// this size to measure 48 × 48.
IconButton *action(const QString &icon)
{
    auto *b = new IconButton(icon);
    b->setButtonSize(IconButton::Size::large);
    return b;
}

} // namespace

class TstCollapsingMobileHeader : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Fonts::load(); }

    void paddings_data()
    {
        // The inset is simply added to every figure: 50 turns 66, 108 and 110 into 116, 158 and
        // 160. The scroll padding stays 2 px below the full height.
        QTest::addColumn<double>("inset");
        QTest::addColumn<double>("compact");
        QTest::addColumn<double>("scroll");
        QTest::addColumn<double>("height");
        QTest::newRow("no inset") << 0.0 << 66.0 << 108.0 << 110.0;
        QTest::newRow("inset 50") << 50.0 << 116.0 << 158.0 << 160.0;
    }
    void paddings()
    {
        QFETCH(double, inset);
        QFETCH(double, compact);
        QFETCH(double, scroll);
        QFETCH(double, height);
        QCOMPARE(CollapsingMobileHeader::compactContentTopPadding(inset), compact);
        QCOMPARE(CollapsingMobileHeader::scrollContentTopPadding(inset), scroll);
        QCOMPARE(CollapsingMobileHeader::heightFor(inset), height);
    }

    void contextPaddingsOnDesktop()
    {
        // A bare desktop widget has no top inset, so both results must equal the "no inset" row of
        // paddings_data().
        QWidget page;
        QCOMPARE(CollapsingMobileHeader::compactContentTopPaddingFor(&page), 66);
        QCOMPARE(CollapsingMobileHeader::scrollContentTopPaddingFor(&page), 108);
    }

    void titleBoxes_data()
    {
        // With actions the right inset is 24 + 48 per button: 72 for one, 120 for two. Without any
        // it falls back to 20, the same as the left side.
        QTest::addColumn<int>("actions");
        QTest::addColumn<double>("largeRightInset");
        QTest::newRow("no actions") << 0 << 20.0;
        QTest::newRow("one action") << 1 << 72.0;
        QTest::newRow("two actions") << 2 << 120.0;
    }
    void titleBoxes()
    {
        QFETCH(int, actions);
        QFETCH(double, largeRightInset);
        const QRectF large = CollapsingMobileHeader::largeTitleRect(390, 24, actions, 40);
        QCOMPARE(large.left(), 20.0);
        QCOMPARE(large.top(), 24.0 + 66);
        // QRectF::right() is left plus width, without the off-by-one of QRect, so this difference
        // is the exact gap to the header's edge.
        QCOMPARE(390 - large.right(), largeRightInset);
        const QRectF compact = CollapsingMobileHeader::compactTitleRect(390, 24, 18);
        // The compact title keeps 56 px free on both sides whatever the actions are, which leaves
        // 390 - 112 = 278 px and keeps it centred.
        QCOMPARE(compact.left(), 56.0);
        QCOMPARE(390 - compact.right(), 56.0);
        QCOMPARE(compact.top(), 24.0 + 18);
    }

    void narrowHeaderTitlesStayEmpty()
    {
        // The side gaps exceed the header here: 100 - 2 × 56 = -12 for the compact title and 100 -
        // 20 - 120 = -40 for the large one. Both widths must stop at 0 and not turn negative.
        QCOMPARE(CollapsingMobileHeader::compactTitleRect(100, 0, 18).width(), 0.0);
        QCOMPARE(CollapsingMobileHeader::largeTitleRect(100, 0, 2, 40).width(), 0.0);
    }

    void visibility_data()
    {
        // An active search hides both titles, collapsed or not; otherwise exactly one of them
        // shows.
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<bool>("searchActive");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<bool>("large");
        QTest::newRow("open") << false << false << false << true;
        QTest::newRow("collapsed") << true << false << true << false;
        QTest::newRow("searching") << false << true << false << false;
        QTest::newRow("collapsed and searching") << true << true << false << false;
    }
    void visibility()
    {
        QFETCH(bool, collapsed);
        QFETCH(bool, searchActive);
        QFETCH(bool, compact);
        QFETCH(bool, large);
        QCOMPARE(CollapsingMobileHeader::compactTitleVisible(collapsed, searchActive), compact);
        QCOMPARE(CollapsingMobileHeader::largeTitleVisible(collapsed, searchActive), large);

        // The widget fades to the same state.
        QWidget page;
        page.resize(390, 300);
        // The page owns the header as its parent, so the header goes away with it at the end of
        // the test.
        auto *header = new CollapsingMobileHeader("Chats", &page);
        header->setGeometry(0, 0, 390, 110);
        page.show();
        header->setCollapsed(collapsed);
        header->setSearchActive(searchActive);
        // No manual clock is set here, so the fade takes real time and the opacity is polled until
        // it arrives. In the "open" row nothing changes.
        QTRY_COMPARE(header->compactTitleOpacity(), compact ? 1.0 : 0.0);
        QTRY_COMPARE(header->largeTitleOpacity(), large ? 1.0 : 0.0);
    }

    void titlesFade()
    {
        QWidget page;
        page.resize(390, 300);
        auto *header = new CollapsingMobileHeader("Chats", &page);
        header->setGeometry(0, 0, 390, 110);
        page.show();
        QCOMPARE(header->largeTitleOpacity(), 1.0);
        ManualKitClock clock;
        // The clock goes in before the state changes, so that the whole fade is measured on it and
        // none of it on real time.
        header->setClock(&clock);
        header->setCollapsed(true);
        clock.advance(60);
        // Both titles must be partly visible at once, which shows a cross-fade and not one title
        // waiting for the other. This needs kFadeMs to be greater than 60.
        QVERIFY(header->largeTitleOpacity() > 0 && header->largeTitleOpacity() < 1);
        QVERIFY(header->compactTitleOpacity() > 0 && header->compactTitleOpacity() < 1);
        // Together with the first 60 ms this is exactly kFadeMs, so the end values must hold at
        // that moment, without any slack.
        clock.advance(CollapsingMobileHeader::kFadeMs - 60);
        QCOMPARE(header->largeTitleOpacity(), 0.0);
        QCOMPARE(header->compactTitleOpacity(), 1.0);
    }

    void leadingRowWidth_data()
    {
        // The wish is first cut to the available width less 16 and then raised to at least 48, in
        // that order. In a header of 60, 56 is cut to 44 and raised to 48; in a header of 10 the
        // upper limit is -6 and 48 still wins.
        QTest::addColumn<std::optional<double>>("leadingWidth");
        QTest::addColumn<double>("available");
        QTest::addColumn<double>("expected");
        QTest::newRow("56 in 390") << std::optional<double>(56) << 390.0 << 56.0;
        QTest::newRow("20 is raised to 48") << std::optional<double>(20) << 390.0 << 48.0;
        QTest::newRow("search open: width - 16") << std::optional<double>(374) << 390.0 << 374.0;
        QTest::newRow("too wide: available - 16") << std::optional<double>(500) << 390.0 << 374.0;
        QTest::newRow("header of 60: lower bound wins")
            << std::optional<double>(56) << 60.0 << 48.0;
        QTest::newRow("header of 10: lower bound wins")
            << std::optional<double>(300) << 10.0 << 48.0;
        QTest::newRow("none: the controls' width") << std::optional<double>() << 390.0 << 96.0;
    }
    void leadingRowWidth()
    {
        QFETCH(std::optional<double>, leadingWidth);
        QFETCH(double, available);
        QFETCH(double, expected);
        // The last argument is the width the controls take by themselves. It comes back only in
        // the row without a wish, as 96.
        QCOMPARE(CollapsingMobileHeader::leadingRowWidth(leadingWidth, available, 96), expected);
    }

    void rowsArePlaced()
    {
        QWidget page;
        page.resize(390, 400);
        auto *header = new CollapsingMobileHeader("My posts", &page);
        auto *lead = action("search");
        auto *first = action("filter_list");
        auto *second = action("add");
        header->setLeading({lead});
        header->setLeadingWidth(56);
        header->setActions({first, second});
        // The height comes from the size hint, which without an inset must agree with
        // heightFor(0), that is 110.
        header->setGeometry(0, 0, 390, header->sizeHint().height());
        page.show();
        QCOMPARE(header->height(), 110);
        // A lone control keeps its 48 px although the row is 56 wide; spare room does not stretch
        // it.
        QCOMPARE(lead->geometry(), QRect(8, 10, 48, 48));
        // Actions are packed against the right edge in list order, the last one outermost: second
        // starts at 390 - 8 - 48 = 334 and first at 286.
        QCOMPARE(second->geometry(), QRect(390 - 8 - 48, 10, 48, 48));
        QCOMPARE(first->geometry(), QRect(390 - 8 - 96, 10, 48, 48));

        // Two controls in a 56 px row share it.
        auto *other = action("arrow_back");
        // The page is already visible, so the new list must be laid out within the call: the
        // geometry is read right after it, with no event loop in between.
        header->setLeading({other, lead});
        QCOMPARE(other->geometry().left(), 8);
        // Two buttons of 48 would need 96 px. Only the sum and the seamless join are checked, not
        // how the 56 px are split.
        QCOMPARE(other->width() + lead->width(), 56);
        QCOMPARE(lead->geometry().left(), 8 + other->width());

        // Left out, a control is hidden but kept for a later list.
        header->setActions({});
        QVERIFY(!first->isVisible() && !second->isVisible());
        // The button was left out of the empty list above, yet its pointer must still be valid.
        // Alone in the row it takes the outermost place again.
        header->setActions({second});
        QVERIFY(second->isVisible());
        QCOMPARE(second->geometry(), QRect(390 - 8 - 48, 10, 48, 48));
    }

    // The leading row follows the search field while it opens.
    void rowFollowsGrowingSearch()
    {
        QWidget page;
        page.resize(390, 400);
        auto *header = new CollapsingMobileHeader("Chats", &page);
        auto *search = new ExpandingSearchAction;
        header->setLeading({search});
        header->setLeadingWidth(56);
        header->setGeometry(0, 0, 390, 110);
        page.show();
        QCOMPARE(search->width(), 48);
        // The row gets its full 374 px before the field starts to grow, so the old 56 px no longer
        // bound it.
        header->setLeadingWidth(390 - 16);
        header->setSearchActive(true);
        search->setExpandedWidth(390 - 16);
        search->setExpanded(true);
        // The field ends at 358, not at the 374 it was given, because it also keeps to the page
        // width less 32.
        QTRY_COMPARE(search->width(), 358);
        QCOMPARE(search->x(), 8);
    }

    // Only the header's controls take the pointer; elsewhere it reaches the content.
    void pointerPassesThrough()
    {
        QWidget page;
        page.resize(390, 400);
        auto *content = new Content(&page);
        // The content fills the page and was created before the header, so the header lies above
        // it as a later sibling and covers its top 110 px.
        content->setGeometry(page.rect());
        auto *header = new CollapsingMobileHeader("Inbox", &page);
        auto *button = action("done_all");
        header->setActions({button});
        header->setGeometry(0, 0, 390, 110);
        page.show();
        int clicks = 0;
        connect(button, &IconButton::clicked, this, [&] { ++clicks; });

        // On the large title.
        QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(60, 86));
        QCOMPARE(content->presses, 1);
        QCOMPARE(content->releases, 1);
        QCOMPARE(content->lastPress, QPoint(60, 86));
        QCOMPARE(clicks, 0);

        // On the action.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        // Still one press, the one from the title: a click on a control must not reach the content
        // as well.
        QCOMPARE(content->presses, 1);

        // The point is level with the buttons but left of the only action, which starts at 334, so
        // it is an empty part of the row. The delta of -120 is one notch of a common wheel.
        QWheelEvent wheel(QPointF(200, 40), header->mapToGlobal(QPointF(200, 40)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(header, &wheel);
        QCOMPARE(content->wheels, 1);
    }

    void screenshots()
    {
        for (Brightness b : {Brightness::light, Brightness::dark}) {
            Theme::instance().setBrightness(b, false);
            // Declared before the frame, so it outlives the headers and search fields that are
            // given its address.
            ManualKitClock clock;
            QWidget frame;
            // Three phones of 390 px stand 400 apart, which leaves two gaps of 10: the last one
            // starts at 800 and ends at 1190.
            frame.resize(390 * 3 + 20, 170);
            struct State
            {
                bool collapsed;
                bool search;
                QString title;
            };
            const State states[] = {
                {false, false, "Chats"},
                {true, false, "Conversations with a very long title that must be cut"},
                {false, true, "Chats"},
            };
            QList<CollapsingMobileHeader *> headers;
            for (int i = 0; i < 3; ++i) {
                auto *surface = new Surface(ColorRole::scaffoldBackground, &frame);
                surface->setGeometry(i * 400, 0, 390, 170);
                auto *header = new CollapsingMobileHeader(states[i].title, surface);
                header->setClock(&clock);
                auto *search = new ExpandingSearchAction;
                search->setClock(&clock);
                search->setHintText("Search chats");
                search->setCloseTooltip("Clear search");
                search->setExpandedWidth(374);
                QList<QWidget *> acts;
                // An open search takes the row's whole 374 px, that is 390 - 16, so this state
                // gets no actions beside it.
                if (!states[i].search) {
                    acts = {action("mark_chat_read"), action("more_vert")};
                }
                header->setLeading({search});
                header->setLeadingWidth(states[i].search ? 374 : 56);
                header->setActions(acts);
                header->setGeometry(0, 0, 390, 110);
                header->setCollapsed(states[i].collapsed);
                header->setSearchActive(states[i].search);
                search->setExpanded(states[i].search);
                headers << header;
            }
            frame.show();
            // The fades and the search field's growth run to their end.
            clock.advance(1000);
            const QString suffix = b == Brightness::dark ? "dark" : "light";
            VARNEL_SCREENSHOT(frame, "collapsing_mobile_header_" + suffix + ".png");
        }
        // The theme is shared by the whole process and the loop ends on dark, so light is put back
        // for whatever runs next.
        Theme::instance().setBrightness(Brightness::light, false);
    }
};

VARNEL_TEST_MAIN(TstCollapsingMobileHeader)

} // namespace tst_collapsing_mobile_header

#include "tst_collapsing_mobile_header.moc"
