/*
 * Tests MethodChannel calls between two ends of a MessengerLink, host and app, within one process.
 * A call is encoded, queued by the link, handled on the other side and answered later through the
 * event loop, so the tests wait with QTRY_ macros or TestSupport::await. Many of them reach the
 * app's end through the C messenger: ExportedMessenger offers a C struct and ImportedMessenger
 * turns it back into a BinaryMessenger. Much of the rest is about endings: a call gets one answer
 * even if the handler, channel, messenger or link goes away first. The default messenger is shared
 * by the whole process, so tests that set it have to mind what they leave behind.
 */
#include "support/test_support.h"

#include "support/standard_value_testing.h"

#include "messaging/detached_messenger.h"
#include "messaging/exported_messenger.h"
#include "messaging/imported_messenger.h"
#include "messaging/messenger_link.h"
#include "messaging/method_channel.h"
#include "messaging/method_channel_exception.h"

#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

// Lets the enum travel through QTest columns and QFETCH. The macro has to stand outside any
// namespace and before the first use of the type as a column.
Q_DECLARE_METATYPE(MethodResult::Kind)

namespace tst_method_channel {

namespace {

// Both ends use this same name; it is what brings a message to its handler.
const QString kChannel = QStringLiteral("varnel/test");

// Both ends of a link, the app's end either used directly or through the C messenger,
// the way app.so sees it.
struct Connection
{
    // Both messengers are built in either mode; viaAbi merely picks the one that app points to.
    // The cast gives the two branches of the conditional a common type.
    explicit Connection(bool viaAbi)
        : exported(link.appSide()), imported(exported.abi()),
          app(viaAbi ? static_cast<BinaryMessenger *>(&imported) : &link.appSide())
    {
    }
    BinaryMessenger *host() { return &link.hostSide(); }

    // The order of these members matters. exported is built from link and imported from exported,
    // and destruction runs the other way round, so each one goes before the one it was built from.
    MessengerLink link;
    ExportedMessenger exported;
    ImportedMessenger imported;
    // Not owned: points at link's app side or at imported, both inside this same object.
    BinaryMessenger *app;
};

// What a call ended with, from the awaiting side.
struct Outcome
{
    // Success is the starting value, and outcomeOf changes it when an exception arrives. value
    // stays null for a failed call, and the three strings stay empty for a successful one.
    MethodResult::Kind kind = MethodResult::Kind::Success;
    StandardValue value;
    QString code;
    QString message;
    QString text;
};

// Turns the two exceptions a call can end with into plain data, so that a test can compare any
// ending in the same way. Exceptions of other types pass through. Error details are not kept;
// errorDetailsArrive reads them through invokeMethod instead.
Outcome outcomeOf(const MethodChannel &channel, const QString &method,
                  const StandardValue &arguments)
{
    Outcome outcome;
    try {
        outcome.value = TestSupport::await(channel.call(method, arguments));
    } catch (const MethodCallException &error) {
        outcome.kind = MethodResult::Kind::Error;
        outcome.code = error.code;
        outcome.message = error.message;
        outcome.text = error.description();
    } catch (const MissingImplementationException &error) {
        outcome.kind = MethodResult::Kind::NotImplemented;
        outcome.text = error.description();
    }
    return outcome;
}

// The handler shared by most tests, installed on the host's or the app's channel. It gives one
// example of each ending: a value, an error and "not implemented".
void serveTestMethods(MethodChannel &channel)
{
    channel.setMethodCallHandler([](const MethodCall &call, const MethodReply &reply) {
        if (call.method == QLatin1String("add")) {
            // The sum is 64 bits wide, so the reply is an Int64 even for Int32 items. That is why
            // the tests expect qint64(42) and not 42.
            qint64 sum = 0;
            // "add" must be called with a list, as the result of list() is dereferenced directly.
            // Items that are no integers count as 0.
            for (const StandardValue &item : *call.arguments.list()) {
                sum += item.toInteger().value_or(0);
            }
            reply.success(sum);
        } else if (call.method == QLatin1String("setMinimizeToTray")) {
            // Asks whether the argument is a boolean at all, not whether it is true. A plain false
            // passes this check and is returned below; the text "yes" does not.
            if (!call.arguments.toBool()) {
                reply.error(QStringLiteral("invalid_arguments"),
                            QStringLiteral("Expected a boolean tray value."));
                return;
            }
            reply.success(*call.arguments.toBool());
        } else {
            reply.notImplemented();
        }
    });
}

} // namespace

class TestMethodChannel : public QObject
{
    Q_OBJECT

private slots:
    void outcomes_data()
    {
        QTest::addColumn<bool>("viaAbi");
        QTest::addColumn<bool>("served");
        QTest::addColumn<QString>("method");
        QTest::addColumn<StandardValue>("arguments");
        QTest::addColumn<MethodResult::Kind>("kind");
        QTest::addColumn<StandardValue>("value");
        QTest::addColumn<QString>("text");
        using K = MethodResult::Kind;
        // %1 stays open here and is filled with the method name in each row.
        const QString missing =
            QStringLiteral("No implementation found for method %1 on channel ") + kChannel;
        // Each case is run twice with the same expectations: the way through the C messenger must
        // not change any outcome.
        for (bool viaAbi : {false, true}) {
            const char *mode = viaAbi ? "C messenger: " : "direct: ";
            // Mixes an Int32 and an Int64 item: 2 + 40 gives 42, returned as Int64.
            QTest::addRow("%sknown method", mode)
                << viaAbi << true << "add" << StandardValue(StandardList{2, qint64(40)})
                << K::Success << StandardValue(qint64(42)) << QString();
            // The expected text is the error's description: code, colon, message.
            QTest::addRow("%serror reply", mode)
                << viaAbi << true << "setMinimizeToTray" << StandardValue("yes") << K::Error
                << StandardValue() << "invalid_arguments: Expected a boolean tray value.";
            QTest::addRow("%sunknown method", mode)
                << viaAbi << true << "nope" << StandardValue() << K::NotImplemented
                << StandardValue() << missing.arg("nope");
            QTest::addRow("%snames differ in case", mode)
                << viaAbi << true << "SetMinimizeToTray" << StandardValue(true) << K::NotImplemented
                << StandardValue() << missing.arg("SetMinimizeToTray");
            // The host has a channel of this name but no handler on it. The caller sees the same
            // ending as for an unknown method.
            QTest::addRow("%sno handler on the channel", mode)
                << viaAbi << false << "add" << StandardValue(StandardList{1}) << K::NotImplemented
                << StandardValue() << missing.arg("add");
        }
    }

    void outcomes()
    {
        QFETCH(bool, viaAbi);
        QFETCH(bool, served);
        QFETCH(QString, method);
        QFETCH(StandardValue, arguments);
        QFETCH(MethodResult::Kind, kind);
        QFETCH(StandardValue, value);
        QFETCH(QString, text);

        Connection connection(viaAbi);
        MethodChannel host(kChannel, connection.host());
        if (served) {
            serveTestMethods(host);
        }
        MethodChannel app(kChannel, connection.app);
        const Outcome outcome = outcomeOf(app, method, arguments);
        QCOMPARE(outcome.kind, kind);
        QCOMPARE(outcome.value, value);
        QCOMPARE(outcome.text, text);
    }

    void errorDetailsArrive()
    {
        Connection connection(true);
        MethodChannel host(kChannel, connection.host());
        host.setMethodCallHandler([](const MethodCall &, const MethodReply &reply) {
            reply.error("bad", "Bad things", StandardMap{{"field", "count"}});
        });
        std::optional<MethodResult> result;
        // The channel is a temporary and is gone after this statement; the callback still runs
        // later and writes to result, which is why result is declared outside.
        MethodChannel(kChannel, connection.app).invokeMethod("x", {}, [&](const MethodResult &r) {
            result = r;
        });
        QTRY_VERIFY(result.has_value());
        QVERIFY(result->isError());
        QCOMPARE(result->errorCode, QStringLiteral("bad"));
        QCOMPARE(result->errorMessage, QStringLiteral("Bad things"));
        QCOMPARE(result->errorDetails, StandardValue(StandardMap{{"field", "count"}}));
    }

    void withoutHostTheCallIsMissing()
    {
        // What the app code meets in its own tests: no host behind the default messenger.
        BinaryMessenger::setDefaultMessenger(nullptr);
        // Without a messenger argument the channel takes the default one, which after the reset
        // above is a DetachedMessenger.
        MethodChannel channel(QStringLiteral("varnel/windows_desktop"));
        QVERIFY(dynamic_cast<DetachedMessenger *>(channel.messenger()));
        // The call still completes: it ends as "not implemented" instead of leaving the caller
        // waiting.
        const Outcome outcome = outcomeOf(channel, "setUnreadBadge", 3);
        QCOMPARE(outcome.kind, MethodResult::Kind::NotImplemented);
        QCOMPARE(outcome.text, QStringLiteral("No implementation found for method setUnreadBadge "
                                              "on channel varnel/windows_desktop"));
        // A C messenger that is missing behaves the same.
        ImportedMessenger none(nullptr);
        QVERIFY(!none.isConnected());
        QCOMPARE(outcomeOf(MethodChannel(kChannel, &none), "x", {}).kind,
                 MethodResult::Kind::NotImplemented);
    }

    void defaultMessengerIsTheInstalledOne()
    {
        Connection connection(true);
        MethodChannel host(kChannel, connection.host());
        serveTestMethods(host);
        BinaryMessenger::setDefaultMessenger(connection.app);
        const Outcome outcome = outcomeOf(MethodChannel(kChannel), "add", StandardList{1, 2});
        // Reset before the comparison, because a failing QCOMPARE returns from the slot at once.
        // The default would then keep pointing into connection after it has been destroyed, and
        // later tests would use it.
        BinaryMessenger::setDefaultMessenger(nullptr);
        QCOMPARE(outcome.value, StandardValue(qint64(3)));
    }

    void incompatibleMessengerIsRefused()
    {
        MessengerLink link;
        ExportedMessenger exported(link.appSide());
        MethodChannel host(kChannel, &link.hostSide());
        serveTestMethods(host);
        // A copy, so the version can be raised without touching the struct that exported hands
        // out. It is declared before imported and therefore outlives it.
        VarnelMessenger newer = *exported.abi();
        newer.version = VARNEL_MESSENGER_ABI_VERSION + 1;
        // Must come before the constructor that prints the warning. The numbers are written out,
        // so this pattern has to change along with VARNEL_MESSENGER_ABI_VERSION.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("messenger has version 2, not 1"));
        ImportedMessenger imported(&newer);
        QVERIFY(!imported.isConnected());
        // The host does serve "add", so this ending shows that a refused messenger passes nothing
        // on.
        QCOMPARE(outcomeOf(MethodChannel(kChannel, &imported), "add", StandardList{1}).kind,
                 MethodResult::Kind::NotImplemented);
    }

    void hostCallsTheApp_data()
    {
        QTest::addColumn<bool>("viaAbi");
        QTest::newRow("direct") << false;
        QTest::newRow("C messenger") << true;
    }

    // The reverse direction: here the app's channel has the handler and the host calls it.
    void hostCallsTheApp()
    {
        QFETCH(bool, viaAbi);
        Connection connection(viaAbi);
        MethodChannel app(kChannel, connection.app);
        serveTestMethods(app);
        MethodChannel host(kChannel, connection.host());
        QCOMPARE(outcomeOf(host, "add", StandardList{5, 6}).value, StandardValue(qint64(11)));

        // An empty handler takes the old one away while the channel itself stays in use.
        app.setMethodCallHandler({});
        QCOMPARE(outcomeOf(host, "add", StandardList{5}).kind, MethodResult::Kind::NotImplemented);
    }

    void appHandlersGoWithTheImportedMessenger()
    {
        MessengerLink link;
        ExportedMessenger exported(link.appSide());
        MethodChannel host(kChannel, &link.hostSide());
        {
            ImportedMessenger imported(exported.abi());
            MethodChannel app(kChannel, &imported);
            serveTestMethods(app);
            // First shows that the call works, so the different ending after the block can be put
            // down to the app's side having gone. At the closing brace app is destroyed before
            // imported, while link and exported live on.
            QCOMPARE(outcomeOf(host, "add", StandardList{1}).kind, MethodResult::Kind::Success);
        }
        QCOMPARE(outcomeOf(host, "add", StandardList{1}).kind, MethodResult::Kind::NotImplemented);
    }

    void rootViewGoneDisconnectsTheApp()
    {
        MessengerLink link;
        ExportedMessenger exported(link.appSide());
        auto rootView = std::make_unique<QObject>();
        // The QObject passed in decides how long the connection lasts. The pointer is used again
        // after that object is gone, so its destruction has to disconnect the messenger without
        // deleting it at once.
        ImportedMessenger *imported =
            ImportedMessenger::installAsDefault(exported.abi(), rootView.get());
        QCOMPARE(BinaryMessenger::defaultMessenger(), imported);

        // Holding a copy keeps the call open. If the handler let go of the reply, the call would
        // be answered as "not implemented" right away and there would be nothing left to test.
        std::optional<MethodReply> kept;
        MethodChannel app(kChannel);
        app.setMethodCallHandler(
            [&](const MethodCall &, const MethodReply &reply) { kept = reply; });
        MethodChannel host(kChannel, &link.hostSide());
        std::optional<MethodResult> result;
        host.invokeMethod("wait", {}, [&](const MethodResult &r) { result = r; });
        // Waits until the call has reached the app; otherwise the root view might go while the
        // message is still queued.
        QTRY_VERIFY(kept.has_value());

        rootView.reset();
        QVERIFY(!imported->isConnected());
        QVERIFY(dynamic_cast<DetachedMessenger *>(BinaryMessenger::defaultMessenger()));
        // The host's open call is answered, once, even though the app still holds it.
        QTRY_VERIFY(result.has_value());
        QVERIFY(result->isNotImplemented());
        // Uses the kept reply after the disconnect, when the host already has its answer. The two
        // calls below then check that new calls fail in both directions.
        kept->success(1);
        QCOMPARE(outcomeOf(host, "wait", {}).kind, MethodResult::Kind::NotImplemented);
        QCOMPARE(outcomeOf(app, "x", {}).kind, MethodResult::Kind::NotImplemented);
    }

    void answeredOnceAndNeverDuringSend_data()
    {
        QTest::addColumn<bool>("viaAbi");
        QTest::newRow("direct") << false;
        QTest::newRow("C messenger") << true;
    }

    void answeredOnceAndNeverDuringSend()
    {
        QFETCH(bool, viaAbi);
        Connection connection(viaAbi);
        MethodChannel host(kChannel, connection.host());
        host.setMethodCallHandler([](const MethodCall &, const MethodReply &reply) {
            reply.success(1);
            // The reply counts as answered as soon as it is given, although the caller hasn't
            // received it yet.
            QVERIFY(reply.answered());
            reply.success(2);
            reply.notImplemented();
        });
        // Registered twice because each ignoreMessage covers one warning, and the handler makes
        // two superfluous replies: success(2) and notImplemented().
        QTest::ignoreMessage(QtWarningMsg, "A second reply on channel varnel/test was dropped");
        QTest::ignoreMessage(QtWarningMsg, "A second reply on channel varnel/test was dropped");
        QList<MethodResult> results;
        MethodChannel(kChannel, connection.app).invokeMethod("x", {}, [&](const MethodResult &r) {
            results.append(r);
        });
        // The callback must not run inside invokeMethod, so that a caller can finish its own work
        // before the answer comes in.
        QVERIFY(results.isEmpty());
        QTRY_COMPARE(results.size(), 1);
        // The later replies, had they gone out, would have been delivered by now.
        QVERIFY(TestSupport::drainPostedEvents());
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.first().value, StandardValue(1));
    }

    void laterAnswersAndDroppedCalls()
    {
        Connection connection(true);
        MethodChannel host(kChannel, connection.host());
        host.setMethodCallHandler([this](const MethodCall &call, const MethodReply &reply) {
            if (call.method == QLatin1String("later")) {
                // The lambda holds a copy of reply, which keeps the call open for the 30 ms after
                // the handler has returned.
                QTimer::singleShot(30, this, [reply] { reply.success("late"); });
            }
            // "drop": the reply goes out of scope unanswered.
        });
        MethodChannel app(kChannel, connection.app);
        QCOMPARE(outcomeOf(app, "later", {}).value, StandardValue("late"));
        // When the last copy of an unanswered reply goes, the caller gets "not implemented" and
        // does not wait for ever.
        QCOMPARE(outcomeOf(app, "drop", {}).kind, MethodResult::Kind::NotImplemented);
    }

    void messagesArriveInOrder()
    {
        Connection connection(true);
        MethodChannel host(kChannel, connection.host());
        QList<qint64> seen;
        host.setMethodCallHandler([&](const MethodCall &call, const MethodReply &reply) {
            seen.append(*call.arguments.toInteger());
            reply.success();
        });
        MethodChannel app(kChannel, connection.app);
        int answers = 0;
        // The five calls go out without returning to the event loop, so they are all pending
        // together and their order is really put to the test.
        for (int i = 0; i < 5; ++i) {
            app.invokeMethod("setUnreadBadge", i, [&](const MethodResult &) { ++answers; });
        }
        QTRY_COMPARE(answers, 5);
        QCOMPARE(seen, (QList<qint64>{0, 1, 2, 3, 4}));
    }

    void channelMayGoBeforeItsReply()
    {
        Connection connection(true);
        MethodChannel host(kChannel, connection.host());
        serveTestMethods(host);
        std::optional<MethodResult> result;
        {
            MethodChannel fresh(kChannel, connection.app);
            // No answer can have arrived when fresh is destroyed, since replies are not delivered
            // during the send. The pending call must therefore not depend on the channel object.
            fresh.invokeMethod("add", StandardList{4}, [&](const MethodResult &r) { result = r; });
        }
        QTRY_VERIFY(result.has_value());
        QCOMPARE(result->value, StandardValue(qint64(4)));
    }

    void destroyedChannelTakesItsHandler()
    {
        Connection connection(false);
        MethodChannel app(kChannel, connection.app);
        {
            MethodChannel host(kChannel, connection.host());
            serveTestMethods(host);
            QCOMPARE(outcomeOf(app, "add", StandardList{1}).kind, MethodResult::Kind::Success);
        }
        // Destroying the host's channel removed its handler, although the link and the messenger
        // are still there.
        QCOMPARE(outcomeOf(app, "add", StandardList{1}).kind, MethodResult::Kind::NotImplemented);
    }

    void messageThatIsNoMethodCall()
    {
        Connection connection(true);
        MethodChannel host(kChannel, connection.host());
        bool handlerRan = false;
        host.setMethodCallHandler([&](const MethodCall &, const MethodReply &reply) {
            handlerRan = true;
            reply.success();
        });
        std::optional<QByteArray> reply;
        TestSupport::StderrCapture capture;
        // Sent on the messenger itself, past the codec. 03 announces an Int32 but one byte follows
        // instead of four, so no method name can be read.
        connection.app->send(kChannel, QByteArray("\x03\x01", 2),
                             [&](const QByteArray &bytes) { reply = bytes; });
        QTRY_VERIFY(reply.has_value());
        const QString errors = capture.finish();
        // An empty reply is how "not implemented" looks on the wire, so a MethodChannel caller
        // would see a normal ending here.
        QVERIFY(reply->isEmpty());
        QVERIFY(!handlerRan);
        QVERIFY2(errors.contains(
                     "Unable to construct method call from message on channel varnel/test\n"),
                 qPrintable(errors));
    }

    void replyThatIsNoEnvelope()
    {
        Connection connection(true);
        // A raw handler, so the bytes reach the caller unchanged. An envelope starts with 00 or
        // 01, and "z" is neither.
        connection.host()->setMessageHandler(
            kChannel,
            [](const QByteArray &, const BinaryResponder &responder) { responder.respond("zz"); });
        std::optional<MethodResult> result;
        MethodChannel(kChannel, connection.app).invokeMethod("x", {}, [&](const MethodResult &r) {
            result = r;
        });
        QTRY_VERIFY(result.has_value());
        QVERIFY(result->isError());
        // The caller gets an error with a code of its own, which keeps a garbled reply apart from
        // a missing implementation.
        QCOMPARE(result->errorCode, QString::fromLatin1(MethodChannel::kMalformedReply));
    }

    void linkGoneDropsWhatIsQueued()
    {
        // Both variables are declared outside the block because the callbacks refer to them and
        // one still runs when the link goes. A list, not a flag, so that a second answer would be
        // noticed.
        QList<QByteArray> replies;
        bool delivered = false;
        {
            Connection connection(true);
            connection.host()->setMessageHandler(
                kChannel, [&](const QByteArray &, const BinaryResponder &) { delivered = true; });
            connection.app->send(kChannel, "m",
                                 [&](const QByteArray &reply) { replies.append(reply); });
        }
        // The send was queued before the link went: it would have been delivered by now.
        // Its sender does not wait for ever: it got the empty answer, once.
        QVERIFY(TestSupport::drainPostedEvents());
        QVERIFY(!delivered);
        QCOMPARE(replies, QList<QByteArray>{QByteArray()});
    }
};

VARNEL_TEST_MAIN(TestMethodChannel)

} // namespace tst_method_channel

#include "tst_method_channel.moc"
