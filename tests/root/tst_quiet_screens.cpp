// Every section of the shell and every settings page and sub-page, wide and narrow, against
// the in-process stand-in: a burst of typing and chat events, which none of them shows, makes
// the store notify, and no screen builds, removes or moves a widget for it.

#include "core/app_state_fixture.h"
#include "l10n/localization_scope.h"
#include "root/section_screens.h"
#include "support/shell_walk.h"
#include "ui/kit.h"

#include <QChildEvent>
#include <QSignalSpy>

namespace tst_quiet_screens {

using namespace StoreTest;

namespace {

constexpr qint64 kArben = 1;
constexpr qint64 kChat = 401; // Arben's chat with Miriam Vogel
constexpr qint64 kPeer = 2;

// Counts the widgets added to or removed from any widget of one window.
class WidgetChurn : public QObject
{
public:
    explicit WidgetChurn(QWidget *window) : _window(window) { qApp->installEventFilter(this); }
    ~WidgetChurn() override { qApp->removeEventFilter(this); }

    int count = 0;
    QStringList where;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if ((event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved) &&
            watched->isWidgetType()) {
            auto *parent = static_cast<QWidget *>(watched);
            QObject *child = static_cast<QChildEvent *>(event)->child();
            if (child && child->isWidgetType() &&
                (parent == _window || _window->isAncestorOf(parent))) {
                ++count;
                if (where.size() < 8) {
                    where << QString::fromLatin1(parent->metaObject()->className()) +
                                 QLatin1Char('/') + parent->objectName() +
                                 (event->type() == QEvent::ChildAdded ? QStringLiteral(" + ")
                                                                      : QStringLiteral(" - ")) +
                                 QString::fromLatin1(child->metaObject()->className()) +
                                 QLatin1Char('/') + child->objectName();
                }
            }
        }
        return false;
    }

private:
    QWidget *_window;
};

Json::Object typing(qint64 user, bool on)
{
    Json::Object payload;
    payload["chat_room_id"] = kChat;
    payload["user_id"] = user;
    payload["typing"] = on;
    payload["name"] = "Miriam Vogel";
    return payload;
}

Json::Object message(qint64 id)
{
    Json::Object sender;
    sender["id"] = kPeer;
    sender["name"] = "Miriam Vogel";
    Json::Object sent;
    sent["id"] = id;
    sent["chat_room_id"] = kChat;
    sent["sender"] = sender;
    sent["message"] = "Still free on the 3rd?";
    sent["created_at"] = "2026-12-16T10:00:00Z";
    Json::Object payload;
    payload["message"] = sent;
    return payload;
}

struct Walk
{
    Fixture f;
    std::unique_ptr<AppShell> shell;
    qint64 nextMessage = 990000;

    void start(int width)
    {
        f.server.mergeSeed(QStringLiteral("demo_chats"));
        f.server.mergeSeed(QStringLiteral("demo_support"));
        f.startSignedIn(kArben);
        shell = std::make_unique<AppShell>(*f.state, varnelShellScreens());
        shell->resize(width, 900);
        shell->show();
        QVERIFY(QTest::qWaitForWindowExposed(shell.get()));
    }

    // Lets what the page started settle: its loads, its slide-in, the store's notification.
    void settle()
    {
        TestSupport::waitForPage(shell.get());
        // One notification first, so that what the page's loads made the store write is shown.
        QSignalSpy changed(f.state.get(), &AppState::changed);
        f.realtime.deliver(QStringLiteral("typing"), typing(kPeer, true));
        QTRY_VERIFY(!changed.isEmpty());
        f.realtime.deliver(QStringLiteral("typing"), typing(kPeer, false));
        QTRY_VERIFY(f.state->typingNamesForChat(kChat).isEmpty());
        QCoreApplication::processEvents();
        // Widgets an earlier build let go are deleted now, not during the burst.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The burst, and the widgets it made or removed on screen; empty when none.
    QString burst(const QString &where)
    {
        WidgetChurn churn(shell.get());
        QSignalSpy changed(f.state.get(), &AppState::changed);
        for (int i = 0; i < 50; ++i) {
            f.realtime.deliver(QStringLiteral("typing"), typing(kPeer, i % 2 == 0));
            f.realtime.deliver(QStringLiteral("message.sent"), message(++nextMessage));
        }
        if (!QTest::qWaitFor([&] { return !changed.isEmpty(); })) {
            return where + QStringLiteral(": the store never notified");
        }
        // The typing name expires by itself and notifies again.
        f.realtime.deliver(QStringLiteral("typing"), typing(kPeer, true));
        if (!QTest::qWaitFor([&] { return f.state->typingNamesForChat(kChat).isEmpty(); })) {
            return where + QStringLiteral(": the typing name never expired");
        }
        QCoreApplication::processEvents();
        if (churn.count == 0) {
            return {};
        }
        return QStringLiteral("%1: %2 widgets added or removed (%3)")
            .arg(where)
            .arg(churn.count)
            .arg(churn.where.join(QStringLiteral(", ")));
    }
};

} // namespace

class TstQuietScreens : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Kit::initialise(); }
    void init()
    {
        Theme::instance().setBrightness(Brightness::light, false);
        LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    }

    void typingAndMessagesRebuildNothing_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1500;
        QTest::newRow("narrow") << 700;
    }
    void typingAndMessagesRebuildNothing()
    {
        QFETCH(int, width);
        Walk walk;
        walk.start(width);
        QStringList faults;
        // The chats section shows the messages and the typing, so it is left out.
        const QList<ShellSection> sections{ShellSection::diruzada,       ShellSection::myPosts,
                                           ShellSection::notifications,  ShellSection::profile,
                                           ShellSection::advertisements, ShellSection::billing,
                                           ShellSection::feedback,       ShellSection::settings};
        TestSupport::walkShellPages(*walk.shell, sections, [&](const QString &where) {
            if (walk.shell->isWide() && where == QLatin1String("settings sub-page 0")) {
                return; // the wide summary leads to the profile section, walked above
            }
            const quint64 activity = walk.f.state->activityRevision();
            if (where == QLatin1String("settings sub-page 1")) {
                // The activity log refreshes as it opens; the answer comes through the store.
                QTRY_VERIFY(walk.f.state->activityRevision() != activity);
            }
            walk.settle();
            const QString fault = walk.burst(where);
            if (!fault.isEmpty()) {
                faults << fault;
            }
        });
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
};

VARNEL_TEST_MAIN(TstQuietScreens)

} // namespace tst_quiet_screens

#include "tst_quiet_screens.moc"
