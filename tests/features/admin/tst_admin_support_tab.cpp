// The console's support and feedback tabs against the in-process stand-in: the list and its
// states, the wide split and the narrow ticket page, replies and notes with their bodies, replies
// whose answer was lost, the draft that stays with its ticket, refused drop-downs, the feedback
// filter and review, the staff check, a staff reply reaching the customer's inbox live, and
// screenshots.

#include "core/app_state_fixture.h"
#include "core/realtime/websocket_realtime_service.h"
#include "devserver/support_store.h"
#include "features/admin/admin_cards.h"
#include "features/admin/admin_dashboard_tab.h"
#include "features/admin/admin_feedback_tab.h"
#include "features/admin/admin_list_tab.h"
#include "features/admin/admin_screen.h"
#include "features/admin/admin_support_tab.h"
#include "features/admin/admin_ticket_detail.h"
#include "features/admin/admin_ticket_page.h"
#include "l10n/localization_scope.h"
#include "ui/button.h"
#include "ui/dropdown_field.h"
#include "ui/icon_button.h"
#include "ui/kit.h"
#include "ui/overlay_host.h"
#include "ui/page_stack.h"
#include "ui/popup_menu.h"
#include "ui/snack_bar.h"
#include "ui/switch.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/virtual_list.h"
#include "ui/wrapped_text.h"

#include "support/live_client.h"
#include "support/widget_lookup.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace tst_admin_support_tab {

using namespace StoreTest;
using Admin::MessagePlacement;
using Admin::TicketDrafts;

namespace {

using TestSupport::pump;
using TestSupport::shownChild;

const QString kTickets = QStringLiteral("/api/admin/support-tickets");
const QString kFeedback = QStringLiteral("/api/admin/feedback");

// A click lands on what shows at the middle of w (a card's press goes to what lies on it).
void click(QWidget *w)
{
    // QVERIFY returns from this helper alone: a null widget marks the test as failed, but the
    // calling test carries on with its next line.
    QVERIFY(w);
    const QPoint middle = w->rect().center();
    // childAt() gives the deepest child at that point, or null where w has none there; then w
    // itself takes the press. The point is mapped into the target's own coordinates, since
    // mouseClick() reads positions relative to the widget it is given.
    QWidget *at = w->childAt(middle);
    QWidget *target = at ? at : w;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(w, middle));
    pump();
}

} // namespace

// Each test gets a fresh server, built and seeded in init(). The test may change that server
// first, with an override for instance, then calls open() and one of the tab helpers. Both helpers
// wait for the tab's first load, so a test can count requests from there. The widgets are driven
// by clicks and keys, and the outcome is checked on both sides: what the console shows and what
// the server recorded or stored.
class TestAdminSupportTab : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void listLoadsAndSplits_data();
    void listLoadsAndSplits();
    void loadFailures_data();
    void loadFailures();
    void headerBreaksAt720();
    void messagesStandByTheirSender();
    void replyBodies_data();
    void replyBodies();
    void failedReplyKeepsItsText_data();
    void failedReplyKeepsItsText();
    void aLostReplyIsLookedForBeforeItIsSentAgain_data();
    void aLostReplyIsLookedForBeforeItIsSentAgain();
    void narrowTicketPageCoversTheConsole();
    void resizedTicketPageCoversTheConsole_data();
    void resizedTicketPageCoversTheConsole();
    void statusShowsItsFirstLetter();
    void draftStaysWithItsTicket();
    void dropdownChangeAndRefusal();
    void reloadDropsVanishedSelection();
    void staffOnly();
    void staffReplyReachesTheInboxLive();
    void feedbackFilterQuery();
    void feedbackReview_data();
    void feedbackReview();
    void feedbackCardUnfolds();

    void screenshots();

private:
    // The default width lies above the 900 px at which list and ticket stand side by side, so
    // tests that pass no width run in the wide layout and can use detail() directly.
    AdminScreen *open(int width = 1500);
    AdminSupportTab *supportTab();
    AdminListTab *feedbackTab();
    QWidget *cardOf(AdminListTab *list, const char *property, const QVariant &value);
    // Reads the overlay of the current screen, so it is valid only between open() and cleanup(),
    // or once a test has built a screen itself.
    OverlayEntry *topEntry() const { return OverlayHost::of(screen.get())->topEntry(); }
    // An empty string stands for "no snack bar showing", which lets tests check that nothing was
    // said by comparing with QString().
    QString snackText() const
    {
        SnackBar *bar = OverlayHost::of(screen.get())->currentSnackBar();
        return bar ? bar->text() : QString();
    }
    PopupMenu *openMenuOf(QWidget *card);
    // False when no popup menu came up in time or when the menu did not accept the value; callers
    // wrap it in QVERIFY so that a missing choice fails there and not in a later check.
    bool chooseDropdown(DropdownField *field, const QString &value);
    void type(TextField *field, const QString &text);
    // How many shown messages of the detail read text.
    static int shownCopies(AdminTicketDetail *detail, const QString &text);

    // The screen is built on the state owned by the fixture. Declared in this order, the members
    // are destroyed with the screen first, the same order cleanup() uses.
    std::unique_ptr<Fixture> fx;
    std::unique_ptr<AdminScreen> screen;
};

void TestAdminSupportTab::initTestCase()
{
    Kit::initialise();
}

void TestAdminSupportTab::init()
{
    // Theme and language are shared by the whole process and screenshots() changes both. Setting
    // them before each test keeps one that stopped halfway from handing a dark or Albanian console
    // to the next.
    Theme::instance().setBrightness(Brightness::light, false);
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    fx = std::make_unique<Fixture>();
    // The demo records go in before open() signs in and builds the screen, so the first load of
    // each tab already finds them. The row counts and ids in the tests (8 tickets, 7 feedback
    // entries, ticket 22, entry 24) depend on these two seeds.
    fx->server.mergeSeed(QStringLiteral("demo_support"));
    fx->server.mergeSeed(QStringLiteral("demo_admin_support"));
}

void TestAdminSupportTab::cleanup()
{
    // The screen refers to the fixture's state, so it has to go first; the other way round its
    // destructor would run against a state that no longer exists.
    screen.reset();
    fx.reset();
}

AdminScreen *TestAdminSupportTab::open(int width)
{
    // User 3 is the staff member of these tests. staffOnly() signs in as user 1 instead and is
    // refused with 403.
    fx->startSignedIn(3);
    screen = std::make_unique<AdminScreen>(*fx->state);
    screen->resize(width, 900);
    screen->show();
    (void)QTest::qWaitForWindowExposed(screen.get(), 2000);
    // QTRY_VERIFY leaves the function with a bare return, which does not compile in one that
    // returns a pointer. This loop just waits, and the caller's own checks decide whether the
    // screen is as expected.
    QTRY_LOOP_IMPL_PUBLIC(!screen->isLoading(), 8000);
    pump();
    return screen.get();
}

AdminSupportTab *TestAdminSupportTab::supportTab()
{
    // The tab is selected before its page is asked for, and the list is waited for before it is
    // handed out. A page of another type gives null and skips the wait, so a test that cannot be
    // sure checks the result.
    screen->selectTab(AdminScreen::supportTab);
    pump();
    auto *tab = qobject_cast<AdminSupportTab *>(screen->tabPage(AdminScreen::supportTab));
    if (tab) {
        QTRY_LOOP_IMPL_PUBLIC(!tab->list()->page()->isLoading(), 5000);
        pump();
    }
    return tab;
}

AdminListTab *TestAdminSupportTab::feedbackTab()
{
    // Works like supportTab(), except that the feedback page is itself the list tab, so its
    // loading state is read from it directly and not through list().
    screen->selectTab(AdminScreen::feedbackTab);
    pump();
    auto *tab = qobject_cast<AdminListTab *>(screen->tabPage(AdminScreen::feedbackTab));
    if (tab) {
        QTRY_LOOP_IMPL_PUBLIC(!tab->page()->isLoading(), 5000);
        pump();
    }
    return tab;
}

QWidget *TestAdminSupportTab::cardOf(AdminListTab *list, const char *property,
                                     const QVariant &value)
{
    // Walks the rows from the top and scrolls to each one before asking for its widget, because
    // rowWidget() can be null for a row. The list is left scrolled to the match. A null list ends
    // the loop at once and gives null, as does a value that no row has.
    for (int row = 0; list && row < list->list()->rowCount(); ++row) {
        list->list()->scrollToRow(row);
        pump();
        QWidget *w = list->list()->rowWidget(row);
        // QVariant compares numbers by value, so the plain int 22 that callers pass also matches
        // an id held as a 64-bit integer.
        if (w && w->property(property) == value) {
            return w;
        }
    }
    return nullptr;
}

PopupMenu *TestAdminSupportTab::openMenuOf(QWidget *card)
{
    // A null card or one without a visible menu button gives null, so callers can nest cardOf() in
    // this call and check once at the end.
    auto *button = card ? shownChild<IconButton>(card, "admin-card-menu") : nullptr;
    if (!button) {
        return nullptr;
    }
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    QTRY_LOOP_IMPL_PUBLIC(topEntry() && qobject_cast<PopupMenu *>(topEntry()->content()), 3000);
    // The wait may have run out, so the top entry is looked at again and not assumed to be the
    // menu.
    return topEntry() ? qobject_cast<PopupMenu *>(topEntry()->content()) : nullptr;
}

bool TestAdminSupportTab::chooseDropdown(DropdownField *field, const QString &value)
{
    // The field is used without a check and must not be null. Its menu opens as an overlay entry,
    // so it is found through the screen's overlay and not among the field's children.
    field->openMenu();
    QTRY_LOOP_IMPL_PUBLIC(topEntry() && qobject_cast<PopupMenu *>(topEntry()->content()), 3000);
    auto *menu = topEntry() ? qobject_cast<PopupMenu *>(topEntry()->content()) : nullptr;
    const bool chosen = menu && menu->trigger(value);
    pump();
    return chosen;
}

void TestAdminSupportTab::type(TextField *field, const QString &text)
{
    // Clears the field first, so the text replaces what stood there. The new text goes in as key
    // presses to the inner editor, which also leaves the keyboard focus in the field;
    // failedReplyKeepsItsText() and the resize test rely on that focus.
    field->focusEditor();
    field->setText({});
    QTest::keyClicks(field->editor(), text);
    pump();
}

int TestAdminSupportTab::shownCopies(AdminTicketDetail *detail, const QString &text)
{
    int copies = 0;
    // isVisibleTo(detail) asks whether the body would show if the detail did, so a message
    // scrolled out of view still counts while an explicitly hidden one does not. Comparing the
    // result with 1 catches both a missing reply and one shown twice.
    for (const WrappedText *body : detail->findChildren<WrappedText *>("admin-ticket-body")) {
        copies += body->isVisibleTo(detail) && body->text() == text ? 1 : 0;
    }
    return copies;
}

void TestAdminSupportTab::listLoadsAndSplits_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("wide");
    // The two widths lie directly on either side of the switch: 899 must still give the ticket
    // page and 900 already the split.
    QTest::newRow("899 px: list alone, ticket as a page") << 899 << false;
    QTest::newRow("900 px: list and detail") << 900 << true;
}

void TestAdminSupportTab::listLoadsAndSplits()
{
    QFETCH(int, width);
    QFETCH(bool, wide);
    open(width);
    AdminSupportTab *tab = supportTab();
    QVERIFY(tab);
    const QList<DevRequest> gets = fx->server.requestsTo("GET", kTickets);
    // Exactly one request: opening the console and selecting the tab must not load the list twice.
    QCOMPARE(gets.size(), 1);
    QCOMPARE(gets.first().queryValue("per_page"), QString("100"));
    QCOMPARE(tab->list()->rows().size(), 8);
    auto *count = shownChild<TextLabel>(tab, "admin-support-list-count");
    QVERIFY(count);
    QCOMPARE(count->fullText(), QString("8 support tickets"));
    QCOMPARE(tab->isWide(), wide);
    // Nothing is selected yet, so the hint stands in the empty detail area. At 899 px there is no
    // such area and therefore no hint.
    QCOMPARE(tab->selectHint()->isVisibleTo(screen.get()), wide);
    if (wide) {
        QCOMPARE(tab->list()->width(), AdminSupportTab::kListWidth);
    }
    QWidget *card = cardOf(tab->list(), "ticketId", 22);
    QVERIFY(card);
    QCOMPARE(card->property("selected").toBool(), false);
    click(card);
    QCOMPARE(tab->selectedId(), std::optional<qint64>(22));
    // The card is looked up again, because the earlier pointer need not be the widget that stands
    // for the row after the selection changed.
    QCOMPARE(cardOf(tab->list(), "ticketId", 22)->property("selected").toBool(), true);
    // pageDetail() is the ticket shown on a page of its own, so it is the one to check in the
    // narrow layout.
    AdminTicketDetail *detail = wide ? tab->detail() : tab->pageDetail();
    QVERIFY(detail);
    QTRY_VERIFY(detail->isVisibleTo(screen.get()));
    QCOMPARE(detail->ticket().id, qint64(22));
    QCOMPARE(shownChild<TextLabel>(detail, "admin-ticket-subject")->fullText(),
             QString("Cannot publish a load to Italy"));
    QCOMPARE(shownChild<TextLabel>(detail, "admin-ticket-line")->fullText(),
             QString("SUP-000022 - Besnik Gashi - Alpentrans Logistics"));
    QCOMPARE(tab->ticketPage() != nullptr, !wide);
    if (!wide) {
        // A page of its own over the whole window, the console's title and tabs under it.
        QTRY_VERIFY(!tab->ticketPage()->isAnimating());
        QCOMPARE(tab->ticketPage()->geometry(), screen->window()->rect());
        // Back closes the page and clears the selection.
        click(shownChild<IconButton>(detail, "admin-ticket-back"));
        QTRY_VERIFY(!tab->ticketPage());
        QVERIFY(!tab->selectedId());
    } else {
        // Beside the list there is nothing to go back to, so the detail has no back button there.
        QVERIFY(!shownChild<IconButton>(detail, "admin-ticket-back"));
    }
}

void TestAdminSupportTab::loadFailures_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    // The text column is what the console must show. For a refused request it is the server's own
    // message; for a 200 answer of the wrong shape it is the reader's complaint about that shape.
    // An empty text marks the row that expects the empty state and no error.
    QTest::newRow("refused") << R"({"message":"Support is closed."})" << 500
                             << "Support is closed.";
    QTest::newRow("data is a list")
        << R"({"data":[]})" << 200 << "The answer's data is not an object.";
    QTest::newRow("inner data not a list")
        << R"({"data":{"data":{}}})" << 200 << "The list \"data\" is not a list.";
    QTest::newRow("empty") << R"({"data":{"data":[]}})" << 200 << "";
}

void TestAdminSupportTab::loadFailures()
{
    QFETCH(QString, reply);
    QFETCH(int, status);
    QFETCH(QString, text);
    // The last argument limits the override to a single request. The first load fails, and the
    // request made by the retry button then reaches the seeded tickets.
    fx->server.overrideRoute("GET", kTickets, jsonReply(reply, status), 1);
    open();
    AdminSupportTab *tab = supportTab();
    QVERIFY(tab);
    // Only the state shows: no header row, no detail area.
    QVERIFY(!shownChild<TextLabel>(tab, "admin-support-list-count"));
    QVERIFY(!tab->selectHint()->isVisibleTo(screen.get()));
    if (text.isEmpty()) {
        QCOMPARE(tab->list()->page()->state(), AdminLoadablePage::State::empty);
        QCOMPARE(tab->list()->page()->emptyText(), QString("No support tickets."));
        return;
    }
    QCOMPARE(tab->list()->page()->state(), AdminLoadablePage::State::error);
    auto *retry = shownChild<Button>(tab, "admin-error-button");
    QVERIFY(retry);
    // On this tab the error text is the caption of the retry button itself. The feedback tab shows
    // a label without a button, as feedbackFilterQuery() checks.
    QCOMPARE(retry->text(), text);
    click(retry);
    QTRY_COMPARE(tab->list()->page()->state(), AdminLoadablePage::State::content);
    // One request that failed and one from the retry.
    QCOMPARE(fx->server.requestsTo("GET", kTickets).size(), 2);
    QVERIFY(tab->selectHint()->isVisibleTo(screen.get()));
}

void TestAdminSupportTab::headerBreaksAt720()
{
    TicketDrafts drafts;
    SupportTicket ticket;
    ticket.id = 1;
    ticket.subject = "Subject";
    // The detail is built on its own here, without a console or a sign-in, so its width is exactly
    // the one being tested and no list or margin of the tab takes part of it.
    for (const int width : {719, 720}) {
        AdminTicketDetail detail(ticket, 3, drafts, {}, {});
        detail.resize(width, 600);
        detail.show();
        pump();
        QCOMPARE(detail.isOneRowHeader(), width >= 720);
        const int priorityTop = detail.priorityField()->mapTo(&detail, QPoint()).y();
        const int subjectTop =
            detail.findChild<QWidget *>("admin-ticket-subject")->mapTo(&detail, QPoint()).y();
        // A second row must lie clearly lower than the subject. The 20 px allowance keeps a small
        // vertical offset between two widgets of the same row from counting as a break.
        QCOMPARE(priorityTop > subjectTop + 20, width < 720);
        // In one row the field has a fixed 150 px. Broken, the two drop-downs share the line: at
        // 719 px each gets (719 - 32 - 8) / 2 = 339, the half pixel being dropped by the integer
        // division.
        QCOMPARE(detail.priorityField()->width(), width >= 720 ? 150 : (width - 32 - 8) / 2);
    }
}

void TestAdminSupportTab::messagesStandByTheirSender()
{
    open();
    AdminSupportTab *tab = supportTab();
    click(cardOf(tab->list(), "ticketId", 24));
    AdminTicketDetail *detail = tab->detail();
    QVERIFY(detail);
    QMap<int, int> placement;
    QStringList chips;
    // Placements are collected by message id, so those checks do not depend on the order in which
    // the widgets are found. The chip is looked for in each message, which shows that the staff
    // note has one and the other two have none.
    for (QWidget *m : detail->findChildren<QWidget *>("admin-ticket-message")) {
        placement[m->property("messageId").toInt()] = m->property("placement").toInt();
        if (m->findChild<QWidget *>("admin-ticket-internal-chip")) {
            chips.append(m->property("messageId").toString());
        }
    }
    // The customer's message on the left, the staff note and the own reply on the right.
    const QList<SupportMessage> &messages = detail->ticket().messages;
    QCOMPARE(messages.size(), 3);
    QCOMPARE(placement.value(int(messages[0].id)), int(MessagePlacement::leftSurface));
    QCOMPARE(placement.value(int(messages[1].id)), int(MessagePlacement::rightTertiary));
    QCOMPARE(placement.value(int(messages[2].id)), int(MessagePlacement::rightPrimary));
    QCOMPARE(chips, QStringList{QString::number(messages[1].id)});
    QWidget *left = detail->findChildren<QWidget *>("admin-ticket-message").first();
    QWidget *right = detail->findChildren<QWidget *>("admin-ticket-message").last();
    // The placement property could be right while the layout is not, so the real positions are
    // checked too: within 40 px of the left and right edges. The width limit of 620 px keeps a
    // reply from stretching across the wide detail.
    QVERIFY(left->mapTo(detail, QPoint()).x() < 40);
    QVERIFY(right->mapTo(detail, QPoint(right->width(), 0)).x() > detail->width() - 40);
    QVERIFY(right->width() <= 620);
}

void TestAdminSupportTab::replyBodies_data()
{
    QTest::addColumn<bool>("internal");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sent");
    // The body is compared as text, so the order of the keys counts as well. Blanks around the
    // text are trimmed, and a reply to the customer also moves the ticket to waiting_for_user,
    // while the note below carries no status at all. An empty expected body means that nothing may
    // be sent.
    QTest::newRow("reply")
        << false << "  We fixed it.  "
        << R"({"message":"We fixed it.","internal":false,"status":"waiting_for_user"})";
    QTest::newRow("internal note") << true << "Only for staff"
                                   << R"({"message":"Only for staff","internal":true})";
    QTest::newRow("blanks") << false << "   "
                            << "";
}

void TestAdminSupportTab::replyBodies()
{
    QFETCH(bool, internal);
    QFETCH(QString, text);
    QFETCH(QString, sent);
    open();
    AdminSupportTab *tab = supportTab();
    click(cardOf(tab->list(), "ticketId", 22));
    AdminTicketDetail *detail = tab->detail();
    QVERIFY(detail);
    // Taken before sending, so the later check is for one message more, whatever the seed holds.
    const int before = int(detail->ticket().messages.size());
    if (internal) {
        click(detail->internalSwitch());
    }
    QCOMPARE(detail->composer()->hint(),
             internal ? QString("Add an internal note") : QString("Reply to the customer"));
    type(detail->composer(), text);
    click(detail->sendButton());
    const QString path = kTickets + "/22";
    if (sent.isEmpty()) {
        // A request sent by mistake gets another turn of the event loop to show up before the
        // count of zero is taken.
        pump();
        QCOMPARE(fx->server.requestsTo("PUT", path).size(), 0);
        return;
    }
    QTRY_COMPARE(fx->server.requestsTo("PUT", path).size(), 1);
    QCOMPARE(QString::fromUtf8(fx->server.requestsTo("PUT", path).first().body), sent);
    QTRY_COMPARE(int(detail->ticket().messages.size()), before + 1);
    QCOMPARE(detail->ticket().messages.last().isInternal, internal);
    QCOMPARE(detail->composer()->text(), QString());
    // Sending empties the field but leaves the switch as it was: after a note the next text is a
    // note too, until the switch is pressed again.
    QCOMPARE(detail->internalSwitch()->isChecked(), internal);
    QVERIFY(detail->sendButton()->isEnabled());
    // The list holds the updated ticket.
    QCOMPARE(tab->selected()->messages.size(), before + 1);
    // A note carries no status, so the ticket keeps the one it was seeded with. The reply's status
    // comes back with the updated ticket.
    QCOMPARE(tab->selected()->status,
             internal ? QString("waiting_for_support") : QString("waiting_for_user"));
}

void TestAdminSupportTab::failedReplyKeepsItsText_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("beside the list") << 1500;
    QTest::newRow("ticket page") << 700;
}

// The reply stays written, the keyboard stays in its field, and the failure's snack bar sits
// above the composer, not over the text.
void TestAdminSupportTab::failedReplyKeepsItsText()
{
    QFETCH(int, width);
    open(width);
    // Qt reports a focus widget only while a window of the application is active. Without this
    // call the focus checks below could find null.
    QApplication::setActiveWindow(screen.get());
    AdminSupportTab *tab = supportTab();
    click(cardOf(tab->list(), "ticketId", 21));
    AdminTicketDetail *detail = width > 900 ? tab->detail() : tab->pageDetail();
    QVERIFY(detail);
    QTRY_VERIFY(!tab->ticketPage() || !tab->ticketPage()->isAnimating());
    // Fails one PUT and leaves the rest of the server as it is; the message given here is the one
    // the snack bar must show.
    fx->server.overrideRoute("PUT", kTickets + "/21",
                             DevReply::error(500, "The ticket could not be saved."), 1);
    type(detail->composer(), "Please send the invoice again.");
    click(detail->sendButton());
    // Checked right after the click, while the request may still be on its way, and again after
    // the failure: neither the press on Send nor the snack bar may take the keyboard out of the
    // field.
    QVERIFY(detail->composer()->isAncestorOf(QApplication::focusWidget()));
    QTRY_COMPARE(snackText(), QString("The ticket could not be saved."));
    QCOMPARE(detail->composer()->text(), QString("Please send the invoice again."));
    QVERIFY(detail->sendButton()->isEnabled());
    QVERIFY(detail->composer()->isAncestorOf(QApplication::focusWidget()));
    // Ticket 21 is seeded with one message. The failed reply must not have been added to the
    // console's copy.
    QCOMPARE(int(tab->selected()->messages.size()), 1);
    SnackBar *snack = OverlayHost::of(screen.get())->currentSnackBar();
    QVERIFY(snack);
    auto *composer = shownChild(detail, "admin-ticket-composer");
    QVERIFY(composer);
    // Both edges are mapped to the screen: the snack bar's bottom must be at or above the
    // composer's top. The check is repeated because the snack bar may still be moving into place
    // when its text is already there.
    QTRY_VERIFY(snack->mapTo(screen.get(), QPoint(0, snack->height())).y() <=
                composer->mapTo(screen.get(), QPoint()).y());
}

void TestAdminSupportTab::aLostReplyIsLookedForBeforeItIsSentAgain_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("unreadable");
    QTest::addColumn<bool>("stillUnreadable");
    QTest::addColumn<bool>("edited");
    // Every case runs in both layouts, ten rows in all. stillUnreadable and edited are looked at
    // only after the tickets could not be read once, so the rows that set either one set
    // unreadable as well.
    for (const int width : {1500, 700}) {
        const QByteArray at = width > 900 ? " (beside the list)" : " (ticket page)";
        QTest::newRow("stored, answer lost" + at) << width << true << false << false << false;
        QTest::newRow("cut before it was stored" + at) << width << false << false << false << false;
        QTest::newRow("stored, tickets unreadable" + at) << width << true << true << false << false;
        QTest::newRow("cut, tickets unreadable" + at) << width << false << true << false << false;
        QTest::newRow("stored, tickets unreadable at the second Send too" + at)
            << width << true << true << true << false;
        QTest::newRow("stored, tickets unreadable, text changed" + at)
            << width << true << true << false << true;
    }
}

// The server stores the reply and the connection breaks before its answer (or breaks before
// the server takes it). The tickets tell which: a stored reply counts as sent and shows in the
// conversation, one that did not arrive is offered back. While the tickets cannot be read the
// console says that it does not know, and the next Send looks first: found, it counts as sent;
// not there, it is sent; still unreadable, nothing is sent. A text changed meanwhile is not
// taken for the earlier one.
void TestAdminSupportTab::aLostReplyIsLookedForBeforeItIsSentAgain()
{
    QFETCH(int, width);
    QFETCH(bool, stored);
    QFETCH(bool, unreadable);
    QFETCH(bool, stillUnreadable);
    QFETCH(bool, edited);
    open(width);
    AdminSupportTab *tab = supportTab();
    click(cardOf(tab->list(), "ticketId", 22));
    // A QPointer turns null if the detail is destroyed during one of the long waits. resting()
    // checks it first, so such a wait fails instead of touching a deleted widget.
    QPointer<AdminTicketDetail> detail = width > 900 ? tab->detail() : tab->pageDetail();
    QVERIFY(detail);
    QTRY_VERIFY(!tab->ticketPage() || !tab->ticketPage()->isAnimating());
    const QString path = kTickets + "/22";
    const QString text = QStringLiteral("We have opened Italy for your account.");
    const QString changed = QStringLiteral("Italy is open for your account now.");
    const QString lost = QStringLiteral("ClientException: Connection closed, uri=") +
                         fx->server.baseUrl() + QStringLiteral("/admin/support-tickets/22");
    const QString unknown = QStringLiteral("not known whether");
    // Counts the messages of all tickets in the server's store. A reply stored twice, or under
    // another ticket, changes this number even if the console does not show it.
    const auto messages = [this] { return int(fx->server.collection("support_messages").size()); };
    const auto puts = [this, &path] { return int(fx->server.requestsTo("PUT", path).size()); };
    const auto looks = [this] { return int(fx->server.requestsTo("GET", kTickets).size()); };
    const int before = messages();
    // Old snack bars are removed before each press, so any text read afterwards belongs to this
    // Send. Without it a wait for the "not known" message could be met by the one from the press
    // before.
    const auto press = [&] {
        OverlayHost::of(screen.get())->clearSnackBars();
        click(detail->sendButton());
    };
    // The button is disabled while a Send is under way, including the search for the reply, so an
    // enabled button means that the outcome is settled.
    const auto resting = [&] { return detail && detail->sendButton()->isEnabled(); };

    type(detail->composer(), text);
    if (stored) {
        // The server handles the PUT and stores the reply, and just the answer is lost. The other
        // branch drops the connection before the request is handled, once, so a second PUT gets
        // through.
        fx->server.dropAnswerOf("PUT", path);
    } else {
        DevReply cut;
        cut.drop = true;
        fx->server.overrideRoute("PUT", path, cut, 1);
    }
    if (unreadable) {
        DevReply cut;
        cut.drop = true;
        // Given without a count, this override holds for every read of the tickets until
        // clearOverrides() below.
        fx->server.overrideRoute("GET", kTickets, cut);
    }
    press();
    if (!unreadable) {
        // With readable tickets the outcome is known after one press. A stored reply empties the
        // field; a cut one leaves the connection error in the snack bar.
        QTRY_VERIFY_WITH_TIMEOUT(
            resting() && (stored ? detail->composer()->text().isEmpty() : snackText() == lost),
            10000);
        QCOMPARE(puts(), 1);
        QCOMPARE(messages(), before + (stored ? 1 : 0));
        if (stored) {
            // Counts as sent: the reply shows once in the conversation, nothing is said.
            QTRY_COMPARE(shownCopies(detail, text), 1);
            QCOMPARE(tab->selected()->messages.last().body, text);
            QCOMPARE(tab->selected()->status, QString("waiting_for_user"));
            // Gives late work time to finish, so the checks after it also catch a second PUT or a
            // message that would come up with a delay.
            settle(*fx);
            QCOMPARE(snackText(), QString());
            QCOMPARE(puts(), 1);
            return;
        }
        QCOMPARE(detail->composer()->text(), text);
        QCOMPARE(shownCopies(detail, text), 0);
        // The reply is known not to have arrived, so this press may send it again: a second PUT,
        // but just one stored message.
        press();
        QTRY_VERIFY(resting() && detail->composer()->text().isEmpty());
        QCOMPARE(puts(), 2);
        QCOMPARE(messages(), before + 1);
        QTRY_COMPARE(shownCopies(detail, text), 1);
        return;
    }

    // The limit is longer here because the console reads the tickets more than once before it
    // gives up.
    QTRY_VERIFY_WITH_TIMEOUT(resting() && snackText().contains(unknown), 20000);
    QCOMPARE(puts(), 1);
    QCOMPARE(messages(), before + (stored ? 1 : 0));
    QCOMPARE(detail->composer()->text(), text);

    if (stillUnreadable) {
        // Still nothing to tell by: nothing is sent, the text stays, the next Send looks again.
        const int looked = looks();
        press();
        QTRY_VERIFY_WITH_TIMEOUT(looks() > looked + 1 && resting() && snackText().contains(unknown),
                                 20000);
        QCOMPARE(puts(), 1);
        QCOMPARE(detail->composer()->text(), text);
    }
    // From here on the tickets can be read again, and the next press finds out what became of the
    // first reply.
    fx->server.clearOverrides();
    if (edited) {
        type(detail->composer(), changed);
    }
    press();
    if (edited) {
        // The earlier reply arrived: it shows, the changed text stays unsent, and a further
        // Send adds it.
        QTRY_COMPARE_WITH_TIMEOUT(snackText(),
                                  QString("The earlier reply was sent: it is in the conversation. "
                                          "Send again only to add this one as well."),
                                  10000);
        QTRY_VERIFY(resting());
        QCOMPARE(puts(), 1);
        QCOMPARE(messages(), before + 1);
        QTRY_COMPARE(shownCopies(detail, text), 1);
        QCOMPARE(detail->composer()->text(), changed);
        // The earlier reply is accounted for now, so this press simply sends the changed text: the
        // second PUT and the second new message.
        press();
        QTRY_VERIFY(resting() && detail->composer()->text().isEmpty());
        QCOMPARE(puts(), 2);
        QCOMPARE(messages(), before + 2);
        QTRY_COMPARE(shownCopies(detail, changed), 1);
        return;
    }
    // Sent once in the end: the field empties as after any reply and the reply shows once.
    QTRY_VERIFY_WITH_TIMEOUT(resting() && detail->composer()->text().isEmpty(), 10000);
    QTRY_COMPARE(shownCopies(detail, text), 1);
    settle(*fx);
    // A stored reply is found by the look and needs no further PUT, so the count stays at 1. One
    // that was cut is not found and is sent again, which makes 2. Either way exactly one message
    // was added.
    QCOMPARE(puts(), stored ? 1 : 2);
    QCOMPARE(messages(), before + 1);
    QCOMPARE(snackText(), QString());
}

// The narrow ticket page is a page of the console's stack: the keyboard starts on the
// page, and Tab walks the page only, never the console's hidden Refresh, tabs or list.
void TestAdminSupportTab::narrowTicketPageCoversTheConsole()
{
    open(700);
    QApplication::setActiveWindow(screen.get());
    AdminSupportTab *tab = supportTab();
    auto *refresh = shownChild<IconButton>(screen.get(), "admin-refresh");
    QVERIFY(refresh);
    // Focus is put on a widget of the console first, so the check further down shows that opening
    // the page moved it and that it did not just happen to be there.
    refresh->setFocus(Qt::OtherFocusReason);
    click(cardOf(tab->list(), "ticketId", 22));
    QVERIFY(tab->ticketPage());
    QTRY_VERIFY(!tab->ticketPage()->isAnimating());
    pump();
    QWidget *page = tab->ticketPage();
    QVERIFY(!refresh->isVisible());
    QVERIFY(!tab->list()->isVisible());
    QCOMPARE(QApplication::focusWidget(), shownChild<QWidget>(page, "admin-ticket-back"));
    for (int i = 0; i < 30; ++i) {
        // Each press starts from whatever has the focus. The check after it rejects a null focus
        // too, so the loop stops there and the next keyClick() has a widget to work on.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focused = QApplication::focusWidget();
        QVERIFY2(focused && page->isAncestorOf(focused),
                 qPrintable(focused ? focused->objectName() : QStringLiteral("nothing")));
    }
}

// A ticket that moves onto a page of its own when the window narrows covers the console as
// one opened there does: the console's Refresh, tab strip and list are hidden, say so to
// assistive technology, and Tab walks the page only. Widening between puts the ticket back
// beside the list. The keyboard stays in the reply being written throughout.
void TestAdminSupportTab::resizedTicketPageCoversTheConsole_data()
{
    QTest::addColumn<int>("openedAt");
    QTest::addColumn<QList<int>>("widths");
    // The widths are applied one after the other. Each list ends below 900, because the checks
    // after the loop need a ticket page.
    QTest::newRow("opened at 1500, narrowed to 899") << 1500 << QList<int>{899};
    QTest::newRow("opened at 1500, narrowed to 850") << 1500 << QList<int>{850};
    QTest::newRow("opened at 1500, narrowed to 700") << 1500 << QList<int>{700};
    QTest::newRow("opened at 899, widened to 900, narrowed to 899") << 899 << QList<int>{900, 899};
}

void TestAdminSupportTab::resizedTicketPageCoversTheConsole()
{
    QFETCH(int, openedAt);
    QFETCH(QList<int>, widths);
    open(openedAt);
    QApplication::setActiveWindow(screen.get());
    AdminSupportTab *tab = supportTab();
    click(cardOf(tab->list(), "ticketId", 22));
    // Opened at 1500 there is no page and this passes at once; opened at 899 it waits for the page
    // to come to rest.
    QTRY_VERIFY(!tab->ticketPage() || !tab->ticketPage()->isAnimating());
    // findChild() also returns hidden widgets, which is needed here: when the ticket was opened at
    // 899 the page already covers the console.
    QWidget *refresh = screen->findChild<QWidget *>(QStringLiteral("admin-refresh"));
    QWidget *tabs = screen->findChild<QWidget *>(QStringLiteral("admin-tabs"));
    QWidget *list = tab->list();
    QVERIFY(refresh && tabs && list);
    QVERIFY(tab->detail());
    // Leaves both a text and the keyboard focus in the composer; the loop checks that each change
    // of layout keeps the two. detail() is used in both layouts here, unlike pageDetail(), which
    // is asked for on the page at the end.
    type(tab->detail()->composer(), QStringLiteral("On its way"));
    for (int width : std::as_const(widths)) {
        screen->resize(width, 900);
        pump();
        QTRY_VERIFY(!tab->ticketPage() || !tab->ticketPage()->isAnimating());
        const bool wide = width >= AdminSupportTab::kWideMinWidth;
        QCOMPARE(tab->ticketPage() != nullptr, !wide);
        QCOMPARE(tab->selectedId(), std::optional<qint64>(22));
        QVERIFY(tab->detail());
        QTRY_COMPARE(QApplication::focusWidget(), tab->detail()->composer()->editor());
        QCOMPARE(tab->detail()->composer()->text(), QString("On its way"));
        // isVisible() is used and not isVisibleTo(), since the question is whether these three are
        // really on screen. The accessible state has to agree, or a screen reader would still
        // offer what the page covers.
        for (QWidget *w : {refresh, tabs, list}) {
            QCOMPARE(w->isVisible(), wide);
            QAccessibleInterface *node = QAccessible::queryAccessibleInterface(w);
            QVERIFY(node);
            // The state's flags are bit fields, and QCOMPARE wants two values of the same type,
            // hence the conversion to bool.
            QCOMPARE(bool(node->state().invisible), !wide);
        }
    }
    QWidget *page = tab->ticketPage();
    QVERIFY(page && page->isVisible());
    QCOMPARE(page->geometry(), screen->rect());
    QVERIFY(tab->pageDetail() && page->isAncestorOf(tab->pageDetail()));
    for (int i = 0; i < 30; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focused = QApplication::focusWidget();
        QVERIFY2(focused && page->isAncestorOf(focused),
                 qPrintable(focused ? focused->objectName() : QStringLiteral("nothing")));
    }
}

// "Waiting for support" is longer than the 190 px drop-down: the field shows it from its
// first letter (cut at the end), not scrolled to its last.
void TestAdminSupportTab::statusShowsItsFirstLetter()
{
    open(1500);
    AdminSupportTab *tab = supportTab();
    click(cardOf(tab->list(), "ticketId", 22));
    AdminTicketDetail *detail = tab->detail();
    QVERIFY(detail && detail->isOneRowHeader());
    DropdownField *status = detail->statusField();
    auto *shown = status->findChild<QLineEdit *>();
    QVERIFY(shown);
    // Too long for the header's field: it shows its beginning and ends in "…", whole in
    // the tooltip and for assistive technology.
    QVERIFY(shown->text().startsWith(QStringLiteral("Waiting for")));
    QVERIFY(shown->text().endsWith(QChar(0x2026)));
    // Measured with the field's own font: the shortened text fits into the line edit, and with the
    // cursor at 0 nothing is scrolled out at the left.
    QVERIFY(shown->fontMetrics().horizontalAdvance(shown->text()) <= shown->width());
    QCOMPARE(shown->cursorPosition(), 0);
    QCOMPARE(status->toolTip(), QString("Waiting for support"));
    QCOMPARE(status->displayText(), QString("Waiting for support"));
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(status);
    QVERIFY(node);
    QCOMPARE(node->text(QAccessible::Value), QString("Waiting for support"));
    // A choice that fits is shown whole, without a tooltip.
    QVERIFY(chooseDropdown(status, QStringLiteral("open")));
    QTRY_COMPARE(shown->text(), QString("Open"));
    QCOMPARE(status->toolTip(), QString());
}

void TestAdminSupportTab::draftStaysWithItsTicket()
{
    open();
    AdminSupportTab *tab = supportTab();
    click(cardOf(tab->list(), "ticketId", 21));
    AdminTicketDetail *detail = tab->detail();
    type(detail->composer(), "For the VAT ticket");
    click(cardOf(tab->list(), "ticketId", 22));
    // One detail widget serves both tickets and just changes its contents. Text and switch
    // therefore have to be stored per ticket and put back on each change, or a draft would end up
    // under the wrong customer.
    QCOMPARE(tab->detail(), detail);
    QCOMPARE(detail->ticket().id, qint64(22));
    QCOMPARE(detail->composer()->text(), QString());
    click(detail->internalSwitch());
    type(detail->composer(), "Escalated");
    click(cardOf(tab->list(), "ticketId", 21));
    QCOMPARE(detail->composer()->text(), QString("For the VAT ticket"));
    // The switch belongs to the draft as well. Left on from ticket 22, it would turn the reply to
    // ticket 21 into a note the customer does not get.
    QVERIFY(!detail->internalSwitch()->isChecked());

    // A slow reply for ticket 21; ticket 22 is shown while it is on its way.
    fx->server.replyDelay = [](const DevRequest &r) { return r.method == "PUT" ? 400 : 0; };
    click(detail->sendButton());
    QVERIFY(!detail->sendButton()->isEnabled());
    // A second press during the 400 ms delay must have no effect; the count of one PUT for ticket
    // 21 below confirms it.
    click(detail->sendButton());
    click(cardOf(tab->list(), "ticketId", 22));
    QCOMPARE(detail->composer()->text(), QString("Escalated"));
    QVERIFY(detail->internalSwitch()->isChecked());
    // Sending is tracked per ticket: the reply under way for 21 does not block the button for 22.
    QVERIFY(detail->sendButton()->isEnabled());
    // The detail shows ticket 22 by now and cannot tell when the reply for 21 is done, so the wait
    // asks the drafts.
    QTRY_VERIFY(!tab->drafts().isSending(21));
    fx->server.replyDelay = {};
    // The reply went once, to its own ticket; the other draft is untouched.
    QCOMPARE(fx->server.requestsTo("PUT", kTickets + "/21").size(), 1);
    QCOMPARE(fx->server.requestsTo("PUT", kTickets + "/22").size(), 0);
    QCOMPARE(fx->server.requestsTo("PUT", kTickets + "/21").first().json().at("message"),
             boost::json::value("For the VAT ticket"));
    QCOMPARE(detail->ticket().id, qint64(22));
    QCOMPARE(detail->composer()->text(), QString("Escalated"));
    click(cardOf(tab->list(), "ticketId", 21));
    // Ticket 21's draft was cleared when its reply went through, although another ticket was on
    // screen at that moment.
    QCOMPARE(detail->composer()->text(), QString());
    QCOMPARE(detail->ticket().messages.last().body, QString("For the VAT ticket"));
}

void TestAdminSupportTab::dropdownChangeAndRefusal()
{
    open();
    AdminSupportTab *tab = supportTab();
    click(cardOf(tab->list(), "ticketId", 21));
    AdminTicketDetail *detail = tab->detail();
    const QString path = kTickets + "/21";
    QVERIFY(chooseDropdown(detail->priorityField(), "urgent"));
    QTRY_COMPARE(fx->server.requestsTo("PUT", path).size(), 1);
    // The body holds the changed field alone, so a change of priority cannot overwrite a status
    // that someone else has set meanwhile.
    QCOMPARE(QString::fromUtf8(fx->server.requestsTo("PUT", path).first().body),
             QString(R"({"priority":"urgent"})"));
    QTRY_COMPARE(tab->selected()->priority, QString("urgent"));
    auto *card = static_cast<AdminRecordCard *>(cardOf(tab->list(), "ticketId", 21));
    // The card in the list follows the ticket returned by the server, without a reload of the
    // list.
    QCOMPARE(card->line(2)->fullText(), QString("Urgent - Open"));

    // A refused change: nothing on screen but the drop-down back at the ticket's value.
    fx->server.overrideRoute("PUT", path, jsonReply(R"({"message":"Not allowed."})", 422), 1);
    QVERIFY(chooseDropdown(detail->statusField(), "closed"));
    // The choice shows at once, before the server has answered. The refusal then sets the
    // drop-down back, which is why the value is waited for two lines further down.
    QCOMPARE(detail->statusField()->value(), QString("closed"));
    QTRY_COMPARE(fx->server.requestsTo("PUT", path).size(), 2);
    QTRY_COMPARE(detail->statusField()->value(), QString("open"));
    QCOMPARE(tab->selected()->status, QString("open"));
    QCOMPARE(snackText(), QString());
    // A reply without a ticket counts as failed too.
    fx->server.overrideRoute("PUT", path, jsonReply(R"({"message":"ok"})"), 1);
    QVERIFY(chooseDropdown(detail->priorityField(), "low"));
    QTRY_COMPARE(fx->server.requestsTo("PUT", path).size(), 3);
    // Back to "urgent", the value accepted in the first step of this test and so the ticket's
    // present one.
    QTRY_COMPARE(detail->priorityField()->value(), QString("urgent"));
}

void TestAdminSupportTab::reloadDropsVanishedSelection()
{
    open();
    AdminSupportTab *tab = supportTab();
    click(cardOf(tab->list(), "ticketId", 25));
    QVERIFY(tab->detail()->isVisibleTo(screen.get()));
    // Gives the ticket another id in the server's store. To the console ticket 25 is gone after
    // the next load, while the list still has as many rows as before.
    SupportStore::ticket(fx->server, 25)->at("id") = 925;
    click(shownChild<IconButton>(tab, "admin-support-list-refresh"));
    QTRY_COMPARE(fx->server.requestsTo("GET", kTickets).size(), 2);
    QTRY_VERIFY(!tab->selectedId());
    QVERIFY(tab->selectHint()->isVisibleTo(screen.get()));
}

void TestAdminSupportTab::staffOnly()
{
    // No screen is opened: the requests go straight through the client, so the refusal checked
    // here is the server's and not a matter of what the console shows.
    fx->startSignedIn(1);
    for (const auto &[method, path] :
         QList<std::pair<QString, QString>>{{"GET", "/admin/support-tickets"},
                                            {"PUT", "/admin/support-tickets/1"},
                                            {"GET", "/admin/feedback"},
                                            {"POST", "/admin/feedback/1/review"},
                                            {"GET", "/admin/notifications/overview"},
                                            {"GET", "/admin/system/health"}}) {
        // Stays 0 if the request is accepted, because no exception is thrown then; the comparison
        // with 403 fails in that case too.
        int status = 0;
        try {
            const Json::Object body = TestSupport::object(R"({"status":"closed"})");
            if (method == "GET") {
                TestSupport::await(fx->state->api().get(path));
            } else if (method == "PUT") {
                TestSupport::await(fx->state->api().put(path, body));
            } else {
                TestSupport::await(fx->state->api().post(path, body));
            }
        } catch (const ApiException &e) {
            status = e.statusCode;
        }
        QCOMPARE(status, 403);
    }
    // The refused PUT asked for "closed". The stored ticket must still have its seeded status, so
    // the check came before the change and not after it.
    QCOMPARE(SupportStore::ticket(fx->server, 1)->at("status"),
             boost::json::value("waiting_for_user"));
}

void TestAdminSupportTab::staffReplyReachesTheInboxLive()
{
    // The customer (user 2) signed in on a second client over the real WebSocket client.
    TestSupport::LiveClient client(fx->server, 2);
    AppState &customer = *client.state;
    // The customer's connection has to stand before staff reply, since the test is about delivery
    // over the socket. The counts below are taken afterwards as the base for "one more".
    QTRY_VERIFY(client.realtime->connected());
    const qsizetype inbox = customer.notifications().size();
    const qint64 unread = customer.unreadNotificationCount();

    open();
    AdminDashboardTab *overview = nullptr;
    screen->selectTab(AdminScreen::notificationsTab);
    // The page may not exist right after the tab is selected, so each attempt fetches it again and
    // stores it in overview, which is used until the end of the test.
    QTRY_VERIFY(overview = qobject_cast<AdminDashboardTab *>(
                    screen->tabPage(AdminScreen::notificationsTab)));
    QTRY_VERIFY(!overview->data().isEmpty());
    const qint64 sentBefore = Admin::number(overview->data().first(), "sent_notifications");

    AdminSupportTab *tab = supportTab();
    click(cardOf(tab->list(), "ticketId", 21));
    AdminTicketDetail *detail = tab->detail();
    // An internal note reaches nobody.
    click(detail->internalSwitch());
    type(detail->composer(), "Checked with finance.");
    click(detail->sendButton());
    // The field empties once the note is through. Waiting here keeps the note and the reply apart;
    // the switch stays on after a note, so the next press turns it off for the reply.
    QTRY_VERIFY(detail->composer()->text().isEmpty());
    click(detail->internalSwitch());
    type(detail->composer(), "We corrected the VAT number on the invoice.");
    click(detail->sendButton());
    // One more and not two: the note sent just before left no notification. The newest stands
    // first in the list, and its text is checked to be the reply's.
    QTRY_COMPARE(customer.notifications().size(), inbox + 1);
    QCOMPARE(customer.unreadNotificationCount(), unread + 1);
    const AppNotification &arrived = customer.notifications().first();
    QCOMPARE(arrived.category, QStringLiteral("support"));
    QCOMPARE(arrived.title, QStringLiteral("Support replied to SUP-000021"));
    QCOMPARE(arrived.body, QStringLiteral("We corrected the VAT number on the invoice."));

    // The delivery overview counts it.
    screen->selectTab(AdminScreen::notificationsTab);
    click(shownChild<IconButton>(overview, "admin-notifications-refresh"));
    // The number was read before either message was sent, so an increase of exactly one also shows
    // that the note was not counted.
    QTRY_COMPARE(Admin::number(overview->data().first(), "sent_notifications"), sentBefore + 1);
    TestSupport::await(customer.logout());
}

void TestAdminSupportTab::feedbackFilterQuery()
{
    open();
    AdminListTab *tab = feedbackTab();
    QVERIFY(tab);
    QCOMPARE(fx->server.requestsTo("GET", kFeedback).size(), 1);
    // With no filter chosen the query has no status part at all. The raw query is compared, so the
    // order of the parameters is fixed as well.
    QCOMPARE(fx->server.requestsTo("GET", kFeedback).first().rawQuery, QString("per_page=100"));
    QCOMPARE(tab->rows().size(), 7);
    QCOMPARE(shownChild<TextLabel>(tab, "admin-feedback-count")->fullText(),
             QString("7 feedback submissions"));
    QVERIFY(chooseDropdown(shownChild<DropdownField>(tab, "admin-feedback-filter"), "planned"));
    QTRY_COMPARE(fx->server.requestsTo("GET", kFeedback).size(), 2);
    QCOMPARE(fx->server.requestsTo("GET", kFeedback).last().rawQuery,
             QString("per_page=100&status=planned"));
    // The row counts are waited for after the request count, because the server has recorded the
    // request before the list has taken in its answer.
    QTRY_COMPARE(tab->rows().size(), 2);
    // No entry matches: the empty text.
    QVERIFY(chooseDropdown(shownChild<DropdownField>(tab, "admin-feedback-filter"), "dismissed"));
    QTRY_COMPARE(fx->server.requestsTo("GET", kFeedback).size(), 3);
    QTRY_COMPARE(tab->rows().size(), 1);
    fx->server.overrideRoute("GET", kFeedback, jsonReply(R"({"data":{"data":[]}})"), 1);
    click(shownChild<IconButton>(tab, "admin-feedback-refresh"));
    QTRY_COMPARE(tab->page()->state(), AdminLoadablePage::State::empty);
    QCOMPARE(tab->page()->emptyText(), QString("No feedback found."));
    fx->server.overrideRoute("GET", kFeedback, jsonReply(R"({"data":[]})"), 1);
    click(shownChild<IconButton>(tab, "admin-feedback-refresh"));
    QTRY_COMPARE(tab->page()->state(), AdminLoadablePage::State::error);
    QCOMPARE(tab->page()->errorText(), QString("The answer's data is not an object."));
    QVERIFY(shownChild<TextLabel>(tab, "admin-error-text"));
    // No retry button on this tab: the way out of the error is the refresh button used just above.
    QVERIFY(!shownChild<Button>(tab, "admin-error-button"));
}

void TestAdminSupportTab::feedbackReview_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("snack");
    // The status is also the id of the menu item that is triggered. A failure of 0 leaves the
    // server to answer by itself; any other value becomes the status of one refused request.
    QTest::newRow("dismiss") << "dismissed" << 0 << "Feedback marked Dismissed.";
    QTest::newRow("plan an entry already planned") << "planned" << 0 << "Feedback marked Planned.";
    QTest::newRow("refused") << "resolved" << 500 << "Review failed.";
}

void TestAdminSupportTab::feedbackReview()
{
    QFETCH(QString, status);
    QFETCH(int, failure);
    QFETCH(QString, snack);
    open();
    AdminListTab *tab = feedbackTab();
    // Entry 24 is planned already; every entry offers all four actions.
    QWidget *card = cardOf(tab, "feedbackId", 24);
    PopupMenu *menu = openMenuOf(card);
    QVERIFY(menu);
    QStringList offered;
    // Puts id and state into one string, such as "planned+" for an enabled item, so a single
    // comparison covers the items, their order and whether each can be chosen.
    for (const PopupMenu::Item &item : menu->items()) {
        offered.append(item.id + (item.enabled ? "+" : "-"));
    }
    QCOMPARE(offered, (QStringList{"reviewing+", "planned+", "resolved+", "dismissed+"}));
    const QString path = kFeedback + "/24/review";
    if (failure) {
        fx->server.overrideRoute("POST", path, DevReply::error(failure, "Review failed."), 1);
    }
    QVERIFY(menu->trigger(status));
    QTRY_COMPARE(fx->server.requestsTo("POST", path).size(), 1);
    // The raw string ends after the opening quote of the value, so for "dismissed" the pieces add
    // up to {"status":"dismissed"}.
    QCOMPARE(QString::fromUtf8(fx->server.requestsTo("POST", path).first().body),
             QString(R"({"status":")" + status + "\"}"));
    QTRY_COMPARE(snackText(), snack);
    if (failure) {
        // A refused review does not reload the list: the one request is still that of the first
        // load.
        QCOMPARE(fx->server.requestsTo("GET", kFeedback).size(), 1);
        return;
    }
    QTRY_COMPARE(fx->server.requestsTo("GET", kFeedback).size(), 2);
    // The reload keeps the rows on screen until its answer replaces them, so wait for the row.
    const auto shownStatus = [tab] {
        // An entry that is not in the list gives an empty string, so the wait goes on until entry
        // 24 is there with its new status.
        for (const FeedbackEntry &e : tab->records<FeedbackEntry>()) {
            if (e.id == 24) {
                return e.status;
            }
        }
        return QString();
    };
    QTRY_COMPARE(shownStatus(), status);
}

void TestAdminSupportTab::feedbackCardUnfolds()
{
    open();
    AdminListTab *tab = feedbackTab();
    QWidget *card = cardOf(tab, "feedbackId", 21);
    auto *message = card->findChild<TextLabel *>("admin-feedback-message");
    QVERIFY(!message->isVisibleTo(card));
    const int folded = card->height();
    click(card);
    // Unfolding may replace the row's widget, so the card and its message are fetched again before
    // they are checked.
    card = cardOf(tab, "feedbackId", 21);
    message = card->findChild<TextLabel *>("admin-feedback-message");
    QVERIFY(message->isVisibleTo(card));
    QCOMPARE(
        message->fullText(),
        QString("Load pins in Vienna overlap and cannot be tapped when the map is zoomed out."));
    // The card may need a moment to reach its new height, so growth is waited for and measured
    // against the folded height taken before the click.
    QTRY_VERIFY(card->height() > folded);
    click(card);
    QVERIFY(!cardOf(tab, "feedbackId", 21)
                 ->findChild<TextLabel *>("admin-feedback-message")
                 ->isVisibleTo(card));
}

void TestAdminSupportTab::screenshots()
{
    // Signs in once, without open(), because the loop builds several screens on the same state and
    // open() would sign in again for each.
    fx->startSignedIn(3);
    for (const bool dark : {false, true}) {
        Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
        const QString look = dark ? "dark" : "light";
        for (const int width : {1500, 700}) {
            // Serves the file names and the choice of extra shots. It is not the width at which
            // the layout changes; 1500 and 700 fall on the same side of both limits.
            const QString size = width > 820 ? "wide" : "narrow";
            screen = std::make_unique<AdminScreen>(*fx->state);
            screen->resize(width, 900);
            screen->show();
            QTRY_LOOP_IMPL_PUBLIC(!screen->isLoading(), 8000);
            AdminSupportTab *tab = supportTab();
            VARNEL_SCREENSHOT(*screen, QString("admin_support_%1_%2.png").arg(size, look));
            click(cardOf(tab->list(), "ticketId", 24));
            QTRY_VERIFY(!tab->ticketPage() || !tab->ticketPage()->isAnimating());
            pump();
            VARNEL_SCREENSHOT(*screen, QString("admin_support_ticket_%1_%2.png").arg(size, look));
            if (width > 820 && !dark) {
                AdminTicketDetail *detail = tab->detail();
                detail->statusField()->openMenu();
                QTRY_VERIFY(topEntry());
                pump();
                VARNEL_SCREENSHOT(*screen, "admin_support_status_menu.png");
                // The menu is closed once its picture is taken, or it would lie over the pictures
                // that follow.
                topEntry()->close();
                pump();
            }
            // The narrow ticket page covers the console with its tabs, so it has to go before the
            // feedback tab is photographed.
            if (tab->ticketPage()) {
                tab->ticketPage()->closePage(false);
                pump();
            }
            AdminListTab *feedback = feedbackTab();
            click(cardOf(feedback, "feedbackId", 21));
            VARNEL_SCREENSHOT(*screen, QString("admin_feedback_%1_%2.png").arg(size, look));
            if (width > 820 && !dark) {
                QVERIFY(openMenuOf(cardOf(feedback, "feedbackId", 22)));
                pump();
                VARNEL_SCREENSHOT(*screen, "admin_feedback_review_menu.png");
                topEntry()->close();
                pump();
            }
        }
    }
    Theme::instance().setBrightness(Brightness::light, false);
    LocalizationScope::instance().setLanguage(QStringLiteral("sq"));
    // Without a count both overrides hold for all further requests, so the new screen gets the
    // error and the empty list however often it asks.
    fx->server.overrideRoute("GET", kTickets,
                             jsonReply(R"({"message":"Support is closed."})", 500));
    fx->server.overrideRoute("GET", kFeedback, jsonReply(R"({"data":{"data":[]}})"));
    screen = std::make_unique<AdminScreen>(*fx->state);
    screen->resize(1500, 900);
    screen->show();
    QTRY_LOOP_IMPL_PUBLIC(!screen->isLoading(), 8000);
    // Called for selecting the tab and waiting for its load; the returned page is not needed for
    // the picture.
    supportTab();
    VARNEL_SCREENSHOT(*screen, "admin_support_error_sq.png");
    feedbackTab();
    VARNEL_SCREENSHOT(*screen, "admin_feedback_empty_sq.png");
    fx->server.clearOverrides();
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
}

VARNEL_TEST_MAIN(TestAdminSupportTab)

} // namespace tst_admin_support_tab

#include "tst_admin_support_tab.moc"
