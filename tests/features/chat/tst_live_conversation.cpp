// Two signed-in apps on the real WebSocket client against one stand-in server, each with
// the conversation open: what one types and sends through the composer reaches the other
// live (the typing line, the message, its read mark on the server, an edit).

#include "base/clock.h"
#include "core/realtime/websocket_realtime_service.h"
#include "core/services/notification_service.h"
#include "core/state/app_state.h"
#include "devserver/dev_server.h"
#include "devserver/realtime_endpoint.h"
#include "features/chat/conversation_bars.h"
#include "features/chat/conversation_pane.h"
#include "features/chat/message_bubble.h"
#include "features/chat/message_composer.h"
#include "features/chat/message_list.h"
#include "platform/file_dialogs.h"
#include "platform/key_value_store.h"
#include "platform/notification_sound_service.h"
#include "platform/passkey_client.h"
#include "platform/secure_store.h"
#include "support/live_client.h"
#include "support/test_support.h"
#include "ui/text_field.h"

#include <QTest>
#include <QTextEdit>
#include <memory>

namespace tst_live_conversation {

namespace {

constexpr qint64 kChat = 401; // between user 1 (Alpentrans) and user 2 (Donau Freight)

// One signed-in app with the chat open in a conversation pane.
struct Client : TestSupport::LiveClient
{
    MemoryFileDialogs dialogs;
    ManualKitClock kitClock;
    QWidget window;
    ConversationPane *pane = nullptr;

    Client(DevServer &server, qint64 userId) : LiveClient(server, userId)
    {
        state->selectChat(kChat);
        window.resize(800, 700);
        pane = new ConversationPane(*state, dialogs, *Clock::system(), &window);
        pane->setKitClock(&kitClock);
        pane->setGeometry(0, 0, 800, 700);
        window.show();
    }

    std::optional<ChatMessage> find(const QString &body) const
    {
        for (const ChatRoom &room : state->chats()) {
            for (const ChatMessage &m : room.messages) {
                if (room.id == kChat && m.body == body) {
                    return m;
                }
            }
        }
        return std::nullopt;
    }
};

} // namespace

class TstLiveConversation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typingMessageReadMarkAndEditReachTheOtherSide()
    {
        DevServer server;
        server.loadSeed(QStringLiteral("demo"));
        server.start(0);
        Client arben(server, 1);
        Client miriam(server, 2);
        // The sessions subscribe their channels behind the start: both listen to the chat.
        const QString channel = QStringLiteral("private-chat.%1").arg(kChat);
        QTRY_COMPARE(server.realtime().subscribers(channel).size(), 2);
        QVERIFY(QTest::qWaitForWindowExposed(&miriam.window));
        const QString starter = miriam.pane->contextBox()->secondLine();

        // Arben types: Miriam's context box says so, and stops saying so when he stops.
        QTextEdit *editor = arben.pane->composer()->field()->textEdit();
        editor->setFocus();
        QTest::keyClicks(editor, QStringLiteral("Truck is loaded"));
        QTRY_VERIFY(miriam.pane->contextBox()->showsTyping());
        QCOMPARE(miriam.pane->contextBox()->secondLine(),
                 QStringLiteral("Arben Krasniqi is typing..."));
        arben.kitClock.advance(MessageComposer::kTypingIdleMs);
        QTRY_VERIFY(!miriam.pane->contextBox()->showsTyping());
        QCOMPARE(miriam.pane->contextBox()->secondLine(), starter);

        // Enter sends; the message shows in Miriam's open chat, which she marks read.
        server.clearLog();
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(miriam.find(QStringLiteral("Truck is loaded")));
        const ChatMessage sent = *miriam.find(QStringLiteral("Truck is loaded"));
        QTRY_VERIFY(miriam.pane->messageList()->bubbleFor(sent.id));
        MessageBubble *bubble = miriam.pane->messageList()->bubbleFor(sent.id);
        QVERIFY(!bubble->state().isMine);
        QCOMPARE(bubble->content().text, QStringLiteral("Truck is loaded"));
        // requestsTo builds a new list on each call: both ends come from the same one.
        const auto miriamMarkedRead = [&server] {
            const QList<DevRequest> marks =
                server.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/chats/401/read"));
            return std::any_of(marks.cbegin(), marks.cend(),
                               [](const DevRequest &r) { return r.userId == 2; });
        };
        QTRY_VERIFY(miriamMarkedRead());
        // Miriam can see the message (and mark it read) before the answer to Arben's send
        // has reached Arben's client: his bubble takes the server's id from that answer.
        QTRY_VERIFY(arben.pane->messageList()->bubbleFor(sent.id));
        QVERIFY(arben.pane->messageList()->bubbleFor(sent.id)->state().isMine);

        // An edit shows on the other side with its mark.
        TestSupport::await(
            arben.state->editMessage(sent.id, QStringLiteral("Truck is loaded, 22 t")));
        QTRY_VERIFY(miriam.pane->messageList()->bubbleFor(sent.id) &&
                    miriam.pane->messageList()->bubbleFor(sent.id)->content().edited);
        QCOMPARE(miriam.pane->messageList()->bubbleFor(sent.id)->content().text,
                 QStringLiteral("Truck is loaded, 22 t"));
    }
};

VARNEL_TEST_MAIN(TstLiveConversation)

} // namespace tst_live_conversation

#include "tst_live_conversation.moc"
