// The full refresh: what it reads and how, the tolerant list parse, coalescing, and that a
// refresh of an ended session writes nothing.

#include "core/app_state_fixture.h"

#include <QRegularExpression>
#include <QTest>

namespace tst_app_state_refresh {

using namespace StoreTest;
using TestSupport::await;
using TestSupport::failureOf;

namespace {

// Keeps the order of the loads, so a comparison with a list of ids checks the sequence as well as
// the members.
QList<qint64> idsOf(const QList<FreightLoad> &loads)
{
    QList<qint64> ids;
    for (const FreightLoad &l : loads) {
        ids.append(l.id);
    }
    return ids;
}

} // namespace

// Qt Test calls init before and cleanup after each test function, and again for each data row. A
// route override or an emptied collection therefore lasts for one row only, and the tests don't
// depend on their order.
class TestAppStateRefresh : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void fillsTheStoreFromTheDemoData();
    void notAListGivesEmpty_data();
    void notAListGivesEmpty();
    void badElementsAreSkipped_data();
    void badElementsAreSkipped();
    void unreadCount_data();
    void unreadCount();
    void unreadableSwitchesAndPreferences();
    void failedRequestAppliesNothing();
    void callsDuringARunCoalesce();
    void failedRunKeepsTheOwedRun();
    void staleReplyAfterLogoutWritesNothing();
    void subscribeFailureIsLogged();

private:
    // Owned here and set only between init and cleanup. Tasks, spies and references taken from it
    // must not outlive the test body.
    std::unique_ptr<Fixture> f;
};

void TestAppStateRefresh::init()
{
    f = std::make_unique<Fixture>();
}

void TestAppStateRefresh::cleanup()
{
    f.reset();
}

void TestAppStateRefresh::fillsTheStoreFromTheDemoData()
{
    f->startSignedIn(1);
    // Drops badge values recorded during sign-in, so that the exact comparison below sees only
    // what this refresh sets.
    f->desktop.badges.clear();
    QSignalSpy changed(f->state.get(), &AppState::changed);
    const quint64 loadsRevision = f->state->loadsRevision();

    await(f->state->refreshAll());

    // The requests are sorted because their order is not part of the expectation. The whole list
    // is compared, so an extra or repeated request fails the test just as a missing one does.
    QStringList paths;
    for (const DevRequest &r : f->server.requests()) {
        paths.append(r.method + QLatin1Char(' ') + r.path);
    }
    paths.sort();
    QCOMPARE(
        paths,
        QStringList({"GET /api/advertisements/banners", "GET /api/blocked-users", "GET /api/chats",
                     "GET /api/dashboard", "GET /api/equipment-types", "GET /api/loads",
                     "GET /api/me", "GET /api/notification-preferences", "GET /api/notifications",
                     "GET /api/preferences", "GET /api/saved-load-filters", "GET /api/vehicles"}));
    QCOMPARE(f->server.requestsTo("GET", "/api/notifications").first().rawQuery,
             QStringLiteral("per_page=40"));
    // Neither a search nor the archived view: no query at all.
    QCOMPARE(f->server.requestsTo("GET", "/api/chats").first().rawQuery, QString());

    QCOMPARE(f->state->user()->name, QStringLiteral("Arben Krasniqi"));
    QCOMPARE(idsOf(f->state->loads()), QList<qint64>({101, 102, 103, 104, 105, 106, 107}));
    QCOMPARE(f->state->loads().first().company().companyName, QStringLiteral("Donau Freight GmbH"));
    QCOMPARE(f->state->vehicles().size(), 4);
    QCOMPARE(f->state->banners().size(), 2);
    QVERIFY(f->state->banners().first().previewOnly); // Alpentrans' own banner
    QCOMPARE(f->state->savedLoadFilters().size(), 2);
    QCOMPARE(f->state->equipmentTypes().size(), 5);
    QCOMPARE(f->state->blockedUsers().size(), 1);
    QCOMPARE(f->state->blockedUsers().first().id, 6);
    QCOMPARE(f->state->notifications().size(), 4);
    // Four notifications are listed but two are unread, so the count can't be the size of the
    // list.
    QCOMPARE(f->state->unreadNotificationCount(), 2);
    // The archived chat is not listed outside the archived view.
    QCOMPARE(f->state->chats().size(), 1);
    QCOMPARE(f->state->chats().first().messages.size(), 4);
    QCOMPARE(f->state->chats().first().messages.last().attachmentName,
             std::optional<QString>(QStringLiteral("order-VL-0101.pdf")));
    // The badge is 1 while two notifications are unread: it does not show the notification count.
    // The list has one element, so the badge is also set just once per refresh.
    QCOMPARE(f->desktop.badges, QList<qint64>{1});
    // Only growth is required, not a fixed step, so the store may raise the revision more than
    // once while applying.
    QVERIFY(f->state->loadsRevision() > loadsRevision);
    QVERIFY(!f->state->refreshing());
    // Many fields changed, one notification.
    QCoreApplication::processEvents();
    QCOMPARE(changed.count(), 1);
}

void TestAppStateRefresh::notAListGivesEmpty_data()
{
    QTest::addColumn<QString>("path");
    // The label does two jobs: it is the wording expected in the log line and the key into the
    // table of demo sizes. A new row needs the same spelling in both places.
    QTest::addColumn<QString>("label");
    QTest::newRow("loads") << "/api/loads"
                           << "loads";
    QTest::newRow("vehicles") << "/api/vehicles"
                              << "vehicles";
    QTest::newRow("chats") << "/api/chats"
                           << "chats";
    QTest::newRow("saved filters") << "/api/saved-load-filters"
                                   << "saved load filters";
    QTest::newRow("equipment") << "/api/equipment-types"
                               << "equipment types";
    QTest::newRow("blocked") << "/api/blocked-users"
                             << "blocked users";
    QTest::newRow("banners") << "/api/advertisements/banners"
                             << "banner advertisements";
    QTest::newRow("inbox") << "/api/notifications"
                           << "notifications";
}

void TestAppStateRefresh::notAListGivesEmpty()
{
    QFETCH(QString, path);
    QFETCH(QString, label);
    f->startSignedIn(1);
    // The answer is valid JSON and has "data", but as an object where a list is expected.
    f->server.overrideRoute(QStringLiteral("GET"), path, jsonReply(R"({"data": {"id": 1}})"));
    // Must be registered before the refresh. It also acts as a check, since Qt Test fails the
    // function when an expected message never arrives.
    QTest::ignoreMessage(
        QtDebugMsg,
        qPrintable(QStringLiteral("Unable to parse %1: response data is not a list.").arg(label)));

    await(f->state->refreshAll());

    // One sum covers all eight lists, so the same body serves each row whichever list is broken.
    const int sizes = int(f->state->loads().size() + f->state->vehicles().size() +
                          f->state->chats().size() + f->state->savedLoadFilters().size() +
                          f->state->equipmentTypes().size() + f->state->blockedUsers().size() +
                          f->state->banners().size() + f->state->notifications().size());
    // Every other list still fills: only the broken one is empty.
    const QHash<QString, int> demo{{"loads", 7},
                                   {"vehicles", 4},
                                   {"chats", 1},
                                   {"saved load filters", 2},
                                   {"equipment types", 5},
                                   {"blocked users", 1},
                                   {"banner advertisements", 2},
                                   {"notifications", 4}};
    // The demo sizes add up to 26. With loads broken the expected sum is 26 - 7 = 19, with chats
    // broken it is 26 - 1 = 25.
    int expected = 0;
    for (auto it = demo.begin(); it != demo.end(); ++it) {
        expected += it.key() == label ? 0 : it.value();
    }
    QCOMPARE(sizes, expected);
}

void TestAppStateRefresh::badElementsAreSkipped_data()
{
    QTest::addColumn<bool>("onWorker");
    QTest::newRow("read on arrival") << false;
    // The lines are written when the list is applied, as when it was read on arrival.
    QTest::newRow("read on a worker") << true;
}

void TestAppStateRefresh::badElementsAreSkipped()
{
    QFETCH(bool, onWorker);
    f->startSignedIn(1);
    // Only the place where the answer is read differs between the rows; the messages and the
    // resulting list must be the same.
    if (onWorker) {
        f->api->setWorkerAnswerBytes(0);
    }
    // Of the four elements, the bare 5 is not an object and "eight" is not a usable id. The
    // elements with ids 7 and 9 must survive in their order, including the one that follows the
    // bad ones.
    f->server.overrideRoute(
        QStringLiteral("GET"), QStringLiteral("/api/loads"),
        jsonReply(R"({"data": [{"id": 7, "origin_city": "Graz"}, 5, {"id": "eight"},
                               {"id": 9, "origin_city": "Linz"}]})"));
    // One registration covers one message, so the two bad elements need two of them.
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression(QStringLiteral("^Unable to parse a loads item: .+")));
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression(QStringLiteral("^Unable to parse a loads item: .+")));

    await(f->state->refreshAll());

    QCOMPARE(idsOf(f->state->loads()), QList<qint64>({7, 9}));
    QCOMPARE(f->state->loads().last().originCity, QStringLiteral("Linz"));
}

void TestAppStateRefresh::unreadCount_data()
{
    // Raw JSON text that is spliced into the answer as the value of "meta".
    QTest::addColumn<QString>("meta");
    QTest::addColumn<qint64>("count");
    QTest::newRow("whole number") << R"({"unread_count": 7})" << qint64(7);
    QTest::newRow("text of a number") << R"({"unread_count": "7"})" << qint64(7);
    QTest::newRow("absent") << R"({})" << qint64(0);
    QTest::newRow("not a number") << R"({"unread_count": "abc"})" << qint64(0);
    // A fraction counts as unreadable and gives 0; it is not cut down to 7.
    QTest::newRow("a decimal") << R"({"unread_count": 7.5})" << qint64(0);
}

void TestAppStateRefresh::unreadCount()
{
    QFETCH(QString, meta);
    QFETCH(qint64, count);
    f->startSignedIn(1);
    // The first row sends {"data": [], "meta": {"unread_count": 7}}. With an empty list, a count
    // of 7 can come only from the meta value, not from counting the elements.
    f->server.overrideRoute(
        QStringLiteral("GET"), QStringLiteral("/api/notifications"),
        DevReply::json(TestSupport::value(
            QStringLiteral(R"({"data": [], "meta": %1})").arg(meta).toStdString())));
    await(f->state->refreshAll());
    QCOMPARE(f->state->unreadNotificationCount(), count);
}

void TestAppStateRefresh::unreadableSwitchesAndPreferences()
{
    f->startSignedIn(1);
    // Switched off beforehand, so that the check after the refresh can tell a kept value from a
    // freshly read one.
    await(f->state->updateNotificationPreferences(
        f->state->notificationPreferences().copyWith({.newMessages = false})));
    const QString theme = f->state->preferences().themeMode;
    // The final 1 makes the override answer a single request; the route can then be given a
    // different reply for the second refresh.
    f->server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/notification-preferences"),
                            jsonReply(R"({"data": [true]})"), 1);
    f->server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/preferences"),
                            jsonReply(R"({"data": "dark"})"), 1);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral(
                                         "^Unable to parse notification preferences: ")));
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression(QStringLiteral("^Unable to parse app preferences: ")));

    await(f->state->refreshAll());
    QVERIFY(!f->state->notificationPreferences().newMessages);
    QCOMPARE(f->state->preferences().themeMode, theme);
    // Two unreadable answers don't stop the rest of the refresh from being applied.
    QVERIFY(!f->state->loads().isEmpty());

    // No "data" at all: the default switches.
    f->server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/notification-preferences"),
                            jsonReply(R"({"new_messages": false})"), 1);
    await(f->state->refreshAll());
    QCOMPARE(f->state->notificationPreferences().toJson(), NotificationPreferences().toJson());
}

void TestAppStateRefresh::failedRequestAppliesNothing()
{
    f->startSignedIn(1);
    // Emptied after sign-in, so the server and the store now disagree: had the refresh applied the
    // loads answer, the store would drop from 7 to 0.
    f->server.collection("loads").clear();
    f->server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/dashboard"),
                            DevReply::error(503, QStringLiteral("Service Unavailable")), 1);
    const quint64 loadsRevision = f->state->loadsRevision();
    QCOMPARE(failureOf(f->state->refreshAll()), QStringLiteral("Service Unavailable"));
    // Still the loads from sign-in. One failed request is enough to hold back the answers of the
    // requests that succeeded.
    QCOMPARE(f->state->loads().size(), 7);
    QCOMPARE(f->state->loadsRevision(), loadsRevision);
    QVERIFY(!f->state->refreshing());
}

void TestAppStateRefresh::callsDuringARunCoalesce()
{
    f->startSignedIn(1);
    // The delay keeps the first run open while the further calls are made. No limit is given, so
    // the second run gets the same reply.
    f->server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/dashboard"),
                            delayed(jsonReply(R"({"data": {}})"), 150));

    // The task starts running when it is called, not when it is awaited, which is why refreshing()
    // is already true on the next line.
    QCoro::Task<void> first = f->state->refreshAll();
    QVERIFY(f->state->refreshing());
    for (int i = 0; i < 3; ++i) {
        QCoro::Task<void> again = f->state->refreshAll();
        // Returns at once, without waiting for the running refresh.
        QVERIFY(again.isReady());
        await(std::move(again), 10);
    }
    QVERIFY(f->state->refreshQueued());
    // The first task ends only after the owed run has ended too, so the counts below can be
    // compared without further waiting.
    await(std::move(first));

    // Four calls give two runs: the first one, plus a single owed run for the three that came
    // during it. The paths passed to count leave out the "/api" that requestsTo needs.
    QCOMPARE(f->count("GET", "/me"), 2);
    QCOMPARE(f->count("GET", "/dashboard"), 2);
    QVERIFY(!f->state->refreshing());
    QVERIFY(!f->state->refreshQueued());
}

void TestAppStateRefresh::failedRunKeepsTheOwedRun()
{
    f->startSignedIn(1);
    f->server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/dashboard"),
                            delayed(DevReply::error(500, QStringLiteral("Server Error")), 100), 1);
    QCoro::Task<void> failing = f->state->refreshAll();
    // Made while the first run still waits for its delayed error. It only records that a run is
    // owed and returns, so the error reaches the first caller alone.
    await(f->state->refreshAll());
    QCOMPARE(failureOf(std::move(failing)), QStringLiteral("Server Error"));
    QVERIFY(!f->state->refreshing());
    QVERIFY(f->state->refreshQueued());

    // The next successful run pays the owed one.
    await(f->state->refreshAll());
    // Three requests: the failed run, the run just called, and the owed one that follows it.
    QCOMPARE(f->count("GET", "/dashboard"), 3);
    QVERIFY(!f->state->refreshQueued());
}

void TestAppStateRefresh::staleReplyAfterLogoutWritesNothing()
{
    f->startSignedIn(1);
    // Leaves the held reply as the only source of a load, so an empty list at the end also shows
    // that load 1 was never written.
    f->server.collection("loads").clear();
    f->server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/loads"),
                            delayed(jsonReply(R"({"data": [{"id": 1}]})"), 200), 1);
    f->desktop.badges.clear();

    QCoro::Task<void> held = f->state->refreshAll();
    // Waits until the request has reached the server; otherwise the sign-out could come before
    // there is a reply to hold back.
    QTRY_COMPARE(f->count("GET", "/loads"), 1);
    await(f->state->logout());
    QVERIFY(!f->state->refreshing());
    QCoreApplication::processEvents(); // the sign-out's own notification
    QSignalSpy changed(f->state.get(), &AppState::changed);
    const quint64 loadsRevision = f->state->loadsRevision();

    // The abandoned refresh ends normally, without an error for its caller, even though its
    // session is gone.
    await(std::move(held));

    QVERIFY(!f->state->user());
    QVERIFY(f->state->loads().isEmpty());
    QVERIFY(f->state->chats().isEmpty());
    QCOMPARE(f->state->loadsRevision(), loadsRevision);
    // A badge of 1 or a second entry here would mean that the old refresh wrote after the
    // sign-out.
    QCOMPARE(f->desktop.badges, QList<qint64>{0}); // only the sign-out's
    QCoreApplication::processEvents();
    QCOMPARE(changed.count(), 0);

    // A sign-in right after runs its own refresh at once, not as an owed run.
    f->secure.values.insert(QStringLiteral("jwt"), f->server.issueToken(2));
    await(f->state->bootstrap());
    QCOMPARE(f->state->user()->id, 2);
    QVERIFY(f->state->loads().isEmpty());
    QCOMPARE(f->state->chats().size(), 2);
}

void TestAppStateRefresh::subscribeFailureIsLogged()
{
    f->startSignedIn(1);
    QVERIFY(f->state->realtime().connected());
    // Set only once the connection is up, so it is the subscribing that fails, not the connecting.
    f->realtime.failSubscribe = true;
    f->desktop.badges.clear();
    // Each channel fails on its own: the board's, the user's and one per chat.
    for (qsizetype i = 0; i < f->state->chats().size() + 2; ++i) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^Unable to subscribe a realtime channel: ")));
    }
    QSignalSpy changed(f->state.get(), &AppState::changed);

    // An empty string means the task ended without an error: failed subscriptions are logged, not
    // passed on to the caller.
    QCOMPARE(failureOf(f->state->refreshAll()), QString());
    QCOMPARE(f->desktop.badges, QList<qint64>{1});
    QTRY_COMPARE(changed.count(), 1);
    QVERIFY(!f->state->refreshing());
}

VARNEL_TEST_MAIN(TestAppStateRefresh)

} // namespace tst_app_state_refresh

#include "tst_app_state_refresh.moc"
