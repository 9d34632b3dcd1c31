// The desktop channel service against a host stand-in, the notification sounds and the
// push-token registration.
#include "core/api/api_client.h"
#include "core/services/channel_desktop_integration_service.h"
#include "core/services/push_notification_service.h"
#include "devserver/dev_server.h"
#include "messaging/messenger_link.h"
#include "messaging/method_channel.h"
#include "platform/notification_sound_service.h"
#include "platform/push_messaging.h"
#include "platform/secure_store.h"
#include "support/test_support.h"

#include <QFile>
#include <QSoundEffect>
#include <QTest>

namespace tst_desktop_services {

namespace {

// What the host side of the channel saw, one "method argument" text per call. It answers
// as the host does: the start-at-login value as it is after the change (false once it is
// deleted), the tray flag as stored, true for the badge and the toast.
struct HostStandIn
{
    // The handler captures this object's address, so an instance must stay where it was built
    // while its channel can receive calls. It must also not outlive the link whose host side it
    // listens on.
    explicit HostStandIn(MessengerLink &link)
        : channel(QString::fromLatin1(ChannelDesktopIntegrationService::kChannelName),
                  &link.hostSide())
    {
        channel.setMethodCallHandler([this](const MethodCall &call, const MethodReply &reply) {
            // Recorded before any answer is chosen, so a call that is then refused or answered
            // with an error still counts as seen.
            calls.append(call.method + QLatin1Char(' ') + call.arguments.debugText());
            arguments.append(call.arguments);
            // This check comes first: a method listed in `unknown` and also named in `errorOn` is
            // answered as not implemented.
            if (unknown.contains(call.method)) {
                reply.notImplemented();
            } else if (call.method == errorOn) {
                reply.error(QStringLiteral("invalid_arguments"),
                            QStringLiteral("Expected a boolean tray value."));
            } else if (call.method == QLatin1String("setLaunchAtStartup")) {
                // A registry that refuses the write leaves no value: the answer is false.
                reply.success(
                    StandardValue(call.arguments.toBool().value_or(false) && registryWritable));
            } else if (call.method == QLatin1String("setMinimizeToTray")) {
                // An argument that is not a boolean would be echoed as false.
                reply.success(StandardValue(call.arguments.toBool().value_or(false)));
            } else {
                reply.success(StandardValue(true));
            }
        });
    }

    MethodChannel channel;
    QStringList calls;
    // The raw values are kept beside the texts so that a test can also check the kind of an
    // argument, such as Int32 against Int64.
    QList<StandardValue> arguments;
    QStringList unknown;
    // Names the one method answered with an error. Left as constructed it matches no method, so no
    // call fails.
    QString errorOn;
    // When false, the start-at-login answer is false whatever was asked: a request for true is
    // and-ed with this flag.
    bool registryWritable = true;
};

AppPreferences preferences(bool startAtLogin, bool minimizeToTray)
{
    AppPreferences p;
    p.startAtLogin = startAtLogin;
    p.minimizeToSystemTray = minimizeToTray;
    return p;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in `_data` supplies the
// rows for the slot it is named after. The tests build their own link, host and service, so they
// share nothing except the log hook's global pointer.
class TestDesktopServices : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void desktopCalls_data();
    void desktopCalls();
    void notificationArguments_data();
    void notificationArguments();
    void failuresOnlyLog_data();
    void failuresOnlyLog();
    void answerAfterTheServiceIsGone_data();
    void answerAfterTheServiceIsGone();

    void soundsPlayOnlyWhenEnabled();
    void soundsUseTheirOwnAssets_data();
    void soundsUseTheirOwnAssets();

    void pushRegistration_data();
    void pushRegistration();
};

// The operation number picks the switch case in desktopCalls(), so a new row needs a matching case
// there. The texts are what HostStandIn records: method, blank, argument.
void TestDesktopServices::desktopCalls_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<QStringList>("calls");

    QTest::newRow("badge") << 0 << QStringList{"setUnreadBadge 7"};
    QTest::newRow("badge zero is sent too") << 1 << QStringList{"setUnreadBadge 0"};
    // 5000000000 is above 2147483647, the largest signed 32-bit value, so the count has to travel
    // as a 64-bit integer, which the debug text marks with a trailing L.
    QTest::newRow("badge beyond 32 bits") << 2 << QStringList{"setUnreadBadge 5000000000L"};
    // A false answer is an answer: the tray setting still follows.
    QTest::newRow("preferences, in order")
        << 3 << QStringList{"setLaunchAtStartup false", "setMinimizeToTray true"};
    QTest::newRow("preferences, both off")
        << 4 << QStringList{"setLaunchAtStartup false", "setMinimizeToTray false"};
    QTest::newRow("preferences, registry refuses")
        << 5 << QStringList{"setLaunchAtStartup true", "setMinimizeToTray true"};
}

namespace {
// A Qt message handler is a plain function without captured state, so the list it appends to is
// reached through this pointer. It is null whenever no DesktopLines is alive.
QStringList *desktopLines = nullptr;
// Lines are only collected here and not passed on to the previous handler, so nothing logged in
// any category is printed while this handler is installed.
void keepDesktopLines(QtMsgType, const QMessageLogContext &context, const QString &text)
{
    if (desktopLines && context.category == QLatin1String("varnel.desktop")) {
        desktopLines->append(text);
    }
}

// Keeps the lines of the desktop category while it lives.
class DesktopLines
{
public:
    // `lines` is declared before `_previous` and therefore exists before the handler goes in. A
    // message arriving before the pointer is set is dropped by the null check.
    DesktopLines() : _previous(qInstallMessageHandler(keepDesktopLines)) { desktopLines = &lines; }
    // The pointer goes back to null, not to an earlier instance's list, so instances must not be
    // nested: the outer one would stop collecting.
    ~DesktopLines()
    {
        qInstallMessageHandler(_previous);
        desktopLines = nullptr;
    }
    // A copy would restore the handler a second time, and the global pointer would still refer to
    // the list of the first object.
    DesktopLines(const DesktopLines &) = delete;
    DesktopLines &operator=(const DesktopLines &) = delete;

    QStringList lines;

private:
    QtMessageHandler _previous;
};
} // namespace

void TestDesktopServices::desktopCalls()
{
    QFETCH(int, operation);
    QFETCH(QStringList, calls);
    DesktopLines desktop;
    const QStringList &lines = desktop.lines;
    MessengerLink link;
    HostStandIn host(link);
    ChannelDesktopIntegrationService service(&link.appSide());
    switch (operation) {
    case 0:
        TestSupport::await(service.setUnreadBadge(7));
        break;
    case 1:
        TestSupport::await(service.setUnreadBadge(0));
        break;
    case 2:
        TestSupport::await(service.setUnreadBadge(5000000000LL));
        break;
    case 3:
        TestSupport::await(service.applyPreferences(preferences(false, true)));
        break;
    case 4:
        TestSupport::await(service.applyPreferences(preferences(false, false)));
        break;
    case 5:
        // The host now answers false to a request for true. The row still expects both calls,
        // since a false answer does not stop the sequence.
        host.registryWritable = false;
        TestSupport::await(service.applyPreferences(preferences(true, true)));
        break;
    }
    QCOMPARE(host.calls, calls);
    // None of these operations may log in the desktop category. This includes the refused registry
    // write, which is an ordinary answer and not a failure.
    QCOMPARE(lines, QStringList());
    if (operation == 0) {
        // The debug text of a small number does not name its width, so the kind is checked on the
        // stored value: 7 goes as 32 bits, 5000000000 as 64.
        QCOMPARE(host.arguments.first().kind(), StandardValue::Kind::Int32);
    } else if (operation == 2) {
        QCOMPARE(host.arguments.first().kind(), StandardValue::Kind::Int64);
    } else if (operation == 3) {
        QCOMPARE(host.arguments.at(0), StandardValue(false));
        QCOMPARE(host.arguments.at(1), StandardValue(true));
    }
}

void TestDesktopServices::notificationArguments_data()
{
    QTest::addColumn<std::optional<QString>>("image");
    QTest::addColumn<QString>("sent");

    // Without a usable image the `image_url` key is left out altogether, not sent as null or as
    // blank text. The absent and the all-blank image therefore share this expectation.
    const QString three =
        QStringLiteral("showNotification {\"title\": \"Ana\", \"body\": \"Hi\", \"sound\": false}");
    QTest::newRow("no image") << std::optional<QString>() << three;
    QTest::newRow("blank image") << std::optional<QString>(QStringLiteral("   ")) << three;
    QTest::newRow("image trimmed")
        << std::optional<QString>(QStringLiteral("  https://cdn.example/a.png \n"))
        << QStringLiteral(
               "showNotification {\"title\": \"Ana\", \"body\": \"Hi\", \"sound\": false, "
               "\"image_url\": \"https://cdn.example/a.png\"}");
}

void TestDesktopServices::notificationArguments()
{
    QFETCH(std::optional<QString>, image);
    QFETCH(QString, sent);
    MessengerLink link;
    HostStandIn host(link);
    ChannelDesktopIntegrationService service(&link.appSide());
    TestSupport::await(
        service.showMessageNotification(QStringLiteral("Ana"), QStringLiteral("Hi"), image));
    QCOMPARE(host.calls, QStringList{sent});
    // Keys in this order, as a map.
    const StandardMap *map = host.arguments.first().map();
    QVERIFY(map);
    // The entries are key and value pairs in sending order, so the first key of the first pair has
    // to be the title.
    QCOMPARE(map->entries().first().first, StandardValue("title"));
}

namespace {

// Runs the operation to its end, as the store's detached work does, and says when it ended.
QCoro::Task<void> runToEnd(QCoro::Task<void> operation, std::shared_ptr<bool> ended)
{
    // The task and the flag are taken by value, so both live in the coroutine's own frame. They
    // stay valid after the caller has dropped its handle and the service is destroyed.
    co_await std::move(operation);
    *ended = true;
}

} // namespace

void TestDesktopServices::answerAfterTheServiceIsGone_data()
{
    QTest::addColumn<bool>("laterTurn");
    QTest::addColumn<bool>("messengerGone");

    QTest::newRow("answer in the same turn") << false << false;
    QTest::newRow("answer in a later turn") << true << false;
    QTest::newRow("messenger gone too, answer in the same turn") << false << true;
    QTest::newRow("messenger gone too, answer in a later turn") << true << true;
}

// The app goes (a restart, a sign-out) while the desktop settings wait for the host's first
// answer: the answer must not lead to a second call through the service that is gone, and
// the operation still ends, also when the channel's messenger went with the service.
void TestDesktopServices::answerAfterTheServiceIsGone()
{
    QFETCH(bool, laterTurn);
    QFETCH(bool, messengerGone);
    DesktopLines desktop;
    const QStringList &lines = desktop.lines;
    auto link = std::make_unique<MessengerLink>();
    QStringList calls;
    // Keeping the replies unanswered leaves applyPreferences() suspended at its first call, which
    // gives the test time to tear things down around it. HostStandIn cannot serve here because it
    // answers within the handler.
    QList<MethodReply> held;
    auto hostChannel = std::make_unique<MethodChannel>(
        QString::fromLatin1(ChannelDesktopIntegrationService::kChannelName), &link->hostSide());
    // The handler refers to `calls` and `held` by reference. They are declared before the channel
    // and so are destroyed after it.
    hostChannel->setMethodCallHandler([&](const MethodCall &call, const MethodReply &reply) {
        calls.append(call.method);
        held.append(reply);
    });
    auto service = std::make_unique<ChannelDesktopIntegrationService>(&link->appSide());
    auto ended = std::make_shared<bool>(false);
    {
        // The handle goes at the end of this block while the operation is still waiting. Dropping
        // a QCoro task does not cancel it, so from here only `ended` tells when it finishes.
        QCoro::Task<void> run = runToEnd(service->applyPreferences(preferences(true, true)), ended);
    }
    // The service may go only after its first call has reached the host, otherwise there would be
    // no pending answer to test.
    QTRY_COMPARE(held.size(), 1);

    service.reset();
    if (messengerGone) {
        // The channel goes before the link because it was built on the link's host side.
        hostChannel.reset();
        link.reset();
    }
    if (laterTurn) {
        // Runs whatever the teardown has posted before the answer is given. The other rows answer
        // with those events still queued, so both orders are covered.
        QVERIFY(TestSupport::drainPostedEvents());
    }
    // The held reply is used after the service, and in two rows the channel and link, are gone. A
    // true answer is the case in which the sequence would normally go on to the tray setting.
    held.first().success(StandardValue(true));
    QVERIFY(TestSupport::drainPostedEvents());

    QTRY_VERIFY(*ended);
    // In the rows where the host channel is gone this list could not show a second call. The log
    // check that follows covers them, since an unanswered attempt would be logged with its method
    // name.
    QCOMPARE(calls, QStringList{QStringLiteral("setLaunchAtStartup")});
    // Not even tried through another messenger.
    QVERIFY2(!lines.join(QLatin1Char('\n')).contains(QLatin1String("setMinimizeToTray")),
             qPrintable(lines.join(QLatin1Char('\n'))));
}

void TestDesktopServices::failuresOnlyLog_data()
{
    QTest::addColumn<bool>("withHost");
    QTest::addColumn<QString>("unknown");
    QTest::addColumn<QString>("errorOn");
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("calls");

    QTest::newRow("no host: badge")
        << false << ""
        << "" << 0
        << "Unable to update desktop unread badge: No implementation found for method "
           "setUnreadBadge on channel varnel/windows_desktop"
        << QStringList();
    QTest::newRow("no host: toast")
        << false << ""
        << "" << 1
        << "Unable to show desktop notification: No implementation found for method "
           "showNotification on channel varnel/windows_desktop"
        << QStringList();
    QTest::newRow("no host: preferences")
        << false << ""
        << "" << 2
        << "Unable to apply desktop settings: No implementation found for method "
           "setLaunchAtStartup on channel varnel/windows_desktop"
        << QStringList();
    QTest::newRow("host without setLaunchAtStartup skips the second call")
        << true << "setLaunchAtStartup"
        << "" << 2
        << "Unable to apply desktop settings: No implementation found for method "
           "setLaunchAtStartup on channel varnel/windows_desktop"
        << QStringList{"setLaunchAtStartup true"};
    QTest::newRow("error answer of the second call")
        << true << ""
        << "setMinimizeToTray" << 2
        << "Unable to apply desktop settings: invalid_arguments: Expected a boolean tray value."
        << QStringList{"setLaunchAtStartup true", "setMinimizeToTray false"};
}

void TestDesktopServices::failuresOnlyLog()
{
    QFETCH(bool, withHost);
    QFETCH(QString, unknown);
    QFETCH(QString, errorOn);
    QFETCH(int, operation);
    QFETCH(QString, line);
    QFETCH(QStringList, calls);

    MessengerLink link;
    HostStandIn host(link);
    host.unknown = QStringList{unknown};
    host.errorOn = errorOn;
    // Without a host the service talks to the default messenger, which has no peer.
    ChannelDesktopIntegrationService service(withHost ? &link.appSide() : nullptr);
    // Has to be registered before the operation runs. Qt Test fails the test if this exact debug
    // line never arrives, so this is the check that the failure was logged.
    QTest::ignoreMessage(QtDebugMsg, qPrintable(line));
    switch (operation) {
    case 0:
        TestSupport::await(service.setUnreadBadge(3));
        break;
    case 1:
        TestSupport::await(service.showMessageNotification(QStringLiteral("t"), QStringLiteral("b"),
                                                           std::nullopt));
        break;
    case 2:
        TestSupport::await(service.applyPreferences(preferences(true, false)));
        break;
    }
    // TestSupport::await() has returned by now, so the failure stayed inside the service and the
    // calls made up to it are complete.
    QCOMPARE(host.calls, calls);
}

void TestDesktopServices::soundsPlayOnlyWhenEnabled()
{
    using Sound = NotificationSoundService::Sound;
    RecordingNotificationSoundService sounds;
    sounds.playMessage(false);
    sounds.playNotification(false);
    QVERIFY(sounds.played.isEmpty());
    sounds.playMessage(true);
    sounds.playNotification(true);
    sounds.playMessage(true);
    QCOMPARE(sounds.played, (QList<Sound>{Sound::alert, Sound::click, Sound::alert}));

    // A disabled sound makes no effect at all on the desktop either.
    DesktopNotificationSoundService desktop;
    desktop.playMessage(false);
    // A null effect means that none was created, not merely that nothing was played.
    QVERIFY(!desktop.effect(Sound::alert));
}

void TestDesktopServices::soundsUseTheirOwnAssets_data()
{
    QTest::addColumn<bool>("message");
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("maxSeconds");
    QTest::newRow("message alert") << true << "sounds/message_alert.wav" << 1.0;
    QTest::newRow("notification click") << false << "sounds/notification_click.wav" << 0.1;
}

void TestDesktopServices::soundsUseTheirOwnAssets()
{
    using Sound = NotificationSoundService::Sound;
    QFETCH(bool, message);
    QFETCH(QString, file);
    QFETCH(double, maxSeconds);
    const QString folder = TestSupport::assetFolder();
    DesktopNotificationSoundService sounds(folder);
    const Sound sound = message ? Sound::alert : Sound::click;
    const Sound other = message ? Sound::click : Sound::alert;
    message ? sounds.playMessage(true) : sounds.playNotification(true);
    QVERIFY(sounds.effect(sound));
    // Effects are made per sound on first use: playing one must not create the other.
    QVERIFY(!sounds.effect(other));
    QCOMPARE(sounds.effect(sound)->source(), QUrl::fromLocalFile(folder + QLatin1Char('/') + file));

    // The asset is a short 16-bit mono PCM WAV.
    QFile wav(folder + QLatin1Char('/') + file);
    QVERIFY(wav.open(QIODevice::ReadOnly));
    const QByteArray bytes = wav.readAll();
    // The usual PCM WAV header takes 44 bytes, so a longer file has sample data. This also keeps
    // the fixed offsets read below within the array.
    QVERIFY(bytes.size() > 44);
    QCOMPARE(bytes.left(4), QByteArray("RIFF"));
    // The format chunk has to follow the RIFF header directly, because the fields below are read
    // at fixed offsets and not by walking the chunks.
    QCOMPARE(bytes.mid(8, 8), QByteArray("WAVEfmt "));
    // WAV numbers are little-endian. The uchar casts keep bytes above 127 from being
    // sign-extended: 0x44 followed by 0xAC gives 0xAC44, or 44100.
    auto u16 = [&](int at) { return quint16(uchar(bytes[at]) | uchar(bytes[at + 1]) << 8); };
    auto u32 = [&](int at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
    QCOMPARE(u16(20), quint16(1));  // PCM
    QCOMPARE(u16(22), quint16(1));  // mono
    QCOMPARE(u16(34), quint16(16)); // bits
    // Data bytes divided by bytes per second, where a mono 16-bit sample takes 2 bytes. At 44100
    // Hz, 4410 data bytes give 4410 / 88200 = 0.05 seconds.
    const double seconds = double(u32(40)) / (u32(24) * 2);
    QVERIFY2(seconds > 0.01 && seconds < maxSeconds, qPrintable(QString::number(seconds)));
}

void TestDesktopServices::pushRegistration_data()
{
    QTest::addColumn<QString>("failAt");
    QTest::addColumn<std::optional<QString>>("token");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("sent");

    const QStringList all{"initialize", "requestPermission", "deviceToken"};
    QTest::newRow("token registered") << "" << std::optional<QString>("fcm-123") << all << true;
    QTest::newRow("no token: nothing sent") << "" << std::optional<QString>() << all << false;
    // The failing step itself is in the list, but the token is never asked for, so the token set
    // in this row must not reach the server.
    QTest::newRow("permission refused") << "requestPermission" << std::optional<QString>("fcm-123")
                                        << QStringList{"initialize", "requestPermission"} << false;
    QTest::newRow("initialisation fails")
        << "initialize" << std::optional<QString>("fcm-123") << QStringList{"initialize"} << false;
}

void TestDesktopServices::pushRegistration()
{
    QFETCH(QString, failAt);
    QFETCH(std::optional<QString>, token);
    QFETCH(QStringList, steps);
    QFETCH(bool, sent);

    DevServer server;
    QVERIFY(server.start(0) != 0);
    DevReply refused = DevReply::error(500, QStringLiteral("boom"));
    // The route always answers 500, yet the server still records the request, so the test can
    // count and read what was sent.
    server.overrideRoute(QStringLiteral("POST"), QStringLiteral("/api/device-tokens"), refused);
    MemorySecureStore storage;
    ApiClient api(server.baseUrl(), &storage);

    FakePushMessaging messaging;
    messaging.failAt = failAt;
    messaging.token = token;
    PushNotificationService push(&messaging);
    // Even a failing POST ends quietly.
    TestSupport::await(push.registerToken(api));
    QCOMPARE(messaging.steps, steps);
    const QList<DevRequest> posts =
        server.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/device-tokens"));
    // Exactly one request, although it was answered with 500: the failed registration is not
    // repeated while it is awaited.
    QCOMPARE(posts.size(), sent ? 1 : 0);
    if (sent) {
        // Compared as raw bytes, so the key order and the absence of spaces matter as well as the
        // values.
        QCOMPARE(posts.first().body,
                 QByteArray("{\"platform\":\"windows\",\"token\":\"fcm-123\"}"));
    }

    // This desktop never gets that far.
    PushNotificationService desktop;
    TestSupport::await(desktop.registerToken(api));
    // The server still holds the request of the first service, so the count must be unchanged, not
    // zero.
    QCOMPARE(server.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/device-tokens")).size(),
             sent ? 1 : 0);
}

VARNEL_TEST_MAIN(TestDesktopServices)

} // namespace tst_desktop_services

#include "tst_desktop_services.moc"
