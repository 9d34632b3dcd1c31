// The stand-in server's own posts, saved filters, drafts, inbox marks, city lookup, company
// profile and uploads, sessions, reports and the realtime events they publish, through the
// app's REST client.
#include "core/api/api_client.h"
#include "devserver/dev_routes.h"
#include "devserver/dev_server.h"
#include "devserver/realtime_endpoint.h"
#include "features/board/board_filter.h"
#include "platform/secure_store.h"
#include "support/test_support.h"

#include <QTest>
#include <QWebSocket>

namespace tst_board_routes {

namespace json = boost::json;
using TestSupport::await;

namespace {

// A signed-in user's own REST client.
struct User
{
    // The client gets the address of the store, so the store has to be declared before it and live
    // as long. The constructor waits until the token is saved, which means that the first request
    // is already signed.
    User(DevServer &server, qint64 id) : api(server.baseUrl(), &store)
    {
        await(api.tokens().saveToken(server.issueToken(id)));
    }
    MemorySecureStore store;
    ApiClient api;
};

// The status and message of a refused request; 0 when it succeeded.
std::pair<int, QString> refusal(QCoro::Task<Json::Object> &&task)
{
    // Turns the thrown ApiException into a value that QCOMPARE can check, for example {422, "The
    // load is not deleted."}. The reply of a successful request is dropped, so tests that need it
    // await the task themselves. Other exceptions pass through and fail the test.
    try {
        await(std::move(task));
    } catch (const ApiException &error) {
        return {error.statusCode, error.message};
    }
    return {0, QString()};
}

// A value that isn't a string becomes an empty QString, so a comparison fails with a readable
// message instead of throwing. The key itself must exist, since callers fetch it with at().
QString text(const json::value &value)
{
    return value.is_string() ? QString::fromStdString(std::string(value.get_string())) : QString();
}

// Keeps the order of the reply, because several tests compare the whole list and thereby check the
// sorting as well. An id that isn't stored as a signed integer makes as_int64 throw.
QList<qint64> ids(const Json::Object &reply)
{
    QList<qint64> out;
    for (const json::value &item : reply.at("data").as_array()) {
        out.append(item.as_object().at("id").as_int64());
    }
    return out;
}

Json::Object object(const char *json)
{
    return TestSupport::object(json);
}

// The reference is left empty on purpose and the rate is text: the first test expects a generated
// reference and the number 950.5 in return. The origin is what the saved filters in that test
// match on.
const char *kLoad = R"({"reference_number":"","origin_country":"Italy","origin_city":"Trieste",
    "destination_country":"Kosovo","destination_city":"Prishtina","pickup_at":"2027-02-01 08:00:00",
    "expires_at":"2027-02-01 23:59:00","equipment_type":"Reefer","weight":12000,
    "rate":"950.5","urgent":true})";

// A realtime listener on the board channel and, with a user, that user's private channel.
class Listener
{
public:
    // Goes through the whole handshake before it returns: wait for the greeting, take the socket
    // id from it, subscribe, wait for the confirmations. Whatever is published after construction
    // is therefore received, so a test must create its listener before the request it watches.
    Listener(DevServer &server, std::optional<qint64> userId = std::nullopt)
    {
        // Connected before the socket is opened, so that the greeting cannot be missed.
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString &t) {
            frames.append(TestSupport::object(t.toStdString()));
        });
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1%2?protocol=7")
                             .arg(server.port())
                             .arg(server.realtime().path())));
        QTRY_LOOP_IMPL_PUBLIC(!frames.isEmpty(), 5000);
        // The frame's "data" is itself JSON written as a string, so it takes a second parse to
        // reach the socket id.
        const json::object greeting =
            TestSupport::object(std::string(frames.first().at("data").as_string()));
        const QString socketId = text(greeting.at("socket_id"));
        subscribe(QStringLiteral("public-exchange-board"), QString());
        // The private channel needs a signature over this connection's socket id and the channel
        // name, which is why the greeting has to be read first. The board channel is joined
        // without one.
        if (userId) {
            const QString channel = QStringLiteral("private-user.%1").arg(*userId);
            subscribe(channel, server.realtime().sign(socketId, channel));
        }
        // The greeting plus one confirmation for each subscription: 2 frames for the board alone,
        // 3 with a user's channel. They are then cleared, so that frames holds nothing but what
        // comes later.
        QTRY_LOOP_IMPL_PUBLIC(frames.size() == (userId ? 3 : 2), 5000);
        frames.clear();
    }

    // The events received on the channel, with their data.
    QList<std::pair<QString, json::object>> events(const QString &channel) const
    {
        // Goes through all frames kept so far and can be called repeatedly, as QTRY_COMPARE does
        // while it waits; nothing is removed by reading.
        QList<std::pair<QString, json::object>> out;
        for (const json::object &frame : frames) {
            // Checked with contains first, because at() would throw on a frame that names no
            // channel.
            if (frame.contains("channel") && text(frame.at("channel")) == channel) {
                out.append({text(frame.at("event")),
                            TestSupport::object(std::string(frame.at("data").as_string()))});
            }
        }
        return out;
    }

    QWebSocket socket;
    // Filled by the socket's handler in order of arrival, whenever the event loop runs.
    QList<json::object> frames;

private:
    void subscribe(const QString &channel, const QString &auth)
    {
        // Leaves "auth" out altogether for a channel that needs no signature. Here "data" is sent
        // as a nested object, unlike in the received frames, where it is a string.
        json::object data{{"channel", channel.toStdString()}};
        if (!auth.isEmpty()) {
            data["auth"] = auth.toStdString();
        }
        socket.sendTextMessage(QString::fromStdString(
            json::serialize(json::object{{"event", "pusher:subscribe"}, {"data", data}})));
    }
};

} // namespace

// Each test function and data row gets its own server with the demo data. Tests act through one or
// more User clients and then check three places: the reply, what other users get to see, and the
// server's collections. Since those collections are the live data, a test can also write to them
// directly to set up a state that no route would give it.
class TestBoardRoutes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void createdLoadReachesBoardOwnPostsAndFilters();
    void postFormsAreChecked_data();
    void postFormsAreChecked();
    void statusChanges_data();
    void statusChanges();
    void deleteRestoreAndDuplicate();
    void publishedPostsCanBeSponsored_data();
    void publishedPostsCanBeSponsored();
    void scopeAndPermissions();
    void savedFiltersAndDraftsPerUser();
    void seededFiltersNarrowTheBoard();
    void inboxMarks();
    void citySearch_data();
    void citySearch();
    void postLimits();
    void companyProfile();
    void documentsAndPictures();
    void sessions();
    void unblockAndReports();
    void boardListsShowEachPostWithItsCompany_data();
    void boardListsShowEachPostWithItsCompany();

private:
    std::unique_ptr<DevServer> server;
};

void TestBoardRoutes::init()
{
    server = std::make_unique<DevServer>();
    server->loadSeed(QStringLiteral("demo"));
    // A return of 0 means that the server didn't start; failing here keeps Qt Test from running
    // the test function.
    QVERIFY(server->start(0) != 0);
}

void TestBoardRoutes::cleanup()
{
    server.reset();
}

void TestBoardRoutes::createdLoadReachesBoardOwnPostsAndFilters()
{
    User arben(*server, 1);
    User luca(*server, 5);
    // Created before the load is posted, as events published earlier would not reach it.
    Listener lucasEvents(*server, 5);
    // A colleague's matching filter: the company is not told about its own load.
    server->collection("saved_load_filters")
        .push_back(object(R"({"id": 399, "user_id": 4, "name": "Trieste", "push_enabled": true,
                              "filters": {"origin": "trieste"}})"));

    const Json::Object created = await(arben.api.post(QStringLiteral("/loads"), object(kLoad)));
    const Json::Object &load = created.at("data").as_object();
    const qint64 id = load.at("id").as_int64();
    QVERIFY(id > 107);
    // A reference is made when none is typed; numbers are kept as numbers.
    QVERIFY(text(load.at("reference_number")).startsWith(QStringLiteral("VL-")));
    // Sent as the text "950.5"; as_double throws if the server stored anything but a decimal
    // number.
    QCOMPARE(load.at("rate").as_double(), 950.5);
    QCOMPARE(text(load.at("status")), QStringLiteral("open"));
    QCOMPARE(text(load.at("company").as_object().at("company_name")),
             QStringLiteral("Alpentrans Logistics"));

    // User 5 finds the load on the board but, below, not among his own posts. It comes first in
    // the publisher's list because the newest post leads.
    QVERIFY(ids(await(luca.api.get(QStringLiteral("/loads")))).contains(id));
    QCOMPARE(ids(await(arben.api.get(QStringLiteral("/my/loads")))).first(), id);
    QVERIFY(!ids(await(luca.api.get(QStringLiteral("/my/loads")))).contains(id));

    // Luca's saved filter "From Italy" with push alerts matches: an inbox entry and its event.
    QTRY_COMPARE(lucasEvents.events(QStringLiteral("private-user.5")).size(), 1);
    const auto [event, data] = lucasEvents.events(QStringLiteral("private-user.5")).first();
    QCOMPARE(event, QStringLiteral("notification.created"));
    const json::object &note = data.at("notification").as_object();
    QCOMPARE(text(note.at("title")), QStringLiteral("New load for \"From Italy\""));
    // The stored entry's owner is internal and must not be sent along.
    QVERIFY(!note.contains("user_id"));
    const Json::Object inbox = await(luca.api.get(QStringLiteral("/notifications")));
    // The event and the inbox have to name the same entry, or the app would show it twice or
    // couldn't mark it as read.
    QCOMPARE(text(inbox.at("data").as_array().front().as_object().at("id")), text(note.at("id")));
    // One unread entry from the demo data, which inboxMarks also counts, and the new one.
    QCOMPARE(inbox.at("meta").as_object().at("unread_count").as_int64(), 2);

    // Exactly one event for the post. It is read without a further wait, so it must have arrived
    // by the time the private event and the inbox reply have.
    const auto board = lucasEvents.events(QStringLiteral("public-exchange-board"));
    QCOMPARE(board.size(), 1);
    QCOMPARE(board.first().first, QStringLiteral("diruzada.board.updated"));
    // Compared as text, which fixes the order of the keys too: kind, action, id, status.
    QCOMPARE(json::serialize(board.first().second), R"({"kind":"load","action":"created","id":)" +
                                                        std::to_string(id) +
                                                        R"(,"status":"open"})");
    // The filter added above matches this load by its origin, so the empty inbox shows that the
    // company check, not a filter that failed to match, held the entry back.
    User arbensColleague(*server, 4);
    QCOMPARE(await(arbensColleague.api.get(QStringLiteral("/notifications")))
                 .at("data")
                 .as_array()
                 .size(),
             std::size_t(0));
}

// Each form breaks one rule in particular, and the message shows which check answers. Placeholder
// dates such as "p" and "x" are enough in these rows, because the expected complaint is about
// another field.
void TestBoardRoutes::postFormsAreChecked_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("message");

    QTest::newRow("load without origin")
        << "/loads"
        << R"({"destination_city":"Bari","pickup_at":"2027-01-01 08:00:00","expires_at":"x"})"
        << "The origin city field is required.";
    QTest::newRow("load with a text weight")
        << "/loads"
        << R"({"origin_city":"A","destination_city":"B","pickup_at":"p","expires_at":"e","weight":"heavy"})"
        << "The weight must be a number.";
    QTest::newRow("load with a negative rate")
        << "/loads"
        << R"({"origin_city":"A","destination_city":"B","pickup_at":"p","expires_at":"e","rate":-1})"
        << "The rate may not be negative.";
    QTest::newRow("vehicle without a truck type")
        << "/vehicles"
        << R"({"current_city":"Prizren","available_date":"2027-01-01","expires_at":"e"})"
        << "The truck type field is required.";
    // A number typed as text is accepted for a rate or a capacity elsewhere in these tests, but
    // not for a city id. The form also lacks its dates, and still the city is what gets reported.
    QTest::newRow("vehicle with a text city id")
        << "/vehicles"
        << R"({"truck_type":"Van","current_city":"Prizren","current_city_id":"12"})"
        << "The selected current city is invalid.";
}

void TestBoardRoutes::postFormsAreChecked()
{
    QFETCH(QString, path);
    QFETCH(QString, form);
    QFETCH(QString, message);
    User arben(*server, 1);
    // Both collections are counted, so a refused form that was stored anyway is noticed even if it
    // went into the wrong one.
    const std::size_t loads = server->collection("loads").size();
    const std::size_t vehicles = server->collection("vehicles").size();
    QCOMPARE(refusal(arben.api.post(path, TestSupport::object(form.toStdString()))),
             std::make_pair(422, message));
    QCOMPARE(server->collection("loads").size(), loads);
    QCOMPARE(server->collection("vehicles").size(), vehicles);
}

// "before" is written straight into the stored post and "after" is read back from it. A status of
// 0 means accepted, as refusal reports it. onBoard says whether the public list still shows the
// post: reserved ones stay, while completed, expired and unavailable ones are gone.
void TestBoardRoutes::statusChanges_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("onBoard");

    QTest::newRow("reserve a load") << "/my/loads/104/status"
                                    << "open"
                                    << R"({"status":"reserved"})" << 0 << "reserved" << true;
    QTest::newRow("complete a load") << "/my/loads/104/status"
                                     << "reserved"
                                     << R"({"status":"completed"})" << 0 << "completed" << false;
    // "available" belongs to vehicles; a load is open instead, so the word is refused and the load
    // stays as it was.
    QTest::newRow("unknown load status") << "/my/loads/104/status"
                                         << "open"
                                         << R"({"status":"available"})" << 422 << "open" << true;
    // Three rows for one rule: an expired load can be opened again only together with an expiry in
    // the future. No date and a date from 2020 are refused, one in 2031 is accepted.
    QTest::newRow("reopen without an expiry")
        << "/my/loads/104/status"
        << "expired"
        << R"({"status":"open"})" << 422 << "expired" << false;
    QTest::newRow("reopen with a past expiry")
        << "/my/loads/104/status"
        << "expired"
        << R"({"status":"open","expires_at":"2020-01-01 23:59:00"})" << 422 << "expired" << false;
    QTest::newRow("reopen with a new expiry")
        << "/my/loads/104/status"
        << "expired"
        << R"({"status":"open","expires_at":"2031-01-01 23:59:00"})" << 0 << "open" << true;
    QTest::newRow("vehicle unavailable")
        << "/my/vehicles/201/status"
        << "available"
        << R"({"status":"unavailable"})" << 0 << "unavailable" << false;
    // Completing is for loads; the same word gets a 422 here and the vehicle stays on the board.
    QTest::newRow("vehicle cannot complete")
        << "/my/vehicles/201/status"
        << "available"
        << R"({"status":"completed"})" << 422 << "available" << true;
}

void TestBoardRoutes::statusChanges()
{
    QFETCH(QString, path);
    QFETCH(QString, before);
    QFETCH(QString, body);
    QFETCH(int, status);
    QFETCH(QString, after);
    QFETCH(bool, onBoard);
    // Kind and id are worked out from the path, so a new row has to use load 104 or vehicle 201,
    // or the checks would look at a different post from the one changed.
    const bool load = path.startsWith(QLatin1String("/my/loads"));
    const qint64 id = load ? 104 : 201;
    // A reference to the stored post. It is read again after the request, so it shows the change
    // that the route made in place.
    json::object &post = *server->findById(load ? "loads" : "vehicles", id);
    // Written past the API, so that a row can start from "expired" or "reserved" at once, without
    // a route having a say.
    post["status"] = before.toStdString();
    User arben(*server, 1);
    Listener events(*server);

    QCOMPARE(refusal(arben.api.post(path, TestSupport::object(body.toStdString()))).first, status);

    QCOMPARE(text(post.at("status")), after);
    const Json::Object board =
        await(arben.api.get(load ? QStringLiteral("/loads") : QStringLiteral("/vehicles")));
    QCOMPARE(ids(board).contains(id), onBoard);
    if (status == 0) {
        QTRY_COMPARE(events.events(QStringLiteral("public-exchange-board")).size(), 1);
    } else {
        // A marker published after the refusal arrives behind anything the refusal published.
        server->publish(QStringLiteral("public-exchange-board"), QStringLiteral("marker"),
                        json::object{});
        QTRY_COMPARE(events.events(QStringLiteral("public-exchange-board")).size(), 1);
        QCOMPARE(events.events(QStringLiteral("public-exchange-board")).first().first,
                 QStringLiteral("marker"));
    }
}

// Follows load 104 through its life: deleted, refused in that state, restored, then copied. The
// order matters, as each step starts from the state that the previous one left.
void TestBoardRoutes::deleteRestoreAndDuplicate()
{
    User arben(*server, 1);
    await(arben.api.del(QStringLiteral("/loads/104")));
    QVERIFY(!ids(await(arben.api.get(QStringLiteral("/loads")))).contains(104));
    QVERIFY(!ids(await(arben.api.get(QStringLiteral("/my/loads")))).contains(104));
    // Deleting keeps the record: the plain lists leave it out, while this status filter still
    // finds it for its owner.
    ApiQuery deletedOnly{{QStringLiteral("status"), QStringLiteral("deleted")}};
    QCOMPARE(ids(await(arben.api.get(QStringLiteral("/my/loads"), deletedOnly))),
             QList<qint64>{104});
    // A 422 and not a 404, because the load still exists in its deleted state. Copying and editing
    // are refused in the same way until it is restored.
    QCOMPARE(refusal(arben.api.del(QStringLiteral("/loads/104"))),
             std::make_pair(422, QStringLiteral("The load is already deleted.")));
    QCOMPARE(refusal(arben.api.post(QStringLiteral("/my/loads/104/duplicate"), {})).first, 422);
    QCOMPARE(refusal(arben.api.put(QStringLiteral("/loads/104"), object(R"({"notes":"x"})"))).first,
             422);

    await(arben.api.post(QStringLiteral("/my/loads/104/restore"), {}));
    QVERIFY(ids(await(arben.api.get(QStringLiteral("/loads")))).contains(104));
    QCOMPARE(refusal(arben.api.post(QStringLiteral("/my/loads/104/restore"), {})),
             std::make_pair(422, QStringLiteral("The load is not deleted.")));

    // A copy: a new id and reference, open, published by the user, without the campaign.
    (*server->findById("loads", 104))["status"] = "expired";
    (*server->findById("loads", 104))["advertisement_label"] = "Featured";
    // Copies the object out, because the reply it sits in is a temporary that ends with this
    // statement.
    const Json::Object copy =
        await(arben.api.post(QStringLiteral("/my/loads/104/duplicate"), {})).at("data").as_object();
    QVERIFY(copy.at("id").as_int64() > 107);
    QVERIFY(text(copy.at("reference_number")) != QLatin1String("VL-2612-0104"));
    // Open although its source was just set to expired: the copy starts afresh and doesn't inherit
    // the status. The route data, such as the origin city, is carried over.
    QCOMPARE(text(copy.at("status")), QStringLiteral("open"));
    QCOMPARE(text(copy.at("origin_city")), QStringLiteral("Prizren"));
    QCOMPARE(copy.at("user_id").as_int64(), 1);
    QVERIFY(!copy.contains("advertisement_label"));
}

// "how" names the last thing done to the post before the campaign is requested. The status is the
// expected result of that request, not of the steps before it.
void TestBoardRoutes::publishedPostsCanBeSponsored_data()
{
    QTest::addColumn<bool>("vehicle");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("status");
    QTest::newRow("a new load") << false << "create" << 201;
    QTest::newRow("a new vehicle") << true << "create" << 201;
    QTest::newRow("a copied load") << false << "duplicate" << 201;
    QTest::newRow("a copied vehicle") << true << "duplicate" << 201;
    QTest::newRow("a restored load") << false << "restore" << 201;
    QTest::newRow("a deleted load") << false << "delete" << 422;
    QTest::newRow("a deleted vehicle") << true << "delete" << 422;
}

// Whichever route wrote the post, one rule says whether it is deleted: a post published,
// copied or restored through the API carries "deleted_at": null and can be sponsored.
void TestBoardRoutes::publishedPostsCanBeSponsored()
{
    QFETCH(bool, vehicle);
    QFETCH(QString, how);
    QFETCH(int, status);
    User arben(*server, 1);
    // Serves as the path segment for publishing, deleting and the user's own routes.
    const QString kind = vehicle ? QStringLiteral("vehicles") : QStringLiteral("loads");
    const Json::Object form = vehicle ? object(R"({"truck_type":"Van","current_city":"Peja",
                             "available_date":"2027-01-09","expires_at":"2027-01-09 23:59:00"})")
                                      : object(kLoad);
    // Each row begins by publishing a post of its own, so none depends on the state of a seeded
    // one. For "duplicate" the id is then replaced by the copy's, and the campaign is asked for
    // the copy.
    qint64 id = await(arben.api.post(QLatin1Char('/') + kind, form))
                    .at("data")
                    .as_object()
                    .at("id")
                    .as_int64();
    const QString own = QStringLiteral("/my/%1/%2/").arg(kind).arg(id);
    if (how == QLatin1String("duplicate")) {
        id = await(arben.api.post(own + QStringLiteral("duplicate"), {}))
                 .at("data")
                 .as_object()
                 .at("id")
                 .as_int64();
    } else if (how != QLatin1String("create")) {
        await(arben.api.del(QStringLiteral("/%1/%2").arg(kind).arg(id)));
        if (how == QLatin1String("restore")) {
            await(arben.api.post(own + QStringLiteral("restore"), {}));
        }
    }

    const QString type =
        vehicle ? QStringLiteral("sponsored_vehicle") : QStringLiteral("sponsored_load");
    // A multipart form carries text, so the budget and the id are sent as strings. The key that
    // holds the id has to fit the type: vehicle_id for a sponsored vehicle, load_id for a
    // sponsored load.
    const ApiFields fields{
        {QStringLiteral("type"), type},
        {QStringLiteral("title"), QStringLiteral("Up front")},
        {QStringLiteral("budget_cents"), QStringLiteral("500")},
        {QStringLiteral("starts_at"), QStringLiteral("2027-01-01T00:00:00.000")},
        {QStringLiteral("ends_at"), QStringLiteral("2027-01-08T00:00:00.000")},
        {vehicle ? QStringLiteral("vehicle_id") : QStringLiteral("load_id"), QString::number(id)}};
    const auto [refused, message] =
        refusal(arben.api.multipartPost(QStringLiteral("/advertisements"), {}, fields));
    // refusal gives 0 for a success, which is mapped to the 201 that the table uses; the success
    // code itself isn't seen here.
    QCOMPARE(refused == 0 ? 201 : refused, status);
    if (refused) {
        QCOMPARE(message, vehicle ? QStringLiteral("Choose one of your vehicles.")
                                  : QStringLiteral("Choose one of your loads."));
    }
}

// Users 1 and 4 belong to one company with different rights, user 5 to another. Each of the first
// two publishes a vehicle, and the lists and refusals below differ only by who asks.
void TestBoardRoutes::scopeAndPermissions()
{
    User arben(*server, 1);  // may manage all of Alpentrans' posts
    User besnik(*server, 4); // only his own
    User luca(*server, 5);
    const qint64 besniks =
        await(besnik.api.post(QStringLiteral("/vehicles"),
                              object(R"({"truck_type":"Van","current_city":"Peja",
                                         "available_date":"2027-01-09","expires_at":"2027-01-09 23:59:00"})")))
            .at("data")
            .as_object()
            .at("id")
            .as_int64();
    const qint64 arbens =
        await(arben.api.post(QStringLiteral("/vehicles"),
                             object(R"({"truck_type":"Van","current_city":"Prizren",
                                        "available_date":"2027-01-09","expires_at":"2027-01-09 23:59:00"})")))
            .at("data")
            .as_object()
            .at("id")
            .as_int64();
    // Asks for the whole company's posts. User 1 then also gets the vehicle that user 4 published:
    // four entries instead of three, the newest first.
    ApiQuery company{{QStringLiteral("scope"), QStringLiteral("company")}};

    // Posts without a named publisher are everybody's in the company.
    QCOMPARE(ids(await(arben.api.get(QStringLiteral("/my/vehicles")))),
             QList<qint64>({arbens, 203, 201}));
    QCOMPARE(ids(await(arben.api.get(QStringLiteral("/my/vehicles"), company))),
             QList<qint64>({arbens, besniks, 203, 201}));
    // Without the permission the company scope is the user's own.
    QCOMPARE(ids(await(besnik.api.get(QStringLiteral("/my/vehicles"), company))),
             QList<qint64>({besniks, 203, 201}));

    // Being in the same company is not enough: user 4 may not edit a colleague's post. A post that
    // exists but isn't the caller's gives 403, and an unknown id, as with 9999 below, gives 404.
    const QString arbensPath = QStringLiteral("/vehicles/%1").arg(arbens);
    QCOMPARE(refusal(besnik.api.put(arbensPath, object(R"({"capacity":1})"))),
             std::make_pair(403, QStringLiteral("You may not change this vehicle.")));
    // The right is checked by the delete route and by the status route alike, so both are tried
    // from the other company.
    QCOMPARE(refusal(luca.api.del(QStringLiteral("/vehicles/201"))).first, 403);
    QCOMPARE(refusal(luca.api.post(QStringLiteral("/my/loads/104/status"),
                                   object(R"({"status":"expired"})")))
                 .first,
             403);
    QCOMPARE(refusal(luca.api.del(QStringLiteral("/loads/9999"))),
             std::make_pair(404, QStringLiteral("Load not found.")));
    // The permitted direction: user 1 edits a vehicle that user 4 published. The capacity is sent
    // as the text "900" and stored as the number 900.0.
    await(arben.api.put(QStringLiteral("/vehicles/%1").arg(besniks),
                        object(R"({"capacity":"900"})")));
    QCOMPARE(server->findById("vehicles", besniks)->at("capacity").as_double(), 900.0);

    // Search over the texts, the newest first, at most per_page.
    ApiQuery search{{QStringLiteral("search"), QStringLiteral("vienna")},
                    {QStringLiteral("per_page"), QStringLiteral("1")}};
    QCOMPARE(ids(await(arben.api.get(QStringLiteral("/my/loads"), search))), QList<qint64>{104});
}

void TestBoardRoutes::savedFiltersAndDraftsPerUser()
{
    User arben(*server, 1);
    User luca(*server, 5);
    // Named filters belong to a user and not to the company. The new one is listed last, after 301
    // and 302, while posts are listed with the newest first.
    const Json::Object saved = await(arben.api.post(
        QStringLiteral("/saved-load-filters"),
        object(R"({"name":"Reefers","push_enabled":true,"filters":{"equipment":"Reefer"}})")));
    const qint64 id = saved.at("data").as_object().at("id").as_int64();
    QCOMPARE(ids(await(arben.api.get(QStringLiteral("/saved-load-filters")))),
             QList<qint64>({301, 302, id}));
    QCOMPARE(ids(await(luca.api.get(QStringLiteral("/saved-load-filters")))), QList<qint64>{303});
    const QString path = QStringLiteral("/saved-load-filters/%1").arg(id);
    // Answered as if the filter didn't exist. For posts, which everybody can see on the board, the
    // answer is 403 instead.
    QCOMPARE(refusal(luca.api.del(path)).first, 404);
    // The filters must be an object with named keys; an array is refused even though it is valid
    // JSON, and the stored filter can still be updated afterwards.
    QCOMPARE(refusal(arben.api.put(path, object(R"({"name":"Reefers","filters":[1]})"))),
             std::make_pair(422, QStringLiteral("The filters field must be an object.")));
    const Json::Object updated = await(arben.api.put(
        path,
        object(R"({"name":"Reefers","push_enabled":false,"filters":{"equipment":"Reefer"}})")));
    QCOMPARE(updated.at("data").as_object().at("push_enabled"), json::value(false));
    await(arben.api.del(path));
    QCOMPARE(ids(await(arben.api.get(QStringLiteral("/saved-load-filters")))),
             QList<qint64>({301, 302}));

    // Drafts: one per user and kind.
    const QString load = QStringLiteral("/drafts/load/default");
    await(arben.api.put(load, object(R"({"payload":{"origin_city":"Graz"}})")));
    QCOMPARE(json::serialize(await(arben.api.get(load)).at("data").as_object().at("payload")),
             R"({"origin_city":"Graz"})");
    // Having no draft isn't an error: the request succeeds with a null payload. The same holds for
    // the other kind of draft and, at the end, after deletion, so a client needs no special case
    // for a 404.
    QVERIFY(await(luca.api.get(load)).at("data").as_object().at("payload").is_null());
    QVERIFY(await(arben.api.get(QStringLiteral("/drafts/vehicle/default")))
                .at("data")
                .as_object()
                .at("payload")
                .is_null());
    QCOMPARE(refusal(arben.api.put(load, object(R"({"payload":"text"})"))).first, 422);
    // Unlike a missing draft, a kind that isn't known gets a 404.
    QCOMPARE(refusal(arben.api.get(QStringLiteral("/drafts/campaign/default"))).first, 404);
    await(arben.api.del(load));
    QVERIFY(await(arben.api.get(load)).at("data").as_object().at("payload").is_null());
}

// Runs the seeded filters through the app's own parsing and filter code instead of asking the
// server to filter. A change to the seed data or to the filter rules can therefore break this
// test.
void TestBoardRoutes::seededFiltersNarrowTheBoard()
{
    User arben(*server, 1);
    const Json::Object reply = await(arben.api.get(QStringLiteral("/loads")));
    QList<FreightLoad> loads;
    for (const json::value &v : reply.at("data").as_array()) {
        loads.append(FreightLoad::fromJson(v.as_object()));
    }
    const LoadIndex board(loads);
    const json::array &seeded = server->collection("saved_load_filters");
    // Without this check an empty collection would skip the loop and the test would pass without
    // looking at a filter.
    QVERIFY(!seeded.empty());
    for (const json::value &v : seeded) {
        const json::object &saved = v.as_object();
        const QString name = text(saved.at("name"));
        const Json::Object &filters = saved.at("filters").as_object();
        // Stored as the board writes them: applied and written again, nothing is lost.
        const BoardFilterValues values = SavedFilterRules::applied({}, filters);
        // Applies the filter to empty values, writes those values back and expects the stored
        // object again. A key that the board doesn't know would be lost on the way and show up as
        // a difference; the filter's name is printed on failure.
        QVERIFY2(SavedFilterRules::currentLoadFilters(values) == filters, qPrintable(name));
        // And applying one keeps some of the board, not all of it.
        const std::size_t kept = filterLoads(board, values).size();
        // Strictly between none and all: on a board of 7 loads a filter may keep 1 to 6. Keeping 0
        // or 7 would mean that the seeded filter demonstrates nothing.
        QVERIFY2(kept > 0 && kept < std::size_t(loads.size()), qPrintable(name));
    }
}

void TestBoardRoutes::inboxMarks()
{
    User arben(*server, 1);
    User miriam(*server, 2);
    // Another user's entry is reported as not found, so the answer doesn't reveal that it exists.
    QCOMPARE(refusal(miriam.api.post(QStringLiteral("/notifications/ntf_7f3a01/read"), {})).first,
             404);
    const Json::Object marked =
        await(arben.api.post(QStringLiteral("/notifications/ntf_7f3a01/read"), {}));
    QVERIFY(marked.at("data").as_object().at("read_at").is_string());
    // Marking again keeps the first time.
    for (json::value &n : server->collection("notifications")) {
        // The time is moved to a fixed value in the stored entry. Two marks made in quick
        // succession could carry the same time, whereas a second stamp now would differ plainly
        // from this one.
        if (text(n.as_object().at("id")) == QLatin1String("ntf_7f3a01")) {
            n.as_object()["read_at"] = "2026-12-14T11:00:00Z";
        }
    }
    QCOMPARE(text(await(arben.api.post(QStringLiteral("/notifications/ntf_7f3a01/read"), {}))
                      .at("data")
                      .as_object()
                      .at("read_at")),
             QStringLiteral("2026-12-14T11:00:00Z"));
    // A larger page than the default. The unread count goes from 1 after the single mark to 0
    // after read-all.
    ApiQuery all{{QStringLiteral("per_page"), QStringLiteral("50")}};
    QCOMPARE(await(arben.api.get(QStringLiteral("/notifications"), all))
                 .at("meta")
                 .as_object()
                 .at("unread_count")
                 .as_int64(),
             1);
    await(arben.api.post(QStringLiteral("/notifications/read-all"), {}));
    QCOMPARE(await(arben.api.get(QStringLiteral("/notifications"), all))
                 .at("meta")
                 .as_object()
                 .at("unread_count")
                 .as_int64(),
             0);
    // Luca's entry is not his to mark: still unread.
    User luca(*server, 5);
    // Shows that read-all stops at the caller's own entries.
    QCOMPARE(await(luca.api.get(QStringLiteral("/notifications")))
                 .at("meta")
                 .as_object()
                 .at("unread_count")
                 .as_int64(),
             1);
}

void TestBoardRoutes::citySearch_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("names");
    // One letter is too short to search for and gives an empty list, not an error.
    QTest::newRow("one letter") << "P" << QStringList();
    // The order counts: Rijeka and Riga begin with "ri" and come before the names that merely
    // contain it, such as Prishtina or Paris.
    QTest::newRow("prefix first") << "ri"
                                  << QStringList{"Rijeka",  "Riga", "Prishtina", "Prizren",
                                                 "Trieste", "Bari", "Maribor",   "Podgorica",
                                                 "Turin",   "Paris"};
    // The city table of a few hundred European places, beyond the seed's own cities.
    QTest::newRow("from the city table") << "gdy" << QStringList{"Gdynia"};
    // Neither case nor accents matter, in either direction: a plain "DURRES" finds Durrës, and the
    // next row's accented "shkodër" finds Shkodër. The name comes back in its proper spelling.
    QTest::newRow("without accents") << "DURRES" << QStringList{"Durrës"};
    QTest::newRow("with accents") << "shkodër" << QStringList{"Shkodër"};
    QTest::newRow("nothing found") << "zz" << QStringList();
}

void TestBoardRoutes::citySearch()
{
    QFETCH(QString, query);
    QFETCH(QStringList, names);
    User arben(*server, 1);
    ApiQuery q{{QStringLiteral("query"), query}};
    const Json::Object found = await(arben.api.get(QStringLiteral("/locations/cities"), q));
    QStringList got;
    // Collects the names in the order received, because the test compares the whole list. Each hit
    // must bring its country's name as well.
    for (const json::value &c : found.at("data").as_array()) {
        got.append(text(c.as_object().at("name")));
        QVERIFY(c.as_object().at("country").as_object().at("name").is_string());
    }
    QCOMPARE(got, names);
}

// The company's plan limits the posts on offer: publishing, duplicating and reopening
// beyond it are refused with the plan's message; closed posts do not count.
void TestBoardRoutes::postLimits()
{
    User arben(*server, 1);
    // A reference into the server's own data, so the limits written here hold for the next request
    // without a restart.
    json::object &company = server->user(1)->at("company").as_object();
    company["post_limits"] = TestSupport::object(R"({"vehicles": 2})");
    const json::object form = TestSupport::object(
        R"({"truck_type":"Reefer","current_city":"Graz","available_date":"2027-03-01",
            "expires_at":"2027-03-03 23:59:00"})");
    // The demo company has two vehicles on offer already.
    const auto refused = refusal(arben.api.post(QStringLiteral("/vehicles"), form));
    QCOMPARE(refused.first, 403);
    QVERIFY2(refused.second.contains(QLatin1String("plan")), qPrintable(refused.second));
    // Picks the last vehicle of company 10, the one user 1 belongs to. It must be on offer at this
    // point, since the steps below count on its expiry freeing a place.
    qint64 offered = 0;
    for (const json::value &v : server->collection("vehicles")) {
        if (v.as_object().at("company_id") == 10) {
            offered = v.as_object().at("id").as_int64();
        }
    }
    // A copy would be a third vehicle on offer, one more than the limit of 2.
    QCOMPARE(refusal(arben.api.post(QStringLiteral("/my/vehicles/%1/duplicate").arg(offered),
                                    Json::Object()))
                 .first,
             403);
    // Expiring one frees a place; reopening it takes the place again.
    QCOMPARE(refusal(arben.api.post(QStringLiteral("/my/vehicles/%1/status").arg(offered),
                                    TestSupport::object(R"({"status":"expired"})")))
                 .first,
             0);
    // With one expired there is 1 on offer, and this post brings it back to 2. Reopening the
    // expired one would make 3, hence the 403 below.
    QCOMPARE(refusal(arben.api.post(QStringLiteral("/vehicles"), form)).first, 0);
    // Sends a valid future expiry, so that the refusal comes from the plan and not from the rule
    // about reopening dates, which answers 422.
    QCOMPARE(
        refusal(arben.api.post(QStringLiteral("/my/vehicles/%1/status").arg(offered),
                               TestSupport::object(
                                   R"({"status":"available","expires_at":"2030-01-01 23:59:00"})")))
            .first,
        403);
    // Loads have no limit here.
    company["post_limits"] = TestSupport::object(R"({"vehicles": 0})");
    // The limits name vehicles alone, now even with 0; a kind without an entry is unlimited, so
    // the load can still be copied.
    QCOMPARE(
        refusal(arben.api.post(QStringLiteral("/my/loads/104/duplicate"), Json::Object())).first,
        0);
}

void TestBoardRoutes::companyProfile()
{
    User arben(*server, 1);
    User besnik(*server, 4);
    // User 4 is a member of the company but may not edit its profile, although he sees it, as the
    // end of this test shows.
    QCOMPARE(
        refusal(besnik.api.put(QStringLiteral("/company"), object(R"({"city":"Peja"})"))).first,
        403);
    // A name of blanks counts as missing. The message is the one for a required field.
    QCOMPARE(refusal(arben.api.put(QStringLiteral("/company"), object(R"({"company_name":" "})"))),
             std::make_pair(422, QStringLiteral("The company name field is required.")));
    QCOMPARE(
        refusal(arben.api.put(QStringLiteral("/company"), object(R"({"fleet_size":-3})"))).first,
        422);

    // One request with four cases: plain text, a number typed as text, a null that clears a field,
    // and a key that the user may not set. The last is ignored without an error while the other
    // three are saved.
    const Json::Object updated = await(arben.api.put(
        QStringLiteral("/company"),
        object(
            R"({"city":"Peja","fleet_size":"44","about":null,"verification_level":"platinum"})")));
    const json::object &company = updated.at("data").as_object();
    QCOMPARE(text(company.at("city")), QStringLiteral("Peja"));
    // The text "44" was stored as an integer; as_int64 throws on anything else.
    QCOMPARE(company.at("fleet_size").as_int64(), 44);
    QVERIFY(company.at("about").is_null());
    // Not a key the profile may change.
    QCOMPARE(text(company.at("verification_level")), QStringLiteral("gold"));
    // Every member sees the same company.
    QCOMPARE(text(await(besnik.api.get(QStringLiteral("/me")))
                      .at("data")
                      .as_object()
                      .at("company")
                      .as_object()
                      .at("city")),
             QStringLiteral("Peja"));
}

void TestBoardRoutes::documentsAndPictures()
{
    User arben(*server, 1);
    User luca(*server, 5);
    // The two uploads differ in their last letter, which lets the download below tell which
    // version it was given.
    const ApiUpload pdf{QStringLiteral("document"), QStringLiteral("licence 2027.pdf"),
                        "%PDF-1.4 a"};
    ApiFields fields{{QStringLiteral("document_type"), QStringLiteral("transport_licence")},
                     {QStringLiteral("expires_at"), QStringLiteral("2030-06-30")}};
    const Json::Object first =
        await(arben.api.multipartPost(QStringLiteral("/company/documents"), {pdf}, fields));
    const json::object &document = first.at("data").as_object();
    const qint64 id = document.at("id").as_int64();
    QCOMPARE(document.at("version").as_int64(), 1);
    QCOMPARE(text(document.at("expiry_status")), QStringLiteral("valid"));
    QCOMPARE(text(document.at("mime_type")), QStringLiteral("application/pdf"));
    // The answer also carries the updated company, so a client can refresh its list without asking
    // again. The list holds one document after the first upload and still one after the second.
    QCOMPARE(
        first.at("company").as_object().at("data").as_object().at("documents").as_array().size(),
        std::size_t(1));

    // A new version takes the old one's place.
    const ApiUpload second{QStringLiteral("document"), QStringLiteral("licence.pdf"), "%PDF-1.4 b"};
    // Naming the old document's id makes this a new version, 1 + 1 = 2, and not a second document.
    ApiFields replacing{{QStringLiteral("document_type"), QStringLiteral("transport_licence")},
                        {QStringLiteral("replaces_document_id"), QString::number(id)}};
    const Json::Object again =
        await(arben.api.multipartPost(QStringLiteral("/company/documents"), {second}, replacing));
    const json::array &documents =
        again.at("company").as_object().at("data").as_object().at("documents").as_array();
    QCOMPARE(documents.size(), std::size_t(1));
    QCOMPARE(documents.front().as_object().at("version").as_int64(), 2);
    const QString download = text(documents.front().as_object().at("download_url"));
    QCOMPARE(await(arben.api.getBytes(download)), QByteArray("%PDF-1.4 b"));
    // Another company's member cannot fetch it.
    bool refused = false;
    // getBytes yields bytes and not a JSON object, so its task doesn't fit refusal and the
    // exception is caught here.
    try {
        await(luca.api.getBytes(download));
    } catch (const ApiException &) {
        refused = true;
    }
    QVERIFY(refused);
    // The server's log of requests must end with the download. For a URL of the form /api/x,
    // mid(4) leaves /x and the expected path is /api/x, so a client that put its base path in
    // front a second time would fail here.
    QCOMPARE(server->requests().last().path, QStringLiteral("/api") + download.mid(4));

    ApiFields unknown{{QStringLiteral("document_type"), QStringLiteral("insurance")},
                      {QStringLiteral("replaces_document_id"), QStringLiteral("777")}};
    QCOMPARE(refusal(arben.api.multipartPost(QStringLiteral("/company/documents"), {pdf}, unknown)),
             std::make_pair(422, QStringLiteral("The document to replace was not found.")));
    // Valid fields without a file: the document itself is required.
    QCOMPARE(
        refusal(arben.api.multipartPost(QStringLiteral("/company/documents"), {}, fields)).first,
        422);

    // Pictures must be pictures; the answer's URL serves them without a token.
    const ApiUpload notAPicture{QStringLiteral("cover_picture"), QStringLiteral("c.jpg"), "hello"};
    QCOMPARE(
        refusal(arben.api.multipartPost(QStringLiteral("/company/cover-picture"), {notAPicture})),
        std::make_pair(422, QStringLiteral("The cover picture must be an image.")));
    // The length is given because these are raw bytes and not text. The readable tail makes the
    // stored picture easy to compare.
    const QByteArray jpeg = QByteArray("\xff\xd8\xff\xe0", 4) + "jpeg-data";
    // The file name tries to climb out of its folder. The URL must stay below the company's
    // storage path and contain no "..".
    const ApiUpload profile{QStringLiteral("profile_picture"), QStringLiteral("../../me.jpg"),
                            jpeg};
    const Json::Object withPicture =
        await(arben.api.multipartPost(QStringLiteral("/company/profile-picture"), {profile}));
    const QString url = text(withPicture.at("data").as_object().at("profile_picture_url"));
    QVERIFY(url.startsWith(server->origin() + QStringLiteral("/storage/company/")));
    QVERIFY(!url.contains(QLatin1String("..")));
    // An empty store holds no token, so this client's request is sent without one and still gets
    // the same bytes.
    MemorySecureStore anonymousStore;
    ApiClient anonymous(server->baseUrl(), &anonymousStore);
    QCOMPARE(await(anonymous.getBytes(url)), jpeg);
}

void TestBoardRoutes::sessions()
{
    User arben(*server, 1);
    // A second client for the same user has a token, and therefore a session, of its own.
    User arbensPhone(*server, 1);
    await(arbensPhone.api.get(QStringLiteral("/sessions")));
    // Copied out of the reply, which is a temporary. The list holds the two sessions opened here
    // and two from the demo data, with the caller's own first.
    const json::array listed =
        await(arben.api.get(QStringLiteral("/sessions"))).at("data").as_array();
    QCOMPARE(listed.size(), std::size_t(4));
    QCOMPARE(listed.front().as_object().at("is_current"), json::value(true));
    // The list identifies a session by its id alone; giving out tokens would let one session act
    // as another.
    QVERIFY(!listed.front().as_object().contains("token"));
    const QString current = text(listed.front().as_object().at("id"));
    // The session in use can't be ended this way and gives 422. Another user's session gives 404,
    // as if it didn't exist.
    QCOMPARE(refusal(arben.api.del(QStringLiteral("/sessions/") + current)).first, 422);
    QCOMPARE(refusal(arben.api.del(QStringLiteral("/sessions/ses_5c3300"))).first, 404); // Miriam's

    await(arben.api.del(QStringLiteral("/sessions/others")));
    QCOMPARE(await(arben.api.get(QStringLiteral("/sessions"))).at("data").as_array().size(),
             std::size_t(1));
    // Ending a session takes effect at once: the token that worked at the start of this test is
    // now rejected.
    QCOMPARE(refusal(arbensPhone.api.get(QStringLiteral("/me"))).first, 401);
    // The revocations are in the activity log.
    ApiQuery first{{QStringLiteral("per_page"), QStringLiteral("1")}};
    const Json::Object activity = await(arben.api.get(QStringLiteral("/activity"), first));
    QCOMPARE(activity.at("data").as_array().size(), std::size_t(1));
    QCOMPARE(text(activity.at("data").as_array().front().as_object().at("action")),
             QStringLiteral("Signed out of other sessions"));
}

void TestBoardRoutes::unblockAndReports()
{
    User arben(*server, 1);
    // User 2 exists but isn't blocked, so there is nothing to remove. User 6 is blocked in the
    // demo data, and the list is empty once he is taken off it.
    QCOMPARE(refusal(arben.api.del(QStringLiteral("/users/2/block"))),
             std::make_pair(404, QStringLiteral("This user is not blocked.")));
    await(arben.api.del(QStringLiteral("/users/6/block")));
    QVERIFY(await(arben.api.get(QStringLiteral("/blocked-users"))).at("data").as_array().empty());

    QCOMPARE(refusal(arben.api.post(
                 QStringLiteral("/reports"),
                 object(R"({"reported_user_id":1,"chat_room_id":401,"reason":"spam"})"))),
             std::make_pair(422, QStringLiteral("You cannot report yourself.")));
    // A report needs a user who exists. Like the self-report above and the blank reason below, it
    // is refused with 422.
    QCOMPARE(refusal(arben.api.post(QStringLiteral("/reports"),
                                    object(R"({"reported_user_id":99,"reason":"spam"})")))
                 .first,
             422);
    QCOMPARE(
        refusal(arben.api.post(QStringLiteral("/reports"),
                               object(R"({"reported_user_id":2,"chat_room_id":401,"reason":" "})")))
            .first,
        422);
    const Json::Object report = await(arben.api.post(
        QStringLiteral("/reports"),
        object(R"({"reported_user_id":2,"chat_room_id":401,"reason":"fraud","details":"x"})")));
    QCOMPARE(text(report.at("data").as_object().at("status")), QStringLiteral("pending"));
    // One report after four attempts: the three refused ones left nothing behind.
    QCOMPARE(server->collection("reports").size(), std::size_t(1));
}

// The statuses are those that the board shows for each kind. The first of them is also given to
// the posts that the test adds, so they pass the filter.
void TestBoardRoutes::boardListsShowEachPostWithItsCompany_data()
{
    QTest::addColumn<QString>("collection");
    QTest::addColumn<QStringList>("statuses");
    QTest::newRow("loads") << QStringLiteral("loads")
                           << QStringList{QStringLiteral("open"), QStringLiteral("reserved")};
    QTest::newRow("vehicles") << QStringLiteral("vehicles")
                              << QStringList{QStringLiteral("available"),
                                             QStringLiteral("reserved")};
}

// The board lists are written as text, post by post: byte for byte each post as withCompany
// shows it, whatever keys the post has and in whatever order.
void TestBoardRoutes::boardListsShowEachPostWithItsCompany()
{
    QFETCH(QString, collection);
    QFETCH(QStringList, statuses);
    const std::string key = collection.toStdString();
    json::array &posts = server->collection(key);
    // Copied before anything is added: push_back may move the array's contents, and a reference to
    // its first element would then be invalid.
    const json::object model = posts.front().as_object();
    const std::string status = statuses.first().toStdString();
    // Its company unknown, none at all, a company of its own already, the company's key
    // first, decimals and text that needs escaping.
    json::object unknown = model;
    unknown["id"] = 9001;
    unknown["company_id"] = 777;
    json::object none = model;
    none["id"] = 9002;
    none.erase("company_id");
    // Its company is a plain string and not an object, and company_id comes before id, so neither
    // the usual type nor the usual order of keys can be taken for granted.
    json::object own{{"company_id", 20}, {"id", 9003}, {"company", "kept"}, {"status", status}};
    json::object odd = model;
    odd["id"] = 9004;
    // A decimal and not the integer 12, so the board has to write it the way json::serialize does.
    // The notes do the same for quotes, a tab and letters beyond ASCII.
    odd["weight"] = 12.0;
    odd["notes"] = "\"fragile\"\t\u00fc \u2192";
    for (json::object *post : {&unknown, &none, &own, &odd}) {
        (*post)["status"] = status;
        posts.push_back(*post);
    }

    User luca(*server, 5);
    // Fetched as raw bytes, because parsing would hide differences in spacing, key order or number
    // format.
    const QByteArray body = await(luca.api.getBytes("/" + collection));
    std::string expected = R"({"data":[)";
    bool first = true;
    const std::string shown[] = {statuses.at(0).toStdString(), statuses.at(1).toStdString()};
    // Builds the expected text slowly but plainly: each stored post that onBoard accepts goes
    // through withCompany and json::serialize, with a comma before all but the first. The server's
    // faster writing must give the same result.
    for (const json::value &post : server->collection(key)) {
        if (DevData::onBoard(post.as_object(), {shown[0], shown[1]})) {
            expected += (first ? "" : ",") +
                        json::serialize(DevData::withCompany(*server, post.as_object()));
            first = false;
        }
    }
    expected += "]}";
    // Makes sure that the added posts got onto the board; if they were filtered out, both texts
    // could agree without the odd cases being tested.
    QVERIFY(body.contains("9004"));
    QCOMPARE(body, QByteArray::fromStdString(expected));
}

VARNEL_TEST_MAIN(TestBoardRoutes)

} // namespace tst_board_routes

#include "tst_board_routes.moc"
