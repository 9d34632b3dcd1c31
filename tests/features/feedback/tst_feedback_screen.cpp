// The feedback screen against the stand-in: its subtitle and icon rules, the list, the
// "Send feedback" dialog and its request, failures, overlapping loads, and screenshots.

#include "core/app_state_fixture.h"
#include "features/feedback/feedback_screen.h"
#include "features/settings/focus_ring_probe.h"
#include "l10n/localization_scope.h"
#include "support/animations.h"
#include "support/widget_lookup.h"
#include "ui/button.h"
#include "ui/dropdown_field.h"
#include "ui/icon_button.h"
#include "ui/kit.h"
#include "ui/kit_accessibility.h"
#include "ui/overlay_host.h"
#include "ui/snack_bar.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QTest>

namespace tst_feedback_screen {

using namespace StoreTest;
using TestSupport::click;
using TestSupport::shownChild;

class TestFeedbackScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void subtitle_data();
    void subtitle();
    void statusIcons_data();
    void statusIcons();

    void listAndBackButton_data();
    void listAndBackButton();
    void entryShowsTheFocusRing_data();
    void entryShowsTheFocusRing();
    void entrySaysWhetherItIsUnfolded_data();
    void entrySaysWhetherItIsUnfolded();
    void sendingFeedback();
    void refusedFeedbackStaysInTheDialog();
    void onlyTheLatestLoadApplies();
    void loadFailureShowsItsText();

    void screenshots();

private:
    // The `screen` member owns the returned widget, so the pointer dies with the next makeScreen
    // or reset. Leaving out `onBack` passes an empty function, which the screen takes as having no
    // back button to show.
    FeedbackScreen *makeScreen(int width, bool compact, std::function<void()> onBack = {});
    FeedbackDialog *openDialog();
    QString snackText() const;

    // Declared before `screen`, so that the screen, which is built on this fixture's state, is
    // also destroyed first when the test object itself goes.
    std::unique_ptr<Fixture> fx;
    std::unique_ptr<FeedbackScreen> screen;
};

void TestFeedbackScreen::initTestCase()
{
    Kit::initialise();
}

void TestFeedbackScreen::init()
{
    // Theme and language are shared by the whole process, so a dark data row that ran before would
    // otherwise carry over into this test.
    Theme::instance().setBrightness(Brightness::light, false);
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    fx = std::make_unique<Fixture>();
    // The tests below count on what the server holds after this: two feedback entries, with the
    // ids 1 and 2.
    fx->server.mergeSeed(QStringLiteral("demo_support"));
    fx->startSignedIn(1);
}

void TestFeedbackScreen::cleanup()
{
    // The order matters: the screen goes first, then the objects it left to deleteLater, then the
    // state and server they were built on. Destroying the fixture earlier would leave widgets
    // alive on a state that is gone.
    screen.reset();
    // Delivers pending deleteLater calls now, so that they don't run in the middle of the next
    // test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    fx.reset();
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
}

FeedbackScreen *TestFeedbackScreen::makeScreen(int width, bool compact,
                                               std::function<void()> onBack)
{
    // The new screen is constructed before the assignment destroys the old one. A test that needs
    // the old one gone first, as the screenshots do, resets the member itself.
    screen = std::make_unique<FeedbackScreen>(*fx->state, std::move(onBack), compact);
    screen->resize(width, 900);
    screen->show();
    // Waits up to 5 seconds for the first load. QTRY_VERIFY can't be used here, because on failure
    // it returns without a value and this function returns a pointer.
    QTRY_LOOP_IMPL_PUBLIC(!screen->isLoading(), 5000);
    QCoreApplication::processEvents();
    return screen.get();
}

FeedbackDialog *TestFeedbackScreen::openDialog()
{
    // Needs a screen from makeScreen with its send button showing.
    click(shownChild(screen.get(), "feedback-send"));
    FeedbackDialog *dialog = nullptr;
    // The lookup sits inside the condition, so it is repeated on each poll and `dialog` keeps the
    // result of the last one.
    QTRY_LOOP_IMPL_PUBLIC(
        ((dialog = screen->window()->findChild<FeedbackDialog *>("feedback-dialog"))) != nullptr,
        5000);
    return dialog;
}

// Gives an empty string while no snack bar shows, which lets QTRY_COMPARE poll it until the
// expected text appears.
QString TestFeedbackScreen::snackText() const
{
    SnackBar *bar = OverlayHost::of(screen.get())->currentSnackBar();
    return bar ? bar->text() : QString();
}

void TestFeedbackScreen::subtitle_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("rating");
    QTest::addColumn<QString>("createdAt");
    QTest::addColumn<QString>("expected");
    // Built from local time and then turned into UTC, so the moment falls on 3 December in
    // whatever zone the test runs. Written directly as 13:40 UTC, it would already be 4 December
    // in a zone 11 hours ahead.
    const QString iso = QDateTime(QDate(2026, 12, 3), QTime(13, 40)).toUTC().toString(Qt::ISODate);
    QTest::newRow("no rating") << "idea"
                               << "new" << 0 << iso << "Idea · New · 3 Dec 2026";
    QTest::newRow("rating 3") << "bug"
                              << "reviewing" << 3 << iso << "Bug · Reviewing · 3/5 · 3 Dec 2026";
    // A date that can't be parsed leaves its part empty but keeps the separator before it, hence
    // the expected text ending in a dot and a space.
    QTest::newRow("date that does not parse") << "other"
                                              << "planned" << 5 << "later"
                                              << "Other · Planned · 5/5 · ";
    // Underscores turn into spaces and the words get capitals: "in_progress" reads "In Progress".
    // This holds for category and status alike.
    QTest::newRow("underscores") << "user_experience"
                                 << "in_progress" << 0 << iso
                                 << "User Experience · In Progress · 3 Dec 2026";
}

void TestFeedbackScreen::subtitle()
{
    QFETCH(QString, category);
    QFETCH(QString, status);
    QFETCH(int, rating);
    QFETCH(QString, createdAt);
    QFETCH(QString, expected);
    FeedbackEntry e;
    e.category = category;
    e.status = status;
    // A rating of 0 in the data rows means that none was given. The field then keeps its default,
    // and the subtitle leaves the rating part out instead of saying "0/5".
    if (rating) {
        e.rating = rating;
    }
    e.createdAt = createdAt;
    QCOMPARE(FeedbackRules::subtitle(e), expected);
}

void TestFeedbackScreen::statusIcons_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("icon");
    QTest::newRow("planned") << "planned"
                             << "event_available";
    QTest::newRow("resolved") << "resolved"
                              << "check_circle_outline";
    QTest::newRow("dismissed") << "dismissed"
                               << "cancel";
    QTest::newRow("reviewing") << "reviewing"
                               << "visibility";
    QTest::newRow("new") << "new"
                         << "feedback";
    // A status outside the known set falls back to the same icon as "new", so an entry still gets
    // an icon when the server sends a value the rules don't list.
    QTest::newRow("unexpected") << "archived"
                                << "feedback";
}

void TestFeedbackScreen::statusIcons()
{
    QFETCH(QString, status);
    QFETCH(QString, icon);
    QCOMPARE(FeedbackRules::statusIcon(status), icon);
}

void TestFeedbackScreen::listAndBackButton_data()
{
    QTest::addColumn<bool>("withBack");
    QTest::addColumn<bool>("compact");
    QTest::newRow("shell section") << false << false;
    QTest::newRow("settings page") << true << false;
    // Compact wins over the callback: although a way back is given, this row expects neither the
    // app bar nor the back button.
    QTest::newRow("narrow settings page") << true << true;
}

void TestFeedbackScreen::listAndBackButton()
{
    QFETCH(bool, withBack);
    QFETCH(bool, compact);
    int backs = 0;
    // The layout is told to the screen through `compact`, so the width is chosen to go with it:
    // 700 for the narrow form, 1200 for the wide one.
    makeScreen(compact ? 700 : 1200, compact,
               withBack ? std::function<void()>([&backs] { ++backs; }) : std::function<void()>());
    // makeScreen has waited for the load, so there is a request for last() to return; on an empty
    // list that call would be invalid.
    QCOMPARE(fx->server.requestsTo("GET", "/api/feedback").last().queryValue("per_page"),
             QStringLiteral("100"));
    QCOMPARE(screen->entries().size(), 2);
    // The two layouts exclude each other: the wide one has the app bar, the compact one has the
    // floating button in its place.
    QCOMPARE(shownChild(screen.get(), "feedback-app-bar") != nullptr, !compact);
    QCOMPARE(shownChild(screen.get(), "feedback-fab") != nullptr, compact);
    QCOMPARE(shownChild(screen.get(), "feedback-back") != nullptr, withBack && !compact);
    if (withBack && !compact) {
        click(shownChild(screen.get(), "feedback-back"));
        QCOMPARE(backs, 1);
    }
    // The newest first, as the server lists them; a card opens to its message.
    QWidget *card = shownChild(screen.get(), "feedback-entry-2");
    QVERIFY(card);
    // Checked before the click, since otherwise a message that was open from the start would pass
    // the check that follows.
    QVERIFY(!shownChild(card, "feedback-entry-message"));
    click(shownChild(card, "feedback-entry-summary"));
    QTRY_VERIFY(shownChild(card, "feedback-entry-message"));
    // Compares the beginning alone, because what follows depends on the seeded entry's own
    // details, such as its date.
    QVERIFY(shownChild<TextLabel>(card, "feedback-entry-subtitle")
                ->fullText()
                .startsWith(QStringLiteral("Bug · Reviewing · ")));
}

// An entry's summary row, the control that opens its message, shows the kit's focus ring
// when the keyboard is on it, by at least 3 : 1 against the card around it.
void TestFeedbackScreen::entryShowsTheFocusRing_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("compact");
    QTest::addColumn<bool>("opened");
    QTest::newRow("light") << false << false << false;
    QTest::newRow("light, narrow, message open") << false << true << true;
    QTest::newRow("dark") << true << false << false;
}

void TestFeedbackScreen::entryShowsTheFocusRing()
{
    QFETCH(bool, dark);
    QFETCH(bool, compact);
    QFETCH(bool, opened);
    // Set before the screen is built. It isn't put back here, because init returns to light before
    // the next row or test.
    Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
    makeScreen(compact ? 700 : 1200, compact, [] {});
    // A widget has keyboard focus only while its window is active, so the probe must wait for
    // that.
    screen->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(screen.get()));
    QWidget *card = shownChild(screen.get(), "feedback-entry-2");
    QVERIFY(card);
    QWidget *summary = shownChild(card, "feedback-entry-summary");
    QVERIFY(summary);
    // With the message open the card is taller and the summary is no longer its whole content, so
    // the ring is probed in that state too.
    if (opened) {
        click(summary);
        QTRY_VERIFY(shownChild(card, "feedback-entry-message"));
    }
    const FocusRingProbe::Result ring = FocusRingProbe::probe(summary);
    // The probe's own failure text becomes the test's message, so a failing run says what was
    // wrong with the ring and not just that a comparison failed.
    QVERIFY2(ring.contrast >= 3.0, qPrintable(ring.failure));
}

void TestFeedbackScreen::entrySaysWhetherItIsUnfolded_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

// An entry's summary unfolds its message from the keyboard, and tells screen readers that it
// did, and that it folded it again.
void TestFeedbackScreen::entrySaysWhetherItIsUnfolded()
{
    QFETCH(int, key);
    makeScreen(1200, false, [] {});
    screen->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(screen.get()));
    QWidget *card = shownChild(screen.get(), "feedback-entry-2");
    QVERIFY(card);
    QWidget *summary = shownChild(card, "feedback-entry-summary");
    QVERIFY(summary);
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(summary);
    QCOMPARE(int(node->role()), int(QAccessible::Button));
    QVERIFY(node->state().expandable);
    // Expanded and collapsed are two separate flags in Qt's accessible state, so both are checked;
    // setting one doesn't clear the other.
    QVERIFY(node->state().collapsed && !node->state().expanded);
    int told = 0;
    // Counts state changes of this summary that concern the expanded flag. changedStates marks
    // what changed, not the new value, so opening and closing both count: 1 after the first key
    // press, 2 after the second.
    KitAccessibility::setObserver([&told, summary](QAccessibleEvent *event) {
        // The type test has to come first, because the cast in the last condition is valid only
        // for a StateChanged event.
        if (event->type() == QAccessible::StateChanged && event->object() == summary &&
            static_cast<QAccessibleStateChangeEvent *>(event)->changedStates().expanded) {
            ++told;
        }
    });
    summary->setFocus(Qt::TabFocusReason);
    QTest::keyClick(summary, Qt::Key(key));
    QTRY_VERIFY(shownChild(card, "feedback-entry-message"));
    QVERIFY(node->state().expanded && !node->state().collapsed);
    QCOMPARE(told, 1);
    QTest::keyClick(summary, Qt::Key(key));
    QTRY_VERIFY(!shownChild(card, "feedback-entry-message"));
    // The observer refers to the local `told`, so it is taken out before this function returns.
    // Both changes have been reported by then.
    KitAccessibility::setObserver({});
    QVERIFY(node->state().collapsed && !node->state().expanded);
    QCOMPARE(told, 2);
}

void TestFeedbackScreen::sendingFeedback()
{
    makeScreen(1200, false);
    FeedbackDialog *dialog = openDialog();
    // The values the dialog starts with: a category and the highest rating are already chosen, so
    // the texts are what the user still has to fill in.
    QCOMPARE(dialog->findChild<DropdownField *>("feedback-dialog-category")->displayText(),
             QStringLiteral("Experience"));
    QCOMPARE(dialog->findChild<DropdownField *>("feedback-dialog-rating")->displayText(),
             QStringLiteral("5 / 5"));
    // Without a text the button does nothing.
    dialog->findChild<TextField *>("feedback-dialog-subject")->setText(" Faster search ");
    click(dialog->findChild<QWidget *>("feedback-dialog-submit"));
    // Gives a wrongly sent request time to reach the server; checking for zero right after the
    // click could pass too early. The subject is filled in at this point, so it is the empty
    // message that holds the request back.
    settle(*fx);
    QCOMPARE(fx->count("POST", "/feedback"), 0);

    dialog->findChild<DropdownField *>("feedback-dialog-category")->setValue("idea");
    dialog->findChild<DropdownField *>("feedback-dialog-rating")->setValue("4");
    dialog->findChild<TextField *>("feedback-dialog-message")->setText("  Search by postcode.  ");
    // The reply is held back by 100 ms so that the dialog stays busy long enough to be clicked a
    // second time. The final 1 limits the override to one request.
    fx->server.overrideRoute("POST", "/api/feedback",
                             delayed(jsonReply(R"({"data":{"id":3}})", 201), 100), 1);
    auto *submit = dialog->findChild<Button *>("feedback-dialog-submit");
    click(submit);
    QTRY_VERIFY(submit->isBusy());
    // A click while the request is under way must not send another one; the count of 1 below
    // proves it.
    click(submit);
    QTRY_VERIFY(!screen->window()->findChild<FeedbackDialog *>("feedback-dialog"));
    QCOMPARE(fx->count("POST", "/feedback"), 1);
    const boost::json::object body = fx->lastBody("POST", "/feedback");
    QCOMPARE(Fixture::keys(body), (QStringList{"category", "rating", "subject", "message"}));
    // Subject and message arrive without the spaces typed around them, and the rating, set as the
    // text "4", goes out as the number 4.
    QCOMPARE(
        compact(body),
        QStringLiteral(
            R"({"category":"idea","rating":4,"subject":"Faster search","message":"Search by postcode."})"));
    // The list is read again before the confirmation shows.
    QTRY_COMPARE(snackText(), QStringLiteral("Feedback submitted."));
    // One request came from opening the screen and one from the reload after sending.
    QCOMPARE(fx->count("GET", "/feedback"), 2);
    QVERIFY(!screen->isLoading());
}

void TestFeedbackScreen::refusedFeedbackStaysInTheDialog()
{
    makeScreen(1200, false);
    FeedbackDialog *dialog = openDialog();
    dialog->findChild<TextField *>("feedback-dialog-subject")->setText("Dark mode");
    dialog->findChild<TextField *>("feedback-dialog-message")->setText("Please.");
    // Refuses one submission; the next one reaches the server's normal route, which the second
    // half of the test relies on.
    fx->server.overrideRoute("POST", "/api/feedback",
                             jsonReply(R"({"message":"Too many submissions today."})", 429), 1);
    click(dialog->findChild<QWidget *>("feedback-dialog-submit"));
    QTRY_VERIFY(dialog->findChild<TextLabel *>("feedback-dialog-error")->isVisible());
    QCOMPARE(dialog->findChild<TextLabel *>("feedback-dialog-error")->fullText(),
             QStringLiteral("Too many submissions today."));
    QCOMPARE(dialog->findChild<TextField *>("feedback-dialog-subject")->text(),
             QStringLiteral("Dark mode"));
    // With typed text in it, the dialog must not be dismissible after the refusal, or the text
    // could be lost.
    QVERIFY(!OverlayEntry::of(dialog)->isDismissible());
    settle(*fx);
    // Still just the load from makeScreen: a refused submission doesn't read the list again.
    QCOMPARE(fx->count("GET", "/feedback"), 1);
    // Sent again from the same dialog, it goes through.
    click(dialog->findChild<QWidget *>("feedback-dialog-submit"));
    QTRY_COMPARE(snackText(), QStringLiteral("Feedback submitted."));
    // The normal route stored the entry, so the reloaded list has the two seeded ones plus this
    // one, with the newest first.
    QCOMPARE(screen->entries().size(), 3);
    QCOMPARE(screen->entries().first().subject, QStringLiteral("Dark mode"));
}

void TestFeedbackScreen::onlyTheLatestLoadApplies()
{
    makeScreen(1200, false);
    // The first of two refreshes answers last, with an older list.
    fx->server.overrideRoute(
        "GET", "/api/feedback",
        delayed(jsonReply(R"({"data":[{"id":1,"subject":"Stale","message":"x"}]})"), 300), 1);
    click(shownChild(screen.get(), "feedback-refresh"));
    // The first refresh must have reached the server before the second click, or it would be open
    // which of the two takes the delayed reply. The count of 2 includes the load from makeScreen.
    QTRY_COMPARE(fx->count("GET", "/feedback"), 2);
    click(shownChild(screen.get(), "feedback-refresh"));
    QTRY_COMPARE(fx->count("GET", "/feedback"), 3);
    // Loading ends with the second answer, although the first is still outstanding.
    QTRY_VERIFY(!screen->isLoading());
    bool staleArrived = false;
    connect(&fx->server, &DevServer::delayedReplySent, this,
            [&staleArrived] { staleArrived = true; });
    QTRY_VERIFY(staleArrived);
    // The signal tells that the server has sent the reply; the client still needs time to receive
    // and discard it.
    settle(*fx);
    // The stale list has a single entry, so two entries show that it wasn't applied.
    QCOMPARE(screen->entries().size(), 2);
    QVERIFY(shownChild(screen.get(), "feedback-entry-2"));
}

void TestFeedbackScreen::loadFailureShowsItsText()
{
    // Set before makeScreen, because the screen loads its list as soon as it is shown.
    fx->server.overrideRoute("GET", "/api/feedback",
                             jsonReply(R"({"message":"Feedback is resting."})", 503), 1);
    makeScreen(1200, false);
    QCOMPARE(screen->error(), std::optional<QString>("Feedback is resting."));
    QCOMPARE(shownChild<TextLabel>(screen.get(), "feedback-error")->fullText(),
             QStringLiteral("Feedback is resting."));
    click(shownChild(screen.get(), "feedback-refresh"));
    QTRY_VERIFY(shownChild(screen.get(), "feedback-entry-1"));
    // Empties the server's list in place, so the next refresh succeeds with nothing in it. That
    // must show the empty text and not an error.
    fx->server.collection("feedback").clear();
    click(shownChild(screen.get(), "feedback-refresh"));
    QTRY_VERIFY(shownChild(screen.get(), "feedback-empty"));
    QCOMPARE(shownChild<TextLabel>(screen.get(), "feedback-empty")->fullText(),
             QStringLiteral("No feedback submitted yet."));
}

void TestFeedbackScreen::screenshots()
{
    for (const bool dark : {false, true}) {
        Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
        const QString look = dark ? "dark" : "light";
        makeScreen(1500, false);
        click(shownChild(shownChild(screen.get(), "feedback-entry-1"), "feedback-entry-summary"));
        QCoreApplication::processEvents();
        VARNEL_SCREENSHOT(*screen, QStringLiteral("feedback_wide_%1.png").arg(look));
        FeedbackDialog *dialog = openDialog();
        dialog->findChild<TextField *>("feedback-dialog-subject")->setText("Faster search");
        QCoreApplication::processEvents();
        // The picture is taken once the dialog's opening animation has ended; otherwise it would
        // differ from run to run.
        QTRY_VERIFY(TestSupport::animationsSettled(screen->window()));
        VARNEL_SCREENSHOT(*screen, QStringLiteral("feedback_dialog_%1.png").arg(look));
        // Takes the open dialog away together with the screen, since the dialog lives in the
        // screen's window.
        screen.reset();
        makeScreen(700, true, [] {});
        VARNEL_SCREENSHOT(*screen, QStringLiteral("feedback_narrow_%1.png").arg(look));
        screen.reset();
    }
    Theme::instance().setBrightness(Brightness::light, false);
    // "sq" is Albanian. It is set before the screen is built, and cleanup returns to English.
    LocalizationScope::instance().setLanguage("sq");
    makeScreen(1100, false, [] {});
    VARNEL_SCREENSHOT(*screen, QStringLiteral("feedback_wide_sq.png"));
}

VARNEL_TEST_MAIN(TestFeedbackScreen)

} // namespace tst_feedback_screen

#include "tst_feedback_screen.moc"
