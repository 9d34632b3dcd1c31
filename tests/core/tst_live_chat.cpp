// Two signed-in stores on the real WebSocket client against one stand-in server: what one
// user does in a shared chat reaches the other live, without a reload.

#include "core/app_state.h"
#include "core/notification_service.h"
#include "core/notification_sound_service.h"
#include "core/websocket_realtime_service.h"
#include "devserver/dev_server.h"
#include "platform/key_value_store.h"
#include "platform/passkey_client.h"
#include "platform/secure_store.h"
#include "support/test_support.h"

#include <QTest>
#include <memory>

namespace tst_live_chat {

namespace {

constexpr qint64 kChat = 401; // between user 1 (Alpentrans) and user 2 (Donau Freight)

class NoPush : public NotificationService
{
public:
    QCoro::Task<void> registerToken(ApiClient &) override { co_return; }
};

// One signed-in app: its client, realtime connection and store.
struct Client
{
    MemorySecureStore secure;
    MemoryKeyValueStore local;
    FakePasskeyClient passkeys;
    RecordingNotificationSoundService sounds;
    NoPush push;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<WebSocketRealtimeService> realtime;
    std::unique_ptr<AppState> state;

    Client(DevServer &server, qint64 userId)
    {
        RealtimeSettings settings;
        settings.apiBaseUrl = server.baseUrl();
        settings.host = QStringLiteral("127.0.0.1");
        settings.port = server.port();
        settings.scheme = QStringLiteral("ws");
        settings.readyTimeout = std::chrono::milliseconds(3000);
        realtime = std::make_unique<WebSocketRealtimeService>(settings);
        api = std::make_unique<ApiClient>(server.baseUrl(), &secure);
        AppStatePlatform platform;
        platform.localStore = &local;
        platform.passkeys = &passkeys;
        platform.sounds = &sounds;
        state = std::make_unique<AppState>(api.get(), &push, realtime.get(), platform);
        secure.values.insert(QStringLiteral("jwt"), server.issueToken(userId));
        TestSupport::await(state->bootstrap());
    }

    const ChatRoom *chat(qint64 id) const
    {
        for (const ChatRoom &room : state->chats()) {
            if (room.id == id) {
                return &room;
            }
        }
        return nullptr;
    }

    bool holds(qint64 chatId, const QString &body) const
    {
        const ChatRoom *room = chat(chatId);
        return room && std::any_of(room->messages.begin(), room->messages.end(),
                                   [&](const ChatMessage &m) { return m.body == body; });
    }
};

} // namespace

class TstLiveChat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void messageAndTypingReachTheOtherSide()
    {
        DevServer server;
        server.loadSeed(QStringLiteral("demo"));
        server.start(0);
        Client arben(server, 1);
        Client miriam(server, 2);
        QTRY_VERIFY(arben.realtime->connected() && miriam.realtime->connected());
        QVERIFY(arben.chat(kChat) && miriam.chat(kChat));
        const qint64 unreadBefore = arben.chat(kChat)->unreadCount;

        TestSupport::await(miriam.state->sendTyping(kChat, true));
        QTRY_COMPARE(arben.state->typingNamesForChat(kChat).size(), 1);
        QVERIFY(miriam.state->typingNamesForChat(kChat).isEmpty());

        const QString body = QStringLiteral("Truck is loaded, leaving Munich now.");
        TestSupport::await(miriam.state->sendMessage(kChat, body));
        QVERIFY(miriam.holds(kChat, body));
        QTRY_VERIFY(arben.holds(kChat, body));
        QCOMPARE(arben.chat(kChat)->unreadCount, unreadBefore + 1);
        QCOMPARE(arben.sounds.played, QList({NotificationSoundService::Sound::alert}));
        // Own messages are not announced to the sender.
        QVERIFY(miriam.sounds.played.isEmpty());

        TestSupport::await(miriam.state->sendTyping(kChat, false));
        QTRY_VERIFY(arben.state->typingNamesForChat(kChat).isEmpty());
    }
};

VARNEL_TEST_MAIN(TstLiveChat)

} // namespace tst_live_chat

#include "tst_live_chat.moc"
