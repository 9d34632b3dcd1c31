// The support screen, its conversation pane and the new-ticket dialog against the stand-in:
// labels and dates, the two layouts, replies kept per ticket, staff notes hidden, saving
// attachments, creating tickets, lost answers and sending again after them, overlapping loads,
// staff replies, and screenshots.

#include "core/app_state_fixture.h"
#include "devserver/support_store.h"
#include "features/support/new_ticket_dialog.h"
#include "features/support/support_rules.h"
#include "features/support/support_screen.h"
#include "l10n/localization_scope.h"
#include "platform/file_dialogs.h"
#include "support/animations.h"
#include "support/widget_lookup.h"
#include "ui/button.h"
#include "ui/dropdown_field.h"
#include "ui/icon_button.h"
#include "ui/kit.h"
#include "ui/overlay_host.h"
#include "ui/paint.h"
#include "ui/scroll_area.h"
#include "ui/snack_bar.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tonal_palette.h"
#include "ui/wrapped_text.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>

namespace tst_support_screen {

using namespace StoreTest;
using TestSupport::click;
using TestSupport::shownChild;

// Drives a SupportScreen by clicks and typed text while the fixture's development server answers,
// then compares what is shown, which requests arrived and what was stored. Qt Test runs init and
// cleanup around every data row, so each row starts from a newly seeded server. Tests of the
// screen call makeScreen before select, snackText or openNewTicket, which all work on the `screen`
// member. makeScreen waits for the first ticket list, so the later counts of list reads start from
// one. Widgets are found by object name, and mostly looked up anew after a reload or a change of
// ticket, since the conversation can be rebuilt.
class TestSupportScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this once before all tests, while init and cleanup run around each test and
    // around each row of a `_data` slot. A `_data` slot feeds the slot of the same name without
    // the suffix, so the two must be renamed together.
    void initTestCase();
    void init();
    void cleanup();

    void codeAsTitle_data();
    void codeAsTitle();
    void statusIcons_data();
    void statusIcons();
    void datesAndNames();

    void layouts_data();
    void layouts();
    void focusedRowShowsTheRing_data();
    void focusedRowShowsTheRing();
    void conversationShowsWhatTheCustomerMaySee();
    void closedTicketHasNoReplyPanel();
    void replyBelongsToItsTicket();
    void replyFailureKeepsTheText();
    void savingAnAttachment_data();
    void savingAnAttachment();
    void refusedDownloadIsShown();
    void newTicketDialogDefaultsAndChecks();
    void creatingATicket_data();
    void creatingATicket();
    void aLostAnswerIsLookedForBeforeAnythingIsOfferedBack_data();
    void aLostAnswerIsLookedForBeforeAnythingIsOfferedBack();
    void anUnreadableAcceptedAnswerCountsAsSent_data();
    void anUnreadableAcceptedAnswerCountsAsSent();
    void sendingAgainAfterAnUnknownOutcomeLooksFirst_data();
    void sendingAgainAfterAnUnknownOutcomeLooksFirst();
    void onlyTheLatestLoadApplies();
    void staffReplyAppearsInTheOpenTicket();
    void aLongMessageIsLaidOutOncePerWidth_data();
    void aLongMessageIsLaidOutOncePerWidth();

    void screenshots();

private:
    // The returned pointer is borrowed from `screen`: it dangles after the next makeScreen, a
    // reset of `screen`, or cleanup.
    SupportScreen *makeScreen(int width, bool compact);
    // The next POST to `path` loses its answer: carried out and stored when `stored`, cut on the
    // way there otherwise.
    void loseNextSendAnswer(const QString &path, bool stored);
    // Opens a ticket through its row in the list, as a user does, so the row has to be on show: in
    // a narrow layout that means going back to the list first.
    void select(qint64 ticketId);
    QString snackText() const;
    NewTicketDialog *openNewTicket();

    // Declared before `screen`, which is built on this fixture's state and on the address of
    // `files`. Members are destroyed in reverse order, so the screen goes first even without
    // cleanup.
    std::unique_ptr<Fixture> fx;
    MemoryFileDialogs files;
    std::unique_ptr<SupportScreen> screen;
};

// Runs before the first Theme or widget use in this class, and once for the whole run.
void TestSupportScreen::initTestCase()
{
    Kit::initialise();
}

// Theme and language are singletons that outlive a test, so both are set here rather than relied
// on. The seed is merged before signing in, so the data is there when the user's session starts.
// `files` is assigned in place, which empties its recorded requests and stored files.
void TestSupportScreen::init()
{
    Theme::instance().setBrightness(Brightness::light, false);
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    fx = std::make_unique<Fixture>();
    fx->server.mergeSeed(QStringLiteral("demo_support"));
    fx->startSignedIn(1);
    files = MemoryFileDialogs();
}

// The order matters: the screen refers to the fixture's state, so it goes first. Objects it handed
// to deleteLater are then destroyed by sending the DeferredDelete events at once, while the state
// still exists, and the fixture goes last. The language is put back because the screenshots switch
// it.
void TestSupportScreen::cleanup()
{
    screen.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    fx.reset();
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
}

// Both cases lose the answer, but differ in what the server keeps. `path` comes without the "/api"
// prefix, as in fx->count, and the prefix is added here because the server's routes carry it.
void TestSupportScreen::loseNextSendAnswer(const QString &path, bool stored)
{
    if (stored) {
        fx->server.dropAnswerOf("POST", QStringLiteral("/api") + path);
        return;
    }
    DevReply cut;
    cut.drop = true;
    // The final 1 limits the cut to one request, so a later send to the same path reaches the
    // server's own route.
    fx->server.overrideRoute("POST", QStringLiteral("/api") + path, cut, 1);
}

// The new screen is constructed before the assignment destroys an earlier one, so a test that
// wants the two never to overlap resets `screen` first, as the screenshots do. The height is fixed
// at 900, and the width together with `compact` picks the layout.
SupportScreen *TestSupportScreen::makeScreen(int width, bool compact)
{
    screen = std::make_unique<SupportScreen>(
        *fx->state, [] {}, compact, &files);
    screen->resize(width, 900);
    screen->show();
    // QTRY_VERIFY leaves its function with a bare return when it fails, which a function returning
    // a pointer cannot contain, so the bare waiting loop is used. Waiting for the first load means
    // that callers find the rows in place and one GET of the ticket list already counted.
    QTRY_LOOP_IMPL_PUBLIC(!screen->isLoading(), 5000);
    QCoreApplication::processEvents();
    return screen.get();
}

void TestSupportScreen::select(qint64 ticketId)
{
    QWidget *row = nullptr;
    // The row is looked for repeatedly because the list may still be rebuilding after a load. A
    // failed check here leaves only this helper: the test is marked as failed, but its next line
    // still runs.
    QTRY_VERIFY(
        (row = shownChild(screen.get(), QStringLiteral("support-ticket-%1").arg(ticketId))));
    click(row);
    // The selection is compared as an optional, so "nothing selected" differs from every id. The
    // events handled after it let the conversation be built before the caller looks for widgets in
    // it.
    QTRY_COMPARE(screen->selectedTicketId(), std::optional<qint64>(ticketId));
    QCoreApplication::processEvents();
}

// Empty when no snack bar is up, so comparing with QString() checks that nothing was announced.
// Such a check needs a settle before it, or it could pass merely because the message has not come
// yet.
QString TestSupportScreen::snackText() const
{
    SnackBar *bar = OverlayHost::of(screen.get())->currentSnackBar();
    return bar ? bar->text() : QString();
}

NewTicketDialog *TestSupportScreen::openNewTicket()
{
    // The wide and narrow app-bar layouts and the compact one offer different buttons, so the
    // floating one is tried when the first is not on show. Tests therefore open the dialog the
    // same way whatever the layout.
    QWidget *button = shownChild(screen.get(), "support-new-ticket");
    if (!button) {
        button = shownChild(screen.get(), "support-fab");
    }
    click(button);
    NewTicketDialog *dialog = nullptr;
    // The dialog is searched for under the window and not under the screen, since it is shown in
    // an overlay. The pointer is borrowed: it is good until the dialog closes, which a successful
    // create causes.
    QTRY_LOOP_IMPL_PUBLIC(((dialog = screen->window()->findChild<NewTicketDialog *>(
                                "support-new-ticket-dialog"))) != nullptr,
                          5000);
    return dialog;
}

void TestSupportScreen::codeAsTitle_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one word") << "technical"
                              << "Technical";
    QTest::newRow("underscores") << "waiting_for_support"
                                 << "Waiting For Support";
    // Only the first letter of each piece is raised and the rest keeps its case: "vIP" gives "VIP"
    // and "cUSTOMER" gives "CUSTOMER". A version that lowered the rest would give "Vip Customer".
    QTest::newRow("rest unchanged") << "vIP_cUSTOMER"
                                    << "VIP CUSTOMER";
    // Splitting "a__b" at the underscores gives "a", an empty piece and "b". Joined by spaces that
    // is "A  B" with two spaces, so the empty piece must neither be dropped nor have its first
    // letter read.
    QTest::newRow("empty pieces stay") << "a__b"
                                       << "A  B";
    QTest::newRow("empty") << ""
                           << "";
}

void TestSupportScreen::codeAsTitle()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The leading `::` is needed: inside the class the plain name finds this test slot, which
    // hides the free function.
    QCOMPARE(::codeAsTitle(text), expected);
}

void TestSupportScreen::statusIcons_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("icon");
    QTest::newRow("resolved") << "resolved"
                              << "check_circle_outline";
    QTest::newRow("closed") << "closed"
                            << "lock_outline";
    QTest::newRow("waiting for user") << "waiting_for_user"
                                      << "mark_email_unread";
    QTest::newRow("waiting for support") << "waiting_for_support"
                                         << "schedule";
    QTest::newRow("open") << "open"
                          << "support_agent";
    // A status the client does not know gets the same icon as "open" rather than none, so a new
    // status on the server still shows something.
    QTest::newRow("unknown") << "escalated"
                             << "support_agent";
}

void TestSupportScreen::statusIcons()
{
    QFETCH(QString, status);
    QFETCH(QString, icon);
    QCOMPARE(Support::statusIcon(status), icon);
}

void TestSupportScreen::datesAndNames()
{
    // The time is made as local time and then turned into UTC, so the expected texts hold in any
    // time zone. One hour east of UTC the string says 13:07 and the formatter has to turn it back
    // into 14:07.
    const QString iso = QDateTime(QDate(2026, 3, 5), QTime(14, 7)).toUTC().toString(Qt::ISODate);
    QCOMPARE(Support::shortDate(iso), QStringLiteral("5 Mar"));
    QCOMPARE(Support::shortDateTime(iso), QStringLiteral("5 Mar, 14:07"));
    // Text that is no date gives an empty string, not the raw text and not an invalid date's
    // wording.
    QCOMPARE(Support::shortDate(QStringLiteral("soon")), QString());
    QCOMPARE(Support::shortDateTime(QStringLiteral("soon")), QString());

    // A message without a file name still needs usable names: the save name is a fixed one, and
    // the PDF's document name is built from the message id, here 77.
    SupportMessage unnamed;
    unnamed.id = 77;
    QCOMPARE(Support::attachmentSaveName(unnamed), QStringLiteral("support-attachment"));
    QCOMPARE(Support::pdfDocumentName(unnamed), QStringLiteral("support-77.pdf"));
    QCOMPARE(Support::previewKind(QStringLiteral("application/pdf")), Support::PreviewKind::pdf);
    QCOMPARE(Support::previewKind(QStringLiteral("image/webp")), Support::PreviewKind::image);
    QCOMPARE(Support::previewKind(QStringLiteral("text/plain")), Support::PreviewKind::other);
    // A missing content type is treated like an unknown one, so nothing is previewed on a guess.
    QCOMPARE(Support::previewKind(QString()), Support::PreviewKind::other);
}

void TestSupportScreen::layouts_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("compact");
    QTest::addColumn<bool>("wide");
    // The 820 and 819 rows stand on either side of the width at which the screen goes side by
    // side, so moving that limit by one pixel fails one of them.
    QTest::newRow("820, not compact: side by side") << 820 << false << true;
    QTest::newRow("819, not compact: list page") << 819 << false << false;
    QTest::newRow("700, compact: list and floating button") << 700 << true << false;
}

void TestSupportScreen::layouts()
{
    QFETCH(int, width);
    QFETCH(bool, compact);
    QFETCH(bool, wide);
    makeScreen(width, compact);
    QCOMPARE(screen->isWide(), wide);
    // The seed holds three tickets for this user. Later tests build on that number: a created
    // ticket is the fourth and gets id 4.
    QCOMPARE(screen->tickets().size(), 3);
    QCOMPARE(fx->server.requestsTo("GET", "/api/support/tickets").last().queryValue("per_page"),
             QStringLiteral("100"));
    QWidget *list = shownChild(screen.get(), "support-ticket-list");
    QVERIFY(list);
    // Compares two truths, so it checks both directions: the list has its fixed width when wide,
    // and must not have it when it fills the page.
    QCOMPARE(list->width() == SupportScreen::kListWidth, wide);
    QWidget *empty = shownChild(screen.get(), "support-empty");
    QCOMPARE(empty != nullptr, wide);
    if (wide) {
        // The placeholder leaves out its own new-ticket button while the list has tickets. With an
        // empty list the button is there, as onlyTheLatestLoadApplies checks.
        QVERIFY(!shownChild(empty, "support-empty-new-ticket"));
    }
    QCOMPARE(shownChild(screen.get(), "support-fab") != nullptr, compact);
    QCOMPARE(shownChild(screen.get(), "support-app-bar") != nullptr, !compact);

    // Rows: subject, reference over "Status - Priority".
    auto *subtitle = shownChild<TextLabel>(shownChild(screen.get(), "support-ticket-1"),
                                           "support-ticket-subtitle");
    // The codes "waiting_for_user" and "high" are shown as titles, and the line break separates
    // the reference from them. fullText is compared, so a label shortened to fit its width does
    // not matter.
    QCOMPARE(subtitle->fullText(), QStringLiteral("SUP-000001\nWaiting For User - High"));

    // Narrow: the conversation is a page of its own, and back returns to the list: its app
    // bar's, or compact, the back control of the page around the screen, which asks it first.
    select(1);
    QCOMPARE(shownChild(screen.get(), "support-ticket-list") != nullptr, wide);
    QVERIFY(shownChild(screen.get(), "support-conversation"));
    if (!wide) {
        if (compact) {
            QVERIFY(!shownChild(screen.get(), "support-narrow-back"));
            // goBack returns true when the screen used the step itself, by closing the
            // conversation, and false when the page around it should act. The false case is
            // checked below on the list, where nothing is left to close.
            QVERIFY(screen->goBack());
        } else {
            click(shownChild(screen.get(), "support-back"));
        }
        QTRY_VERIFY(shownChild(screen.get(), "support-ticket-list"));
        QVERIFY(!screen->selectedTicketId());
        // On the list, back leaves the screen.
        QVERIFY(!screen->goBack());
    }
}

// Besides light and dark, the rows cover the selected ticket, since its background differs and the
// ring has to stand out from that as well.
void TestSupportScreen::focusedRowShowsTheRing_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("compact");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("selected");
    QTest::newRow("wide, light") << 1500 << false << false << false;
    QTest::newRow("wide, dark") << 1500 << false << true << false;
    QTest::newRow("wide, the selected row, light") << 1500 << false << false << true;
    QTest::newRow("wide, the selected row, dark") << 1500 << false << true << true;
    QTest::newRow("narrow, light") << 700 << true << false << false;
    QTest::newRow("narrow, dark") << 700 << true << true << false;
}

// A row the keyboard reaches shows the kit's ring, standing out by 3 : 1 from the list beside
// it and from the row inside it; a pointer press takes the ring away again.
void TestSupportScreen::focusedRowShowsTheRing()
{
    QFETCH(int, width);
    QFETCH(bool, compact);
    QFETCH(bool, dark);
    QFETCH(bool, selected);
    Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
    // The checks below leave the function early when they fail, and the theme is shared by the
    // whole process, so the guard puts the light theme back on every way out.
    const auto light =
        qScopeGuard([] { Theme::instance().setBrightness(Brightness::light, false); });
    makeScreen(width, compact);
    // Keyboard focus and QApplication::focusWidget depend on an active window, so the Tab below
    // would lead nowhere without this.
    QApplication::setActiveWindow(screen.get());
    QVERIFY(QTest::qWaitForWindowActive(screen.get()));
    // The second row of the list.
    if (selected) {
        select(3);
    }
    QWidget *row = nullptr;
    QTRY_VERIFY((row = shownChild(screen.get(), QStringLiteral("support-ticket-3"))));
    // Selecting a row fades its background. The picture taken next is later compared pixel for
    // pixel, and one taken halfway through the fade would never match the settled row.
    QTRY_VERIFY(!row->property("backgroundFading").toBool());
    const QImage unfocused = row->grab().toImage();

    // Tab from the list's first row on.
    QWidget *first = shownChild(screen.get(), QStringLiteral("support-ticket-1"));
    // The first row gets its focus for a neutral reason, and the real Tab key then moves it on.
    // Calling setFocus on the tested row would not show that keyboard travel brings up the ring.
    first->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(first, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), row);
    const QImage focused = row->grab().toImage();
    QVERIFY(focused != unfocused);
    const double dpr = focused.devicePixelRatio();
    // Coordinates are in logical pixels while a grabbed image is in device pixels. At a ratio of
    // 2, x = 6 reads column 12; without the factor the samples would land nearer the edge than
    // meant.
    const auto at = [dpr](const QImage &image, int x, int y) {
        return image.pixelColor(int(x * dpr), int(y * dpr));
    };
    // The ring runs along the row's edge, in the kit's colour.
    const int middle = row->height() / 2;
    const QColor ring = at(focused, 1, middle);
    // Equal colours have a contrast of 1, so a limit of 1.05 accepts tiny rounding in the painted
    // pixel but not a different colour. The next check makes sure this pixel was not that colour
    // before the focus came.
    QVERIFY2(TonalPalette::contrast(ring, Paint::focusRingColor()) < 1.05,
             qPrintable(ring.name() + QLatin1Char(' ') + Paint::focusRingColor().name()));
    QVERIFY(at(unfocused, 1, middle) != ring);
    // Two pixels left of the row lies outside the row's own picture, so this sample comes from a
    // picture of the whole screen, at the point mapped into its coordinates.
    const QPoint left = row->mapTo(screen.get(), QPoint(-2, middle));
    const QColor beside = at(screen->grab().toImage(), left.x(), left.y());
    const QColor inside = at(focused, 6, middle);
    for (const auto &[what, colour] :
         {std::pair{"beside the row", beside}, {"inside it", inside}}) {
        // The ratio is lighter over darker by luminance, so it does not matter which of the two
        // colours is the ring. Both neighbours are checked, because a ring can stand out from the
        // list and still vanish against a selected row.
        const double ratio = TonalPalette::contrast(ring, colour);
        QVERIFY2(ratio >= 3.0, qPrintable(QStringLiteral("%1: %2 against %3, %4")
                                              .arg(what, ring.name(), colour.name())
                                              .arg(ratio)));
    }

    // A pointer press ends the keyboard's drive: the row looks as it did unfocused.
    QTest::mousePress(row, Qt::LeftButton, {}, QPoint(row->width() - 4, middle));
    // The row still has the focus after the press, so the ring must follow how the focus came and
    // not merely whether it is there. The exact picture match that follows proves it is gone.
    QCOMPARE(QApplication::focusWidget(), row);
    QCOMPARE(row->grab().toImage(), unfocused);
    // The release falls outside the row, at negative coordinates, so the press ends without a full
    // click on the row.
    QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(-20, -20));
}

void TestSupportScreen::conversationShowsWhatTheCustomerMaySee()
{
    makeScreen(1500, false);
    select(1);
    QWidget *pane = shownChild(screen.get(), "support-conversation");
    QVERIFY(pane);
    // Message 2 is a staff-only note: the server leaves it out, and so would the screen.
    QVERIFY(!shownChild(pane, "support-message-2"));
    // This is a copy, so adding the note leaves the screen's own ticket alone. With n messages on
    // the screen the copy has n + 1, and visibleMessages must give back n.
    SupportTicket withNote = *screen->selected();
    SupportMessage note;
    note.id = 99;
    note.isInternal = true;
    withNote.messages.append(note);
    QCOMPARE(Support::visibleMessages(withNote).size(), screen->selected()->messages.size());

    QWidget *own = shownChild(pane, "support-message-1");
    QWidget *staff = shownChild(pane, "support-message-3");
    QVERIFY(own && staff);
    QVERIFY(own->property("own").toBool());
    QVERIFY(!staff->property("own").toBool());
    // The user's own messages sit at the right of the pane and the staff's at the left, so the
    // right edges tell them apart whatever their widths.
    QVERIFY(own->geometry().right() > staff->geometry().right());
    QCOMPARE(shownChild<TextLabel>(staff, "support-message-sender")->fullText(),
             QStringLiteral("Elira Hoxha"));
    QCOMPARE(
        shownChild<TextLabel>(pane, "support-conversation-subtitle")->fullText(),
        QStringLiteral("SUP-000001 - Verification - Waiting For User - Assigned to Elira Hoxha"));
    QVERIFY(shownChild(own, "support-attachment-1"));
    // Attachment controls carry the id of their message, and a message without a file must have
    // none.
    QVERIFY(!shownChild(staff, "support-attachment-3"));
}

void TestSupportScreen::closedTicketHasNoReplyPanel()
{
    makeScreen(1500, false);
    // Ticket 3 is closed and ticket 2 is not. Going from one to the other also checks that the
    // closed notice and the reply field replace each other, with neither left behind from the
    // previous ticket.
    select(3);
    QVERIFY(shownChild(screen.get(), "support-ticket-closed"));
    QVERIFY(!shownChild(screen.get(), "support-reply-field"));
    select(2);
    QVERIFY(shownChild(screen.get(), "support-reply-field"));
    QVERIFY(!shownChild(screen.get(), "support-ticket-closed"));
}

void TestSupportScreen::replyBelongsToItsTicket()
{
    makeScreen(1500, false);
    select(1);
    auto *field = shownChild<TextField>(screen.get(), "support-reply-field");
    field->setText(QStringLiteral("About the licence scan"));
    // `files.files` maps a path to its bytes, and nextOpenPath is what the next open dialog
    // answers, so choosing a file needs both: the path and something to read there.
    files.files.insert("/home/arben/scan.pdf", QByteArray("%PDF-1.4 scan"));
    files.nextOpenPath = "/home/arben/scan.pdf";
    click(shownChild(screen.get(), "support-reply-attach"));
    QTRY_VERIFY(shownChild(screen.get(), "support-reply-attachment"));

    // Another ticket starts with an empty reply and no file...
    select(2);
    // The field is looked up again after each change of ticket and `field` is not reused, since
    // the pane may have been rebuilt with a new one.
    QCOMPARE(shownChild<TextField>(screen.get(), "support-reply-field")->text(), QString());
    QVERIFY(!shownChild(screen.get(), "support-reply-attachment"));
    // ...and the first one still has its own.
    select(1);
    QCOMPARE(shownChild<TextField>(screen.get(), "support-reply-field")->text(),
             QStringLiteral("About the licence scan"));
    QCOMPARE(shownChild<TextLabel>(screen.get(), "support-reply-attachment-name")->fullText(),
             QStringLiteral("scan.pdf"));

    // Spaces only are not sent.
    select(2);
    shownChild<TextField>(screen.get(), "support-reply-field")->setText(QStringLiteral("   "));
    click(shownChild(screen.get(), "support-reply-send"));
    // Proving that nothing was sent takes time for a wrong request to arrive. Checking the count
    // straight after the click would give 0 either way.
    settle(*fx);
    QCOMPARE(fx->count("POST", "/support/tickets/2/messages"), 0);

    shownChild<TextField>(screen.get(), "support-reply-field")
        ->setText(QStringLiteral("  The VAT number is DE 129 274 202.  "));
    click(shownChild(screen.get(), "support-reply-send"));
    QTRY_COMPARE(fx->count("POST", "/support/tickets/2/messages"), 1);
    const DevRequest sent =
        fx->server.requestsTo("POST", "/api/support/tickets/2/messages").first();
    // Blanks at both ends are cut off before sending, and those inside the number stay.
    QCOMPARE(sent.field("message"), std::optional<QString>("The VAT number is DE 129 274 202."));
    // One part means the message alone, so the file chosen for ticket 1 did not travel with ticket
    // 2's reply.
    QCOMPARE(sent.parts.size(), 1);
    // The list is read again and the ticket stays open with the new message. (The server has
    // the message before its answer arrives, so wait for the reloaded ticket to hold it.)
    QTRY_VERIFY(!screen->isLoading() && screen->selectedTicketId() == 2 && screen->selected() &&
                !screen->selected()->messages.isEmpty() &&
                screen->selected()->messages.last().body ==
                    QStringLiteral("The VAT number is DE 129 274 202."));
    QTRY_VERIFY(shownChild(screen.get(), "support-reply-field"));
    QCOMPARE(shownChild<TextField>(screen.get(), "support-reply-field")->text(), QString());

    // The first ticket's reply went with its file.
    select(1);
    click(shownChild(screen.get(), "support-reply-send"));
    QTRY_COMPARE(fx->count("POST", "/support/tickets/1/messages"), 1);
    const DevRequest withFile =
        fx->server.requestsTo("POST", "/api/support/tickets/1/messages").first();
    // Here the file does go along: part 0 is the message and part 1 the attachment, which keeps
    // its bare file name without the folder. Sending the reply to ticket 2 in between must not
    // have cleared it.
    QCOMPARE(withFile.parts.size(), 2);
    QCOMPARE(withFile.parts.at(1).name, QByteArray("attachment"));
    QCOMPARE(withFile.parts.at(1).filename, std::optional<QByteArray>("scan.pdf"));
}

void TestSupportScreen::replyFailureKeepsTheText()
{
    makeScreen(1500, false);
    select(2);
    // The 100 ms delay keeps the request under way long enough to see the button disabled. An
    // immediate refusal could enable it again before the check ran.
    fx->server.overrideRoute("POST", "/api/support/tickets/2/messages",
                             delayed(DevReply::error(422, "This ticket is closed."), 100), 1);
    shownChild<TextField>(screen.get(), "support-reply-field")->setText(QStringLiteral("Hello"));
    auto *send = shownChild<IconButton>(screen.get(), "support-reply-send");
    click(send);
    // Resting while it runs: a second press sends nothing more.
    QTRY_VERIFY(!send->isEnabled());
    click(send);
    QTRY_COMPARE(snackText(), QStringLiteral("This ticket is closed."));
    QCOMPARE(fx->count("POST", "/support/tickets/2/messages"), 1);
    QCOMPARE(shownChild<TextField>(screen.get(), "support-reply-field")->text(),
             QStringLiteral("Hello"));
    // The button has to work again after a refusal, or the text that was kept could not be sent.
    QVERIFY(send->isEnabled());
    // One read is the load from makeScreen: a refused reply changes nothing on the server, so the
    // list is not read again.
    QCOMPARE(fx->count("GET", "/support/tickets"), 1);
}

void TestSupportScreen::savingAnAttachment_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("failWrite");
    QTest::addColumn<QString>("snack");
    QTest::newRow("saved") << false << false << "File saved.";
    // The snack column stays empty in this row because the test only asks for some error there,
    // and does not fix its wording.
    QTest::newRow("write fails") << false << true << "";
    QTest::newRow("cancelled") << true << false << "";
}

void TestSupportScreen::savingAnAttachment()
{
    QFETCH(bool, cancel);
    QFETCH(bool, failWrite);
    QFETCH(QString, snack);
    makeScreen(1500, false);
    select(1);
    click(shownChild(screen.get(), "support-attachment-1"));
    QTRY_VERIFY(screen->window()->findChild<QWidget *>("support-attachment-preview"));
    QWidget *preview = screen->window()->findChild<QWidget *>("support-attachment-preview");
    QVERIFY(preview->findChild<QWidget *>("support-preview-image"));
    if (!cancel) {
        // With no path set the save dialog answers as if it was cancelled. The dialog is still
        // asked once, so the request count further down is 1 in all three rows.
        files.nextSavePath = "/home/arben/Downloads/transport-licence.png";
    }
    files.failWrites = failWrite;
    // Clears what earlier steps may have announced, so a snack bar read afterwards belongs to the
    // save.
    OverlayHost::of(screen.get())->clearSnackBars();
    QTRY_VERIFY(preview->findChild<QWidget *>("support-attachment-download")->isVisible());
    click(preview->findChild<QWidget *>("support-attachment-download"));
    QTRY_COMPARE(files.requests.size(), 1);
    // The suggested name is the attachment's own. The fixed name from attachmentSaveName is for
    // messages without one.
    QCOMPARE(files.requests.first().suggestedName, QStringLiteral("transport-licence.png"));
    settle(*fx);
    if (failWrite) {
        // The failed write is an error, not "File saved.".
        QTRY_VERIFY(!snackText().isEmpty());
        QVERIFY(snackText() != QStringLiteral("File saved."));
        QVERIFY(files.files.isEmpty());
    } else {
        QCOMPARE(snackText(), snack);
        // Cancelling must leave no file and no message: neither "File saved." nor an error, since
        // the user chose not to save.
        QCOMPARE(files.files.size(), cancel ? 0 : 1);
        if (!cancel) {
            // A PNG file starts with these bytes, so this shows that the downloaded content was
            // written, not merely that some file appeared.
            QVERIFY(files.files.begin().value().startsWith("\x89PNG"));
        }
    }
}

void TestSupportScreen::refusedDownloadIsShown()
{
    makeScreen(1500, false);
    select(1);
    // The refusal applies to one request. The second click on the same attachment further down
    // therefore gets the real file, which also shows that a failed download does not block another
    // try.
    fx->server.overrideRoute("GET", "/api/support/messages/4/attachment",
                             DevReply::error(404, "File not found."), 1);
    click(shownChild(screen.get(), "support-attachment-4"));
    // The user sees the screen's own sentence and not the server's "File not found.", and no
    // preview opens without content.
    QTRY_COMPARE(snackText(), QStringLiteral("Unable to download this file."));
    QVERIFY(!screen->window()->findChild<QWidget *>("support-attachment-preview"));
    // A plain-text file shows its name and type.
    click(shownChild(screen.get(), "support-attachment-4"));
    QTRY_VERIFY(screen->window()->findChild<QWidget *>("support-preview-other"));
    QCOMPARE(screen->window()->findChild<TextLabel *>("support-preview-type")->fullText(),
             QStringLiteral("text/plain"));
}

void TestSupportScreen::newTicketDialogDefaultsAndChecks()
{
    makeScreen(1500, false);
    NewTicketDialog *dialog = openNewTicket();
    QVERIFY(dialog);
    auto *category = dialog->findChild<DropdownField *>("support-new-ticket-category");
    auto *priority = dialog->findChild<DropdownField *>("support-new-ticket-priority");
    QCOMPARE(category->displayText(), QStringLiteral("Technical"));
    QCOMPARE(priority->displayText(), QStringLiteral("Normal"));
    QCOMPARE(dialog->findChild<TextLabel *>("support-new-ticket-file-name")->fullText(),
             QStringLiteral("Attach a file"));

    // A subject of spaces keeps the dialog open and sends nothing.
    dialog->findChild<TextField *>("support-new-ticket-subject")->setText("   ");
    // The message is filled in so that the blank subject is the one reason left for not sending.
    dialog->findChild<TextField *>("support-new-ticket-message")->setText("Something");
    click(dialog->findChild<QWidget *>("support-new-ticket-create"));
    settle(*fx);
    QCOMPARE(fx->count("POST", "/support/tickets"), 0);
    QVERIFY(screen->window()->findChild<NewTicketDialog *>("support-new-ticket-dialog"));

    // A second file replaces the first; the close button drops it.
    files.files.insert("/tmp/a.txt", "first");
    files.files.insert("/tmp/b.txt", "second");
    files.files.insert("/tmp/empty.txt", QByteArray());
    files.nextOpenPath = "/tmp/a.txt";
    click(dialog->findChild<QWidget *>("support-new-ticket-file"));
    QTRY_COMPARE(dialog->findChild<TextLabel *>("support-new-ticket-file-name")->fullText(),
                 QStringLiteral("a.txt"));
    files.nextOpenPath = "/tmp/b.txt";
    click(dialog->findChild<QWidget *>("support-new-ticket-file"));
    QTRY_COMPARE(dialog->attachment()->bytes, QByteArray("second"));
    // An empty file is ignored.
    files.nextOpenPath = "/tmp/empty.txt";
    click(dialog->findChild<QWidget *>("support-new-ticket-file"));
    // The third request shows that the dialog was asked about the empty file. Waiting for it
    // matters: b.txt is attached before that click too, so checking at once would prove nothing.
    QTRY_COMPARE(files.requests.size(), 3);
    QCoreApplication::processEvents();
    QCOMPARE(dialog->attachment()->filename, QStringLiteral("b.txt"));
    click(dialog->findChild<QWidget *>("support-new-ticket-file-drop"));
    // Dropping the file empties the optional, not just the label, so a ticket created now would
    // carry no attachment.
    QVERIFY(!dialog->attachment());
    QCOMPARE(dialog->findChild<TextLabel *>("support-new-ticket-file-name")->fullText(),
             QStringLiteral("Attach a file"));
    // Typed into: a tap outside no longer throws it away.
    QVERIFY(!OverlayEntry::of(dialog)->isDismissible());
}

void TestSupportScreen::creatingATicket_data()
{
    // An empty answer means no override: the server really creates the ticket. The other rows put
    // a fixed reply in its place, so nothing is stored then.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("created");
    QTest::addColumn<bool>("selectsNew");
    QTest::newRow("answer with data") << "" << 201 << true << true;
    // A success status counts as created even when the body has no ticket or no id. Only the
    // selection differs: without an id there is nothing to select, and the list is still read
    // again.
    QTest::newRow("answer without data")
        << R"({"message":"Ticket created."})" << 201 << true << false;
    QTest::newRow("data without an id") << R"({"data":{"subject":"x"}})" << 200 << true << false;
    QTest::newRow("refused") << R"({"message":"The subject is too long."})" << 422 << false
                             << false;
}

void TestSupportScreen::creatingATicket()
{
    QFETCH(QString, answer);
    QFETCH(int, status);
    QFETCH(bool, created);
    QFETCH(bool, selectsNew);
    makeScreen(1500, false);
    if (!answer.isEmpty()) {
        fx->server.overrideRoute("POST", "/api/support/tickets", jsonReply(answer, status), 1);
    }
    NewTicketDialog *dialog = openNewTicket();
    // The blanks around the subject and the line break after the message must be gone from the
    // request, but stay in the field when the server refuses. Trimming therefore works on what is
    // sent and not on the field.
    dialog->findChild<TextField *>("support-new-ticket-subject")->setText("  Cannot post loads  ");
    dialog->findChild<TextField *>("support-new-ticket-message")
        ->setText("The publish button stays grey.\n");
    // The priority is changed and the category left alone, so the request shows both a chosen
    // value and the default "technical".
    dialog->findChild<DropdownField *>("support-new-ticket-priority")->setValue("urgent");
    click(dialog->findChild<QWidget *>("support-new-ticket-create"));
    QTRY_COMPARE(fx->count("POST", "/support/tickets"), 1);
    const DevRequest sent = fx->server.requestsTo("POST", "/api/support/tickets").first();
    QStringList names;
    for (const DevPart &part : sent.parts) {
        names.append(QString::fromLatin1(part.name));
    }
    // Multipart even without a file, with no attachment part.
    QCOMPARE(names, (QStringList{"subject", "category", "priority", "message"}));
    QCOMPARE(sent.field("subject"), std::optional<QString>("Cannot post loads"));
    QCOMPARE(sent.field("category"), std::optional<QString>("technical"));
    QCOMPARE(sent.field("priority"), std::optional<QString>("urgent"));
    QCOMPARE(sent.field("message"), std::optional<QString>("The publish button stays grey."));

    if (!created) {
        // The dialog stays with what was typed and the server's message.
        QTRY_VERIFY(dialog->findChild<TextLabel *>("support-new-ticket-error")->isVisible());
        QCOMPARE(dialog->findChild<TextLabel *>("support-new-ticket-error")->fullText(),
                 QStringLiteral("The subject is too long."));
        QCOMPARE(dialog->findChild<TextField *>("support-new-ticket-subject")->text(),
                 QStringLiteral("  Cannot post loads  "));
        settle(*fx);
        // Still the one read from makeScreen: a refusal does not reload the list.
        QCOMPARE(fx->count("GET", "/support/tickets"), 1);
        return;
    }
    // Taken: the dialog closes and the list is read again.
    QTRY_VERIFY(!screen->window()->findChild<NewTicketDialog *>("support-new-ticket-dialog"));
    QTRY_COMPARE(fx->count("GET", "/support/tickets"), 2);
    QTRY_VERIFY(!screen->isLoading());
    QVERIFY(!screen->error());
    settle(*fx);
    // A created ticket is not announced in a snack bar; the closed dialog and the new list show
    // it. The settle before this gives a late message time to appear.
    QCOMPARE(snackText(), QString());
    if (selectsNew) {
        QCOMPARE(screen->tickets().size(), 4);
        // Three seeded tickets and the new one make four, and the new one has id 4. The
        // conversation is checked through its ticketId property too, since the selection could
        // change without the pane following.
        QCOMPARE(screen->selectedTicketId(), std::optional<qint64>(4));
        QTRY_VERIFY(shownChild(screen.get(), "support-conversation"));
        QCOMPARE(
            shownChild(screen.get(), "support-conversation")->property("ticketId").toLongLong(), 4);
    } else {
        // Nothing was selected before and the answer named no ticket, so the wide layout keeps its
        // placeholder instead of picking one.
        QVERIFY(!screen->selectedTicketId());
        QVERIFY(shownChild(screen.get(), "support-empty"));
    }
}

void TestSupportScreen::aLostAnswerIsLookedForBeforeAnythingIsOfferedBack_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("stored");
    QTest::newRow("reply stored, answer lost") << "reply" << true;
    QTest::newRow("reply cut before it was stored") << "reply" << false;
    QTest::newRow("ticket stored, answer lost") << "ticket" << true;
    QTest::newRow("ticket cut before it was stored") << "ticket" << false;
}

// The server carries out the request and the connection breaks before its answer (or breaks
// before the server takes it): the ticket list tells which, and only what did not arrive is
// offered for another try.
void TestSupportScreen::aLostAnswerIsLookedForBeforeAnythingIsOfferedBack()
{
    QFETCH(QString, what);
    QFETCH(bool, stored);
    makeScreen(1500, false);
    const QString path = what == QLatin1String("reply")
                             ? QStringLiteral("/support/tickets/2/messages")
                             : QStringLiteral("/support/tickets");
    // Set before the click, since it applies to the next POST on this path.
    loseNextSendAnswer(path, stored);
    const QString lost =
        QStringLiteral("ClientException: Connection closed, uri=") + fx->server.baseUrl() + path;
    // Counts the records in the server's own store, without a request. That adds nothing to the
    // request counts and tells whether the send was carried out whatever the screen believes.
    const auto stock = [this](const char *list) {
        return qsizetype(fx->server.collection(list).size());
    };
    const qsizetype messagesBefore = stock("support_messages");
    const qsizetype ticketsBefore = stock("support_tickets");

    if (what == QLatin1String("reply")) {
        select(2);
        shownChild<TextField>(screen.get(), "support-reply-field")
            ->setText(QStringLiteral("The invoice is attached now."));
        // A reply that counts as sent makes the screen rebuild the conversation, which destroys
        // this button. QPointer turns null then, where a plain pointer would dangle in the wait
        // below.
        QPointer<IconButton> send = shownChild<IconButton>(screen.get(), "support-reply-send");
        click(send);
        // The button has to be seen disabled first. Without this the next wait would be met before
        // the send had begun, as the button is enabled then too.
        QTRY_VERIFY(!send->isEnabled());
        // Done when the button rests no more, or when the reload after a reply built it anew.
        QTRY_VERIFY_WITH_TIMEOUT(!send || send->isEnabled(), 10000);
        QTRY_VERIFY(!screen->isLoading());
        QTRY_VERIFY(shownChild<TextField>(screen.get(), "support-reply-field"));
        // One POST in both cases: the screen finds out by reading tickets, and does not send again
        // by itself.
        QCOMPARE(fx->count("POST", path), 1);
        QCOMPARE(stock("support_messages"), messagesBefore + (stored ? 1 : 0));
        // A stored reply leaves an empty field, as any sent reply does. One that never arrived
        // stays in the field for the user to send again, with the connection error in a snack bar.
        QCOMPARE(shownChild<TextField>(screen.get(), "support-reply-field")->text(),
                 stored ? QString() : QStringLiteral("The invoice is attached now."));
        if (!stored) {
            QTRY_COMPARE(snackText(), lost);
        } else {
            settle(*fx);
            QCOMPARE(snackText(), QString());
        }
        return;
    }

    NewTicketDialog *dialog = openNewTicket();
    dialog->findChild<TextField *>("support-new-ticket-subject")->setText("Cannot post loads");
    dialog->findChild<TextField *>("support-new-ticket-message")
        ->setText("The publish button stays grey.");
    click(dialog->findChild<QWidget *>("support-new-ticket-create"));
    QTRY_COMPARE(fx->count("POST", path), 1);
    if (stored) {
        // Created once, and shown as any new ticket is.
        QTRY_VERIFY_WITH_TIMEOUT(
            !screen->window()->findChild<NewTicketDialog *>("support-new-ticket-dialog"), 10000);
        QTRY_VERIFY(!screen->isLoading());
        QCOMPARE(screen->tickets().size(), 4);
        QCOMPARE(screen->selectedTicketId(), std::optional<qint64>(4));
    } else {
        auto *error = dialog->findChild<TextLabel *>("support-new-ticket-error");
        // The wait is longer than Qt's usual five seconds, because the error comes only after the
        // dialog has looked for the ticket in the list.
        QTRY_VERIFY_WITH_TIMEOUT(error->isVisible(), 10000);
        QCOMPARE(error->fullText(), lost);
        QCOMPARE(dialog->findChild<TextField *>("support-new-ticket-subject")->text(),
                 QStringLiteral("Cannot post loads"));
    }
    settle(*fx);
    // Counted again after things have settled, so a late automatic second send would show. The
    // store grows by one or by none, in step with `stored`.
    QCOMPARE(fx->count("POST", path), 1);
    QCOMPARE(stock("support_tickets"), ticketsBefore + (stored ? 1 : 0));
}

void TestSupportScreen::anUnreadableAcceptedAnswerCountsAsSent_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("reply") << "reply";
    QTest::newRow("ticket") << "ticket";
}

// The server took it and said so in a way that cannot be read: taken, not offered again.
void TestSupportScreen::anUnreadableAcceptedAnswerCountsAsSent()
{
    QFETCH(QString, what);
    makeScreen(1500, false);
    // The status says success while the body is HTML, which cannot be read as the expected JSON.
    // The status alone has to decide, since offering the text again would lead to a second copy.
    DevReply accepted;
    accepted.status = 201;
    accepted.contentType = "text/html";
    accepted.body = "<html>Created</html>";
    if (what == QLatin1String("reply")) {
        fx->server.overrideRoute("POST", "/api/support/tickets/2/messages", accepted, 1);
        select(2);
        shownChild<TextField>(screen.get(), "support-reply-field")->setText(QStringLiteral("Ok"));
        click(shownChild<IconButton>(screen.get(), "support-reply-send"));
        // Two reads are the one from makeScreen and the reload after a sent reply. The override
        // answers in the store's place, so this test does not look for the message in the
        // conversation, only for the emptied field.
        QTRY_COMPARE(fx->count("GET", "/support/tickets"), 2);
        QTRY_VERIFY(!screen->isLoading());
        QTRY_VERIFY(shownChild<TextField>(screen.get(), "support-reply-field"));
        QCOMPARE(shownChild<TextField>(screen.get(), "support-reply-field")->text(), QString());
    } else {
        fx->server.overrideRoute("POST", "/api/support/tickets", accepted, 1);
        NewTicketDialog *dialog = openNewTicket();
        dialog->findChild<TextField *>("support-new-ticket-subject")->setText("Invoice");
        dialog->findChild<TextField *>("support-new-ticket-message")->setText("Wrong VAT.");
        click(dialog->findChild<QWidget *>("support-new-ticket-create"));
        QTRY_VERIFY(!screen->window()->findChild<NewTicketDialog *>("support-new-ticket-dialog"));
        QTRY_COMPARE(fx->count("GET", "/support/tickets"), 2);
    }
    settle(*fx);
    QCOMPARE(snackText(), QString());
}

void TestSupportScreen::sendingAgainAfterAnUnknownOutcomeLooksFirst_data()
{
    QTest::addColumn<QString>("what");
    // `stored` says whether the first send reached the store, `stillCut` keeps the list unreadable
    // through a second press, and `edited` changes the text before the press that can read it.
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("stillCut");
    QTest::addColumn<bool>("edited");
    QTest::newRow("reply stored") << "reply" << true << false << false;
    QTest::newRow("reply never reached the server") << "reply" << false << false << false;
    QTest::newRow("reply stored, tickets still unreadable at the second Send")
        << "reply" << true << true << false;
    QTest::newRow("reply stored, text changed") << "reply" << true << false << true;
    QTest::newRow("ticket stored") << "ticket" << true << false << false;
    QTest::newRow("ticket never reached the server") << "ticket" << false << false << false;
    QTest::newRow("ticket stored, tickets still unreadable at the second Create")
        << "ticket" << true << true << false;
    QTest::newRow("ticket stored, description changed") << "ticket" << true << false << true;
}

// A send whose answer was lost while the ticket list could not be read either: the next send
// looks first, against what was known before the first one. Found, it counts as sent; not
// there, it is sent; still unreadable, nothing is sent. A text changed meanwhile is not taken
// for the earlier one: it stays, and only a further send adds it.
void TestSupportScreen::sendingAgainAfterAnUnknownOutcomeLooksFirst()
{
    QFETCH(QString, what);
    QFETCH(bool, stored);
    QFETCH(bool, stillCut);
    QFETCH(bool, edited);
    const bool isReply = what == QLatin1String("reply");
    makeScreen(1500, false);
    const QString path = isReply ? QStringLiteral("/support/tickets/2/messages")
                                 : QStringLiteral("/support/tickets");
    const auto stock = [this](const char *list) {
        return qsizetype(fx->server.collection(list).size());
    };
    const qsizetype before = stock(isReply ? "support_messages" : "support_tickets");
    const QString unknown = QStringLiteral("not known whether this was sent");
    const QString text = QStringLiteral("The invoice is attached now.");
    const QString changed = QStringLiteral("The invoice is attached now, twice.");

    QPointer<NewTicketDialog> dialog;
    TextField *field = nullptr;
    if (isReply) {
        select(2);
        field = shownChild<TextField>(screen.get(), "support-reply-field");
        field->setText(text);
    } else {
        dialog = openNewTicket();
        QVERIFY(dialog);
        dialog->findChild<TextField *>("support-new-ticket-subject")->setText("Cannot post loads");
        field = dialog->findChild<TextField *>("support-new-ticket-message");
        field->setText(text);
    }
    // A reply that went through rebuilds the conversation and may destroy the field. The final
    // wait uses this guarded pointer, which becomes null then; `field` itself is read only while
    // the pane still stands, or after being looked up again.
    QPointer<TextField> watched(field);
    // The button is looked up at every press, since a reload may have replaced it since the last
    // one. The check inside leaves the lambda only and not the test.
    const auto press = [&] {
        QWidget *button = isReply  ? shownChild<QWidget>(screen.get(), "support-reply-send")
                          : dialog ? dialog->findChild<QWidget *>("support-new-ticket-create")
                                   : nullptr;
        QVERIFY(button);
        click(button);
    };
    // A reply reports in a snack bar and a ticket in the dialog's error label, so both kinds can
    // share the checks below. It is empty when the dialog has closed.
    const auto shown = [&]() -> QString {
        if (isReply) {
            return snackText();
        }
        return dialog ? dialog->findChild<TextLabel *>("support-new-ticket-error")->fullText()
                      : QString();
    };
    // The send button rests no more (or is gone with the conversation it was in).
    const auto resting = [&] {
        const QWidget *button = isReply  ? shownChild<QWidget>(screen.get(), "support-reply-send")
                                : dialog ? dialog->findChild<QWidget *>("support-new-ticket-create")
                                         : nullptr;
        return !button || button->isEnabled();
    };

    loseNextSendAnswer(path, stored);
    DevReply cut;
    cut.drop = true;
    // No count is given here, unlike with the single-use overrides elsewhere: every read of the
    // list fails until clearOverrides. The send therefore loses its answer and then finds no list
    // to look it up in.
    fx->server.overrideRoute("GET", "/api/support/tickets", cut);
    press();
    QTRY_VERIFY_WITH_TIMEOUT(shown().contains(unknown), 20000);
    QTRY_VERIFY(resting());
    // The outcome is unknown to the screen but not to this test: one POST went out, and the store
    // shows whether it was kept. The text stays in the field in either case.
    QCOMPARE(fx->count("POST", path), 1);
    QCOMPARE(stock(isReply ? "support_messages" : "support_tickets"), before + (stored ? 1 : 0));
    QCOMPARE(field->text(), text);

    if (stillCut) {
        // Still nothing to tell by: nothing is sent, the text stays, and the next send looks
        // again.
        OverlayHost::of(screen.get())->clearSnackBars();
        const int looks = fx->count("GET", "/support/tickets");
        press();
        // With 3 reads before the press it waits for at least 5, so the press has really looked
        // again. The ticket dialog's label may still show the same words from the first try, and
        // the text alone would then prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(fx->count("GET", "/support/tickets") > looks + 1 && resting() &&
                                     shown().contains(unknown),
                                 20000);
        // While the list cannot be read, the screen cannot tell a lost message from a stored one.
        // Sending now could make a second copy, so the count stays at 1.
        QCOMPARE(fx->count("POST", path), 1);
        QCOMPARE(field->text(), text);
    }
    fx->server.clearOverrides();
    if (edited) {
        field->setText(changed);
    }
    // Takes away the old "not known" message, so that what shown() returns for a reply comes from
    // the next press.
    OverlayHost::of(screen.get())->clearSnackBars();
    press();
    if (stored && edited) {
        // The earlier one arrived: the changed text is kept, not sent, and a further send
        // adds it.
        const QString earlier = isReply
                                    ? QStringLiteral("The earlier message was sent: it is in the "
                                                     "conversation. Send again only to add this "
                                                     "one as well.")
                                    : QStringLiteral("The earlier ticket was created: it is in "
                                                     "your tickets. Create again only to add "
                                                     "this one as well.");
        QTRY_COMPARE_WITH_TIMEOUT(shown(), earlier, 10000);
        QTRY_VERIFY(!screen->isLoading());
        // The press looked and did not send: still one POST and one new record. Sending the
        // changed text at once would leave the user with two messages where one was meant to
        // replace the other.
        QCOMPARE(fx->count("POST", path), 1);
        QCOMPARE(stock(isReply ? "support_messages" : "support_tickets"), before + 1);
        if (isReply) {
            // The conversation is read again: the earlier message is there, the text too.
            QTRY_VERIFY(shownChild<TextField>(screen.get(), "support-reply-field"));
            field = shownChild<TextField>(screen.get(), "support-reply-field");
            QCOMPARE(field->text(), changed);
            // The stored message is the unchanged text while the field holds the changed one, so
            // the two were told apart by their content.
            QVERIFY(screen->selected() && screen->selected()->messages.last().body == text);
            // Said once.
            QCOMPARE(OverlayHost::of(screen.get())->queuedSnackBarCount(), 0);
        } else {
            QCOMPARE(field->text(), changed);
            // The dialog stays open with its text while the list behind it already shows the
            // earlier ticket: three seeded and one new.
            QTRY_COMPARE(screen->tickets().size(), 4);
        }
        press();
        // The user has now been told, so this press does send: two POSTs, and two records more
        // than at the start.
        QTRY_COMPARE(fx->count("POST", path), 2);
        QTRY_COMPARE(stock(isReply ? "support_messages" : "support_tickets"), before + 2);
        settle(*fx);
        return;
    }
    // Sent once, in the end: the text goes as a sent one does, and the list shows it once.
    if (isReply) {
        // The text counts as gone when the field was emptied or destroyed along with its
        // conversation, so the wait accepts either.
        QTRY_VERIFY_WITH_TIMEOUT(!watched || watched->text().isEmpty(), 10000);
        QTRY_VERIFY(!screen->isLoading());
        QTRY_VERIFY(shownChild<TextField>(screen.get(), "support-reply-field"));
        QCOMPARE(shownChild<TextField>(screen.get(), "support-reply-field")->text(), QString());
        int copies = 0;
        for (const WrappedText *body :
             screen->findChildren<WrappedText *>("support-message-body")) {
            // Visibility is checked because findChildren also returns hidden widgets, which would
            // otherwise count as further copies of the message.
            copies += body->isVisibleTo(screen.get()) && body->text() == text ? 1 : 0;
        }
        QCOMPARE(copies, 1);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(
            !screen->window()->findChild<NewTicketDialog *>("support-new-ticket-dialog"), 10000);
        QTRY_VERIFY(!screen->isLoading());
        QCOMPARE(screen->tickets().size(), 4);
        QCOMPARE(screen->selectedTicketId(), std::optional<qint64>(4));
    }
    settle(*fx);
    // Stored the first time, the next readable look finds it and one POST is enough. Never stored,
    // the look finds nothing and a second POST follows. Both ways end with exactly one more
    // record.
    QCOMPARE(fx->count("POST", path), stored ? 1 : 2);
    QCOMPARE(stock(isReply ? "support_messages" : "support_tickets"), before + 1);
}

void TestSupportScreen::onlyTheLatestLoadApplies()
{
    makeScreen(1500, false);
    select(2);
    // The first of two loads answers last, with a list that no longer holds ticket 2.
    fx->server.overrideRoute(
        "GET", "/api/support/tickets",
        delayed(jsonReply(R"({"data":[{"id":9,"reference":"SUP-000009","subject":"Old"}]})"), 300),
        1);
    // QCoro tasks start running when they are called, so both loads are under way before either is
    // awaited. The first takes the override, which is held back for 300 ms, and the second gets
    // the server's real list.
    QCoro::Task<void> first = screen->load();
    QCoro::Task<void> second = screen->load();
    TestSupport::await(std::move(second));
    // The late one is awaited too, so its old list has arrived before the checks. Applied, it
    // would leave one ticket instead of three and drop the selection of ticket 2.
    TestSupport::await(std::move(first));
    // One read from makeScreen and two from these loads: the overtaken load is sent all the same,
    // and its answer is what gets ignored.
    QTRY_COMPARE(fx->count("GET", "/support/tickets"), 3);
    QCOMPARE(screen->tickets().size(), 3);
    QCOMPARE(screen->selectedTicketId(), std::optional<qint64>(2));

    // A load whose list no longer has the selected ticket clears the selection.
    fx->server.overrideRoute("GET", "/api/support/tickets", jsonReply(R"({"data":[]})"), 1);
    TestSupport::await(screen->load());
    // Keeping the id would leave a selection that points at no ticket in the list. With no tickets
    // at all, the placeholder also offers its new-ticket button.
    QVERIFY(!screen->selectedTicketId());
    QVERIFY(shownChild(screen.get(), "support-empty-new-ticket"));
}

void TestSupportScreen::staffReplyAppearsInTheOpenTicket()
{
    makeScreen(1500, false);
    select(2);
    QVERIFY(!shownChild(screen.get(), "support-message-9"));
    // The last argument marks a staff-only note. The two calls differ in their text and in that
    // flag, and give messages 9 and 10, of which the customer may see the first.
    SupportStore::addMessage(fx->server, 2, 3, "Elira Hoxha", "We corrected the VAT number.",
                             false);
    SupportStore::addMessage(fx->server, 2, 3, "Elira Hoxha", "Checked with billing.", true);
    // The reply reached the user's inbox...
    bool announced = false;
    // Looks for one inbox entry matching in all three respects: the user, the category and the
    // reply's text. A match spread over several entries does not count.
    for (const boost::json::value &n : fx->server.collection("notifications")) {
        const auto &o = n.as_object();
        announced = announced ||
                    (o.at("user_id").as_int64() == 1 && o.at("category").as_string() == "support" &&
                     o.at("body").as_string() == "We corrected the VAT number.");
    }
    QVERIFY(announced);
    // ...and the open ticket shows it after the next load, without the staff note.
    click(shownChild(screen.get(), "support-refresh"));
    QTRY_COMPARE(fx->count("GET", "/support/tickets"), 2);
    QTRY_VERIFY(!screen->isLoading());
    QTRY_VERIFY(shownChild(screen.get(), "support-message-9"));
    QVERIFY(!shownChild(screen.get(), "support-message-10"));
    // The status comes with the reloaded ticket: after the staff's answer the ticket waits for the
    // user again.
    QCOMPARE(screen->selected()->status, QStringLiteral("waiting_for_user"));
    QCOMPARE(shownChild<WrappedText>(shownChild(screen.get(), "support-message-9"),
                                     "support-message-body")
                 ->text(),
             QStringLiteral("We corrected the VAT number."));
}

namespace {

// About 100,000 characters of each shape a pasted text takes.
QString longText(const QString &shape)
{
    constexpr int kLength = 100'000;
    QString text;
    if (shape == QLatin1String("run")) {
        text = QString(kLength - 3, QLatin1Char('x'));
    } else {
        const QString piece = shape == QLatin1String("lines")
                                  ? QStringLiteral("Pallet 12 loaded.\n")
                                  : QStringLiteral("The truck leaves Munich at six with pallets. ");
        // Whole pieces are added until the length is reached, so the result runs slightly over. A
        // line has 18 characters: 5,556 of them make 100,008, and 100,011 with the ending. The
        // single run comes to exactly 100,000.
        while (text.size() < kLength - 3) {
            text += piece;
        }
    }
    // The ending makes the last characters differ from the repeated ones, so a text cut short
    // cannot be mistaken for the whole.
    return text + QStringLiteral("END");
}

} // namespace

void TestSupportScreen::aLongMessageIsLaidOutOncePerWidth_data()
{
    QTest::addColumn<QString>("shape");
    // The three shapes break lines in different ways: at spaces, inside a word that has no place
    // to break, and at the line breaks already in the text.
    QTest::newRow("words") << QStringLiteral("words");
    QTest::newRow("one run without a space") << QStringLiteral("run");
    QTest::newRow("short lines") << QStringLiteral("lines");
}

void TestSupportScreen::aLongMessageIsLaidOutOncePerWidth()
{
    QFETCH(QString, shape);
    const QString text = longText(shape);
    // Created before the screen exists, so the first load already holds the ticket and select
    // finds its row.
    const qint64 id =
        SupportStore::createTicket(fx->server, 1, QStringLiteral("Long text"),
                                   QStringLiteral("other"), QStringLiteral("normal"), text);
    makeScreen(1500, false);
    // Taken after the list is up and before the ticket opens, so the difference counts the layouts
    // that opening it causes.
    const quint64 before = WrappedLayout::layoutsMade();
    select(id);
    // The ticket's one message.
    WrappedText *body = nullptr;
    QTRY_VERIFY((body = shownChild<WrappedText>(screen.get(), "support-message-body")));
    QWidget *bubble = body->parentWidget();
    // The whole text shows: the bubble keeps to its width and grows with the lines, down to
    // the last characters, which the list scrolls to; and all of it can be copied.
    const std::shared_ptr<const WrappedLayout> shown = body->layoutAt(body->width());
    QVERIFY(bubble->width() <= 600);
    QTRY_COMPARE(body->height(), shown->height());
    // Painted at once and not on a later event, so a layout made by painting is in the count that
    // follows.
    screen->repaint();
    // Its size hint, its height and its paint share one layout of the text (a label laid it
    // out again for each of them, and on every size hint of the bubble).
    QCOMPARE(WrappedLayout::layoutsMade() - before, quint64(1));
    const int lineSpacing = QFontMetrics(body->font()).lineSpacing();
    // The width of the whole text set on a single line, with line breaks removed because they take
    // up no width.
    const qreal advance = QFontMetricsF(body->font()).horizontalAdvance(QString(text).remove('\n'));
    // A lower bound: text 600,000 pixels long in a body 500 wide needs at least 1,200 lines. Fewer
    // would mean that lines run past the edge or that text is missing.
    QVERIFY2(shown->lineCount() >= int(advance / body->width()), qPrintable(shape));
    // Up to two pixels less than the font's line spacing is accepted per line. A height that
    // covered only part of the lines would fall far below this.
    QVERIFY(body->height() >= shown->lineCount() * (lineSpacing - 2));
    // The bottom right corner must map to the position after the last character, so the final line
    // of the layout really holds the end of the text.
    QCOMPARE(shown->positionAt(QPointF(body->width(), shown->height() - 2)), int(text.size()));
    auto *messages = shownChild<ScrollArea>(screen.get(), "support-messages");
    QVERIFY(messages);
    messages->verticalScrollBar()->setValue(messages->verticalScrollBar()->maximum());
    // The lowest row of pixels of the text, in the viewport's coordinates. With the bar at its
    // maximum it has to lie in view, or the end of the message could never be reached.
    const QPoint end = body->mapTo(messages->viewport(), QPoint(0, body->height() - 1));
    QVERIFY(messages->viewport()->rect().contains(end));
    body->selectAll();
    QCOMPARE(body->selectedText(), text);

    // Scrolling paints from that layout; a new width is one more, and a width seen before
    // none.
    const quint64 opened = WrappedLayout::layoutsMade();
    for (int i = 0; i < 10; ++i) {
        // Moves up by 400 pixels ten times, painting a new stretch of the text each time. The
        // count must not move at all, since scrolling leaves the width as it is.
        messages->verticalScrollBar()->setValue(messages->verticalScrollBar()->value() - 400);
        screen->repaint();
    }
    QCOMPARE(WrappedLayout::layoutsMade(), opened);
    screen->resize(1000, 900);
    QCoreApplication::processEvents();
    screen->repaint();
    screen->resize(1500, 900);
    QCoreApplication::processEvents();
    screen->repaint();
    // At most one: the narrower window may need a layout of its own, or none if the text keeps its
    // width, and going back to 1500 must reuse the one made at the start.
    QVERIFY2(WrappedLayout::layoutsMade() - opened <= 1,
             qPrintable(QString::number(WrappedLayout::layoutsMade() - opened)));
}

void TestSupportScreen::screenshots()
{
    for (const bool dark : {false, true}) {
        Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
        const QString look = dark ? "dark" : "light";
        makeScreen(1500, false);
        select(1);
        VARNEL_SCREENSHOT(*screen, QStringLiteral("support_wide_%1.png").arg(look));
        // The old screen is dropped before the next is built, so two screens never stand on the
        // same state at once.
        screen.reset();
        makeScreen(700, true);
        VARNEL_SCREENSHOT(*screen, QStringLiteral("support_narrow_list_%1.png").arg(look));
        select(1);
        VARNEL_SCREENSHOT(*screen, QStringLiteral("support_narrow_%1.png").arg(look));
        screen.reset();
        makeScreen(1500, false);
        NewTicketDialog *dialog = openNewTicket();
        dialog->findChild<TextField *>("support-new-ticket-subject")->setText("Cannot post loads");
        QCoreApplication::processEvents();
        // The dialog opens with an animation, and a picture taken during it would differ from run
        // to run.
        QTRY_VERIFY(TestSupport::animationsSettled(screen->window()));
        VARNEL_SCREENSHOT(*screen, QStringLiteral("support_new_ticket_%1.png").arg(look));
        screen.reset();
    }
    Theme::instance().setBrightness(Brightness::light, false);
    // Albanian replaces English for the last picture, at a width that is still side by side but
    // has less room for the labels. cleanup sets English again.
    LocalizationScope::instance().setLanguage("sq");
    makeScreen(1100, false);
    select(2);
    VARNEL_SCREENSHOT(*screen, QStringLiteral("support_wide_sq.png"));
}

// The .moc include after the namespace has to stay in this file: the class with Q_OBJECT is
// declared here and not in a header, so its generated code can only be compiled where the full
// class is visible.
VARNEL_TEST_MAIN(TestSupportScreen)

} // namespace tst_support_screen

#include "tst_support_screen.moc"
