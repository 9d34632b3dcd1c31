// A staff member's day in the console: a user banned from a filtered Users list (the filter
// stays), then a look at the app as another user and back.
#include "core/state/app_state.h"
#include "devserver/dev_server.h"
#include "devserver/realtime_endpoint.h"
#include "journeys/journey.h"
#include "root/varnel_app.h"
#include "support/test_support.h"

#include <QTest>

namespace tst_staff_journey {

namespace {
// The actions button on the row that shows the name.
Journey::Control actionsFor(Journey::App &app, const QString &name)
{
    const Journey::Control label = app.find(name);
    const QList<Journey::Control> buttons = app.findAll(
        [](const Journey::Control &c) { return c.name == QLatin1String("User actions"); });
    const Journey::Control *best = nullptr;
    for (const Journey::Control &b : buttons) {
        const int dy = std::abs(b.screenRect.center().y() - label.screenRect.center().y());
        if (dy < 40 && (!best || dy < std::abs(best->screenRect.center().y() -
                                               label.screenRect.center().y()))) {
            best = &b;
        }
    }
    if (!best) {
        app.fail(QStringLiteral("no \"User actions\" beside \"%1\"").arg(name));
    }
    return *best;
}
} // namespace

class TstStaffJourney : public QObject
{
    Q_OBJECT
private slots:
    void banImpersonateAndReturn_data() { Journey::addRows(); }
    void banImpersonateAndReturn()
    {
        Journey::runSignedIn(
            QStringLiteral("staff"), 3, [&](Journey::App &app, const Journey::Row &row) {
                const AppLocalizations &t = app.l10n();
                // The console: the rail's Admin entry wide, Administration in Settings narrow.
                if (app.wide()) {
                    app.click(app.find(t.admin(), QAccessible::PageTab));
                } else {
                    app.click(app.find(t.settings(), QAccessible::PageTab));
                    app.click(app.find(t.administration()));
                }
                app.click(app.find(QStringLiteral("Users"), QAccessible::PageTab));
                app.waitForName(QStringLiteral("Besnik Gashi"));
                app.step("users");

                // Only Alpentrans' people.
                app.type(QStringLiteral("Search users"), QStringLiteral("Alpentrans"));
                app.waitUntilGone(QStringLiteral("Miriam Vogel"));
                app.find(QStringLiteral("Besnik Gashi"));
                app.step("users of Alpentrans");

                // Besnik Gashi banned for a week from that list.
                app.click(actionsFor(app, QStringLiteral("Besnik Gashi")));
                app.click(app.find(QStringLiteral("Ban user"), QAccessible::MenuItem));
                app.waitForName(QStringLiteral("Reason"));
                app.type(QStringLiteral("Reason"), QStringLiteral("Fake loads posted"));
                app.step("ban reason");
                app.click(app.find(QStringLiteral("Ban"), QAccessible::PushButton));
                app.waitForName(QStringLiteral("Besnik Gashi banned."));
                QCOMPARE(app.server().requestsTo("POST", "/api/admin/users/4/ban").size(), 1);
                app.step("banned");
                // The list came back filtered as it was.
                app.waitFor(
                    [&] { return app.server().requestsTo("GET", "/api/admin/users").size() >= 2; },
                    "the users loaded again");
                TestSupport::drainPostedEvents();
                QCOMPARE(app.textIn(QStringLiteral("Search users")), QStringLiteral("Alpentrans"));
                app.find(QStringLiteral("Besnik Gashi"));
                QVERIFY(!app.isShown(QStringLiteral("Miriam Vogel")));
                app.step("filter kept");

                // Logged in as Arben Krasniqi for a look, then back to the console.
                app.click(actionsFor(app, QStringLiteral("Arben Krasniqi")));
                app.click(app.find(QStringLiteral("Log in as user"), QAccessible::MenuItem));
                app.type(QStringLiteral("Reason (minimum 10 characters)"),
                         QStringLiteral("Checking a reported board problem"));
                app.type(QStringLiteral("Administrator 2FA code"), QStringLiteral("482913"));
                app.step("impersonation reason");
                app.click(app.find(QStringLiteral("Start session"), QAccessible::PushButton));
                app.waitFor([&] { return app.state().user() && app.state().user()->id == 1; },
                            "the app as Arben Krasniqi");
                // The app speaks the impersonated user's language now (Arben reads Albanian).
                app.waitFor([&] { return app.isShown(app.l10n().returnToAdmin()); },
                            "the banner's Return to admin");
                app.step("viewing as Arben");
                // Any warning fails the journey: a channel authorisation refused after the
                // return among them.
                const qsizetype authorisedBefore =
                    app.server()
                        .requestsTo(QStringLiteral("POST"), QStringLiteral("/broadcasting/auth"))
                        .size();
                app.click(app.find(app.l10n().returnToAdmin(), QAccessible::PushButton));
                app.waitFor([&] { return app.state().user() && app.state().user()->id == 3; },
                            "the app as Elira Hoxha again");
                app.waitFor([&] { return !app.isShown(app.l10n().returnToAdmin()); },
                            "the banner gone");
                // The staff member's own channel is listened to again.
                app.waitFor(
                    [&] {
                        return app.server()
                                   .realtime()
                                   .subscribers(QStringLiteral("private-user.3"))
                                   .size() == 1;
                    },
                    "the staff member's own channel subscribed");
                TestSupport::drainPostedEvents();
                // Asked for with the staff member's token only.
                const QList<DevRequest> authorisations = app.server().requestsTo(
                    QStringLiteral("POST"), QStringLiteral("/broadcasting/auth"));
                for (qsizetype i = authorisedBefore; i < authorisations.size(); ++i) {
                    if (authorisations[i].body.contains("private-user.3")) {
                        QCOMPARE(authorisations[i].userId, std::optional<qint64>(3));
                    }
                }
                QCOMPARE(app.l10n().languageCode(), row.language);
                app.step("back to admin");
            });
    }

    void replyToATicket_data() { Journey::addRows(); }
    void replyToATicket()
    {
        Journey::runSignedIn(
            QStringLiteral("staff support"), 3, [&](Journey::App &app, const Journey::Row &) {
                const AppLocalizations &t = app.l10n();
                if (app.wide()) {
                    app.click(app.find(t.admin(), QAccessible::PageTab));
                } else {
                    app.click(app.find(t.settings(), QAccessible::PageTab));
                    app.click(app.find(t.administration()));
                }
                // On a narrow window the console's tab row is scrolled: the arrow keys walk it
                // from the last tab in view, keeping the chosen tab in view.
                if (!app.isShown(QStringLiteral("Support"))) {
                    app.click(app.find(QStringLiteral("Payments"), QAccessible::PageTab));
                    for (int i = 0; i < 4 && !app.isShown(QStringLiteral("Support")); ++i) {
                        app.key(Qt::Key_Right);
                    }
                }
                app.click(app.find(QStringLiteral("Support"), QAccessible::PageTab));
                app.click(app.find(QStringLiteral("Cannot publish a load to Italy")));
                app.waitForName(QStringLiteral("Reply to the customer"));
                app.step("ticket");

                // On a narrow window too, the reply and its send button are not covered by
                // the console's tabs or the shell's bar.
                app.type(QStringLiteral("Reply to the customer"),
                         QStringLiteral("Italy is open again; please try once more."));
                app.step("reply written");
                app.click(app.find(QStringLiteral("Send"), QAccessible::Button));
                app.waitFor(
                    [&] {
                        return !app.server()
                                    .requestsTo("PUT", "/api/admin/support-tickets/22")
                                    .isEmpty();
                    },
                    "the reply sent");
                const DevRequest sent =
                    app.server().requestsTo("PUT", "/api/admin/support-tickets/22").first();
                QVERIFY2(sent.body.contains("Italy is open again; please try once more."),
                         sent.body.constData());
                app.waitFor(
                    [&] { return app.textIn(QStringLiteral("Reply to the customer")).isEmpty(); },
                    "the reply field emptied");
                app.step("reply sent");
                if (!app.wide()) {
                    // Back to the console's list.
                    app.click(app.find(QStringLiteral("Back"), QAccessible::Button));
                    app.waitUntilGone(QStringLiteral("Reply to the customer"));
                    app.find(QStringLiteral("Cannot publish a load to Italy"));
                    app.step("back to the tickets");
                }
            });
    }
};

VARNEL_TEST_MAIN(TstStaffJourney)

} // namespace tst_staff_journey

#include "tst_staff_journey.moc"
