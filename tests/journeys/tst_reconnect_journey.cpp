// The server goes away in the middle of a session and comes back: the app connects again by
// itself, and what the user typed meanwhile is still there and goes out once it can.
#include "core/realtime/realtime_service.h"
#include "core/state/app_state.h"
#include "devserver/dev_routes.h"
#include "devserver/dev_server.h"
#include "devserver/realtime_endpoint.h"
#include "journeys/journey.h"
#include "root/varnel_app.h"
#include "support/test_support.h"
#include "ui/overlay_host.h"

#include <QTest>

namespace tst_reconnect_journey {

class TstReconnectJourney : public QObject
{
    Q_OBJECT
private slots:
    void serverAwayAndBack_data() { Journey::addRows(); }
    void serverAwayAndBack()
    {
        Journey::runSignedIn(
            QStringLiteral("reconnect"), 1, [&](Journey::App &app, const Journey::Row &) {
                const AppLocalizations &t = app.l10n();
                app.waitFor([&] { return app.state().realtime().connected(); },
                            "realtime connected");

                // A chat with Miriam Vogel, with a message begun.
                if (!app.wide()) {
                    app.click(app.find(t.chats(), QAccessible::PageTab));
                }
                // (a row is named by all it shows, its title first)
                const auto rows = [&app] {
                    return app.findAll([](const Journey::Control &c) {
                        return c.role == QAccessible::ListItem &&
                               c.name.startsWith(
                                   QStringLiteral("Donau Freight GmbH - Miriam Vogel, "));
                    });
                };
                app.waitFor([&] { return !rows().isEmpty(); }, "a chat with Miriam Vogel");
                app.click(rows().first());
                app.waitForName(t.writePrivateMessage());
                const qint64 chatId = app.state().activeChatId().value_or(0);
                QVERIFY(chatId != 0);
                const QString first = QStringLiteral("Is the ramp free on Monday?");
                app.type(t.writePrivateMessage(), first);
                app.step("typing");

                const QString whole = first + QStringLiteral(" Or Tuesday?");
                const QString path = QStringLiteral("/api/chats/%1/messages").arg(chatId);
                {
                    Journey::ExpectedWarnings away;
                    app.server().goAway();
                    app.waitFor([&] { return !app.state().realtime().connected(); },
                                "the app to notice the server is gone");
                    // The user goes on typing and presses send: the message cannot go, and the
                    // composer keeps every word.
                    app.type(t.writePrivateMessage(), QStringLiteral(" Or Tuesday?"), false);
                    app.click(t.sendMessage());
                    app.waitFor(
                        [&] { return OverlayHost::of(&app.root())->currentSnackBar() != nullptr; },
                        "the failed send to be reported");
                    QCOMPARE(app.textIn(t.writePrivateMessage()), whole);
                    app.step("server away, text kept");

                    QVERIFY(app.server().comeBack());
                    app.waitFor([&] { return app.state().realtime().connected(); },
                                "realtime connected again by itself", 20000);
                    app.waitFor([&] { return app.server().realtime().openCount() == 1; },
                                "one socket open again");
                    // What was logged meanwhile is the refused connections, nothing else.
                    for (const QString &line : away.lines()) {
                        QVERIFY2(line.contains(app.server().origin()), qPrintable(line));
                    }
                }
                app.step("server back");
                QCOMPARE(app.textIn(t.writePrivateMessage()), whole);

                // Sent now, the whole text arrives; the other side's answer comes live again.
                app.server().clearLog();
                app.click(t.sendMessage());
                app.waitFor([&] { return app.server().requestsTo("POST", path).size() == 1; },
                            "the message sent once the server is back");
                QVERIFY(
                    app.server().requestsTo("POST", path).first().body.contains(whole.toUtf8()));
                app.waitFor([&] { return app.textIn(t.writePrivateMessage()).isEmpty(); },
                            "the composer emptied by the send");

                Journey::RestUser miriam(app.server(),
                                         DevData::text(*app.server().user(2), "phone"));
                miriam.sendMessage(chatId, QStringLiteral("Monday works."));
                app.waitForName(QStringLiteral("Monday works."));
                app.step("answer after the reconnection");
            });
    }
};

VARNEL_TEST_MAIN(TstReconnectJourney)

} // namespace tst_reconnect_journey

#include "tst_reconnect_journey.moc"
