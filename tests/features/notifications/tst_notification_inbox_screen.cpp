// The inbox: its filter, icon and time rules, the read marks through the store with their
// rollback, deep links through the shell, the two layouts, and screenshots.

#include "core/app_state_fixture.h"
#include "core/realtime/websocket_realtime_service.h"
#include "devserver/support_store.h"
#include "features/notifications/notification_inbox_screen.h"
#include "features/notifications/notification_rules.h"
#include "l10n/localization_scope.h"
#include "shared/app_shell.h"
#include "shared/collapsible_page_search.h"
#include "shared/collapsing_mobile_header.h"
#include "support/live_client.h"
#include "support/section_stand_in.h"
#include "support/test_support.h"
#include "support/widget_lookup.h"
#include "ui/button.h"
#include "ui/clock_animation.h"
#include "ui/control.h"
#include "ui/icon_button.h"
#include "ui/kit.h"
#include "ui/paint.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tonal_palette.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QTest>

namespace tst_notification_inbox_screen {

using namespace StoreTest;
using TestSupport::click;
using TestSupport::shownChild;

namespace {

// What a test can see of one inbox row. A tile that isn't shown gives false for both fields, so a
// true `unread` also proves that the tile is there, while a false one doesn't.
struct InboxTileState
{
    bool found = false;
    bool unread = false;
};

// Fills just the fields that the filter test needs: the id to recognise the entry by, and the
// three texts. The rest keep their defaults.
AppNotification entry(const QString &id, const QString &category, const QString &title,
                      const QString &body)
{
    AppNotification n;
    n.id = id;
    n.category = category;
    n.title = title;
    n.body = body;
    return n;
}

// Keeps the order of the list, so comparing ids also checks that filtering doesn't rearrange the
// entries.
QStringList idsOf(const QList<AppNotification> &items)
{
    QStringList out;
    for (const AppNotification &n : items) {
        out.append(n.id);
    }
    return out;
}

} // namespace

// Runs the inbox against a signed-in fixture that init renews before a test function or data row.
// Most tests call makeScreen, which returns once the server's twelve entries are shown, then click
// tiles and compare three things: the tile's look through tileOf, the store's unread count, and
// the requests the server logged. Links the screen wants opened end up in `links`. The deep link
// test puts the inbox into a real shell instead, and the realtime test gives it a client of its
// own.
class TestNotificationInboxScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void filterRule_data();
    void filterRule();
    void categoryIcons_data();
    void categoryIcons();
    void timeText();

    void layoutAtTheBreakpoint_data();
    void layoutAtTheBreakpoint();
    void compactSearchAndTitle();
    void tapMarksReadAndFollowsTheLink();
    void failedMarkRollsBackAndStays();
    void markAllAndItsRollback();
    void markAllByMouseLeavesNoRingOnRefresh_data();
    void markAllByMouseLeavesNoRingOnRefresh();
    void focusedTileShowsTheRing_data();
    void focusedTileShowsTheRing();
    void deepLinksReachTheirSection_data();
    void deepLinksReachTheirSection();
    void realtimeEntryAppears();

    void screenshots();

private:
    NotificationInboxScreen *makeScreen(int width);
    InboxTileState tileOf(const QString &id);

    // Declared before `screen`, so that the screen built on its state is destroyed first.
    std::unique_ptr<Fixture> fx;
    std::unique_ptr<NotificationInboxScreen> screen;
    // Written by the callback that makeScreen hands to the screen, in the order in which links are
    // opened.
    QStringList links;
};

void TestNotificationInboxScreen::initTestCase()
{
    Kit::initialise();
}

void TestNotificationInboxScreen::init()
{
    Theme::instance().setBrightness(Brightness::light, false);
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    fx = std::make_unique<Fixture>();
    // makeScreen waits for exactly twelve entries, so a change to what the server holds here has
    // to be matched there and in the other tests that count to 12 or 13.
    fx->server.mergeSeed(QStringLiteral("demo_support"));
    fx->startSignedIn(1);
    // Qt Test uses one object for the whole run, so links from an earlier test would otherwise
    // still be in the list.
    links.clear();
}

void TestNotificationInboxScreen::cleanup()
{
    // The screen goes before the fixture it was built on, with the pending deleteLater calls
    // delivered in between while the state still exists.
    screen.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    fx.reset();
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
}

NotificationInboxScreen *TestNotificationInboxScreen::makeScreen(int width)
{
    // Read before the screen exists, because showing it starts a refresh. Reading it later could
    // pick up the new revision already and leave the wait below without a change to see.
    const quint64 revision = fx->state->notificationsRevision();
    // The link is recorded instead of followed, so a test can check where a tap would have led.
    screen = std::make_unique<NotificationInboxScreen>(
        *fx->state, [this](const QString &link) { links.append(link); });
    screen->resize(width, 900);
    screen->show();
    // The first frame's refresh brings the server's list; wait until it has landed.
    QTRY_LOOP_IMPL_PUBLIC(fx->state->notificationsRevision() != revision, 5000);
    // The revision belongs to the store, while this waits for the screen itself to show the
    // entries. A QTRY_VERIFY wouldn't compile here, as its plain return doesn't fit a function
    // that returns a pointer.
    QTRY_LOOP_IMPL_PUBLIC(screen->shown().size() == 12, 5000);
    QCoreApplication::processEvents();
    return screen.get();
}

InboxTileState TestNotificationInboxScreen::tileOf(const QString &id)
{
    QWidget *tile = shownChild(screen.get(), QStringLiteral("inbox-tile-") + id);
    // Reads the row's state from a property on the widget, so the test doesn't need to judge
    // colours or fonts.
    return tile ? InboxTileState{true, tile->property("unread").toBool()} : InboxTileState{};
}

void TestNotificationInboxScreen::filterRule_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty keeps all") << "" << QStringList{"a", "b", "c"};
    QTest::newRow("spaces only keep all") << "   " << QStringList{"a", "b", "c"};
    // The query is trimmed to "BILL" and matches the category "billing" regardless of case.
    // Neither the title nor the body of entry b contains "bill", so the match can come from the
    // category alone.
    QTest::newRow("category alone, trimmed and any case") << "  BILL " << QStringList{"b"};
    QTest::newRow("title") << "welcome" << QStringList{"a"};
    QTest::newRow("body") << "prishtina" << QStringList{"c"};
    QTest::newRow("nothing") << "zzz" << QStringList{};
}

void TestNotificationInboxScreen::filterRule()
{
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    // The texts are chosen so that the searched words occur in a single entry: "welcome" in the
    // title of a, "prishtina" in the body of c.
    const QList<AppNotification> items{
        entry("a", "general", "Welcome", "Good to see you"),
        entry("b", "billing", "Payment received", "Thank you"),
        entry("c", "message", "New message", "Munich to Prishtina"),
    };
    QCOMPARE(idsOf(Inbox::filtered(items, query)), expected);
}

void TestNotificationInboxScreen::categoryIcons_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("icon");
    QTest::newRow("message") << "message"
                             << "chat_bubble_outline";
    QTest::newRow("security") << "security"
                              << "security";
    QTest::newRow("billing") << "billing"
                             << "receipt_long";
    QTest::newRow("verification") << "verification"
                                  << "verified";
    QTest::newRow("expiry") << "expiry"
                            << "timer_off";
    QTest::newRow("support") << "support"
                             << "support_agent";
    QTest::newRow("advertising") << "advertising"
                                 << "campaign";
    QTest::newRow("general") << "general"
                             << "notifications_none";
    // A category that has no icon of its own gets the same one as "general".
    QTest::newRow("unknown") << "load_match"
                             << "notifications_none";
    // Unlike the search, the icon lookup is exact: "billing" has its own icon, "Billing" falls
    // back to the general one.
    QTest::newRow("case counts") << "Billing"
                                 << "notifications_none";
}

void TestNotificationInboxScreen::categoryIcons()
{
    QFETCH(QString, category);
    QFETCH(QString, icon);
    QCOMPARE(Inbox::categoryIcon(category), icon);
}

void TestNotificationInboxScreen::timeText()
{
    // Starts from local time and is sent through UTC, as the function turns it back into local
    // time. The expected 14:07 therefore holds in whatever time zone the test runs.
    const QDateTime local(QDate(2026, 3, 5), QTime(14, 7));
    QCOMPARE(Inbox::timeText(local.toUTC().toString(Qt::ISODate)), QStringLiteral("5 Mar\n14:07"));
    // Text that isn't a date, like a missing one, gives an empty string, so the row shows no time
    // rather than a wrong one.
    QCOMPARE(Inbox::timeText(QStringLiteral("yesterday")), QString());
    QCOMPARE(Inbox::timeText(QString()), QString());
}

void TestNotificationInboxScreen::layoutAtTheBreakpoint_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("compact");
    // The two rows pin the limit from both sides: 820 itself still belongs to the wide layout.
    QTest::newRow("820 is wide") << 820 << false;
    QTest::newRow("819 is compact") << 819 << true;
}

void TestNotificationInboxScreen::layoutAtTheBreakpoint()
{
    QFETCH(int, width);
    QFETCH(bool, compact);
    makeScreen(width);
    QCOMPARE(screen->isCompact(), compact);
    // Each layout has its own header, and the other one must not be shown along with it.
    QCOMPARE(shownChild(screen.get(), "inbox-header") != nullptr, !compact);
    QCOMPARE(shownChild(screen.get(), "inbox-mobile-header") != nullptr, compact);
    if (!compact) {
        // The header is 820 - 32 px wide: the labelled button.
        auto *count = shownChild<TextLabel>(screen.get(), "inbox-unread-count");
        QVERIFY(count);
        // Compared with the store's count and not with a fixed number, so the seeded data may
        // change how many entries are unread.
        QCOMPARE(count->fullText(),
                 QStringLiteral("%1 unread").arg(fx->state->unreadNotificationCount()));
        QVERIFY(shownChild(screen.get(), "inbox-mark-all"));
        QVERIFY(!shownChild(screen.get(), "inbox-mark-all-icon"));
    }
}

void TestNotificationInboxScreen::compactSearchAndTitle()
{
    makeScreen(700);
    auto *header = shownChild<CollapsingMobileHeader>(screen.get(), "inbox-mobile-header");
    QVERIFY(header);
    // 34 px keeps the large title; 35 collapses it; back to 34 restores it.
    screen->list()->setScrollOffset(34);
    QVERIFY(!screen->titleCollapsed());
    screen->list()->setScrollOffset(35);
    QVERIFY(screen->titleCollapsed());
    QVERIFY(header->isCollapsed());
    screen->list()->setScrollOffset(34);
    QVERIFY(!screen->titleCollapsed());
    // Back to the top, so that the search part starts from the large title again.
    screen->list()->setScrollOffset(0);

    auto *search = shownChild<ExpandingSearchAction>(screen.get(), "inbox-mobile-search");
    QVERIFY(search);
    // Sends the signal the search control would send, so this tests how the screen reacts to it
    // and not the control's own button.
    emit search->expandRequested();
    QVERIFY(screen->searchOpen());
    QTRY_VERIFY(search->field()->hasFocus());
    QTest::keyClicks(search->field(), QStringLiteral("  BILL "));
    // The billing entries, whether or not their texts say "bill".
    QTRY_VERIFY(!screen->shown().isEmpty());
    for (const AppNotification &n : screen->shown()) {
        QCOMPARE(n.category, QStringLiteral("billing"));
    }
    // Typed keys are added to what the field holds, so the first query has to be removed before
    // the next one.
    search->field()->clear();
    QTest::keyClicks(search->field(), QStringLiteral("no such words"));
    QTRY_VERIFY(shownChild(screen.get(), "inbox-empty"));
    // With a query set, an empty result speaks of nothing matching.
    QCOMPARE(shownChild<TextLabel>(screen.get(), "inbox-empty-text")->fullText(),
             QStringLiteral("No notifications match."));
    // Closing the search also drops its query. Otherwise the list would stay filtered with no
    // field in sight to explain why.
    emit search->closeRequested();
    QVERIFY(!screen->searchOpen());
    QCOMPARE(screen->query(), QString());
    QTRY_COMPARE(screen->shown().size(), 12);
}

void TestNotificationInboxScreen::tapMarksReadAndFollowsTheLink()
{
    makeScreen(1500);
    // Unread, deep link "/chats".
    QVERIFY(tileOf("ntf_7f3a01").unread);
    // Taken before the tap, so the later check can ask for exactly one less.
    const qint64 before = fx->state->unreadNotificationCount();
    click(shownChild(screen.get(), "inbox-tile-ntf_7f3a01"));
    QTRY_COMPARE(links, QStringList{"/chats"});
    // The request has been logged by the time the link opens: the entry is marked read first and
    // the link is followed after that.
    QCOMPARE(fx->count("POST", "/notifications/ntf_7f3a01/read"), 1);
    QTRY_VERIFY(!tileOf("ntf_7f3a01").unread);
    QCOMPARE(fx->state->unreadNotificationCount(), before - 1);

    // A read entry is sent again and still opens its link; no link only marks it read.
    click(shownChild(screen.get(), "inbox-tile-ntf_9d2e06"));
    QTRY_COMPARE(links, (QStringList{"/chats", "/billing"}));
    QCOMPARE(fx->count("POST", "/notifications/ntf_9d2e06/read"), 1);
    click(shownChild(screen.get(), "inbox-tile-ntf_7f3a02"));
    QTRY_COMPARE(fx->count("POST", "/notifications/ntf_7f3a02/read"), 1);
    // Gives a link that was opened by mistake time to arrive; the count must still be the 2 from
    // the taps before.
    settle(*fx);
    QCOMPARE(links.size(), 2);
}

void TestNotificationInboxScreen::failedMarkRollsBackAndStays()
{
    makeScreen(1500);
    // The 150 ms delay leaves a moment in which the entry is already shown as read but the refusal
    // hasn't arrived, and the checks below need to catch it.
    fx->server.overrideRoute("POST", "/api/notifications/ntf_7f3a01/read",
                             delayed(DevReply::error(500, "Server error"), 150), 1);
    const qint64 before = fx->state->unreadNotificationCount();
    click(shownChild(screen.get(), "inbox-tile-ntf_7f3a01"));
    // Read at once, before the server answers...
    QTRY_VERIFY(!tileOf("ntf_7f3a01").unread);
    QCOMPARE(fx->state->unreadNotificationCount(), before - 1);
    // ...and unread again once the refused mark brought the server's list back.
    QTRY_COMPARE(fx->count("GET", "/notifications"), 2);
    QTRY_VERIFY(tileOf("ntf_7f3a01").unread);
    QCOMPARE(fx->state->unreadNotificationCount(), before);
    settle(*fx);
    // Checked after settling: when the mark is refused, the link isn't opened at all, not even
    // late.
    QVERIFY(links.isEmpty());
}

void TestNotificationInboxScreen::markAllAndItsRollback()
{
    makeScreen(1500);
    // Refuses the first request after 150 ms and then steps aside, so the second click gets the
    // server's normal answer.
    fx->server.overrideRoute("POST", "/api/notifications/read-all",
                             delayed(DevReply::error(503, "Try later"), 150), 1);
    const qint64 before = fx->state->unreadNotificationCount();
    // Without unread entries the count would be 0 from the start, and the wait for 0 below would
    // prove nothing.
    QVERIFY(before > 0);
    click(shownChild(screen.get(), "inbox-mark-all"));
    QTRY_COMPARE(fx->state->unreadNotificationCount(), 0);
    QTRY_VERIFY(!shownChild(screen.get(), "inbox-unread-count"));
    // The button follows the unread count: disabled while that is 0, enabled again once the
    // refusal has brought the old count back.
    QVERIFY(!shownChild<Button>(screen.get(), "inbox-mark-all")->isEnabled());
    QVERIFY(!tileOf("ntf_7f3a01").unread);
    QTRY_COMPARE(fx->state->unreadNotificationCount(), before);
    QTRY_VERIFY(tileOf("ntf_7f3a01").unread);
    QVERIFY(shownChild<Button>(screen.get(), "inbox-mark-all")->isEnabled());

    // Accepted: everything stays read, on the server too.
    click(shownChild(screen.get(), "inbox-mark-all"));
    // The refused request and the accepted one.
    QTRY_COMPARE(fx->count("POST", "/notifications/read-all"), 2);
    settle(*fx);
    QCOMPARE(fx->state->unreadNotificationCount(), 0);
    // Reads the list from the server again, so the 0 that follows is the server's view and not
    // just what the store assumed.
    TestSupport::await(fx->state->refreshInbox());
    QCOMPARE(fx->state->unreadNotificationCount(), 0);
}

void TestNotificationInboxScreen::markAllByMouseLeavesNoRingOnRefresh_data()
{
    QTest::addColumn<bool>("keyboard");
    QTest::newRow("mouse") << false;
    QTest::newRow("keyboard") << true;
}

// "Mark all read" is disabled while nothing is unread, and Qt hands its focus on to Refresh:
// that shows the ring only when the keyboard pressed it.
void TestNotificationInboxScreen::markAllByMouseLeavesNoRingOnRefresh()
{
    QFETCH(bool, keyboard);
    makeScreen(1500);
    QApplication::setActiveWindow(screen.get());
    QVERIFY(QTest::qWaitForWindowActive(screen.get()));
    auto *markAll = shownChild<Button>(screen.get(), "inbox-mark-all");
    auto *refresh = shownChild<IconButton>(screen.get(), "inbox-refresh");
    QVERIFY(markAll && refresh);
    if (keyboard) {
        // Gives the button focus without a click, so that the space key is the only press in this
        // row.
        markAll->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(markAll, Qt::Key_Space);
    } else {
        click(markAll);
    }
    QTRY_VERIFY(!markAll->isEnabled());
    // Both ways of pressing have to end with focus on Refresh, or comparing its ring below would
    // be meaningless.
    QTRY_VERIFY(refresh->hasFocus());
    // The expected value is the row's own flag: a ring after the key press, none after the mouse
    // click.
    QCOMPARE(refresh->hasVisibleFocus(), keyboard);
    // Lets the request finish while the screen and the server still exist.
    settle(*fx);
}

void TestNotificationInboxScreen::focusedTileShowsTheRing_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// A row Tab reaches shows the kit's ring, whole and at least 3 : 1 against the page and the
// row it lies on.
void TestNotificationInboxScreen::focusedTileShowsTheRing()
{
    QFETCH(bool, dark);
    Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
    makeScreen(1500);
    QApplication::setActiveWindow(screen.get());
    QVERIFY(QTest::qWaitForWindowActive(screen.get()));
    auto *tile = qobject_cast<Control *>(shownChild(screen.get(), "inbox-tile-ntf_7f3a01"));
    QVERIFY(tile);
    QVERIFY(tileOf("ntf_7f3a01").unread);
    // Draws the parent and not the tile, because a tile drawn alone would lack the page around it.
    // The margin of 3 on all four sides makes the picture 6 wider and 6 taller than the row.
    auto render = [tile] {
        // Over the page it lies on, with a few pixels of that around it.
        QWidget *parent = tile->parentWidget();
        return parent->grab(tile->geometry().adjusted(-3, -3, 3, 3))
            .toImage()
            .convertToFormat(QImage::Format_ARGB32);
    };
    // The row without focus, kept to show later that the ring's pixels had another colour before.
    const QImage before = render();
    QWidget *focused = shownChild(screen.get(), "inbox-refresh");
    // Starts from a known control ahead of the list and goes on with real Tab presses, since
    // setting focus directly on the tile wouldn't show that the keyboard gets there.
    focused->setFocus(Qt::OtherFocusReason);
    // The limit of 40 ends the search if Tab goes round without meeting the tile; the comparison
    // after the loop then fails.
    for (int i = 0; i < 40 && focused != tile; ++i) {
        QTest::keyClick(focused, Qt::Key_Tab);
        focused = QApplication::focusWidget();
    }
    QCOMPARE(focused, tile);
    QVERIFY(tile->hasVisibleFocus());
    const QImage shot = render();
    QVERIFY(shot.save(
        QDir(TestSupport::screenshotDir())
            .filePath(QStringLiteral("inbox_focused_tile_%1.png").arg(dark ? "dark" : "light"))));
    const QColor ring = Paint::focusRingColor();
    // Allows each channel to be off by 24, so that slightly blended pixels still count as ring:
    // for a red value of 100, 76 to 124 is accepted.
    auto isRing = [&ring](const QColor &c) {
        return std::abs(c.red() - ring.red()) <= 24 && std::abs(c.green() - ring.green()) <= 24 &&
               std::abs(c.blue() - ring.blue()) <= 24;
    };
    // The middle of each side, from just outside the row inwards.
    const QSize s = shot.size();
    // Pairs of a starting point on the edge of the picture and the one-pixel step that leads
    // inwards from it. The far sides start at size minus 1, the last valid pixel.
    const QList<std::pair<QPoint, QPoint>> sides = {
        {{s.width() / 2, 0}, {0, 1}},
        {{s.width() / 2, s.height() - 1}, {0, -1}},
        {{0, s.height() / 2}, {1, 0}},
        {{s.width() - 1, s.height() / 2}, {-1, 0}},
    };
    for (const auto &[edge, inwards] : sides) {
        int at = -1;
        // Looks at up to 8 pixels, steps 0 to 7, and stops at the first that has the ring's
        // colour. `at` stays -1 if there is none, which means that this side of the ring is
        // missing or cut off.
        for (int step = 0; step < 8 && at < 0; ++step) {
            if (isRing(shot.pixelColor(edge + inwards * step))) {
                at = step;
            }
        }
        QVERIFY2(at >= 0, qPrintable(QStringLiteral("no ring at the side through (%1, %2)")
                                         .arg(edge.x())
                                         .arg(edge.y())));
        // The same pixel must not have had the ring's colour without focus, or the match would
        // come from the page or the row itself.
        QVERIFY(!isRing(before.pixelColor(edge + inwards * at)));
        // The outermost pixel stands for the page. If the ring already began there, it would be
        // compared with its own colour and miss the 3 : 1.
        const QColor outside = shot.pixelColor(edge);
        // Past the 2 px of ring, what lies against it within the row.
        const QColor inside = shot.pixelColor(edge + inwards * (at + 2));
        QVERIFY2(
            TonalPalette::contrast(ring, outside) >= 3.0,
            qPrintable(QStringLiteral("outside: %1").arg(TonalPalette::contrast(ring, outside))));
        QVERIFY2(
            TonalPalette::contrast(ring, inside) >= 3.0,
            qPrintable(QStringLiteral("inside: %1").arg(TonalPalette::contrast(ring, inside))));
    }
    Theme::instance().setBrightness(Brightness::light, false);
}

void TestNotificationInboxScreen::deepLinksReachTheirSection_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<ShellSection>("section");
    QTest::newRow("chats") << "ntf_7f3a01" << ShellSection::chats;
    QTest::newRow("profile") << "ntf_7f3a03" << ShellSection::profile;
    QTest::newRow("billing, already read") << "ntf_9d2e06" << ShellSection::billing;
    QTest::newRow("my posts") << "ntf_9d2e04" << ShellSection::myPosts;
    QTest::newRow("advertisements") << "ntf_9d2e05" << ShellSection::advertisements;
    // This entry and the next one are expected to be marked read and yet leave the shell in the
    // notifications section.
    QTest::newRow("settings link stays") << "ntf_9d2e02" << ShellSection::notifications;
    QTest::newRow("no link stays") << "ntf_7f3a02" << ShellSection::notifications;
}

void TestNotificationInboxScreen::deepLinksReachTheirSection()
{
    QFETCH(QString, id);
    QFETCH(ShellSection, section);
    ShellScreens screens;
    // Just the inbox is real here; other sections get a simple widget in their place, because the
    // test asks which section is reached and not what it shows. The inbox gets the shell's own
    // link handler, so a tap goes the full way.
    screens.build = [](ShellSection s, const ShellSectionContext &context) -> QWidget * {
        if (s == ShellSection::notifications) {
            return new NotificationInboxScreen(context.state, context.onOpenLink);
        }
        return TestSupport::sectionStandIn(s);
    };
    // Declared before the shell, which is given its address, so that it is destroyed after the
    // shell.
    ManualKitClock clock;
    AppShell shell(*fx->state, screens);
    shell.setAnimationClock(&clock);
    shell.resize(1500, 900);
    shell.show();
    QCoreApplication::processEvents();
    // Read before the section is opened, because opening it builds the inbox, and that refreshes
    // the list.
    const quint64 revision = fx->state->notificationsRevision();
    click(shownChild(&shell, "rail-notifications"));
    QTRY_COMPARE(shell.section(), ShellSection::notifications);
    // The shell runs on the manual clock, so its animations move on just when told to; this takes
    // the change of section forward by a second.
    clock.advance(1000);
    // The tile is clicked after the refreshed list has landed, so that the click doesn't hit a row
    // that is about to be replaced.
    QTRY_VERIFY(fx->state->notificationsRevision() != revision);
    QTRY_VERIFY(shownChild(&shell, "inbox-tile-" + id));
    click(shownChild(&shell, "inbox-tile-" + id));
    QTRY_COMPARE(fx->count("POST", "/notifications/" + id + "/read"), 1);
    // The rows that stay in the notifications section would pass at once without this, as the
    // shell is there already. Settling gives a wrong move time to happen.
    settle(*fx);
    QCOMPARE(shell.section(), section);
}

void TestNotificationInboxScreen::realtimeEntryAppears()
{
    // A store on the real WebSocket client, signed in to the same stand-in.
    TestSupport::LiveClient client(fx->server, 1);
    AppState &state = *client.state;
    // The connection has to stand before the messages are added, as the test wants the entry to
    // arrive live.
    QTRY_VERIFY(client.realtime->connected());

    // A local widget, declared after the client so that it is destroyed first. The empty link
    // callback will do, as no tile is tapped here.
    NotificationInboxScreen inbox(state, {});
    inbox.resize(1500, 900);
    inbox.show();
    QTRY_COMPARE(inbox.shown().size(), 12);
    const qint64 unread = state.unreadNotificationCount();

    // A staff note reaches nobody; a staff reply reaches the owner's inbox live.
    SupportStore::addMessage(fx->server, 2, 3, "Elira Hoxha", "Checked with billing.", true);
    SupportStore::addMessage(fx->server, 2, 3, "Elira Hoxha", "We corrected the VAT number.",
                             false);
    QTRY_COMPARE(inbox.shown().size(), 13);
    QCOMPARE(state.unreadNotificationCount(), unread + 1);
    // A new entry goes to the top of the list.
    const AppNotification &arrived = inbox.shown().first();
    QCOMPARE(arrived.category, QStringLiteral("support"));
    QCOMPARE(arrived.title, QStringLiteral("Support replied to SUP-000002"));
    QCOMPARE(arrived.body, QStringLiteral("We corrected the VAT number."));
    QWidget *tile = shownChild(&inbox, "inbox-tile-" + arrived.id);
    QVERIFY(tile);
    QVERIFY(tile->property("unread").toBool());
    QCOMPARE(tile->property("categoryIcon").toString(), QStringLiteral("support_agent"));
    // Waits for the logout to finish while the inbox, the client and the server still exist.
    TestSupport::await(state.logout());
}

void TestNotificationInboxScreen::screenshots()
{
    for (const bool dark : {false, true}) {
        Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
        const QString look = dark ? "dark" : "light";
        for (const int width : {1500, 700}) {
            makeScreen(width);
            QCoreApplication::processEvents();
            VARNEL_SCREENSHOT(
                *screen,
                QStringLiteral("inbox_%1_%2.png").arg(width > 1000 ? "wide" : "narrow", look));
            // Removes this screen before the theme or width changes for the next one.
            screen.reset();
            // The four rounds share one fixture, so the log is emptied to let the next one start
            // without the requests of this one.
            fx->clearLogs();
        }
    }
    Theme::instance().setBrightness(Brightness::light, false);
    LocalizationScope::instance().setLanguage("sq");
    // A width of 1000 is above the 820 limit, so this is the wide layout, here with the Albanian
    // texts.
    makeScreen(1000);
    VARNEL_SCREENSHOT(*screen, QStringLiteral("inbox_wide_sq.png"));
}

VARNEL_TEST_MAIN(TestNotificationInboxScreen)

} // namespace tst_notification_inbox_screen

#include "tst_notification_inbox_screen.moc"
