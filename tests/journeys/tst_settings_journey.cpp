// Settings: the dark theme and German apply at once and are still there after a restart;
// every sub-page opens, and a support ticket gets a reply and feedback goes out.
#include "core/api/api_client.h"
#include "core/state/app_state.h"
#include "devserver/dev_server.h"
#include "journeys/journey.h"
#include "root/varnel_app.h"
#include "shared/standard_labels.h"
#include "support/animations.h"
#include "support/replies_settled.h"
#include "support/test_support.h"
#include "ui/theme.h"

#include <QApplication>
#include <QTest>
#include <algorithm>

namespace tst_settings_journey {

// Settings, Help and feedback, Support: found by the settings search where the list does not
// reach it.
void openSupport(Journey::App &app)
{
    const AppLocalizations &t = app.l10n();
    app.click(app.find(t.settings(), QAccessible::PageTab));
    // Where the row stands is known once the section has slid in and laid its rows out.
    app.waitFor(
        [&] {
            // The three parts run left to right and stop at the first false. Delivering the posted
            // events can start another animation, so the state is asked for again after them; one
            // check before the drain could report a list that is about to move.
            return TestSupport::animationsSettled(&app.root()) &&
                   TestSupport::drainPostedEvents() && TestSupport::animationsSettled(&app.root());
        },
        "the settings in place");
    // Searching is the fallback for a row that cannot be reached. The search field may be open
    // already or still behind its button, so the button is pressed only when the field is not
    // shown.
    if (!app.isReachable(t.helpAndFeedback())) {
        if (!app.isShown(t.searchSettings())) {
            app.click(app.find(StandardLabels::searchFieldLabel(), QAccessible::PushButton));
        }
        app.type(t.searchSettings(), t.helpAndFeedback());
    }
    app.click(app.find(t.helpAndFeedback(), QAccessible::ListItem));
    // Returns straight after this press, without waiting for the tickets. Both callers go on by
    // finding the ticket's row.
    app.click(app.find(t.support(), QAccessible::ListItem));
}

// Qt Test calls the slot with the _data suffix first, then runs the slot of the same name once for
// each row it added. Every slot signs in for itself through runSignedIn, so none builds on what
// another left behind.
class TstSettingsJourney : public QObject
{
    Q_OBJECT
private slots:
    void themeLanguageAndSubPages_data() { Journey::addRows(); }
    void mainActions_data() { Journey::addRows(); }
    void mainActions();
    void supportReplyAnswerLost_data() { Journey::addRows(); }
    void supportReplyAnswerLost();
    void themeLanguageAndSubPages()
    {
        Journey::runSignedIn(
            QStringLiteral("settings"), 1, [&](Journey::App &app, const Journey::Row &row) {
                const AppLocalizations &t = app.l10n();
                app.click(app.find(t.settings(), QAccessible::PageTab));
                app.step("settings");

                // The dark theme and another language, applied at once.
                app.click(app.find(t.general(), QAccessible::ListItem));
                app.click(app.find(t.dark(), QAccessible::RadioButton));
                // The brightness may already read dark while the colours are still changing, so
                // the end of the animation is waited for too.
                app.waitFor(
                    [] {
                        return Theme::instance().brightness() == Brightness::dark &&
                               !Theme::instance().isAnimating();
                    },
                    "the dark theme");
                // The target always differs from the row's language, otherwise the waits below
                // would pass without any switch: a "de" row goes to "sq", and a "sq" row, like any
                // other, goes to "de".
                const QString target = row.language == QLatin1String("de") ? QStringLiteral("sq")
                                                                           : QStringLiteral("de");
                // Read before the switch, because the menu is opened while the app still speaks
                // the row's language.
                const QString targetName =
                    target == QLatin1String("de") ? t.german() : t.albanian();
                app.click(app.find(t.language(), QAccessible::ComboBox));
                app.click(app.find(targetName, QAccessible::MenuItem));
                app.waitFor([&] { return app.l10n().languageCode() == target; },
                            QStringLiteral("the app in %1").arg(target));
                // The localizations are asked for again here instead of through t: the word looked
                // for is the new language's, so this passes once the open page itself shows the
                // new texts.
                app.waitForName(app.l10n().dark());
                // The focus stays on the drop-down the language was chosen in.
                app.waitFor(
                    [] {
                        // No widget may have the focus, hence the null check first. The object
                        // name is compared because, unlike a label, it does not change with the
                        // language.
                        QWidget *focused = QApplication::focusWidget();
                        return focused &&
                               focused->objectName() == QLatin1String("settings-language") &&
                               focused->isVisible();
                    },
                    "the focus on the language drop-down");
                app.step("dark and in another language");
                app.waitFor(
                    [&] {
                        // The theme and the language are two changes and may come as several
                        // requests. Only the last one is read and it must carry both, so a request
                        // holding just the latest change would not do. The match is on the raw
                        // text without spaces, such as "language":"sq" for a switch to Albanian.
                        const auto saves = app.server().requestsTo("PUT", "/api/preferences");
                        return !saves.isEmpty() &&
                               saves.last().body.contains("\"theme_mode\":\"dark\"") &&
                               saves.last().body.contains(
                                   ("\"language\":\"" + target + "\"").toUtf8());
                    },
                    "the preferences saved");

                // Still so after quitting and starting again.
                app.restart();
                app.waitForShell();
                // Compared at once, with no wait: the saved theme and language have to be in force
                // by the time the shell is up. A failed comparison leaves this lambda, so the rest
                // of the journey is skipped.
                QCOMPARE(Theme::instance().brightness(), Brightness::dark);
                QCOMPARE(app.l10n().languageCode(), target);
                app.find(app.l10n().settings(), QAccessible::PageTab);
                app.waitFor(
                    [&] {
                        // A name ending in " EUR" is a price on a board card, so one match is
                        // enough to show that loads have arrived.
                        return !app.findAll([](const Journey::Control &c) {
                                       return c.name.endsWith(QLatin1String(" EUR"));
                                   })
                                    .isEmpty();
                    },
                    "the board loaded");
                app.step("started again dark");

                // Every sub-page opens beside the list (wide) or as a page of its own (narrow).
                const AppLocalizations &now = app.l10n();
                app.click(app.find(now.settings(), QAccessible::PageTab));
                // These names come from the localizations taken after the restart, so they are in
                // the target language and match the rows now on screen.
                const QStringList pages{now.activityLog(),   now.businessTools(),  now.general(),
                                        now.account(),       now.privacy(),        now.chats(),
                                        now.notifications(), now.helpAndFeedback()};
                for (const QString &page : pages) {
                    if (!app.isReachable(page)) {
                        // Further down the list: found through the settings search.
                        if (!app.isShown(now.searchSettings())) {
                            app.click(app.find(StandardLabels::searchFieldLabel(),
                                               QAccessible::PushButton));
                        }
                        app.type(now.searchSettings(), page);
                    }
                    app.click(app.find(page, QAccessible::ListItem));
                    // On a narrow window the page covers the list, and its back button is the sign
                    // that it opened. A wide window keeps the list beside the page, so there is
                    // nothing to go back from.
                    if (!app.wide()) {
                        app.waitForName(now.back());
                    }
                    app.step(QStringLiteral("page ") + page);
                    if (!app.wide()) {
                        app.click(app.find(now.back(), QAccessible::PushButton));
                        // The list slides back in before it takes presses.
                        app.waitUntilGone(now.back());
                        app.waitFor([&] { return TestSupport::drainPostedEvents(); }, "rest");
                        app.waitFor(
                            [&] {
                                // Looked up afresh on every poll, since the widgets can come and
                                // go while the page slides out. With no shade left at all, none_of
                                // is true and the list counts as back.
                                const auto shades =
                                    app.root().findChildren<QWidget *>(QStringLiteral("pageShade"));
                                return std::none_of(shades.begin(), shades.end(),
                                                    [](QWidget *w) { return w->isVisible(); });
                            },
                            "the list back in place");
                    }
                    // The search used to find a page is cleared for the next.
                    if (app.isShown(now.clearSearch())) {
                        app.click(app.find(now.clearSearch(), QAccessible::PushButton));
                    } else if (app.isShown(now.searchSettings()) &&
                               !app.textIn(now.searchSettings()).isEmpty()) {
                        // Reached when the field still holds text but shows no clear button. If
                        // the field is not shown either, nothing is done.
                        app.type(now.searchSettings(), QString());
                    }
                }
            });
    }
};

void TstSettingsJourney::mainActions()
{
    Journey::runSignedIn(
        QStringLiteral("settings_actions"), 1, [&](Journey::App &app, const Journey::Row &) {
            const AppLocalizations &t = app.l10n();
            openSupport(app);
            // The ticket opens from its row (its second line: the narrow header floats over the
            // first row's title while it settles).
            app.click(app.find(QStringLiteral("SUP-000002\nOpen - Normal")));
            app.type(QStringLiteral("Reply to support"),
                     QStringLiteral("The VAT number is DE123456789."));
            app.step("support reply");
            app.click(app.find(t.sendMessage(), QAccessible::PushButton));
            app.waitFor(
                [&] {
                    // Exactly one request is asked for, so a reply sent twice by then would keep
                    // the wait from passing. Just the number is searched for, which leaves the
                    // check independent of how the sentence around it is encoded.
                    const auto sent =
                        app.server().requestsTo("POST", "/api/support/tickets/2/messages");
                    return sent.size() == 1 && sent.first().body.contains("DE123456789");
                },
                "the reply sent to the ticket");
            app.waitForName(QStringLiteral("The VAT number is DE123456789."));
            app.step("support replied");

            // Feedback: the rail's entry wide, Help and feedback's page narrow.
            if (app.wide()) {
                app.click(app.find(t.feedback(), QAccessible::PageTab));
            } else {
                // Back to the tickets first, then to the help page.
                app.click(app.find(t.back(), QAccessible::PushButton));
                // Two pages lie above the help page, and both are left by a button with the same
                // name. Waiting for the reply field to go and the slide to end keeps the second
                // press from landing on the ticket's own button.
                app.waitUntilGone(QStringLiteral("Reply to support"));
                app.waitFor([&] { return TestSupport::animationsSettled(&app.root()); },
                            "the tickets in place");
                app.step("support tickets again");
                app.click(app.find(t.back(), QAccessible::PushButton));
                app.waitFor([&] { return app.isReachable(t.feedback()); }, "the help page again");
                app.waitFor([&] { return TestSupport::animationsSettled(&app.root()); },
                            "the help page in place");
                app.click(app.find(t.feedback(), QAccessible::ListItem));
            }
            app.click(app.find(t.sendFeedback(), QAccessible::PushButton));
            app.waitFor([&] { return TestSupport::animationsSettled(&app.root()); },
                        "the feedback form open");
            app.type(QStringLiteral("Subject"), QStringLiteral("Dark board cards"));
            // The role narrows the match to the text field. The click has to come first, because
            // typeInFocus writes to whatever holds the focus.
            app.click(app.find(QStringLiteral("Feedback"), QAccessible::EditableText));
            app.typeInFocus(QStringLiteral("The price could be larger on the cards."));
            app.step("feedback written");
            app.click(app.find(QStringLiteral("Submit"), QAccessible::PushButton));
            app.waitFor(
                [&] { return app.server().requestsTo("POST", "/api/feedback").size() == 1; },
                "the feedback sent");
            // Taking the first request is fine here, as the wait above passed only with exactly
            // one in the list.
            QVERIFY(app.server()
                        .requestsTo("POST", "/api/feedback")
                        .first()
                        .body.contains("Dark board cards"));
            app.waitForName(QStringLiteral("Dark board cards"));
            app.step("feedback sent");
        });
}

// The server stores a support reply and the connection breaks before its answer: the reply
// is in the ticket once, and the field does not offer it for another send.
void TstSettingsJourney::supportReplyAnswerLost()
{
    Journey::runSignedIn(
        QStringLiteral("support_answer_lost"), 1, [&](Journey::App &app, const Journey::Row &) {
            const AppLocalizations &t = app.l10n();
            openSupport(app);
            app.click(app.find(QStringLiteral("SUP-000002\nOpen - Normal")));
            const QString path = QStringLiteral("/api/support/tickets/2/messages");
            // Set before the reply is sent, so that it applies to that very request. The same path
            // is used below to wait for the request's end and to count the sends.
            app.server().dropAnswerOf(QStringLiteral("POST"), path);
            const QString text = QStringLiteral("The VAT number is DE123456789.");
            app.type(QStringLiteral("Reply to support"), text);
            app.click(app.find(t.sendMessage(), QAccessible::PushButton));
            app.waitForName(text);
            app.waitFor([&] { return app.textIn(QStringLiteral("Reply to support")).isEmpty(); },
                        "the reply field emptied");
            app.step("support reply sent, its answer lost");
            // Qt's own resend would come before the request's reply ends.
            app.waitFor(
                [&] { return TestSupport::repliesToPathEnded(app.state().api().client(), path); },
                "the reply's request ended");
            // Counted only now that the request has ended; earlier, a resend could still have
            // followed and gone unnoticed.
            QCOMPARE(app.server().requestsTo("POST", path).size(), 1);
            // Checked a second time because the failed request could have put the text back into
            // the field after it was first emptied.
            QCOMPARE(app.textIn(QStringLiteral("Reply to support")), QString());
            // A locally shown copy beside the stored one would give 2 here.
            QCOMPARE(app.findAll([&](const Journey::Control &c) { return c.name == text; }).size(),
                     1);
        });
}

// Stands inside the namespace, so the class needs no qualifier. The moc output is included after
// it because the class is declared in a .cpp, and that output needs the complete class before it.
VARNEL_TEST_MAIN(TstSettingsJourney)

} // namespace tst_settings_journey

#include "tst_settings_journey.moc"
