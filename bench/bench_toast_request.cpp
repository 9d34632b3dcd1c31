// A toast request without a picture, from the desktop channel's call to the notification
// service receiving it over the session bus, on a private bus this benchmark starts.
// Reports the median and p95 of 200 requests.

#include "bench_main.h"
#include "host/platform/desktop_channel.h"
#include "host/platform/toast.h"
#include "messaging/messenger_link.h"
#include "messaging/method_channel.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench_toast_request {

namespace {

// Takes the notification service's place on the bus and counts what reaches it. The class info
// names the exported interface; without it Qt would derive a name from the class, and calls
// addressed to org.freedesktop.Notifications would find no matching slot.
class Recorder : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    int received = 0;

public slots:
    // The parameter types form the D-Bus signature susssasa{sv}i, so changing one makes Qt refuse
    // the call before the counter moves. The incremented count doubles as the returned
    // notification id, 1 for the first request.
    uint Notify(const QString &, uint, const QString &, const QString &, const QString &,
                const QStringList &, const QVariantMap &, int)
    {
        return uint(++received);
    }
};

class ToastHost : public DesktopHost
{
public:
    explicit ToastHost(ToastPresenter &toasts) : _toasts(toasts) {}
    void applyStartAtLogin(bool) override {}
    bool isStartAtLoginEnabled() override { return false; }
    bool setCloseToTray(bool enable) override { return enable; }
    void showDesktopNotification(const ToastRequest &request) override { _toasts.show(request); }
    void updateUnreadBadge(qint32) override {}

private:
    // Held by reference, so the presenter must outlive the host; runBench declares it first.
    ToastPresenter &_toasts;
};

} // namespace

int runBench(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QProcess daemon;
    // With --nofork the daemon stays a child of this QProcess, so terminate() at the end reaches
    // it. It prints its address to standard output, which is what waitForReadyRead waits for.
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"),
                  QStringLiteral("--print-address=1")});
    if (!daemon.waitForStarted() || !daemon.waitForReadyRead(5000)) {
        std::printf("SKIPPED: no dbus-daemon to start a private session bus\n");
        return 0;
    }
    // Has to come before this process first connects to the session bus, because Qt looks the
    // address up when it connects. Trimming removes the line break after the address.
    qputenv("DBUS_SESSION_BUS_ADDRESS", daemon.readLine().trimmed());

    Recorder recorder;
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("recorder"));
    if (!bus.registerService(QStringLiteral("org.freedesktop.Notifications")) ||
        !bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &recorder,
                            QDBusConnection::ExportAllSlots)) {
        std::fprintf(stderr, "bench_toast_request: cannot register the recorder\n");
        return 1;
    }

    FreedesktopToasts toasts(QString(), nullptr);
    ToastHost host(toasts);
    MessengerLink link;
    MethodChannel served(QString::fromLatin1(kDesktopChannelName), &link.hostSide());
    served.setMethodCallHandler([&](const MethodCall &call, const MethodReply &reply) {
        handleDesktopCall(host, call, reply);
    });
    MethodChannel appSide(QString::fromLatin1(kDesktopChannelName), &link.appSide());

    std::vector<double> handled, delivered;
    for (int i = 0; i < 220; ++i) {
        // The counter runs on across requests, so only a rise above this value shows that this
        // request arrived.
        const int before = recorder.received;
        QElapsedTimer timer;
        timer.start();
        const StandardMap arguments{
            {StandardValue("title"), StandardValue("Arben")},
            {StandardValue("body"), StandardValue("Is the load still free?")},
            {StandardValue("sound"), StandardValue(false)}};
        MethodCall call{QStringLiteral("showNotification"), StandardValue(arguments)};
        // The handler set below captures these locals by reference. They stay valid because the
        // loop waits for the answer before the pass ends, and the next pass installs a new handler
        // before it calls.
        bool answered = false;
        qint64 handledNs = 0;
        // Straight into the handler, as the messenger delivers it.
        served.setMethodCallHandler([&](const MethodCall &c, const MethodReply &reply) {
            handleDesktopCall(host, c, reply);
            handledNs = timer.nsecsElapsed();
            answered = true;
        });
        appSide.invokeMethod(call.method, call.arguments, {});
        // Waiting this way keeps the event loop running, which the recorder needs to receive its
        // call. The answer and the D-Bus delivery are separate events, so both are awaited.
        if (!QTest::qWaitFor([&] { return answered && recorder.received > before; }, 5000)) {
            std::fprintf(stderr, "bench_toast_request: request %d was not delivered\n", i);
            return 1;
        }
        // The first 20 of the 220 requests are warm-up, which leaves 200 samples.
        if (i >= 20) {
            handled.push_back(handledNs / 1e6);
            delivered.push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    const auto report = [](const char *what, std::vector<double> values) {
        std::sort(values.begin(), values.end());
        // With 200 sorted values the median is the one at index 100 and the p95 the one at index
        // 190.
        std::printf("  %-34s median %6.3f ms, p95 %6.3f ms\n", what, values[values.size() / 2],
                    values[values.size() * 95 / 100]);
    };
    std::printf("toast request without a picture, %zu requests:\n", handled.size());
    report("channel call to D-Bus call sent", handled);
    report("channel call to service received", delivered);
    daemon.terminate();
    daemon.waitForFinished(2000);
    return 0;
}

VARNEL_BENCH_MAIN(runBench)

} // namespace bench_toast_request

#include "bench_toast_request.moc"
