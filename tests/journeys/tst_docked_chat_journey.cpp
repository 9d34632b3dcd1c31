// Closing the chats and opening a chat again, three times over: the chat on screen has one
// composer, and what is typed there goes to that chat. Wide, the chats are the board's docked
// panel; narrow, the chats section.
#include "core/state/app_state.h"
#include "devserver/dev_server.h"
#include "journeys/journey.h"
#include "root/varnel_app.h"
#include "shared/standard_labels.h"
#include "support/test_support.h"

#include <QTest>

namespace tst_docked_chat_journey {

namespace {
// The conversation tiles on screen, top to bottom.
QList<Journey::Control> tiles(Journey::App &app)
{
    QList<Journey::Control> out = app.findAll([](const Journey::Control &c) {
        return c.role == QAccessible::ListItem && c.widget &&
               c.widget->objectName() == QLatin1String("conversation-tile");
    });
    // The rounds below pick tiles by index, so the list is put in screen order by top edge; tiles
    // with equal tops keep the order they were found in.
    std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) {
        return a.screenRect.top() < b.screenRect.top();
    });
    return out;
}

// Counts the controls whose accessible name is the message field's hint. A result above 1 means
// that an earlier conversation left its composer behind.
int composerCount(Journey::App &app)
{
    return int(app.findAll([&](const Journey::Control &c) {
                      return c.name == app.l10n().writePrivateMessage();
                  })
                   .size());
}
} // namespace

class TstDockedChatJourney : public QObject
{
    Q_OBJECT
private slots:
    void reopenedChatHasOneComposer_data() { Journey::addRows(); }
    // Round n opens the tile at index n, so each round leaves a different chat behind. The ids
    // gathered in `opened` then tell the chat on screen from the two before it when the message is
    // sent.
    void reopenedChatHasOneComposer()
    {
        Journey::runSignedIn(
            QStringLiteral("docked_chat"), 1, [&](Journey::App &app, const Journey::Row &) {
                const AppLocalizations &t = app.l10n();
                QList<qint64> opened;
                for (int round = 0; round < 3; ++round) {
                    if (app.wide()) {
                        // Close the docked panel, and open it again from the board's header.
                        app.click(app.find(StandardLabels::closeButtonTooltip(),
                                           QAccessible::PushButton));
                        app.waitUntilGone(t.searchChats());
                        app.step(QStringLiteral("panel closed %1").arg(round + 1));
                        app.click(app.find(t.chats(), QAccessible::PushButton));
                        // The panel opens on the chat it showed, with its one composer.
                        if (round > 0) {
                            app.waitForName(t.writePrivateMessage());
                            QCOMPARE(composerCount(app), 1);
                            QCOMPARE(app.state().activeChatId(),
                                     std::optional<qint64>(opened.last()));
                            app.step(QStringLiteral("panel opened again %1").arg(round + 1));
                            app.click(t.backToChats());
                        }
                    } else {
                        app.click(app.find(t.chats(), QAccessible::PageTab));
                    }
                    // Index `round` exists only once more than `round` tiles are there: the last
                    // round, 2, needs at least three chats.
                    app.waitFor([&] { return tiles(app).size() > round; }, "the chat list");
                    app.click(tiles(app).at(round));
                    app.waitForName(t.writePrivateMessage());
                    QCOMPARE(composerCount(app), 1);
                    // The id is dereferenced on the next line, so an empty optional has to end the
                    // run here.
                    QVERIFY(app.state().activeChatId());
                    opened.append(*app.state().activeChatId());
                    app.step(QStringLiteral("chat opened %1").arg(round + 1));
                    // Narrow, each round ends back on the first section with no chat active. Wide,
                    // the chat stays open, so the next round closes the panel on it.
                    if (!app.wide()) {
                        app.click(t.backToChats());
                        app.waitFor([&] { return !app.state().activeChatId(); }, "the chat list");
                        app.click(app.find(t.diruzada(), QAccessible::PageTab));
                    }
                }
                // The narrow loop ended outside the chats, so the third tile, the one of round 2,
                // is opened once more; wide, that chat is still on screen.
                if (!app.wide()) {
                    app.click(app.find(t.chats(), QAccessible::PageTab));
                    app.waitFor([&] { return tiles(app).size() > 2; }, "the chat list");
                    app.click(tiles(app).at(2));
                    app.waitForName(t.writePrivateMessage());
                }
                // Three distinct ids are needed: with a repeated one, the check on the other chats
                // could look at the very chat that was written to.
                QCOMPARE(QSet<qint64>(opened.begin(), opened.end()).size(), 3);
                const qint64 onScreen = opened.last();
                QCOMPARE(app.state().activeChatId(), std::optional<qint64>(onScreen));

                // Emptying the request log makes the counts below cover this one message only.
                app.server().clearLog();
                app.type(t.writePrivateMessage(), QStringLiteral("Sent to the chat on screen"));
                app.click(t.sendMessage());
                const QString path = QStringLiteral("/api/chats/%1/messages").arg(onScreen);
                app.waitFor([&] { return app.server().requestsTo("POST", path).size() == 1; },
                            "the message sent to the chat on screen");
                // The first two ids are the chats of rounds 0 and 1. They are checked after the
                // send has reached the server, since before it their logs would be empty in any
                // case.
                for (const qint64 other : opened.mid(0, 2)) {
                    QVERIFY(
                        app.server()
                            .requestsTo("POST", QStringLiteral("/api/chats/%1/messages").arg(other))
                            .isEmpty());
                }
                app.waitForName(QStringLiteral("Sent to the chat on screen"));
                app.step("message in the chat on screen");
            });
    }
};

VARNEL_TEST_MAIN(TstDockedChatJourney)

} // namespace tst_docked_chat_journey

#include "tst_docked_chat_journey.moc"
