/*
 * Checks how calls on the desktop channel become calls on a DesktopHost and answers to the app. A
 * test sends a method call from the app side of a MessengerLink; a channel on the host side passes
 * it to handleDesktopCall, which works on a RecordingHost. The recorder writes its actions down as
 * text, so a table row can state both the expected answer and the expected host calls. The answer
 * comes back through a callback, so a test waits for it before comparing. A separate test covers a
 * start at login setting that cannot be changed.
 */
#include "support/test_support.h"

#include "support/standard_value_testing.h"

#include "host/platform/desktop_channel.h"
#include "messaging/messenger_link.h"
#include "messaging/method_channel.h"

#include <QTest>

namespace tst_desktop_channel {

namespace {

class RecordingHost : public DesktopHost
{
public:
    void applyStartAtLogin(bool enable) override
    {
        // arg() formats a bool as a number, so the rows expect 1 or 0 here, while the answers read
        // true or false.
        calls << QStringLiteral("applyStartAtLogin(%1)").arg(enable);
        // With writable set, the state becomes enable; without it, the state stays as it was,
        // whichever way enable points.
        startAtLogin = enable && writable ? true : (!enable && writable ? false : startAtLogin);
    }
    // Adds nothing to calls, so reading the state back leaves no trace in the expected lists.
    bool isStartAtLoginEnabled() override { return startAtLogin; }
    bool setCloseToTray(bool enable) override
    {
        calls << QStringLiteral("setCloseToTray(%1)").arg(enable);
        return enable;
    }
    void showDesktopNotification(const ToastRequest &request) override
    {
        // The three texts are filled in one pass; sound then takes the lowest marker left, which
        // is %4 as long as no text holds a marker itself.
        calls << QStringLiteral("toast(%1|%2|%3|%4)")
                     .arg(request.title, request.body, request.image)
                     .arg(request.sound);
    }
    void updateUnreadBadge(qint32 count) override
    {
        calls << QStringLiteral("badge(%1)").arg(count);
    }

    QStringList calls;
    bool startAtLogin = false;
    bool writable = true;
};

StandardValue map(std::initializer_list<StandardMap::Entry> entries)
{
    return StandardValue(StandardMap(entries));
}

} // namespace

class TestDesktopChannel : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs dispatch() once for each row here. Values must follow the order and types of
    // the columns, and the column names must match the QFETCH names.
    void dispatch_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<StandardValue>("argument");
        // "ok:<value>", "error:<message>" or "none" (not implemented).
        QTest::addColumn<QString>("answer");
        // An empty list is a check too: the host must not have been asked to act.
        QTest::addColumn<QStringList>("calls");

        const QString startError = QStringLiteral("error:Expected a boolean startup value.");
        const QString trayError = QStringLiteral("error:Expected a boolean tray value.");
        const QString toastError = QStringLiteral("error:Expected notification title and body.");
        const QString badgeError = QStringLiteral("error:Expected an integer unread count.");

        QTest::newRow("start at login on") << "setLaunchAtStartup" << StandardValue(true)
                                           << "ok:true" << QStringList{"applyStartAtLogin(1)"};
        QTest::newRow("start at login off") << "setLaunchAtStartup" << StandardValue(false)
                                            << "ok:false" << QStringList{"applyStartAtLogin(0)"};
        QTest::newRow("start at login text")
            << "setLaunchAtStartup" << StandardValue("true") << startError << QStringList();
        QTest::newRow("start at login missing")
            << "setLaunchAtStartup" << StandardValue() << startError << QStringList();
        // A fresh RecordingHost starts with startAtLogin false, hence "ok:false"; the 7 is no
        // error.
        QTest::newRow("query ignores its argument")
            << "getLaunchAtStartup" << StandardValue(7) << "ok:false" << QStringList();
        QTest::newRow("tray off") << "setMinimizeToTray" << StandardValue(false) << "ok:false"
                                  << QStringList{"setCloseToTray(0)"};
        QTest::newRow("tray on") << "setMinimizeToTray" << StandardValue(true) << "ok:true"
                                 << QStringList{"setCloseToTray(1)"};
        QTest::newRow("tray number")
            << "setMinimizeToTray" << StandardValue(qint32(1)) << trayError << QStringList();
        // Missing fields do not make an error: the texts become empty and sound counts as on,
        // giving "toast(|||1)".
        QTest::newRow("toast empty map")
            << "showNotification" << map({}) << "ok:true" << QStringList{"toast(|||1)"};
        QTest::newRow("toast fields")
            << "showNotification"
            << map({{StandardValue("title"), StandardValue("Ana")},
                    {StandardValue("body"), StandardValue("Hallo <b>")},
                    {StandardValue("sound"), StandardValue(false)},
                    {StandardValue("image_url"), StandardValue("https://x.test/a.png")}})
            << "ok:true" << QStringList{"toast(Ana|Hallo <b>|https://x.test/a.png|0)"};
        QTest::newRow("toast wrong kinds fall back")
            << "showNotification"
            << map({{StandardValue("title"), StandardValue(qint32(3))},
                    {StandardValue("sound"), StandardValue("no")}})
            << "ok:true" << QStringList{"toast(|||1)"};
        // The title and body error is for an argument that is not a map at all.
        QTest::newRow("toast list")
            << "showNotification" << StandardValue(StandardList{StandardValue("title")})
            << toastError << QStringList();
        QTest::newRow("badge 32-bit")
            << "setUnreadBadge" << StandardValue(qint32(5)) << "ok:true" << QStringList{"badge(5)"};
        // The value is 4294967303; its low 32 bits are 7, and that is the count the host gets.
        QTest::newRow("badge 64-bit low bits")
            << "setUnreadBadge" << StandardValue(qint64((qint64(1) << 32) + 7)) << "ok:true"
            << QStringList{"badge(7)"};
        // 4294967295 has all of its low 32 bits set, which reads as -1 in a qint32.
        QTest::newRow("badge 64-bit negative low bits")
            << "setUnreadBadge" << StandardValue(qint64(0xFFFFFFFFLL)) << "ok:true"
            << QStringList{"badge(-1)"};
        // A double is refused even when it holds a whole number.
        QTest::newRow("badge double")
            << "setUnreadBadge" << StandardValue(2.0) << badgeError << QStringList();
        QTest::newRow("badge text")
            << "setUnreadBadge" << StandardValue("3") << badgeError << QStringList();
        QTest::newRow("case differs")
            << "SetUnreadBadge" << StandardValue(qint32(1)) << "none" << QStringList();
        QTest::newRow("unknown") << "vibrate" << StandardValue() << "none" << QStringList();
    }

    void dispatch()
    {
        QFETCH(QString, method);
        QFETCH(StandardValue, argument);
        QFETCH(QString, answer);
        QFETCH(QStringList, calls);

        // Locals are destroyed in reverse order, so served goes before the host its handler refers
        // to and the link it is attached to.
        MessengerLink link;
        RecordingHost host;
        MethodChannel served(QString::fromLatin1(kDesktopChannelName), &link.hostSide());
        served.setMethodCallHandler([&](const MethodCall &call, const MethodReply &reply) {
            handleDesktopCall(host, call, reply);
        });
        std::optional<MethodResult> result;
        // This channel is a temporary, gone when the statement ends; the test relies on the answer
        // still reaching result.
        MethodChannel(QString::fromLatin1(kDesktopChannelName), &link.appSide())
            .invokeMethod(method, argument, [&](const MethodResult &r) { result = r; });
        // Runs the event loop until the answer is there. On a timeout the macro returns from the
        // test, so result is not dereferenced empty below.
        QTRY_VERIFY(result.has_value());

        QString seen;
        if (result->isSuccess()) {
            seen = QStringLiteral("ok:") + result->value.debugText();
        } else if (result->isError()) {
            // The table holds only the message; the code and the empty details are the same for
            // all error rows.
            QCOMPARE(result->errorCode, QStringLiteral("invalid_arguments"));
            QVERIFY(result->errorDetails.isNull());
            seen = QStringLiteral("error:") + result->errorMessage;
        } else {
            seen = QStringLiteral("none");
        }
        QCOMPARE(seen, answer);
        // Compares order and number as well, so a repeated or extra host call fails the row.
        QCOMPARE(host.calls, calls);
    }

    // In the table the requested and the resulting state agree, so those rows cannot tell an
    // echoed argument from a state read back. Here they differ: false is requested, the state
    // stays true, and the answer must be true.
    void startAtLoginAnswersTheStateReadBack()
    {
        // The write fails: the answer shows the value from before.
        MessengerLink link;
        RecordingHost host;
        host.writable = false;
        host.startAtLogin = true;
        MethodChannel served(QString::fromLatin1(kDesktopChannelName), &link.hostSide());
        served.setMethodCallHandler([&](const MethodCall &call, const MethodReply &reply) {
            handleDesktopCall(host, call, reply);
        });
        std::optional<MethodResult> result;
        MethodChannel(QString::fromLatin1(kDesktopChannelName), &link.appSide())
            .invokeMethod(QStringLiteral("setLaunchAtStartup"), StandardValue(false),
                          [&](const MethodResult &r) { result = r; });
        QTRY_VERIFY(result.has_value());
        QCOMPARE(result->value.toBool(), std::optional<bool>(true));
    }
};

VARNEL_TEST_MAIN(TestDesktopChannel)

} // namespace tst_desktop_channel

#include "tst_desktop_channel.moc"
