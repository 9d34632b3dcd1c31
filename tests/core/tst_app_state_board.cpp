// The board refresh, the inbox read state, the own posts and their actions, saved filters,
// the city lookup and the post-form drafts, against the stand-in server.

#include "base/clock.h"
#include "core/app_state_fixture.h"

#include <QRegularExpression>
#include <QTest>
#include <functional>

namespace tst_app_state_board {

using namespace StoreTest;
using TestSupport::await;
using TestSupport::failureOf;

namespace {

// A short local name for TestSupport::object, which keeps the tables below readable.
Json::Object object(const char *json)
{
    return TestSupport::object(json);
}

// Works for any record with an id. List order and duplicates are kept, so one comparison covers
// both content and order.
template <class T> QList<qint64> idsOf(const QList<T> &records)
{
    QList<qint64> ids;
    for (const T &r : records) {
        ids.append(r.id);
    }
    return ids;
}

// With read set it picks the entries that have a read time, otherwise those without one. Only the
// presence counts: an entry whose read_at is the text x is read.
QStringList noteIds(const QList<AppNotification> &notes, bool read)
{
    QStringList ids;
    for (const AppNotification &n : notes) {
        if (bool(n.readAt) == read) {
            ids.append(n.id);
        }
    }
    return ids;
}

// The query of a request as sorted "key=value" items.
QStringList queryItems(const DevRequest &request)
{
    QStringList items;
    // Decoded fully, so a search with blanks appears as "search= Vienna " and not in its escaped
    // form.
    for (const auto &[key, value] : request.query.queryItems(QUrl::FullyDecoded)) {
        items.append(key + QLatin1Char('=') + value);
    }
    // Sorted so that the tests do not depend on the order in which the parameters were added.
    items.sort();
    return items;
}

// The requests among the given ones ("METHOD /path"), in the order the server got them.
QStringList requestsAmong(const DevServer &server, const QStringList &watched)
{
    // Requests that are not watched are left out, so the other reads of a full refresh do not
    // disturb the comparison. The text must match exactly, method included, with the /api prefix
    // and without a query.
    QStringList out;
    for (const DevRequest &r : server.requests()) {
        const QString line = r.method + QLatin1Char(' ') + r.path;
        if (watched.contains(line)) {
            out.append(line);
        }
    }
    return out;
}

// A load form as one JSON text; adjacent literals are joined by the compiler. createLoad has to
// send it as it stands, with the null, the empty notes and the key order, because the expected
// body is made from this same text.
const char *kLoadForm =
    R"({"reference_number":"T-1","origin_country":"Germany","origin_city":"Munich",)"
    R"("origin_city_id":2001,"destination_country":"Kosovo","destination_city":"Prishtina",)"
    R"("destination_city_id":3001,"pickup_at":"2027-02-01 08:00:00",)"
    R"("expires_at":"2027-02-01 23:59:00","equipment_type":"Reefer","equipment_type_id":3,)"
    R"("weight":12000.0,"loading_meters":null,"rate":900.0,"currency":"EUR","notes":"",)"
    R"("urgent":false})";

// The vehicle counterpart, sent unchanged by createVehicle in the same way.
const char *kVehicleForm =
    R"({"truck_type":"Reefer","equipment_type_id":3,"current_city":"Prizren",)"
    R"("current_city_id":3002,"destination_preference":"Germany","capacity":22000.0,)"
    R"("available_date":"2027-02-03","expires_at":"2027-02-03 23:59:00"})";

// Full server paths, as requestsTo and overrideRoute take them; count and lastBody want the same
// paths without /api.
const QString kMyLoads = QStringLiteral("/api/my/loads");
const QString kMyVehicles = QStringLiteral("/api/my/vehicles");
const QString kMe = QStringLiteral("/api/me");

// Writes straight into the server's record, behind the store's back, to give the restore actions
// something to bring back. The id must exist in the collection, since the lookup result is used
// without a check.
void markDeleted(DevServer &server, std::string_view collection, qint64 id)
{
    (*server.findById(collection, id))["deleted_at"] = "2026-12-20T10:00:00Z";
}

// Returns null when no record has the id. Otherwise the pointer leads into the list passed in, so
// it holds only as long as that list stands unchanged.
template <class T> const T *findId(const QList<T> &records, qint64 id)
{
    for (const T &r : records) {
        if (r.id == id) {
            return &r;
        }
    }
    return nullptr;
}

// One own-post action: what it sends, what follows it and how the store looks afterwards.
struct PostAction
{
    const char *name;
    // Starts the action and returns its task; the test awaits it or hands it to outcomeOf.
    std::function<QCoro::Task<void>(AppState &)> run;
    QString method;
    QString path;
    QString body; // compact JSON; empty for a request without a body
    // The watched requests expected after the action, in order, each written as "METHOD /path".
    QStringList followUps;
    // Runs after signing in and before the logs are cleared; null where the server's own data will
    // do.
    std::function<void(Fixture &)> setup;
    // Called once the action is over; true when the store shows the change the server made.
    std::function<bool(const Fixture &)> check;
};

// First the own lists one after the other, then a full refresh, of which the read of /api/me is
// the sign.
const QStringList kOwnPostsThenAll = {"GET /api/my/loads", "GET /api/my/vehicles", "GET /api/me"};
// For the duplicate and restore actions, which reload the own lists but ask for no full refresh.
// After duplicateLoad, for instance, three own loads are expected where user 1 had two, 107 and
// 104.
const QStringList kOwnPosts = {"GET /api/my/loads", "GET /api/my/vehicles"};

// Built once, on the first call, and handed out by reference, so tests may keep a reference to a
// row. This differs from failingMemberTable, which makes a new list for each call.
const QList<PostAction> &postActionTable()
{
    static const QList<PostAction> actions{
        {"createLoad", [](AppState &s) { return s.createLoad(object(kLoadForm)); }, "POST",
         "/api/loads", compact(object(kLoadForm)),
         QStringList{"DELETE /api/drafts/load/default", "GET /api/me"}, nullptr,
         [](const Fixture &f) {
             // The form names no company, so a load T-1 with the signed-in user's company must
             // have come back from the server through the refresh. The draft placed by the test
             // has to be gone as well.
             bool onBoard = false;
             for (const FreightLoad &l : f.state->loads()) {
                 onBoard =
                     onBoard || (l.referenceNumber == QLatin1String("T-1") &&
                                 l.company().companyName == QLatin1String("Alpentrans Logistics"));
             }
             return onBoard && !f.local.values.contains(QStringLiteral("draft:load"));
         }},
        {"updateLoad",
         [](AppState &s) {
             // Just the changed field is sent; the body must not be filled up with the rest of the
             // load.
             return s.updateLoad(104, object(R"({"notes":"Three drops in Vienna."})"));
         },
         "PUT", "/api/loads/104", R"({"notes":"Three drops in Vienna."})", kOwnPostsThenAll,
         nullptr,
         [](const Fixture &f) {
             // The null check makes a missing load fail the row instead of crashing the test.
             const FreightLoad *l = findId(f.state->myLoads(), 104);
             return l && l->notes == QStringLiteral("Three drops in Vienna.");
         }},
        {"deleteLoad", [](AppState &s) { return s.deleteLoad(104); }, "DELETE", "/api/loads/104",
         QString(), kOwnPostsThenAll, nullptr,
         [](const Fixture &f) {
             // The load has to leave two lists: the own one through the reload of the own posts,
             // and the board through the full refresh.
             return !findId(f.state->myLoads(), 104) && !findId(f.state->loads(), 104);
         }},
        {"transitionLoad",
         [](AppState &s) { return s.transitionLoad(104, QStringLiteral("reserved")); }, "POST",
         "/api/my/loads/104/status", R"({"status":"reserved"})", kOwnPostsThenAll, nullptr,
         [](const Fixture &f) {
             const FreightLoad *l = findId(f.state->myLoads(), 104);
             return l && l->status == QLatin1String("reserved");
         }},
        {"transitionLoad with expiry",
         [](AppState &s) {
             // The third argument adds expires_at to the body; the row above, without it, sends
             // the status alone.
             return s.transitionLoad(104, QStringLiteral("open"),
                                     QStringLiteral("2031-01-05 23:59:00"));
         },
         "POST", "/api/my/loads/104/status",
         R"({"status":"open","expires_at":"2031-01-05 23:59:00"})", kOwnPostsThenAll, nullptr,
         [](const Fixture &f) {
             const FreightLoad *l = findId(f.state->myLoads(), 104);
             return l && l->expiresAt == QStringLiteral("2031-01-05 23:59:00");
         }},
        {"duplicateLoad", [](AppState &s) { return s.duplicateLoad(104); }, "POST",
         "/api/my/loads/104/duplicate", "{}", kOwnPosts, nullptr,
         [](const Fixture &f) { return f.state->myLoads().size() == 3; }},
        {"restoreLoad", [](AppState &s) { return s.restoreLoad(104); }, "POST",
         "/api/my/loads/104/restore", "{}", kOwnPosts,
         [](Fixture &f) { markDeleted(f.server, "loads", 104); },
         [](const Fixture &f) { return findId(f.state->myLoads(), 104) != nullptr; }},
        {"createVehicle", [](AppState &s) { return s.createVehicle(object(kVehicleForm)); }, "POST",
         "/api/vehicles", compact(object(kVehicleForm)),
         QStringList{"DELETE /api/drafts/vehicle/default", "GET /api/me"}, nullptr,
         [](const Fixture &f) {
             // The board starts with four vehicles, so five means that the new one arrived with
             // the refresh.
             return f.state->vehicles().size() == 5 &&
                    !f.local.values.contains(QStringLiteral("draft:vehicle"));
         }},
        {"updateVehicle",
         [](AppState &s) {
             return s.updateVehicle(201, object(R"({"destination_preference":"Austria"})"));
         },
         "PUT", "/api/vehicles/201", R"({"destination_preference":"Austria"})", kOwnPostsThenAll,
         nullptr,
         [](const Fixture &f) {
             const VehiclePost *v = findId(f.state->myVehicles(), 201);
             return v && v->destinationPreference == QStringLiteral("Austria");
         }},
        {"deleteVehicle", [](AppState &s) { return s.deleteVehicle(201); }, "DELETE",
         "/api/vehicles/201", QString(), kOwnPostsThenAll, nullptr,
         [](const Fixture &f) {
             return !findId(f.state->myVehicles(), 201) && !findId(f.state->vehicles(), 201);
         }},
        {"transitionVehicle",
         [](AppState &s) { return s.transitionVehicle(201, QStringLiteral("unavailable")); },
         "POST", "/api/my/vehicles/201/status", R"({"status":"unavailable"})", kOwnPostsThenAll,
         nullptr,
         [](const Fixture &f) {
             // A vehicle that is unavailable stays among the own posts with its new status but
             // disappears from the board.
             const VehiclePost *v = findId(f.state->myVehicles(), 201);
             return v && v->status == QLatin1String("unavailable") &&
                    !findId(f.state->vehicles(), 201);
         }},
        {"duplicateVehicle", [](AppState &s) { return s.duplicateVehicle(201); }, "POST",
         "/api/my/vehicles/201/duplicate", "{}", kOwnPosts, nullptr,
         [](const Fixture &f) { return f.state->myVehicles().size() == 3; }},
        {"restoreVehicle", [](AppState &s) { return s.restoreVehicle(201); }, "POST",
         "/api/my/vehicles/201/restore", "{}", kOwnPosts,
         [](Fixture &f) { markDeleted(f.server, "vehicles", 201); },
         [](const Fixture &f) { return findId(f.state->myVehicles(), 201) != nullptr; }},
    };
    return actions;
}

// Members whose failure must leave the store as it was.
struct FailingMember
{
    // The route named here is the one the test makes fail. For a member that sends several
    // requests it need not be the first.
    const char *name;
    std::function<QCoro::Task<void>(AppState &)> run;
    QString method;
    QString path;
};

QList<FailingMember> failingMemberTable()
{
    QList<FailingMember> members;
    // The own-post actions are taken over with their call and route; body, follow-ups and checks
    // play no part when the action is refused.
    for (const PostAction &a : postActionTable()) {
        members.append({a.name, a.run, a.method, a.path});
    }
    // One failing read of the three is enough to fail the board refresh as a whole.
    members.append({"refreshDiruzadaBoard", [](AppState &s) { return s.refreshDiruzadaBoard(); },
                    "GET", "/api/vehicles"});
    members.append({"refreshInbox", [](AppState &s) { return s.refreshInbox(); }, "GET",
                    "/api/notifications"});
    // The vehicles are read second, so the loads have already been answered when the failure
    // comes. The store must not show those loads on their own.
    members.append({"refreshMyPosts", [](AppState &s) { return s.refreshMyPosts(); }, "GET",
                    "/api/my/vehicles"});
    members.append({"saveLoadFilter",
                    [](AppState &s) {
                        // The filter map and the name are arbitrary; the server refuses the
                        // request whatever it holds.
                        return s.saveLoadFilter(object(R"({"origin":"Graz"})"),
                                                QStringLiteral("From Graz"), true);
                    },
                    "POST", "/api/saved-load-filters"});
    members.append({"updateSavedLoadFilterPush",
                    [](AppState &s) {
                        // The first saved filter of user 1 is number 301, hence the path below. If
                        // that order changed, the scripted refusal would be missed.
                        return s.updateSavedLoadFilterPush(s.savedLoadFilters().first(), false);
                    },
                    "PUT", "/api/saved-load-filters/301"});
    members.append({"deleteSavedLoadFilter",
                    [](AppState &s) { return s.deleteSavedLoadFilter(301); }, "DELETE",
                    "/api/saved-load-filters/301"});
    return members;
}

// The revisions of every list the members above write, and the user's company.
QList<quint64> revisions(const AppState &s)
{
    // The unread count is added because it can change while the list does not: in markAll's row
    // "none unread, count 3" it drops from 3 to 0 with the same revision. The cast is needed as a
    // braced list allows no narrowing.
    return {
        s.loadsRevision(),   s.vehiclesRevision(),         s.bannersRevision(),
        s.myLoadsRevision(), s.myVehiclesRevision(),       s.notificationsRevision(),
        s.chatsRevision(),   s.savedLoadFiltersRevision(), quint64(s.unreadNotificationCount())};
}

} // namespace

// Each test signs in through the fixture, often scripts one route, runs one or more members of
// AppState and then compares the request log with the store. Revisions serve throughout as the
// sign that a list was, or was not, written.
class TestAppStateBoard : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void boardRefreshSendsThreeReads();
    void boardRefreshFailureAppliesNothing_data();
    void boardRefreshFailureAppliesNothing();
    void boardRefreshSkipsBadElements();
    void boardRefreshTakesCompanyChanges();

    void inboxRefresh_data();
    void inboxRefresh();
    void markRead_data();
    void markRead();
    void markReadIsOptimistic();
    void markReadFailure_data();
    void markReadFailure();
    void markAll_data();
    void markAll();
    void staleInboxAnswerKeepsMarks_data();
    void staleInboxAnswerKeepsMarks();

    void myPostsQuery_data();
    void myPostsQuery();
    void myPostsReplyShapes_data();
    void myPostsReplyShapes();
    void myPostsFailingElementFailsTheLoad();
    void myPostsLatestLoadWins();

    void postActions_data();
    void postActions();
    void failingMembersLeaveTheStore_data();
    void failingMembersLeaveTheStore();
    void postActionsTakenWhoseRefreshFails_data();
    void postActionsTakenWhoseRefreshFails();
    void createLoadWhileARefreshRuns();

    void savedFilters();
    void citySearch_data();
    void citySearch();

    void loadDraft_data();
    void loadDraft();
    void saveAndDeleteDrafts();

    void staleRepliesWriteNothing_data();
    void staleRepliesWriteNothing();

private:
    void useClock(Clock *clock);
    std::unique_ptr<Fixture> f;
};

void TestAppStateBoard::init()
{
    f = std::make_unique<Fixture>();
}

void TestAppStateBoard::cleanup()
{
    f.reset();
}

// Replaces the fixture's state with one that reads its time from the given clock and otherwise
// uses the fixture's own parts. It has to come before startSignedIn, because the new state knows
// nothing of what the old one had loaded.
void TestAppStateBoard::useClock(Clock *clock)
{
    AppStatePlatform platform;
    platform.localStore = &f->local;
    platform.desktop = &f->desktop;
    platform.sounds = &f->sounds;
    platform.passkeys = &f->passkeys;
    platform.clock = clock;
    f->state = std::make_unique<AppState>(f->api.get(), &f->push, &f->realtime, platform);
}

void TestAppStateBoard::boardRefreshSendsThreeReads()
{
    f->startSignedIn(1);
    // The first load is removed from the server after signing in, so the refresh has to bring six
    // loads where the store still holds seven.
    f->server.collection("loads").erase(f->server.collection("loads").begin());
    QSignalSpy changed(f->state.get(), &AppState::changed);

    await(f->state->refreshDiruzadaBoard());

    QStringList paths;
    for (const DevRequest &r : f->server.requests()) {
        paths.append(r.method + QLatin1Char(' ') + r.path);
    }
    // The order of the three reads is left open. Comparing the whole list also shows that nothing
    // else was asked for.
    paths.sort();
    QCOMPARE(paths, QStringList({"GET /api/advertisements/banners", "GET /api/loads",
                                 "GET /api/vehicles"}));
    QCOMPARE(idsOf(f->state->loads()), QList<qint64>({102, 103, 104, 105, 106, 107}));
    QCOMPARE(f->state->vehicles().size(), 4);
    QCOMPARE(f->state->banners().size(), 2);
    // One signal for the three lists together, not one for each.
    QTRY_COMPARE(changed.count(), 1);
}

void TestAppStateBoard::boardRefreshFailureAppliesNothing_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("loads") << "/api/loads";
    QTest::newRow("vehicles") << "/api/vehicles";
    QTest::newRow("banners") << "/api/advertisements/banners";
}

void TestAppStateBoard::boardRefreshFailureAppliesNothing()
{
    QFETCH(QString, path);
    f->startSignedIn(1);
    // With both server lists empty, a refresh that applied the answered reads would wipe the seven
    // loads or the vehicles. Without this, old and new content would be alike and a partial write
    // harder to notice.
    f->server.collection("loads").clear();
    f->server.collection("vehicles").clear();
    f->server.overrideRoute(QStringLiteral("GET"), path,
                            DevReply::error(503, QStringLiteral("Board unavailable")));
    const QList<quint64> before = revisions(*f->state);

    QCOMPARE(failureOf(f->state->refreshDiruzadaBoard()), QStringLiteral("Board unavailable"));
    // Unchanged revisions show that the two reads that succeeded were dropped together with the
    // failed one.
    QCOMPARE(revisions(*f->state), before);
    QCOMPARE(f->state->loads().size(), 7);
}

void TestAppStateBoard::boardRefreshSkipsBadElements()
{
    f->startSignedIn(1);
    // The text in the middle is skipped and its neighbours 7 and 8 are kept. Here the board is
    // lenient, unlike the inbox, where one such element fails the call.
    f->server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/vehicles"),
                            jsonReply(R"({"data": [{"id": 7}, "seven", {"id": 8}]})"));
    // Data that is no list gives no banners, and the refresh still succeeds.
    f->server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/advertisements/banners"),
                            jsonReply(R"({"data": {"id": 1}})"));
    // This is also a check: Qt Test fails the test if the announced message does not appear. The
    // pattern leaves the reason after the colon open.
    QTest::ignoreMessage(
        QtDebugMsg, QRegularExpression(QStringLiteral("^Unable to parse a vehicles item: .+")));
    QTest::ignoreMessage(QtDebugMsg,
                         "Unable to parse banner advertisements: response data is not a list.");

    await(f->state->refreshDiruzadaBoard());
    QCOMPARE(idsOf(f->state->vehicles()), QList<qint64>({7, 8}));
    QVERIFY(f->state->banners().isEmpty());
    QCOMPARE(f->state->loads().size(), 7);
}

void TestAppStateBoard::boardRefreshTakesCompanyChanges()
{
    f->startSignedIn(1);
    await(f->state->refreshDiruzadaBoard());
    // The company with the most loads on the board.
    QHash<qint64, int> loadsOf;
    // Counts the loads per company, so that one with several loads can be chosen without naming it
    // here.
    for (const FreightLoad &l : f->state->loads()) {
        ++loadsOf[l.company().id];
    }
    qint64 companyId = 0;
    for (auto it = loadsOf.cbegin(); it != loadsOf.cend(); ++it) {
        // Id 0 is passed over. On a tie the first one met stays, and as a hash has no fixed order,
        // the rest of the test must work for whichever company is picked.
        if (it.key() != 0 && it.value() > loadsOf.value(companyId)) {
            companyId = it.key();
        }
    }
    // With a single load the comparison of addresses below would only compare that load's company
    // with itself.
    QVERIFY(loadsOf.value(companyId) >= 2);
    QString before;
    for (const FreightLoad &l : f->state->loads()) {
        if (l.company().id == companyId) {
            before = l.company().companyName;
        }
    }
    // Makes sure that the rename is a real change; with equal names the checks below would prove
    // nothing.
    QVERIFY(!before.isEmpty() && before != QLatin1String("Renamed Freight"));

    // Company data sits inside the user records, so each user who carries this company gets the
    // new name. Changing just one could leave the server with two names for it.
    for (Json::Value &user : f->server.collection("users")) {
        Json::Value *company = user.as_object().if_contains("company");
        // if_contains gives null for a missing key, and the kind is tested before as_object, which
        // throws on anything but an object.
        if (company && company->is_object() && company->as_object().contains("id") &&
            company->as_object().at("id") == Json::Value(companyId)) {
            company->as_object()["company_name"] = "Renamed Freight";
        }
    }
    await(f->state->refreshDiruzadaBoard());

    int renamedLoads = 0;
    const Company *shared = nullptr;
    for (const FreightLoad &l : f->state->loads()) {
        if (l.company().id != companyId) {
            // Loads of other companies must not pick up the name.
            QVERIFY(l.company().companyName != QLatin1String("Renamed Freight"));
            continue;
        }
        QCOMPARE(l.company().companyName, QStringLiteral("Renamed Freight"));
        // The first load of the company sets the address that the later ones are compared with.
        shared = shared ? shared : &l.company();
        // Compares addresses, not values: the loads of one company are expected to share a single
        // Company object, also after the rename.
        QCOMPARE(&l.company(), shared);
        ++renamedLoads;
    }
    // The same number of loads as before, so none kept the old name or went missing.
    QCOMPARE(renamedLoads, loadsOf.value(companyId));
    for (const VehiclePost &v : f->state->vehicles()) {
        // For vehicles just the name is compared, not the address. If the company has none on the
        // board, nothing is checked here.
        if (v.company().id == companyId) {
            QCOMPARE(v.company().companyName, QStringLiteral("Renamed Freight"));
        }
    }
}

void TestAppStateBoard::inboxRefresh_data()
{
    QTest::addColumn<QString>("reply"); // empty: the stand-in server's own answer
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<bool>("fails");

    // The server's own inbox: four entries, two of them unread.
    QTest::newRow("server") << QString()
                            << QStringList{"ntf_7f3a01", "ntf_7f3a02", "ntf_7f3a03", "ntf_7f3a04"}
                            << qint64(2) << false;
    // A missing list reads as empty, yet the count from meta is still taken, so 3 unread with no
    // entries is a valid outcome.
    QTest::newRow("no data") << R"({"meta": {"unread_count": 3}})" << QStringList() << qint64(3)
                             << false;
    // A number as id becomes the text 5, and a count sent as text becomes the number 7.
    QTest::newRow("count as text") << R"({"data": [{"id": 5}], "meta": {"unread_count": "7"}})"
                                   << QStringList{"5"} << qint64(7) << false;
    // A count that cannot be read as a number falls back to 0 and does not fail the call.
    QTest::newRow("count not a number") << R"({"data": [], "meta": {"unread_count": "abc"}})"
                                        << QStringList() << qint64(0) << false;
    // In the failing rows the ids and the count are placeholders; the test returns before it would
    // compare them.
    QTest::newRow("data not a list")
        << R"({"data": {"id": 1}})" << QStringList() << qint64(0) << true;
    QTest::newRow("element not an object")
        << R"({"data": [{"id": 1}, 2]})" << QStringList() << qint64(0) << true;
}

void TestAppStateBoard::inboxRefresh()
{
    QFETCH(QString, reply);
    QFETCH(QStringList, ids);
    QFETCH(qint64, count);
    QFETCH(bool, fails);
    f->startSignedIn(1);
    if (!reply.isEmpty()) {
        f->server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/notifications"),
                                jsonReply(reply));
    }
    // Signing in has already loaded the inbox, so there is a filled list for a failure to leave
    // alone.
    const quint64 revision = f->state->notificationsRevision();
    // An empty text means that the call went through, so the same line serves the good rows and
    // the failing ones.
    const QString error = failureOf(f->state->refreshInbox());

    QCOMPARE(f->server.requestsTo("GET", "/api/notifications").first().rawQuery,
             QStringLiteral("per_page=50"));
    if (fails) {
        QVERIFY(!error.isEmpty());
        // The full refresh's list and count stay.
        QCOMPARE(f->state->notificationsRevision(), revision);
        QCOMPARE(f->state->notifications().size(), 4);
        QCOMPARE(f->state->unreadNotificationCount(), 2);
        return;
    }
    QCOMPARE(error, QString());
    QStringList got;
    for (const AppNotification &n : f->state->notifications()) {
        got.append(n.id);
    }
    QCOMPARE(got, ids);
    QCOMPARE(f->state->unreadNotificationCount(), count);
}

void TestAppStateBoard::markRead_data()
{
    QTest::addColumn<QString>("inbox");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("readAfter");
    QTest::addColumn<qint64>("countAfter");
    QTest::addColumn<bool>("changes");

    // The placeholder takes the unread count, which the rows set apart from the list on purpose:
    // the list always holds two unread entries, a and b, and one read entry, c.
    const QString twoUnread =
        R"({"data": [{"id": "a"}, {"id": "b"}, {"id": "c", "read_at": "2026-12-01T08:00:00Z"}],
            "meta": {"unread_count": %1}})";
    // The plain case: a becomes read and the count goes from 2 to 1.
    QTest::newRow("unread entry") << twoUnread.arg(2) << "a" << QStringList{"a", "c"} << qint64(1)
                                  << true;
    // A count that already reached 0 is recounted from the list, the entry now read.
    QTest::newRow("unread entry, count 0")
        << twoUnread.arg(0) << "a" << QStringList{"a", "c"} << qint64(1) << true;
    // The count goes from 9 to 8 and not to the one unread entry left in the list, since the inbox
    // may hold more than was loaded.
    QTest::newRow("count above the list")
        << twoUnread.arg(9) << "b" << QStringList{"b", "c"} << qint64(8) << true;
    // Nothing changes locally for an entry that is already read, nor for an id that is not listed,
    // as in the next row.
    QTest::newRow("already read") << twoUnread.arg(2) << "c" << QStringList{"c"} << qint64(2)
                                  << false;
    QTest::newRow("not listed") << twoUnread.arg(2) << "zz" << QStringList{"c"} << qint64(2)
                                << false;
}

void TestAppStateBoard::markRead()
{
    QFETCH(QString, inbox);
    QFETCH(QString, id);
    QFETCH(QStringList, readAfter);
    QFETCH(qint64, countAfter);
    QFETCH(bool, changes);
    // A fixed time with milliseconds, so the read time written into the entry can be compared to
    // the last digit.
    ManualClock clock(QDateTime(QDate(2027, 1, 2), QTime(10, 30, 15, 250)));
    useClock(&clock);
    f->startSignedIn(1);
    f->server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/notifications"),
                            jsonReply(inbox));
    // Replaces the inbox from signing in with the row's own.
    await(f->state->refreshInbox());
    const QString path = QStringLiteral("/api/notifications/%1/read").arg(id);
    // The ids a, b, c and zz belong to the scripted inbox, so the route that marks them is
    // scripted too.
    f->server.overrideRoute(QStringLiteral("POST"), path, jsonReply(R"({"data": {}})"));
    const quint64 revision = f->state->notificationsRevision();
    // Cleared after the refresh above, so that the count of inbox reads at the end covers the
    // marking alone.
    f->clearLogs();

    await(f->state->markNotificationRead(id));

    // Sent whatever the local step did.
    QCOMPARE(f->server.requestsTo("POST", path).size(), 1);
    // mid(4) cuts off "/api", because lastBody takes the path without it. The body is an empty
    // object, not an empty text.
    QCOMPARE(f->lastBody("POST", path.mid(4)), Json::Object());
    QCOMPARE(noteIds(f->state->notifications(), true), readAfter);
    QCOMPARE(f->state->unreadNotificationCount(), countAfter);
    // The revision moves exactly when the list changed; a call that finds nothing to mark must not
    // make views redraw.
    QCOMPARE(f->state->notificationsRevision() != revision, changes);
    if (changes) {
        // The rows that change the list mark either a, at position 0, or b, at position 1.
        const AppNotification &marked = f->state->notifications().at(id == "a" ? 0 : 1);
        // Local time without a zone designator.
        QCOMPARE(marked.readAt, std::optional<QString>(QStringLiteral("2027-01-02T10:30:15.250")));
    }
    // When the server agrees, the local mark stands and the inbox is not loaded again.
    QCOMPARE(f->count("GET", "/notifications"), 0);
}

void TestAppStateBoard::markReadIsOptimistic()
{
    f->startSignedIn(1);
    f->server.overrideRoute(QStringLiteral("POST"),
                            QStringLiteral("/api/notifications/ntf_7f3a01/read"),
                            delayed(jsonReply(R"({})"), 200));
    QCoro::Task<void> marking = f->state->markNotificationRead(QStringLiteral("ntf_7f3a01"));
    // Waits until the server has the request while its answer is still held back, which is the
    // moment the next checks are about.
    QTRY_COMPARE(f->count("POST", "/notifications/ntf_7f3a01/read"), 1);
    // Before the server has answered.
    QVERIFY(f->state->notifications().first().readAt.has_value());
    // Down from 2 while the answer is pending; the same value after it shows that the answer does
    // not count the entry a second time.
    QCOMPARE(f->state->unreadNotificationCount(), 1);
    await(std::move(marking));
    QCOMPARE(f->state->unreadNotificationCount(), 1);

    // Through the stand-in server's own route, the read state is kept there too.
    await(f->state->markNotificationRead(QStringLiteral("ntf_7f3a02")));
    await(f->state->refreshInbox());
    // The scripted route answered for ntf_7f3a01 without storing anything, so to the server that
    // entry is still unread. ntf_7f3a02 went through the real route and stays read.
    QCOMPARE(noteIds(f->state->notifications(), false), QStringList{"ntf_7f3a01"});
    QCOMPARE(f->state->unreadNotificationCount(), 1);
}

void TestAppStateBoard::markReadFailure_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("inboxFails");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("inboxReads");

    // The entry was marked before the refusal came, so one reload fetches the true state.
    QTest::newRow("marked locally") << "ntf_7f3a01" << false << "Server Error" << 1;
    // Nothing was changed locally, so there is nothing to take back and no reload is sent.
    QTest::newRow("already read") << "ntf_7f3a03" << false << "Server Error" << 0;
    // The refresh's own failure is what the caller gets.
    QTest::newRow("the refresh fails too") << "ntf_7f3a01" << true << "Inbox unavailable" << 1;
}

void TestAppStateBoard::markReadFailure()
{
    QFETCH(QString, id);
    QFETCH(bool, inboxFails);
    QFETCH(QString, error);
    QFETCH(int, inboxReads);
    f->startSignedIn(1);
    // The id goes into the scripted path, so each row has its own mark request refused.
    f->server.overrideRoute(QStringLiteral("POST"),
                            QStringLiteral("/api/notifications/%1/read").arg(id),
                            DevReply::error(500, QStringLiteral("Server Error")));
    if (inboxFails) {
        f->server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/notifications"),
                                DevReply::error(503, QStringLiteral("Inbox unavailable")));
    }

    QCOMPARE(failureOf(f->state->markNotificationRead(id)), error);
    QCOMPARE(f->count("GET", "/notifications"), inboxReads);
    // When the reload fails as well, the store cannot be put right, so its content is left
    // unchecked in that row.
    if (!inboxFails) {
        // The server's state again: two unread.
        QCOMPARE(noteIds(f->state->notifications(), false),
                 QStringList({"ntf_7f3a01", "ntf_7f3a02"}));
        QCOMPARE(f->state->unreadNotificationCount(), 2);
    }
}

void TestAppStateBoard::markAll_data()
{
    QTest::addColumn<QString>("inbox");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<bool>("listChanges");
    QTest::addColumn<qint64>("countAfter");
    QTest::addColumn<int>("inboxReads");

    // Entry b is already read, with x as its time, so the test can tell whether an older mark is
    // overwritten.
    const QString unread = R"({"data": [{"id": "a"}, {"id": "b", "read_at": "x"}, {"id": "c"}],
                               "meta": {"unread_count": 2}})";
    const QString allRead =
        R"({"data": [{"id": "b", "read_at": "x"}], "meta": {"unread_count": %1}})";
    QTest::newRow("unread entries") << unread << false << true << qint64(0) << 0;
    // The list has nothing left to mark, but the count says 3 and has to drop to 0. That moves the
    // count without a new list revision.
    QTest::newRow("none unread, count 3") << allRead.arg(3) << false << false << qint64(0) << 0;
    QTest::newRow("nothing to mark") << allRead.arg(0) << false << false << qint64(0) << 0;
    // After the refusal one reload brings back the count of 2. listChanges stays false here
    // because the list is not compared after a failure.
    QTest::newRow("failure after a local change") << unread << true << false << qint64(2) << 1;
    // Nothing was changed locally, so the failure needs no reload and the count stays 0.
    QTest::newRow("failure without a local change")
        << allRead.arg(0) << true << false << qint64(0) << 0;
}

void TestAppStateBoard::markAll()
{
    QFETCH(QString, inbox);
    QFETCH(bool, fails);
    QFETCH(bool, listChanges);
    QFETCH(qint64, countAfter);
    QFETCH(int, inboxReads);
    f->startSignedIn(1);
    f->server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/notifications"),
                            jsonReply(inbox));
    await(f->state->refreshInbox());
    // Scripted after the refresh, so the inbox above is in place when the marking is accepted or
    // refused.
    f->server.overrideRoute(QStringLiteral("POST"), QStringLiteral("/api/notifications/read-all"),
                            fails ? DevReply::error(500, QStringLiteral("Server Error"))
                                  : jsonReply(R"({})"));
    const quint64 revision = f->state->notificationsRevision();
    f->clearLogs();

    // A refusal reaches the caller with the server's message, whether or not a reload followed it.
    QCOMPARE(failureOf(f->state->markAllNotificationsRead()),
             fails ? QStringLiteral("Server Error") : QString());

    QCOMPARE(f->count("POST", "/notifications/read-all"), 1);
    QCOMPARE(f->lastBody("POST", "/notifications/read-all"), Json::Object());
    QCOMPARE(f->count("GET", "/notifications"), inboxReads);
    QCOMPARE(f->state->unreadNotificationCount(), countAfter);
    if (!fails) {
        // Compared on success only: after a failure the revision may have moved for the mark and
        // again for the reload.
        QCOMPARE(f->state->notificationsRevision() != revision, listChanges);
        QVERIFY(noteIds(f->state->notifications(), false).isEmpty());
    }
    if (listChanges) {
        // One read time for all.
        const QList<AppNotification> &n = f->state->notifications();
        // Entries 0 and 2 were the unread ones; b keeps the time it had.
        QCOMPARE(n.at(0).readAt, n.at(2).readAt);
        QCOMPARE(n.at(1).readAt, std::optional<QString>(QStringLiteral("x")));
    }
}

void TestAppStateBoard::myPostsQuery_data()
{
    QTest::addColumn<QString>("loadStatus");
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("vehicleStatus");
    QTest::addColumn<QStringList>("loadsQuery");
    QTest::addColumn<QStringList>("vehiclesQuery");

    // An empty filter is left out of the query rather than sent as an empty value; the page size
    // is always there.
    QTest::newRow("no filters") << ""
                                << ""
                                << ""
                                << "" << QStringList{"per_page=100"} << QStringList{"per_page=100"};
    // Scope and search go to both lists, while each list has a status of its own: expired for the
    // loads, reserved for the vehicles.
    QTest::newRow("every filter") << "expired"
                                  << "company"
                                  << "Vienna"
                                  << "reserved"
                                  << QStringList{"per_page=100", "scope=company", "search=Vienna",
                                                 "status=expired"}
                                  << QStringList{"per_page=100", "scope=company", "search=Vienna",
                                                 "status=reserved"};
    // Sent unchanged, not trimmed.
    QTest::newRow("search with blanks")
        << ""
        << "mine"
        << " Vienna "
        << "available" << QStringList{"per_page=100", "scope=mine", "search= Vienna "}
        << QStringList{"per_page=100", "scope=mine", "search= Vienna ", "status=available"};
}

void TestAppStateBoard::myPostsQuery()
{
    QFETCH(QString, loadStatus);
    QFETCH(QString, scope);
    QFETCH(QString, search);
    QFETCH(QString, vehicleStatus);
    QFETCH(QStringList, loadsQuery);
    QFETCH(QStringList, vehiclesQuery);
    f->startSignedIn(1);

    MyPostsQuery query;
    query.loadStatus = loadStatus;
    query.scope = scope;
    query.search = search;
    query.vehicleStatus = vehicleStatus;
    await(f->state->refreshMyPosts(query));

    // One after the other, loads first.
    QCOMPARE(requestsAmong(f->server, {"GET " + kMyLoads, "GET " + kMyVehicles}),
             QStringList({"GET /api/my/loads", "GET /api/my/vehicles"}));
    // Compared as a whole, so the status of one list turning up in the query of the other would
    // fail the row.
    QCOMPARE(queryItems(f->server.requestsTo("GET", kMyLoads).first()), loadsQuery);
    QCOMPARE(queryItems(f->server.requestsTo("GET", kMyVehicles).first()), vehiclesQuery);
}

void TestAppStateBoard::myPostsReplyShapes_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QList<qint64>>("ids");
    QTest::addColumn<int>("skipped");

    // The list may sit directly under data or, as in the next row, one level deeper in a page
    // object with its own data.
    QTest::newRow("list under data")
        << R"({"data": [{"id": 1}, {"id": 2}]})" << QList<qint64>{1, 2} << 0;
    QTest::newRow("page under data")
        << R"({"data": {"data": [{"id": 3}], "total": 1}})" << QList<qint64>{3} << 0;
    // An object that holds no list counts as an empty page and is not taken for a single load with
    // the id 4.
    QTest::newRow("data an object without a list")
        << R"({"data": {"id": 4}})" << QList<qint64>() << 0;
    QTest::newRow("no data") << R"({})" << QList<qint64>() << 0;
    // The elements 6 and "x" are skipped, 5 and 7 are kept, and two messages are expected.
    QTest::newRow("elements that are not objects")
        << R"({"data": [{"id": 5}, 6, "x", {"id": 7}]})" << QList<qint64>{5, 7} << 2;
}

void TestAppStateBoard::myPostsReplyShapes()
{
    QFETCH(QString, reply);
    QFETCH(QList<qint64>, ids);
    QFETCH(int, skipped);
    f->startSignedIn(1);
    f->server.overrideRoute(QStringLiteral("GET"), kMyLoads, jsonReply(reply));
    // Each ignoreMessage call covers one message, and an expected one that never comes fails the
    // test. So the number of skipped elements is checked as well.
    for (int i = 0; i < skipped; ++i) {
        QTest::ignoreMessage(QtDebugMsg,
                             "Unable to parse a my loads item: The item is not an object.");
    }
    await(f->state->refreshMyPosts());
    QCOMPARE(idsOf(f->state->myLoads()), ids);
    // The vehicles come from the server as usual.
    QCOMPARE(idsOf(f->state->myVehicles()), QList<qint64>({203, 201}));
}

void TestAppStateBoard::myPostsFailingElementFailsTheLoad()
{
    f->startSignedIn(1);
    // Fills both own lists, so the failed reload has something to leave in place.
    await(f->state->refreshMyPosts());
    const quint64 loadsRevision = f->state->myLoadsRevision();
    const quint64 vehiclesRevision = f->state->myVehiclesRevision();
    // The second element is an object whose id cannot be read. That fails the load, whereas an
    // element that is no object at all is skipped, as myPostsReplyShapes shows.
    f->server.overrideRoute(QStringLiteral("GET"), kMyVehicles,
                            jsonReply(R"({"data": [{"id": 1}, {"id": "two"}]})"));

    QVERIFY(!failureOf(f->state->refreshMyPosts()).isEmpty());
    // The loads were answered properly but are not applied either: both lists are written together
    // or not at all.
    QCOMPARE(f->state->myLoadsRevision(), loadsRevision);
    QCOMPARE(f->state->myVehiclesRevision(), vehiclesRevision);
    QCOMPARE(idsOf(f->state->myLoads()), QList<qint64>({107, 104}));
}

void TestAppStateBoard::myPostsLatestLoadWins()
{
    f->startSignedIn(1);
    // The first load is answered last.
    f->server.overrideRoute(QStringLiteral("GET"), kMyLoads,
                            delayed(jsonReply(R"({"data": [{"id": 1}]})"), 300), 1);
    // The two queries differ, so the older load is a real request of its own and not a repeat of
    // the newer one.
    MyPostsQuery expired;
    expired.loadStatus = QStringLiteral("expired");
    QCoro::Task<void> older = f->state->refreshMyPosts(expired);
    // The older load has taken the scripted reply before the newer one asks.
    QTRY_COMPARE(f->count("GET", "/my/loads"), 1);
    QCoro::Task<void> newer = f->state->refreshMyPosts();
    // The newer load finishes first and writes its lists; the older one gets its held answer after
    // that.
    await(std::move(newer));
    await(std::move(older));

    // The late answer held load 1. The server's own two loads still being there shows that an
    // overtaken load writes nothing.
    QCOMPARE(idsOf(f->state->myLoads()), QList<qint64>({107, 104}));
    QCOMPARE(idsOf(f->state->myVehicles()), QList<qint64>({203, 201}));
}

void TestAppStateBoard::postActions_data()
{
    QTest::addColumn<int>("row");
    // Just the index travels through the data table; the test takes the row from postActionTable
    // again, whose order is fixed.
    for (int i = 0; i < postActionTable().size(); ++i) {
        QTest::newRow(postActionTable().at(i).name) << i;
    }
}

void TestAppStateBoard::postActions()
{
    QFETCH(int, row);
    const PostAction &action = postActionTable().at(row);
    f->startSignedIn(1);
    // Loads the own lists beforehand, so a changed entry afterwards must come from the reload that
    // follows the action.
    await(f->state->refreshMyPosts());
    // Both drafts are put in place for each row, so the create rows have something to delete.
    // These keys carry no user id.
    f->local.values.insert(QStringLiteral("draft:load"), QStringLiteral(R"({"notes":"x"})"));
    f->local.values.insert(QStringLiteral("draft:vehicle"), QStringLiteral(R"({"capacity":"1"})"));
    // A row without a setup holds an empty function, which tests as false; calling it would throw.
    if (action.setup) {
        action.setup(*f);
    }
    // After the setup, so that the log holds nothing but the action and what follows it.
    f->clearLogs();

    await(action.run(*f->state));

    const QList<DevRequest> sent = f->server.requestsTo(action.method, action.path);
    QCOMPARE(sent.size(), 1);
    // Byte for byte, key order included. For a request without a body the expected text is null,
    // which compares equal to an empty one.
    QCOMPARE(QString::fromUtf8(sent.first().body), action.body);
    const QString actionLine = action.method + QLatin1Char(' ') + action.path;
    // Both draft routes are watched in each row, so an update or delete that wrongly removed a
    // draft would show as an extra entry.
    const QStringList watched = QStringList{actionLine,
                                            "GET " + kMyLoads,
                                            "GET " + kMyVehicles,
                                            "GET " + kMe,
                                            "DELETE /api/drafts/load/default",
                                            "DELETE /api/drafts/vehicle/default"};
    // The action comes first, then the follow-ups in their order. A create thus deletes its draft
    // only after the server has accepted the post.
    QCOMPARE(requestsAmong(f->server, watched), QStringList(actionLine) + action.followUps);
    // The stand-in server made the change, and the store shows it.
    QVERIFY(action.check(*f));
}

void TestAppStateBoard::failingMembersLeaveTheStore_data()
{
    QTest::addColumn<int>("row");
    // The names are literals, so they outlive the temporary tables made here.
    for (int i = 0; i < failingMemberTable().size(); ++i) {
        QTest::newRow(failingMemberTable().at(i).name) << i;
    }
}

void TestAppStateBoard::failingMembersLeaveTheStore()
{
    QFETCH(int, row);
    // Copied, since failingMemberTable returns a new list and the row has to live until the call
    // has been awaited.
    const FailingMember member = failingMemberTable().at(row);
    f->startSignedIn(1);
    await(f->state->refreshMyPosts());
    f->local.values.insert(QStringLiteral("draft:load"), QStringLiteral(R"({"notes":"x"})"));
    // After the own posts are loaded, because one of the rows refuses the vehicles read which that
    // load needs.
    f->server.overrideRoute(
        member.method, member.path,
        DevReply::error(422, QStringLiteral("Your plan allows 5 active loads.")));
    f->clearLogs();
    // Taken last, when signing in and loading are done, so a difference can only come from the
    // failing member.
    const QList<quint64> before = revisions(*f->state);
    QSignalSpy changed(f->state.get(), &AppState::changed);

    QCOMPARE(failureOf(member.run(*f->state)), QStringLiteral("Your plan allows 5 active loads."));

    QCOMPARE(revisions(*f->state), before);
    // A signal that is still queued gets its chance to arrive before the count is read.
    QCoreApplication::processEvents();
    QCOMPARE(changed.count(), 0);
    // No follow-up ran: no draft deletion, no own-posts reload, no full refresh.
    QCOMPARE(f->count("GET", "/me"), 0);
    QCOMPARE(f->count("DELETE", "/drafts/load/default"), 0);
    // Left out for the reading members, since refreshMyPosts asks for the loads before it meets
    // the failing vehicles read.
    if (member.method != QLatin1String("GET")) {
        QCOMPARE(f->count("GET", "/my/loads"), 0);
    }
    // A refused createLoad must not cost the user what was typed; the draft stays for another
    // attempt.
    QVERIFY(f->local.values.contains(QStringLiteral("draft:load")));
}

void TestAppStateBoard::postActionsTakenWhoseRefreshFails_data()
{
    // The same rows as for postActions, so each own-post action is also tried with a failing
    // refresh.
    postActions_data();
}

void TestAppStateBoard::postActionsTakenWhoseRefreshFails()
{
    // The server took the change; only the refresh after it failed. The caller can tell
    // this from a refusal, so that a dialog closes on it.
    QFETCH(int, row);
    const PostAction &action = postActionTable().at(row);
    f->startSignedIn(1);
    if (action.setup) {
        action.setup(*f);
    }
    const DevReply down = DevReply::error(503, QStringLiteral("Board is down."));
    // Two routes are taken down because the follow-ups differ: most actions reload the own posts
    // and fail at the vehicles, while createLoad and createVehicle go straight to the full
    // refresh, which needs the dashboard.
    f->server.overrideRoute(QStringLiteral("GET"), kMyVehicles, down);
    f->server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/dashboard"), down);
    f->clearLogs();

    QCOMPARE(outcomeOf(action.run(*f->state)),
             QStringLiteral("accepted, refresh failed: Board is down."));
    // The failed refresh must not lead to the change being sent a second time.
    QCOMPARE(f->server.requestsTo(action.method, action.path).size(), 1);

    // Now the action itself is refused, and the outcome has to read differently although the
    // refresh routes are still down.
    f->server.overrideRoute(
        action.method, action.path,
        DevReply::error(422, QStringLiteral("Your plan allows 5 active loads.")));
    QCOMPARE(outcomeOf(action.run(*f->state)),
             QStringLiteral("refused: Your plan allows 5 active loads."));
}

void TestAppStateBoard::createLoadWhileARefreshRuns()
{
    f->startSignedIn(1);
    // Holds back the first dashboard answer only, so the refresh stays under way while the load is
    // created; the run after it gets a normal answer.
    f->server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/dashboard"),
                            delayed(jsonReply(R"({"data": {}})"), 300), 1);
    QCoro::Task<void> running = f->state->refreshAll();
    // True as soon as refreshAll was called, before anything has been awaited: the task starts at
    // once.
    QVERIFY(f->state->refreshing());

    await(f->state->createLoad(object(kLoadForm)));
    // Its own full refresh only asked for one more run.
    QVERIFY(f->state->refreshQueued());
    // createLoad returns without waiting for the queued run, so the new load is not on the board
    // yet.
    QCOMPARE(f->state->loads().size(), 7);

    // Awaiting the first refresh also covers the queued run, which is why eight loads are there
    // afterwards and nothing is queued any more.
    await(std::move(running));
    QCOMPARE(f->state->loads().size(), 8);
    QVERIFY(!f->state->refreshQueued());
}

void TestAppStateBoard::savedFilters()
{
    f->startSignedIn(1);
    QCOMPARE(idsOf(f->state->savedLoadFilters()), QList<qint64>({301, 302}));

    await(f->state->saveLoadFilter(object(R"({"origin":"Graz","urgent_only":true})"),
                                   QStringLiteral("From Graz"), true));
    const Json::Object sent = f->lastBody("POST", "/saved-load-filters");
    // Checks the order of the keys as sent, besides their names.
    QCOMPARE(Fixture::keys(sent), QStringList({"name", "push_enabled", "filters"}));
    QCOMPARE(
        compact(sent),
        QStringLiteral(
            R"({"name":"From Graz","push_enabled":true,"filters":{"origin":"Graz","urgent_only":true}})"));
    // In front of the existing ones, with the server's id.
    const QList<SavedLoadFilter> afterSave = f->state->savedLoadFilters();
    QCOMPARE(afterSave.size(), 3);
    QCOMPARE(afterSave.first().name, QStringLiteral("From Graz"));
    QVERIFY(afterSave.first().id > 303);
    QCOMPARE(idsOf(afterSave).mid(1), QList<qint64>({301, 302}));

    // The name and the map go back unchanged; only the flag is new.
    await(f->state->updateSavedLoadFilterPush(afterSave.at(1), false));
    // The request carries the whole filter, not just the flag, so the stored name and map must be
    // sent along with it.
    QCOMPARE(compact(f->lastBody("PUT", "/saved-load-filters/301")),
             QStringLiteral(R"({"name":"Germany to Kosovo","push_enabled":false,)"
                            R"("filters":{"origin":"Germany","destination":"Kosovo"}})"));
    // The changed filter keeps its place at index 1, behind the one added above.
    QVERIFY(!f->state->savedLoadFilters().at(1).pushEnabled);
    QCOMPARE(idsOf(f->state->savedLoadFilters()).mid(1), QList<qint64>({301, 302}));

    // Every listed filter with the id is replaced by the answer, or removed.
    f->server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/saved-load-filters"),
                            jsonReply(R"({"data": [{"id": 9, "name": "A"}, {"id": 5},
                                                    {"id": 9, "name": "B"}]})"));
    // Loads a list in which the id 9 occurs twice, with a nameless filter between the two.
    await(f->state->refreshAll());
    // This answer is the bare filter, without an outer data object.
    f->server.overrideRoute(QStringLiteral("PUT"), QStringLiteral("/api/saved-load-filters/9"),
                            jsonReply(R"({"id": 9, "name": "C", "push_enabled": true})"));
    await(f->state->updateSavedLoadFilterPush(f->state->savedLoadFilters().first(), true));
    QStringList names;
    for (const SavedLoadFilter &s : f->state->savedLoadFilters()) {
        names.append(s.name);
    }
    // Both entries with the id 9 became C in their places. The middle one, sent without a name,
    // shows the text used for unnamed filters.
    QCOMPARE(names, QStringList({"C", "Saved filter", "C"}));
    f->server.overrideRoute(QStringLiteral("DELETE"), QStringLiteral("/api/saved-load-filters/9"),
                            jsonReply(R"({})"));
    await(f->state->deleteSavedLoadFilter(9));
    // Deleting 9 takes out both entries and leaves 5 alone.
    QCOMPARE(idsOf(f->state->savedLoadFilters()), QList<qint64>({5}));
}

void TestAppStateBoard::citySearch_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("sent"); // empty: no request
    QTest::addColumn<QStringList>("cities");

    // Trimmed, this is a single letter, too short for a lookup; the shortest text that is sent
    // here has two.
    QTest::newRow("one letter between blanks") << " a " << QString() << QStringList();
    QTest::newRow("nothing") << "" << QString() << QStringList();
    // The stand-in's city table matches inside names too, prefixes first.
    QTest::newRow("two letters") << "Wi"
                                 << "Wi" << QStringList{"Wiesbaden, Germany", "Katowice, Poland"};
    // The blanks around the text are cut off before sending, whereas the search of refreshMyPosts
    // is sent with its blanks.
    QTest::newRow("trimmed") << "  Pri "
                             << "Pri"
                             << QStringList{"Prishtina, Kosovo", "Prizren, Kosovo",
                                            "Prilep, North Macedonia"};
    QTest::newRow("without the accent") << "durres"
                                        << "durres" << QStringList{"Durrës, Albania"};
}

void TestAppStateBoard::citySearch()
{
    QFETCH(QString, query);
    QFETCH(QString, sent);
    QFETCH(QStringList, cities);
    f->startSignedIn(1);
    // The lookup returns its result to the caller and must not write to the store; an unchanged
    // loads revision stands for that.
    const quint64 before = f->state->loadsRevision();

    const QList<LocationOption> found = await(f->state->searchCities(query));

    const QList<DevRequest> requests = f->server.requestsTo("GET", "/api/locations/cities");
    // For a text that is too short the empty result must come without asking the server.
    QCOMPARE(requests.size(), sent.isEmpty() ? 0 : 1);
    if (!sent.isEmpty()) {
        // The trimmed text is the only parameter.
        QCOMPARE(queryItems(requests.first()), QStringList(QStringLiteral("query=") + sent));
    }
    QStringList names;
    for (const LocationOption &c : found) {
        names.append(c.name + QStringLiteral(", ") + c.countryName);
    }
    // Compared as one text, so a failure shows which cities came back.
    QCOMPARE(names.join(QStringLiteral(" | ")), cities.join(QStringLiteral(" | ")));
    QCOMPARE(f->state->loadsRevision(), before);

    // Read strictly: one bad element fails the lookup.
    f->server.overrideRoute(
        QStringLiteral("GET"), QStringLiteral("/api/locations/cities"),
        jsonReply(R"({"data": [{"id": 1, "name": "X"}, {"id": 2, "country": "Albania"}]})"));
    // failureOf would give just a message. Catching TypeError alone checks the kind of error too;
    // anything else leaves the test through the exception.
    bool failed = false;
    try {
        await(f->state->searchCities(QStringLiteral("Xy")));
    } catch (const TypeError &) {
        failed = true;
    }
    QVERIFY(failed);
}

void TestAppStateBoard::loadDraft_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("cached"); // null: nothing stored
    QTest::addColumn<QString>("reply");  // "fail": the request fails
    QTest::addColumn<QString>("result"); // "none", or the compact JSON of the map

    const QString cache = R"({"origin_city":"Graz"})";
    // Signed out, no request is made, so these rows leave the reply empty and no route is
    // scripted.
    QTest::newRow("signed out, nothing cached") << false << QString() << QString() << "none";
    QTest::newRow("signed out, cached") << false << cache << QString() << cache;
    // The literal arrives as an empty but non-null text, so it is stored, unlike the null in the
    // first row. An empty entry counts as no draft.
    QTest::newRow("signed out, empty text cached") << false << "" << QString() << "none";
    // The server's payload wins over the local copy.
    QTest::newRow("server payload") << true << cache << R"({"data": {"payload": {"rate": 5}}})"
                                    << R"({"rate":5})";
    // A null payload means that the server has no draft, and the local copy is used.
    QTest::newRow("no payload, cached")
        << true << cache << R"({"data": {"payload": null}})" << cache;
    // The server answered and has no draft: the result is an empty map, not "none".
    QTest::newRow("no payload, nothing cached") << true << QString() << R"({"data": {}})"
                                                << "{}";
    QTest::newRow("no data, nothing cached") << true << QString() << R"({})"
                                             << "{}";
    QTest::newRow("payload not an object, cached")
        << true << cache << R"({"data": {"payload": [1]}})" << cache;
    // A payload of the wrong kind is no usable answer, so without a local copy there is no draft
    // at all, in contrast to the missing payload above.
    QTest::newRow("payload not an object, nothing cached")
        << true << QString() << R"({"data": {"payload": "x"}})"
        << "none";
    // A failed request does not reach the caller as an error; the local copy stands in, or "none"
    // if there is no copy.
    QTest::newRow("request fails, cached") << true << cache << "fail" << cache;
    QTest::newRow("request fails, nothing cached") << true << QString() << "fail"
                                                   << "none";
    // A damaged local entry counts as none rather than failing the dialog.
    QTest::newRow("damaged cache, signed out") << false << "{not json" << QString() << "none";
    // The local entry is valid JSON but no object, so it counts as absent. The server's answer
    // without a payload then gives the empty map.
    QTest::newRow("cache not an object") << true << "[1, 2]"
                                         << R"({"data": {}})"
                                         << "{}";
}

void TestAppStateBoard::loadDraft()
{
    QFETCH(bool, signedIn);
    QFETCH(QString, cached);
    QFETCH(QString, reply);
    QFETCH(QString, result);
    if (signedIn) {
        f->startSignedIn(1);
    }
    // Tests for null, not for empty, because one row wants an empty text to be stored.
    if (!cached.isNull()) {
        f->local.values.insert(QStringLiteral("draft:load"), cached);
    }
    const QString path = QStringLiteral("/api/drafts/load/default");
    // The word fail is a marker of the data table for a refused request; any other text is the
    // reply itself.
    if (reply == QLatin1String("fail")) {
        f->server.overrideRoute(QStringLiteral("GET"), path,
                                DevReply::error(500, QStringLiteral("Server Error")));
    } else if (!reply.isEmpty()) {
        f->server.overrideRoute(QStringLiteral("GET"), path, jsonReply(reply));
    }

    const std::optional<Json::Object> draft = await(f->state->loadDraft(QStringLiteral("load")));

    QCOMPARE(draft ? compact(*draft) : QStringLiteral("none"), result);
    // One request when signed in, even with a local copy at hand, and none when signed out.
    QCOMPARE(f->server.requestsTo("GET", path).size(), signedIn ? 1 : 0);
}

void TestAppStateBoard::saveAndDeleteDrafts()
{
    // Signed out: kept on this device only.
    await(f->state->saveDraft(QStringLiteral("vehicle"), object(R"({"capacity":"22000"})")));
    // Signed out, the map is stored as it is, under a key without a user.
    QCOMPARE(f->local.values.value(QStringLiteral("draft:vehicle")),
             QStringLiteral(R"({"capacity":"22000"})"));
    await(f->state->deleteDraft(QStringLiteral("vehicle")));
    QVERIFY(!f->local.values.contains(QStringLiteral("draft:vehicle")));
    // Neither saving nor deleting asked the server while nobody was signed in.
    QVERIFY(f->server.requests().isEmpty());

    f->startSignedIn(1);
    // Signed in, the key holds the user's id, so two users on one device do not share a draft.
    const QString kUsersLoadDraft = QStringLiteral("draft:user:1:post:load");
    await(f->state->saveDraft(QStringLiteral("load"),
                              object(R"({"origin_city":"Graz","urgent":true})")));
    // The server gets the map wrapped in payload, the shape loadDraft reads back.
    QCOMPARE(compact(f->lastBody("PUT", "/drafts/load/default")),
             QStringLiteral(R"({"payload":{"origin_city":"Graz","urgent":true}})"));
    // Signed in: kept for the user, marked as held by the server.
    QCOMPARE(f->local.values.value(kUsersLoadDraft),
             QStringLiteral(R"({"payload":{"origin_city":"Graz","urgent":true},"pending":false})"));
    // Another device of the same user gets it from the server.
    f->local.values.clear();
    // With the local entries gone, the draft can only come from the server.
    std::optional<Json::Object> draft = await(f->state->loadDraft(QStringLiteral("load")));
    QCOMPARE(compact(*draft), QStringLiteral(R"({"origin_city":"Graz","urgent":true})"));

    // A failed save still leaves the local copy, to be sent again, and the error reaches the
    // caller.
    f->server.overrideRoute(QStringLiteral("PUT"), QStringLiteral("/api/drafts/load/default"),
                            DevReply::error(503, QStringLiteral("Try later")), 1);
    // The override holds for one request, so just this save is refused.
    QCOMPARE(failureOf(f->state->saveDraft(QStringLiteral("load"), object(R"({"rate":1})"))),
             QStringLiteral("Try later"));
    // The new map replaces the old local copy although the server refused it; pending tells that
    // the server still has to get it.
    QCOMPARE(f->local.values.value(kUsersLoadDraft),
             QStringLiteral(R"({"payload":{"rate":1},"pending":true})"));

    // A failed delete is not the caller's concern; the local copy says "no draft" until the
    // server has forgotten its own, and then goes.
    f->server.overrideRoute(QStringLiteral("DELETE"), QStringLiteral("/api/drafts/load/default"),
                            DevReply::error(500, QStringLiteral("Server Error")), 1);
    QCOMPARE(failureOf(f->state->deleteDraft(QStringLiteral("load"))), QString());
    // The entry stays as a mark of the deletion. Removing it at once would let the next load bring
    // back the draft that the server still has.
    QCOMPARE(f->local.values.value(kUsersLoadDraft),
             QStringLiteral(R"({"deleted":true,"pending":true})"));
    // The scripted failure is used up, so this second delete reaches the server, and the mark can
    // go.
    await(f->state->deleteDraft(QStringLiteral("load")));
    QVERIFY(!f->local.values.contains(kUsersLoadDraft));
    draft = await(f->state->loadDraft(QStringLiteral("load")));
    // No draft on either side gives the empty map, as in loadDraft's row with no payload and
    // nothing cached.
    QCOMPARE(compact(*draft), QStringLiteral("{}"));
    // One refused delete and one accepted.
    QCOMPARE(f->count("DELETE", "/drafts/load/default"), 2);
}

void TestAppStateBoard::staleRepliesWriteNothing_data()
{
    QTest::addColumn<int>("member");
    QTest::addColumn<QString>("path");
    QTest::newRow("board") << 0 << "/api/loads";
    QTest::newRow("inbox") << 1 << "/api/notifications";
    // Holds back the second of the two reads: the loads are already answered at sign-out and must
    // not be written either.
    QTest::newRow("own posts") << 2 << "/api/my/vehicles";
    QTest::newRow("saved filter") << 3 << "/api/saved-load-filters";
}

void TestAppStateBoard::staleRepliesWriteNothing()
{
    QFETCH(int, member);
    QFETCH(QString, path);
    f->startSignedIn(1);
    // One reply serves the four members: it has a list under data for those that read lists and an
    // id of its own at the top. The saved filter is the one member that sends a POST.
    f->server.overrideRoute(member == 3 ? QStringLiteral("POST") : QStringLiteral("GET"), path,
                            delayed(jsonReply(R"({"data": [{"id": 1}], "id": 1})"), 200), 1);
    // Only the chosen member is started. Its task is kept unawaited so that the sign-out can
    // happen while the answer is pending.
    QCoro::Task<void> held = member == 0   ? f->state->refreshDiruzadaBoard()
                             : member == 1 ? f->state->refreshInbox()
                             : member == 2
                                 ? f->state->refreshMyPosts()
                                 : f->state->saveLoadFilter({}, QStringLiteral("x"), false);
    // Signing out before the request was sent would test something else, so the test waits until
    // the server has it.
    QTRY_COMPARE(
        f->server.requestsTo(member == 3 ? QStringLiteral("POST") : QStringLiteral("GET"), path)
            .size(),
        1);
    await(f->state->logout());
    // Delivers what the sign-out itself still has to announce, so that the spy created next does
    // not count it.
    QCoreApplication::processEvents();
    QSignalSpy changed(f->state.get(), &AppState::changed);
    // Taken after the sign-out, which empties the lists and may move their revisions by itself.
    const QList<quint64> before = revisions(*f->state);

    // The held call ends without an error; its answer is simply not used.
    await(std::move(held));

    QCOMPARE(revisions(*f->state), before);
    // The reply held a record with the id 1, so one entry in any of these lists would mean that
    // the late answer was written.
    QVERIFY(f->state->loads().isEmpty());
    QVERIFY(f->state->notifications().isEmpty());
    QVERIFY(f->state->myLoads().isEmpty());
    QVERIFY(f->state->savedLoadFilters().isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(changed.count(), 0);
}

void TestAppStateBoard::staleInboxAnswerKeepsMarks_data()
{
    QTest::addColumn<bool>("all");
    QTest::addColumn<QStringList>("unreadAfter");
    QTest::addColumn<qint64>("countAfter");

    // Marking ntf_7f3a01 leaves one of the two entries unread, although the late reply lists both
    // as unread.
    QTest::newRow("one entry") << false << QStringList{"ntf_7f3a02"} << qint64(1);
    QTest::newRow("all entries") << true << QStringList() << qint64(0);
}

void TestAppStateBoard::staleInboxAnswerKeepsMarks()
{
    QFETCH(bool, all);
    QFETCH(QStringList, unreadAfter);
    QFETCH(qint64, countAfter);
    f->startSignedIn(1);
    const QString bothUnread = R"({"data": [{"id": "ntf_7f3a01"}, {"id": "ntf_7f3a02"}],
                                   "meta": {"unread_count": 2}})";
    // A reload the server answers with the state from before the mark, but late.
    f->server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/notifications"),
                            delayed(jsonReply(bothUnread), 300), 1);
    // Started before the marking and awaited after it, which puts the mark between the question
    // and its answer.
    QCoro::Task<void> reload = f->state->refreshInbox();
    // Makes sure that the reload was asked before the mark; asked later, its answer would rightly
    // count as newer.
    QTRY_COMPARE(f->count("GET", "/notifications"), 1);

    if (all) {
        await(f->state->markAllNotificationsRead());
    } else {
        await(f->state->markNotificationRead(QStringLiteral("ntf_7f3a01")));
    }
    // The late answer arrives now. Written as it is, it would bring back both entries as unread
    // with a count of 2.
    await(std::move(reload));
    QCOMPARE(noteIds(f->state->notifications(), false), unreadAfter);
    QCOMPARE(f->state->unreadNotificationCount(), countAfter);

    // Asked after the mark went through, the server's answer stands, even when it differs.
    f->server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/notifications"),
                            jsonReply(bothUnread), 1);
    await(f->state->refreshInbox());
    QCOMPARE(noteIds(f->state->notifications(), false), QStringList({"ntf_7f3a01", "ntf_7f3a02"}));
    QCOMPARE(f->state->unreadNotificationCount(), 2);
}

VARNEL_TEST_MAIN(TestAppStateBoard)

} // namespace tst_app_state_board

#include "tst_app_state_board.moc"
