// Signing in at scale, as the app does it: the root app with its real realtime client,
// against the stand-in server with the large seed (20,000 loads and vehicles, 1,000 chats).
// From the moment the approved QR code's redeem is answered to the first painted frame of the
// board with its cards (goal 1.5 s), with the phases in between and how much of that time
// went to waiting on the realtime connection. Then a dropped socket: how many channel
// authorisations and chat syncs were in flight at most (goal 8) and how long until every chat
// was synced again.
//
// The stand-in server runs in this process and the app in a child process of the same
// program, as a real server runs elsewhere: the stand-in's own work (it finds records by
// scanning its lists) then takes no time from the app's event loop, though the server's
// answers still take their time. The machine is shared, so the figures are noisy. Fails when
// the app's own part (after the stand-in's last answer) takes more than twice the goal, or
// more than 8 requests were in flight.

#include "bench_main.h"
#include "core/realtime/websocket_realtime_service.h"
#include "core/services/notification_service.h"
#include "core/state/app_state.h"
#include "devserver/board_seed.h"
#include "devserver/dev_routes.h"
#include "devserver/dev_server.h"
#include "devserver/qr_sessions.h"
#include "devserver/realtime_endpoint.h"
#include "features/board/post_cards.h"
#include "platform/key_value_store.h"
#include "platform/secure_store.h"
#include "platform/system_theme.h"
#include "root/varnel_app.h"
#include "support/test_support.h"
#include "ui/kit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QWebSocket>
#include <algorithm>
#include <cstdio>
#include <optional>

namespace bench_sign_in {

namespace {

// The first paint of a board card, wherever it happens.
class FirstCardPaint : public QObject
{
public:
    explicit FirstCardPaint(QElapsedTimer &clock) : _clock(clock) {}
    std::optional<qint64> at;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!at && event->type() == QEvent::Paint && qobject_cast<LoadCard *>(watched)) {
            at = _clock.elapsed();
        }
        return false;
    }

private:
    QElapsedTimer &_clock;
};

int openReplies(const QObject *owner, const QString &pathStart)
{
    int open = 0;
    for (const QNetworkReply *reply : owner->findChildren<QNetworkReply *>()) {
        open += !reply->isFinished() && reply->url().path().startsWith(pathStart) ? 1 : 0;
    }
    return open;
}

// Runs the event loop until done() or the time-out; false on time-out.
template <class Done> bool runUntil(Done done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

double seconds(qint64 ms)
{
    return double(ms) / 1000.0;
}

} // namespace

RealtimeSettings realtimeSettings(const QString &baseUrl, int port)
{
    RealtimeSettings settings;
    settings.apiBaseUrl = baseUrl;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = port;
    settings.scheme = QStringLiteral("ws");
    // The back-off before a reconnection is not what is measured.
    settings.reconnectUnit = std::chrono::milliseconds(1);
    return settings;
}

// A start of the app with a stored token: from its creation to the first painted card, and
// how long of that it waited on realtime after the full refresh was in.
std::optional<qint64> measureRestart(const QString &baseUrl, int port, MemorySecureStore &secure,
                                     MemoryKeyValueStore &local)
{
    auto realtimeOwned =
        std::make_unique<WebSocketRealtimeService>(realtimeSettings(baseUrl, port));
    WebSocketRealtimeService *realtime = realtimeOwned.get();
    AppStatePlatform platform;
    platform.localStore = &local;
    auto *systemTheme = new FixedSystemTheme(false);
    QElapsedTimer clock;
    clock.start();
    FirstCardPaint paint(clock);
    qApp->installEventFilter(&paint);
    VarnelApp root(std::make_unique<ApiClient>(baseUrl, &secure), std::move(realtimeOwned),
                   std::make_unique<InertNotificationService>(), platform, systemTheme);
    systemTheme->setParent(&root);
    root.resize(1500, 900);
    root.show();
    AppState &state = root.state();
    std::optional<qint64> listsIn;
    int authBefore = 0;
    QObject::connect(&state, &AppState::changed, [&] {
        if (!listsIn && !state.loads().isEmpty()) {
            listsIn = clock.elapsed();
        }
    });
    QObject::connect(realtime->findChild<QNetworkAccessManager *>(),
                     &QNetworkAccessManager::finished,
                     [&](QNetworkReply *) { authBefore += paint.at ? 0 : 1; });
    const bool painted = runUntil([&] { return paint.at.has_value(); }, 180000);
    qApp->removeEventFilter(&paint);
    if (!painted) {
        std::printf("the restarted app never painted a card\n");
        return std::nullopt;
    }
    const qint64 lists = listsIn.value_or(*paint.at);
    std::printf("start with a stored token to the first painted board frame: %.2f s (goal "
                "1.5 s); the full refresh was in after %.2f s, the board waited %.2f s more "
                "(%.0f %% of the time), %d channel authorisations were answered before it\n",
                seconds(*paint.at), seconds(lists), seconds(*paint.at - lists),
                100.0 * double(*paint.at - lists) / double(std::max<qint64>(*paint.at, 1)),
                authBefore);
    return *paint.at;
}

int runClient(const QString &baseUrl, int port)
{
    auto realtimeOwned =
        std::make_unique<WebSocketRealtimeService>(realtimeSettings(baseUrl, port));
    WebSocketRealtimeService *realtime = realtimeOwned.get();
    MemorySecureStore secure;
    MemoryKeyValueStore local;
    auto apiOwned = std::make_unique<ApiClient>(baseUrl, &secure);
    ApiClient *api = apiOwned.get();
    AppStatePlatform platform;
    platform.localStore = &local;
    platform.timings.qrPollInterval = std::chrono::milliseconds(50);
    auto *systemTheme = new FixedSystemTheme(false);
    auto rootOwned = std::make_unique<VarnelApp>(std::move(apiOwned), std::move(realtimeOwned),
                                                 std::make_unique<InertNotificationService>(),
                                                 platform, systemTheme);
    VarnelApp &root = *rootOwned;
    systemTheme->setParent(&root);
    root.resize(1500, 900);
    root.show();
    AppState &state = root.state();

    QElapsedTimer clock;
    clock.start();
    FirstCardPaint paint(clock);
    qApp->installEventFilter(&paint);
    std::optional<qint64> redeemed, userIn, listsIn, firstAuth, channelsIn, lastAnswer;
    int authRequests = 0;
    int authBefore = 0;
    int mostAuth = 0;
    int mostSyncs = 0;
    int synced = 0;
    const auto isSync = [](const QUrl &url) {
        const QString path = url.path();
        return path.startsWith(QLatin1String("/api/chats/")) && path.count(QLatin1Char('/')) == 3;
    };
    // What the app sends, seen as it is sent (the requests in flight are counted then) and as
    // its answers come.
    QObject::connect(api->client(), &QNetworkAccessManager::finished, [&](QNetworkReply *reply) {
        if (reply->url().path().endsWith(QLatin1String("/redeem"))) {
            redeemed = clock.elapsed();
        } else if (isSync(reply->url())) {
            ++synced;
        }
        if (redeemed && !listsIn) {
            lastAnswer = clock.elapsed();
        }
    });
    // In flight, counted as each answer comes: the open ones and the one just finished.
    const auto openSyncs = [&] {
        int open = 0;
        for (const QNetworkReply *reply : api->client()->findChildren<QNetworkReply *>()) {
            open += !reply->isFinished() && isSync(reply->url()) ? 1 : 0;
        }
        return open;
    };
    QObject::connect(api->client(), &QNetworkAccessManager::finished, [&](QNetworkReply *reply) {
        if (isSync(reply->url())) {
            mostSyncs = std::max(mostSyncs, openSyncs() + 1);
        }
    });
    QObject::connect(&state, &AppState::changed, [&] {
        if (!userIn && state.user()) {
            userIn = clock.elapsed();
        }
        if (!listsIn && !state.loads().isEmpty()) {
            listsIn = clock.elapsed();
        }
    });
    QObject::connect(
        realtime->findChild<QNetworkAccessManager *>(), &QNetworkAccessManager::finished,
        [&](QNetworkReply *) {
            ++authRequests;
            firstAuth = firstAuth.value_or(clock.elapsed());
            mostAuth =
                std::max(mostAuth, openReplies(realtime, QStringLiteral("/broadcasting/auth")) + 1);
            if (!paint.at) {
                ++authBefore;
            }
        });

    // The parent approves the QR code the sign-in screen asked for.
    if (!runUntil([&] { return paint.at.has_value(); }, 180000)) {
        std::printf("the board never painted a card\n");
        return 1;
    }
    const qsizetype channels = state.chats().size() + 2;
    runUntil([&] { return realtime->subscribedChannels().size() >= channels; }, 180000);
    channelsIn = clock.elapsed();

    const qint64 start = redeemed.value_or(0);
    const qint64 toBoard = *paint.at - start;
    const qint64 refreshEnd = listsIn.value_or(*paint.at);
    // What the board waited for after its lists were in, while channels were authorised
    // (nothing, when realtime connects behind the board).
    const qint64 realtimeBeforeBoard =
        firstAuth ? std::max<qint64>(0, std::min(*paint.at, *channelsIn) -
                                            std::max(*firstAuth, refreshEnd))
                  : 0;
    std::printf("sign-in at scale: %lld loads, %lld vehicles, %lld chats\n",
                qint64(state.loads().size()), qint64(state.vehicles().size()),
                qint64(state.chats().size()));
    std::printf("  redeem answered to the user in the store: %.2f s\n",
                seconds(userIn.value_or(start) - start));
    std::printf("  user to the full refresh applied: %.2f s, of which the stand-in took %.2f s "
                "to answer (one request after the other) and the app %.2f s after the last "
                "answer\n",
                seconds(refreshEnd - userIn.value_or(start)),
                seconds(lastAnswer.value_or(refreshEnd) - userIn.value_or(start)),
                seconds(refreshEnd - lastAnswer.value_or(refreshEnd)));
    std::printf("  refresh applied to the first painted board frame: %.2f s\n",
                seconds(*paint.at - refreshEnd));
    std::printf("redeem to the first painted board frame: %.2f s (goal 1.5 s)\n", seconds(toBoard));
    std::printf("  waiting on realtime before that frame: %.2f s (%.0f %%); %d of %d channel "
                "authorisations were answered before it\n",
                seconds(realtimeBeforeBoard),
                toBoard > 0 ? 100.0 * double(realtimeBeforeBoard) / double(toBoard) : 0.0,
                authBefore, authRequests);
    std::printf("  every channel subscribed (behind the board): %.2f s after the redeem, "
                "at most %d authorisations in flight\n",
                seconds(*channelsIn - start), mostAuth);

    // A lost socket: the replay on the new one, then the catch-up of every chat.
    const int signInAuth = mostAuth;
    mostAuth = 0;
    mostSyncs = 0;
    synced = 0;
    const QString first = realtime->socketId().value_or(QString());
    QWebSocket *socket = realtime->findChild<QWebSocket *>();
    if (!socket) {
        std::printf("no realtime socket\n");
        return 1;
    }
    QElapsedTimer reconnect;
    reconnect.start();
    socket->abort();
    const int chats = int(state.chats().size());
    const bool replayed = runUntil(
        [&] {
            return realtime->connected() && realtime->socketId() != first &&
                   realtime->subscribedChannels().size() >= channels;
        },
        180000);
    const qint64 replayMs = reconnect.elapsed();
    const bool caughtUp = runUntil([&] { return synced >= chats; }, 300000);
    const qint64 syncedMs = reconnect.elapsed();
    std::printf("reconnect at scale: channels replayed in %.2f s (at most %d authorisations in "
                "flight), %d chats synced %.2f s after the socket was lost (at most %d syncs "
                "in flight; goal 8)\n",
                seconds(replayMs), mostAuth, synced, seconds(syncedMs), mostSyncs);
    if (!replayed || !caughtUp) {
        std::printf("the reconnection did not complete\n");
        return 1;
    }

    // The next start, with the token the sign-in stored: the launch screen until start-up
    // has ended, then the shell with the board.
    qApp->removeEventFilter(&paint);
    rootOwned.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!secure.values.contains(QStringLiteral("jwt"))) {
        std::printf("the sign-in stored no token to start with\n");
        return 1;
    }
    const std::optional<qint64> restartBoard = measureRestart(baseUrl, port, secure, local);
    if (!restartBoard) {
        return 1;
    }
    // The stand-in's answering time is not the app's: what fails is the app's own part.
    const qint64 appOwn = *paint.at - lastAnswer.value_or(*paint.at);
    const bool failed = appOwn > 3000 || signInAuth > 8 || mostAuth > 8 || mostSyncs > 8;
    return failed ? 1 : 0;
}

int runBench(int argc, char **argv)
{
    QStandardPaths::setTestModeEnabled(true);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Kit::initialise();
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--client")) {
        return runClient(args[2], args[3].toInt());
    }

    DevServer server;
    server.loadSeed(QStringLiteral("demo"));
    BoardSeed::addGenerated(server.data(), BoardSeed::largeSizes());
    server.start(0);
    // The phone approves every QR code the app asks for.
    QTimer phone;
    phone.setInterval(20);
    QObject::connect(&phone, &QTimer::timeout, [&] {
        if (boost::json::object *session = DevQrSessions::latest(server)) {
            if (DevQrSessions::status(*session) == QLatin1String("pending")) {
                DevQrSessions::approve(server, DevData::text(*session, "id"), 1);
            }
        }
    });
    phone.start();

    QProcess client;
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    int exitCode = -1;
    bool done = false;
    QObject::connect(&client, &QProcess::finished, &app, [&](int code, QProcess::ExitStatus st) {
        exitCode = st == QProcess::NormalExit ? code : -1;
        done = true;
    });
    // `benches bench_sign_in --client <server> <port>`.
    client.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("bench_sign_in"), QStringLiteral("--client"), server.baseUrl(),
                  QString::number(server.port())});
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    return exitCode;
}

VARNEL_BENCH_MAIN(runBench)

} // namespace bench_sign_in
