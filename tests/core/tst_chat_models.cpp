// Records of chats and messages: defaults, what fails a message and the chat holding it,
// nested posts and replies, the senders shared between messages, the derived flags,
// copyWith, and the messages knowing whether they are in the order of their ids.
#include "core/models/chat_models.h"
#include "core/perf/list_reading.h"
#include "support/test_support.h"

#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <set>

namespace tst_chat_models {

using TestSupport::object;

namespace {

QString parseAs(const QString &record, const QString &json)
{
    return TestSupport::parseAs(
        {TestSupport::reader<ChatRoom>("chat"), TestSupport::reader<ChatMessage>("message"),
         TestSupport::reader<MessageReaction>("reaction"),
         TestSupport::reader<ChatReference>("reference"), TestSupport::reader<ChatDraft>("draft")},
        record, json);
}

ChatMessage withId(qint64 id, const QString &body = QString())
{
    ChatMessage m;
    m.id = id;
    if (!body.isEmpty()) {
        m.body = body;
    }
    return m;
}

// Applies one change of the tables below to the list (a QList of (id, body) pairs follows
// the same changes as the model): "+5" appends id 5, "^5" prepends it, "2<5" inserts it at
// index 2, "2=5" replaces index 2 with it, "-2" removes index 2, "2>0" moves index 2 to 0,
// "s" sorts by id, "e1" edits index 1, "c" clears. False for a change it does not know.
template <class List> bool applyChange(List &list, const QString &change)
{
    static const QRegularExpression pair(QStringLiteral("^(\\d+)([<=>])(\\d+)$"));
    constexpr bool model = std::is_same_v<List, QList<QPair<qint64, QString>>>;
    const auto record = [](qint64 id) {
        if constexpr (model) {
            return QPair<qint64, QString>(id, QString());
        } else {
            return withId(id);
        }
    };
    const QRegularExpressionMatch at = pair.match(change);
    if (change.startsWith(QLatin1Char('+'))) {
        list.append(record(change.mid(1).toLongLong()));
    } else if (change.startsWith(QLatin1Char('^'))) {
        list.prepend(record(change.mid(1).toLongLong()));
    } else if (change.startsWith(QLatin1Char('-'))) {
        list.removeAt(change.mid(1).toLongLong());
    } else if (change == QLatin1String("s")) {
        if constexpr (model) {
            std::stable_sort(list.begin(), list.end(),
                             [](const auto &a, const auto &b) { return a.first < b.first; });
        } else {
            list.stableSort([](const ChatMessage &a, const ChatMessage &b) { return a.id < b.id; });
        }
    } else if (change.startsWith(QLatin1Char('e'))) {
        if constexpr (model) {
            list[change.mid(1).toLongLong()].second = QStringLiteral("edited");
        } else {
            list.edit(change.mid(1).toLongLong()).body = QStringLiteral("edited");
        }
    } else if (change == QLatin1String("c")) {
        list.clear();
    } else if (at.hasMatch()) {
        const qsizetype i = at.captured(1).toLongLong();
        const qint64 n = at.captured(3).toLongLong();
        if (at.captured(2) == QLatin1String("<")) {
            list.insert(i, record(n));
        } else if (at.captured(2) == QLatin1String("=")) {
            list.replace(i, record(n));
        } else {
            list.move(i, n);
        }
    } else {
        return false;
    }
    return true;
}

QList<QPair<qint64, QString>> contents(const ChatMessages &messages)
{
    QList<QPair<qint64, QString>> out;
    for (const ChatMessage &m : messages) {
        out.append({m.id, m.body.value_or(QString())});
    }
    return out;
}

// A chat list of n chats whose messages come from two people of companies with nested
// records, each chat about a load; the elements at `bad` are not chats.
std::string chatList(int n, const std::set<int> &bad = {})
{
    namespace json = boost::json;
    const json::object company{{"id", 20},
                               {"company_name", "Donau Freight"},
                               {"documents", json::array{json::object{{"id", 1}}}}};
    json::array chats;
    for (int i = 0; i < n; ++i) {
        if (bad.count(i)) {
            chats.push_back(i % 2 ? json::value("not a chat")
                                  : json::value(json::object{{"id", "not a number"}}));
            continue;
        }
        json::array messages;
        for (int m = 0; m < 4; ++m) {
            const int person = m % 2 ? 1 : 7;
            messages.push_back(
                json::object{{"id", i * 10 + m},
                             {"body", "message " + std::to_string(m)},
                             {"sender", json::object{{"id", person},
                                                     {"name", "Person " + std::to_string(person)},
                                                     {"company", company}}}});
        }
        chats.push_back(json::object{{"id", 1000 + i},
                                     {"load", json::object{{"id", i}, {"company", company}}},
                                     {"messages", std::move(messages)}});
    }
    return json::serialize(json::object{{"data", std::move(chats)}});
}

// Counts what is taken from it.
class CountingResource final : public boost::json::memory_resource
{
public:
    std::size_t allocations = 0;

private:
    void *do_allocate(std::size_t n, std::size_t align) override
    {
        ++allocations;
        return ::operator new(n, std::align_val_t(align));
    }
    void do_deallocate(void *p, std::size_t, std::size_t align) override
    {
        ::operator delete(p, std::align_val_t(align));
    }
    bool do_is_equal(const memory_resource &other) const noexcept override
    {
        return this == &other;
    }
};

} // namespace

class TestChatModels : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyChatHasDefaults();
    void failures_data();
    void failures();
    void nestedRecords();
    void replyChain();
    void sendersShared_data();
    void sendersShared();
    void derivedFlags_data();
    void derivedFlags();
    void copyWith();
    void messagesKnowTheirOrder_data();
    void messagesKnowTheirOrder();
    void copiesKeepWhatTheySaw_data();
    void copiesKeepWhatTheySaw();
    void readingLeavesTheAnswerAlone();
    void longListsReadInPartsAsInOne();
};

void TestChatModels::emptyChatHasDefaults()
{
    const ChatRoom c = ChatRoom::fromJson(object("{}"));
    QCOMPARE(c.id, 0);
    QCOMPARE(c.contextType, QStringLiteral("load"));
    QCOMPARE(c.startedBy.id, 0);
    QCOMPARE(c.startedBy.company.companyName, QStringLiteral("Unknown company"));
    QVERIFY(c.participants.isEmpty() && c.messages.isEmpty());
    QCOMPARE(c.unreadCount, 0);
    QVERIFY(!c.isMuted && !c.isPinned && !c.isArchived);
    QVERIFY(!c.load && !c.vehicle && !c.latestReference && !c.lastMessageAt && !c.draft);

    const ChatMessage m = ChatMessage::fromJson(object("{}"));
    QCOMPARE(m.messageType, QStringLiteral("text"));
    QCOMPARE(m.sender->id, 0);
    QVERIFY(!m.body && !m.replyTo && m.reactions.isEmpty() && !m.isDeletedForEveryone);
}

void TestChatModels::failures_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("result");

    QTest::newRow("chat id as text") << "chat"
                                     << R"({"id":"1"})"
                                     << "fails";
    QTest::newRow("chat unread count as text") << "chat"
                                               << R"({"unread_count":"3"})"
                                               << "fails";
    QTest::newRow("chat unread count as fraction") << "chat"
                                                   << R"({"unread_count":3.0})"
                                                   << "fails";
    QTest::newRow("chat context as number") << "chat"
                                            << R"({"context_type":1})"
                                            << "fails";
    QTest::newRow("chat starter as text") << "chat"
                                          << R"({"started_by":"Ana"})"
                                          << "fails";
    QTest::newRow("chat starter fails its own parse") << "chat"
                                                      << R"({"started_by":{"name":1}})"
                                                      << "fails";
    QTest::newRow("chat participants as object") << "chat"
                                                 << R"({"participants":{}})"
                                                 << "fails";
    QTest::newRow("chat participant not an object") << "chat"
                                                    << R"({"participants":[{},2]})"
                                                    << "fails";
    QTest::newRow("chat messages as text") << "chat"
                                           << R"({"messages":"none"})"
                                           << "fails";
    QTest::newRow("chat with one bad message") << "chat"
                                               << R"({"messages":[{"id":1},{"id":"2"}]})"
                                               << "fails";
    QTest::newRow("chat load as text") << "chat"
                                       << R"({"load":"L-1"})"
                                       << "fails";
    QTest::newRow("chat load fails its own parse") << "chat"
                                                   << R"({"load":{"status":0}})"
                                                   << "fails";
    QTest::newRow("chat vehicle as list") << "chat"
                                          << R"({"vehicle":[]})"
                                          << "fails";
    QTest::newRow("chat reference as text") << "chat"
                                            << R"({"latest_reference":"x"})"
                                            << "fails";
    QTest::newRow("chat reference with text id")
        << "chat"
        << R"({"latest_reference":{"id":"5","summary":"x"}})"
        << "fails";
    QTest::newRow("chat draft as text") << "chat"
                                        << R"({"draft":"hi"})"
                                        << "fails";
    QTest::newRow("chat nulls are defaults")
        << "chat"
        << R"({"id":null,"unread_count":null,"participants":null,"messages":null,)"
           R"("load":null,"vehicle":null,"latest_reference":null,"draft":null,"started_by":null})"
        << "ok";

    QTest::newRow("message chat id as text") << "message"
                                             << R"({"chat_room_id":"4"})"
                                             << "fails";
    QTest::newRow("message type as number") << "message"
                                            << R"({"message_type":2})"
                                            << "fails";
    QTest::newRow("message body as number") << "message"
                                            << R"({"body":12})"
                                            << "fails";
    QTest::newRow("message sender as text") << "message"
                                            << R"({"sender":"Ana"})"
                                            << "fails";
    QTest::newRow("message reactions as object") << "message"
                                                 << R"({"reactions":{}})"
                                                 << "fails";
    QTest::newRow("message reaction not an object") << "message"
                                                    << R"({"reactions":["👍"]})"
                                                    << "fails";
    QTest::newRow("message reaction with text user id")
        << "message"
        << R"({"reactions":[{"user_id":"2","reaction":"👍"}]})"
        << "fails";
    QTest::newRow("message reply as text") << "message"
                                           << R"({"reply_to":"5"})"
                                           << "fails";
    QTest::newRow("message reply fails its own parse") << "message"
                                                       << R"({"reply_to":{"reply_to":{"id":"1"}}})"
                                                       << "fails";
    QTest::newRow("message attachment texts by text form")
        << "message"
        << R"({"attachment_name":5,"attachment_size":"big","edited_at":1})"
        << "ok";
    QTest::newRow("reaction id as fraction") << "reaction"
                                             << R"({"id":1.5})"
                                             << "fails";
    QTest::newRow("reaction text as number") << "reaction"
                                             << R"({"reaction":1})"
                                             << "ok";
    QTest::newRow("reference summary as number") << "reference"
                                                 << R"({"summary":1})"
                                                 << "ok";
    QTest::newRow("draft body as number") << "draft"
                                          << R"({"body":1})"
                                          << "ok";
}

void TestChatModels::failures()
{
    QFETCH(QString, record);
    QFETCH(QString, json);
    QTEST(parseAs(record, json), "result");
}

void TestChatModels::nestedRecords()
{
    const ChatRoom c = ChatRoom::fromJson(object(R"({
        "id": 12, "context_type": "vehicle", "unread_count": 2, "is_pinned": true,
        "participants": [{"id": 1, "name": "Ana"}, {"id": 2, "name": "Ben"}],
        "vehicle": {"id": 7, "truck_type": "Reefer", "current_city": "Tirana"},
        "latest_reference": {"id": 3, "summary": "Tirana, Reefer"},
        "draft": {},
        "messages": [{"id": 5, "chat_room_id": 12, "body": "Hello",
                      "sender": {"id": 2, "name": "Ben"},
                      "reactions": [{"id": 1, "user_id": 1, "reaction": "👍"}]}]
    })"));
    QCOMPARE(c.contextType, QStringLiteral("vehicle"));
    QCOMPARE(c.participants.size(), 2);
    QCOMPARE(c.participants.at(1).name, QStringLiteral("Ben"));
    QVERIFY(c.vehicle && !c.load);
    QCOMPARE(c.vehicle->truckType, QStringLiteral("Reefer"));
    QCOMPARE(c.vehicle->status, QStringLiteral("available"));
    QCOMPARE(c.latestReference->summary, QStringLiteral("Tirana, Reefer"));
    QVERIFY(c.draft && !c.draft->body);
    QCOMPARE(c.messages.size(), 1);
    QCOMPARE(c.messages.first().sender->name, QStringLiteral("Ben"));
    QCOMPARE(c.messages.first().reactions.first().reaction, QStringLiteral("👍"));

    const ChatRoom withBody = ChatRoom::fromJson(object(R"({"draft":{"body":"See you"}})"));
    QCOMPARE(withBody.draft->body, QStringLiteral("See you"));
}

void TestChatModels::replyChain()
{
    const ChatMessage m = ChatMessage::fromJson(object(R"({
        "id": 3, "body": "third",
        "reply_to": {"id": 2, "body": "second", "reply_to": {"id": 1, "body": "first"}}})"));
    QVERIFY(m.replyTo);
    QCOMPARE(m.replyTo->id, 2);
    QVERIFY(m.replyTo->replyTo);
    QCOMPARE(m.replyTo->replyTo->body, QStringLiteral("first"));
    QVERIFY(!m.replyTo->replyTo->replyTo);

    // Copies share the chain; neither can change it.
    const ChatMessage copy = m;
    QCOMPARE(copy.replyTo.get(), m.replyTo.get());
}

void TestChatModels::derivedFlags_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("hasAttachment");
    QTest::addColumn<bool>("wasEdited");

    QTest::newRow("plain text") << R"({"body":"hi"})" << false << false;
    QTest::newRow("attachment name") << R"({"attachment_name":"cmr.pdf"})" << true << false;
    QTest::newRow("empty name, address given")
        << R"({"attachment_name":"","attachment_url":"/api/files/1"})" << true << false;
    QTest::newRow("both empty") << R"({"attachment_name":"","attachment_url":""})" << false
                                << false;
    QTest::newRow("deleted for everyone keeps no attachment")
        << R"({"attachment_name":"cmr.pdf","is_deleted_for_everyone":true})" << false << false;
    QTest::newRow("deleted flag as text is not deleted")
        << R"({"attachment_name":"cmr.pdf","is_deleted_for_everyone":"true"})" << true << false;
    QTest::newRow("edited") << R"({"edited_at":"2025-03-04T08:30:00Z"})" << false << true;
    QTest::newRow("edited time empty") << R"({"edited_at":""})" << false << false;
    QTest::newRow("edited time null") << R"({"edited_at":null})" << false << false;
}

void TestChatModels::derivedFlags()
{
    QFETCH(QString, json);
    const ChatMessage m = ChatMessage::fromJson(object(json.toStdString()));
    QTEST(m.hasAttachment(), "hasAttachment");
    QTEST(m.wasEdited(), "wasEdited");
}

void TestChatModels::sendersShared_data()
{
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("shared");
    QTest::addColumn<QString>("secondName");
    QTest::addColumn<QString>("secondCity");
    QTest::newRow("same person") << R"({"id":7,"name":"Ana","company":{"city":"Graz"}})" << true
                                 << "Ana"
                                 << "Graz";
    QTest::newRow("same id, other name")
        << R"({"id":7,"name":"Ana B.","company":{"city":"Graz"}})" << false << "Ana B."
        << "Graz";
    QTest::newRow("same id, other company")
        << R"({"id":7,"name":"Ana","company":{"city":"Linz"}})" << false << "Ana"
        << "Linz";
    QTest::newRow("other person") << R"({"id":8,"name":"Ana","company":{"city":"Graz"}})" << false
                                  << "Ana"
                                  << "Graz";
    QTest::newRow("no id") << R"({"name":"Ana"})" << false << "Ana"
                           << "";
}

void TestChatModels::sendersShared()
{
    // Messages of one person share one profile, and only when they name the same one.
    QFETCH(QString, second);
    QFETCH(bool, shared);
    QFETCH(QString, secondName);
    QFETCH(QString, secondCity);
    const QString first = QStringLiteral(R"({"id":7,"name":"Ana","company":{"city":"Graz"}})");
    const ChatRoom chat = ChatRoom::fromJson(
        object(QStringLiteral(R"({"id":4,"messages":[{"id":1,"sender":%1},{"id":2,"sender":%1},)"
                              R"({"id":3,"sender":%2}]})")
                   .arg(first, second)
                   .toStdString()));
    const ChatMessages &m = chat.messages;
    QVERIFY(m.at(0).sender.isSharedWith(m.at(1).sender));
    QCOMPARE(m.at(0).sender.isSharedWith(m.at(2).sender), shared);
    QCOMPARE(m.at(1).sender->name, QStringLiteral("Ana"));
    QCOMPARE(m.at(1).sender->company.city, QStringLiteral("Graz"));
    QCOMPARE(m.at(2).sender->name, secondName);
    QCOMPARE(m.at(2).sender->company.city, secondCity);
}

void TestChatModels::copyWith()
{
    const ChatRoom chat = ChatRoom::fromJson(object(
        R"({"id":4,"unread_count":3,"last_message_at":"2025-03-04T08:30:00Z","is_muted":true,)"
        R"("load":{"id":8},"messages":[{"id":1},{"id":2}]})"));

    const ChatRoom read = chat.copyWith({.unreadCount = 0});
    QCOMPARE(read.unreadCount, 0);
    QCOMPARE(read.messages.size(), 2);
    QCOMPARE(read.lastMessageAt, QStringLiteral("2025-03-04T08:30:00Z"));
    QVERIFY(read.isMuted);
    QCOMPARE(read.load->id, 8);
    QCOMPARE(chat.unreadCount, 3);

    ChatMessages merged = chat.messages;
    merged.append(ChatMessage::fromJson(object(R"({"id":3})")));
    const ChatRoom grown = chat.copyWith(
        {.lastMessageAt = QStringLiteral("2025-03-05T09:00:00Z"), .messages = merged});
    QCOMPARE(grown.messages.size(), 3);
    QCOMPARE(grown.messages.last().id, 3);
    QCOMPARE(grown.lastMessageAt, QStringLiteral("2025-03-05T09:00:00Z"));
    QCOMPARE(grown.unreadCount, 3);
    QCOMPARE(chat.messages.size(), 2);

    const ChatRoom same = chat.copyWith({});
    QCOMPARE(same.id, 4);
    QCOMPARE(same.messages.size(), 2);
}

void TestChatModels::messagesKnowTheirOrder_data()
{
    // The ids read, then changes: "+5" appends id 5, "^5" prepends it, "2<5" inserts it at
    // index 2, "2=5" replaces index 2 with it, "-2" removes index 2, "2>0" moves index 2 to
    // 0, "s" sorts by id, "e1" edits index 1, "c" clears.
    QTest::addColumn<QString>("json");
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<bool>("ordered");
    QTest::newRow("read in order") << "[1,2,2,5]" << QStringList{} << true;
    QTest::newRow("read out of order") << "[1,5,2]" << QStringList{} << false;
    QTest::newRow("none") << "[]" << QStringList{} << true;
    QTest::newRow("appended after") << "[1,2]" << QStringList{"+3", "+3"} << true;
    QTest::newRow("appended before the last") << "[1,4]" << QStringList{"+3"} << false;
    QTest::newRow("prepended") << "[2,4]" << QStringList{"^1"} << true;
    QTest::newRow("prepended too high") << "[2,4]" << QStringList{"^3"} << false;
    QTest::newRow("inserted in place") << "[1,4,9]" << QStringList{"2<5"} << true;
    QTest::newRow("inserted out of place") << "[1,4,9]" << QStringList{"1<5"} << false;
    QTest::newRow("replaced in place") << "[1,4,9]" << QStringList{"1=8"} << true;
    QTest::newRow("replaced out of place") << "[1,4,9]" << QStringList{"1=10"} << false;
    QTest::newRow("removed") << "[1,4,9]" << QStringList{"-1"} << true;
    QTest::newRow("moved out of place") << "[1,4,9]" << QStringList{"2>0"} << false;
    QTest::newRow("moved back into place") << "[1,4,9]" << QStringList{"2>0", "0>2"} << false;
    QTest::newRow("sorted") << "[5,1,3]" << QStringList{"s"} << true;
    QTest::newRow("out of order, then appended") << "[5,1]" << QStringList{"+9"} << false;
    QTest::newRow("edited") << "[1,2]" << QStringList{"e1"} << false;
    QTest::newRow("cleared") << "[5,1]" << QStringList{"c", "+2"} << true;
}

void TestChatModels::messagesKnowTheirOrder()
{
    QFETCH(QString, json);
    QFETCH(QStringList, changes);
    QFETCH(bool, ordered);
    ChatRoom chat = ChatRoom::fromJson(
        object(QStringLiteral(R"({"id":4,"messages":%1})")
                   .arg(QString(json).replace(QRegularExpression(QStringLiteral("(\\d+)")),
                                              QStringLiteral(R"({"id":\1})")))
                   .toUtf8()
                   .constData()));
    ChatMessages &messages = chat.messages;
    for (const QString &change : changes) {
        QVERIFY2(applyChange(messages, change), qPrintable(change));
    }
    QCOMPARE(messages.isOrdered(), ordered);
    // Known to be in order only when they are.
    const bool sorted =
        std::is_sorted(messages.begin(), messages.end(),
                       [](const ChatMessage &a, const ChatMessage &b) { return a.id < b.id; });
    QVERIFY(!messages.isOrdered() || sorted);
}

void TestChatModels::copiesKeepWhatTheySaw_data()
{
    // Changes to two lists A and B, as in the table above, each prefixed with the list it
    // changes; "B=A" copies A to B, "snap" keeps a copy of A as it is then.
    QTest::addColumn<QStringList>("changes");
    QTest::newRow("appends after a copy") << QStringList{"snap", "A+3", "A+4", "snap", "A+5"};
    QTest::newRow("both copies append at the same end")
        << QStringList{"A+3", "B=A", "A+4", "B+5", "B+6", "A+7", "snap"};
    QTest::newRow("the copy appended further, then went")
        << QStringList{"A+3", "B=A", "B+4", "B+5", "Bc", "A+6", "snap", "A+7", "B=A", "A+8"};
    QTest::newRow("a shorter copy appends after a longer one")
        << QStringList{"B=A", "A+3", "A+4", "B=A", "A-3", "A+7", "B+8"};
    QTest::newRow("edits after appending in place")
        << QStringList{"snap", "A+3", "snap", "Ae0", "Ae2", "B=A", "Be1"};
    QTest::newRow("other changes of a shared list")
        << QStringList{"snap", "A1<7", "snap", "A+8",  "snap", "A-0",  "snap",
                       "A2>0", "snap", "A1=9", "snap", "As",   "snap", "A^1"};
    QTest::newRow("many appends grow the list")
        << QStringList{"snap", "A+3",  "A+4",  "A+5",  "A+6",  "A+7",  "A+8",  "A+9",  "A+10",
                       "A+11", "A+12", "A+13", "A+14", "A+15", "A+16", "A+17", "A+18", "A+19",
                       "A+20", "snap", "A+21", "A+22", "B=A",  "A+23", "B+24"};
    QTest::newRow("cleared and filled again") << QStringList{"B=A", "Ac", "A+5", "snap", "B+6"};
}

void TestChatModels::copiesKeepWhatTheySaw()
{
    QFETCH(QStringList, changes);
    using Model = QList<QPair<qint64, QString>>;
    ChatMessages a{withId(1, QStringLiteral("one")), withId(2, QStringLiteral("two"))};
    ChatMessages b;
    Model aModel{{1, QStringLiteral("one")}, {2, QStringLiteral("two")}};
    Model bModel;
    QList<QPair<ChatMessages, Model>> snaps;
    for (const QString &change : changes) {
        if (change == QLatin1String("B=A")) {
            b = a;
            bModel = aModel;
        } else if (change == QLatin1String("snap")) {
            snaps.append({a, aModel});
        } else {
            const bool onA = change.startsWith(QLatin1Char('A'));
            QVERIFY2(onA || change.startsWith(QLatin1Char('B')), qPrintable(change));
            QVERIFY2(applyChange(onA ? a : b, change.mid(1)), qPrintable(change));
            QVERIFY(applyChange(onA ? aModel : bModel, change.mid(1)));
        }
        // Every list holds what its own changes made of it, whatever the others did.
        QCOMPARE(contents(a), aModel);
        QCOMPARE(contents(b), bModel);
        for (const auto &[list, model] : snaps) {
            QCOMPARE(contents(list), model);
        }
    }
    // A list is the same as its copy only while neither changed; a list known to start
    // with another holds its very records.
    const ChatMessages copy = a;
    QVERIFY(copy.isSharedWith(a));
    QVERIFY(a.knownToStartWith(copy));
    a.append(withId(99));
    QVERIFY(!copy.isSharedWith(a));
    QVERIFY(!copy.knownToStartWith(a));
    QCOMPARE(contents(copy), aModel);
    if (a.knownToStartWith(copy)) {
        for (qsizetype i = 0; i < copy.size(); ++i) {
            QVERIFY(a.sharesRecord(i, copy, i));
        }
    }
    QVERIFY(!a.knownToStartWith(ChatMessages{withId(1)}));
}

// The memory of a parsed answer is the parse arena of the thread that parsed it, and the
// threads that read a long list read it at once: reading takes nothing from it (comparing a
// sender with the one read before once copied the sender's nested records into it).
void TestChatModels::readingLeavesTheAnswerAlone()
{
    CountingResource counting;
    const boost::json::value reply =
        boost::json::parse(chatList(3), boost::json::storage_ptr(&counting));
    const std::size_t parsed = counting.allocations;
    const ParsedList<ChatRoom> chats =
        parseListTolerantly<ChatRoom>(reply.as_object(), QStringLiteral("chats"));
    QCOMPARE(chats.items.size(), 3);
    QVERIFY(chats.items.at(2).messages.at(0).sender.isSharedWith(
        chats.items.at(0).messages.at(0).sender));
    QCOMPARE(counting.allocations, parsed);
}

// A long list is read on several threads: the same records in the same order, with the lines
// of the elements that could not be read in their order.
void TestChatModels::longListsReadInPartsAsInOne()
{
    const std::set<int> bad{0, 301, 302, 599};
    const Json::Object reply = object(chatList(600, bad));
    const ParsedList<ChatRoom> one = parseListTolerantly<ChatRoom>(reply, QStringLiteral("chats"));
    const ParsedList<ChatRoom> parts =
        parseListTolerantlyInParts<ChatRoom>(reply, QStringLiteral("chats"));
    QCOMPARE(parts.items.size(), 600 - qsizetype(bad.size()));
    QCOMPARE(parts.problems, one.problems);
    QCOMPARE(parts.problems.size(), qsizetype(bad.size()));
    for (qsizetype i = 0; i < parts.items.size(); ++i) {
        const ChatRoom &chat = parts.items.at(i);
        QCOMPARE(chat.id, one.items.at(i).id);
        QCOMPARE(chat.messages.size(), 4);
        QCOMPARE(chat.messages.at(3).sender->name, QStringLiteral("Person 1"));
        QCOMPARE(chat.load->company().companyName, QStringLiteral("Donau Freight"));
    }
}

VARNEL_TEST_MAIN(TestChatModels)

} // namespace tst_chat_models

#include "tst_chat_models.moc"
