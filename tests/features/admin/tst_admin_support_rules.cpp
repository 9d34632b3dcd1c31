// The rules of the console's support, feedback and monitoring tabs as tables: the paged list
// shapes, card and header texts, where a message stands, the update bodies, the drafts kept
// per ticket, the feedback texts and queries, and the monitoring replies' texts.

#include "features/admin/admin_rules.h"
#include "features/admin/admin_status_views.h"
#include "features/admin/admin_support_rules.h"
#include "support/test_support.h"

#include <QSignalSpy>
#include <QTest>

namespace tst_admin_support_rules {

using namespace Admin;
using TestSupport::object;

namespace {

// Flattens label and value pairs into one line, so a data row can state a whole table as text: the
// pairs (A b, 1) and (C, 2) become "A b=1 | C=2". List order is kept, so the comparison checks
// order too, and an empty list gives an empty string.
QString joined(const QList<std::pair<QString, QString>> &rows)
{
    QStringList out;
    for (const auto &[k, v] : rows) {
        out.append(k + "=" + v);
    }
    return out.join(" | ");
}

// Comparing the serialised text checks more than the values: an extra key, a missing key or a
// changed key order makes the comparison fail as well.
QString bodyText(const Json::Object &body)
{
    return QString::fromStdString(boost::json::serialize(body));
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data runs first and feeds the slot
// of the same name, which then runs once per row and reads its columns with QFETCH by exact name
// and type. Replies are held as JSON text and parsed in the test body, and no state is kept in the
// class, so the tests do not depend on each other's order.
class TestAdminSupportRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pagedRowsShapes_data();
    void pagedRowsShapes();
    void ticketTexts_data();
    void ticketTexts();
    void placement_data();
    void placement();
    void updateBodies();
    void draftsStayWithTheirTicket();
    void feedbackTexts_data();
    void feedbackTexts();
    void displayValues_data();
    void displayValues();
    void detailRowsLimitAndSkip();
    void deliveryCards_data();
    void deliveryCards();
    void statusItems_data();
    void statusItems();
    void failureRows_data();
    void failureRows();
    void roles();
};

void TestAdminSupportRules::pagedRowsShapes_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("rows");
    // When this is true the row must end in a TypeError, and the rows column is only a filler 0
    // that is never compared.
    QTest::addColumn<bool>("fails");
    QTest::newRow("paged") << R"({"data":{"data":[{"id":1},{"id":2}]}})" << 2 << false;
    // A missing key, at the outer or the inner level, counts as an empty page and not as an error.
    QTest::newRow("no data") << R"({})" << 0 << false;
    QTest::newRow("no inner data") << R"({"data":{"total":0}})" << 0 << false;
    // A key that is present but holds the wrong type must throw, so that a malformed reply is not
    // mistaken for an empty list.
    QTest::newRow("data is a list") << R"({"data":[{"id":1}]})" << 0 << true;
    QTest::newRow("inner data is an object") << R"({"data":{"data":{"id":1}}})" << 0 << true;
    QTest::newRow("item not an object") << R"({"data":{"data":[1]}})" << 0 << true;
}

void TestAdminSupportRules::pagedRowsShapes()
{
    QFETCH(QString, reply);
    QFETCH(int, rows);
    QFETCH(bool, fails);
    try {
        const QList<Json::Object> read = pagedRows(object(reply.toStdString()));
        // Reached only when nothing was thrown, so a row that should fail is caught here. The
        // handler below does the reverse: it accepts a TypeError only from a row that expects one,
        // and any other exception type escapes the test.
        QVERIFY(!fails);
        QCOMPARE(read.size(), rows);
    } catch (const TypeError &) {
        QVERIFY(fails);
    }
}

void TestAdminSupportRules::ticketTexts_data()
{
    QTest::addColumn<QString>("ticket");
    QTest::addColumn<QString>("icon");
    // The card's lines are joined with " / " for the comparison, so each slash in the expected
    // text marks a line break on the card: reference, user name, then priority and status.
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("header");
    // A fragment without outer braces or a leading comma: the row that uses it ends its own
    // literal with a comma and appends the closing brace.
    const QString user =
        R"("user":{"id":1,"name":"Arben","company":{"id":4,"company_name":"Kosova Trans"}})";
    QTest::newRow("waiting for support")
        << R"({"id":1,"reference":"SUP-1","subject":"S","priority":"normal","status":"waiting_for_support",)" +
               user + "}"
        << "schedule"
        << "SUP-1 / Arben / Normal - Waiting for support"
        << "SUP-1 - Arben - Kosova Trans";
    // Without a user the header stops after "Unknown user". The "Unknown company" text appears
    // only when there is a user whose company is missing, as in the next row.
    QTest::newRow("no user")
        << R"({"id":2,"reference":"SUP-2","subject":"S","priority":"urgent","status":"closed"})"
        << "lock_outline"
        << "SUP-2 / Unknown user / Urgent - Closed"
        << "SUP-2 - Unknown user";
    QTest::newRow("user without company")
        << R"({"id":3,"reference":"SUP-3","priority":"low","status":"resolved","user":{"id":1,"name":"Arben"}})"
        << "check_circle_outline"
        << "SUP-3 / Arben / Low - Resolved"
        << "SUP-3 - Arben - Unknown company";
    QTest::newRow("waiting for user")
        << R"({"id":4,"reference":"SUP-4","priority":"high","status":"waiting_for_user"})"
        << "mark_email_unread"
        << "SUP-4 / Unknown user / High - Waiting for user"
        << "SUP-4 - Unknown user";
    // An empty reference is treated differently in the two texts: the card keeps its empty first
    // line, hence the leading " / ", while the header drops the part with its separator. The
    // missing priority reads as Normal.
    QTest::newRow("open") << R"({"id":5,"reference":"","status":"open"})"
                          << "support_agent"
                          << " / Unknown user / Normal - Open"
                          << "Unknown user";
}

void TestAdminSupportRules::ticketTexts()
{
    QFETCH(QString, ticket);
    QFETCH(QString, icon);
    QFETCH(QString, card);
    QFETCH(QString, header);
    const SupportTicket t = SupportTicket::fromJson(object(ticket.toStdString()));
    QCOMPARE(supportStatusIcon(t.status), icon);
    QCOMPARE(ticketCardLines(t).join(" / "), card);
    QCOMPARE(ticketHeaderLine(t), header);
}

void TestAdminSupportRules::placement_data()
{
    QTest::addColumn<QString>("message");
    // The enum travels as an int, which needs no metatype registration for the data table.
    QTest::addColumn<int>("placement");
    QTest::newRow("own public reply")
        << R"({"id":1,"sender_id":3,"body":"b"})" << int(MessagePlacement::rightPrimary);
    QTest::newRow("customer") << R"({"id":2,"sender_id":1,"body":"b"})"
                              << int(MessagePlacement::leftSurface);
    QTest::newRow("other staff") << R"({"id":3,"sender_id":9,"body":"b"})"
                                 << int(MessagePlacement::leftSurface);
    // The internal flag outweighs the sender: user 9 is not the viewer, yet the note stands on the
    // right. It also has no body, which parsing must accept.
    QTest::newRow("internal note of another")
        << R"({"id":4,"sender_id":9,"is_internal":true})" << int(MessagePlacement::rightTertiary);
    // With no sender there is nothing to match the viewer's id, so the message is placed like
    // someone else's.
    QTest::newRow("no sender") << R"({"id":5,"body":"b"})" << int(MessagePlacement::leftSurface);
}

void TestAdminSupportRules::placement()
{
    QFETCH(QString, message);
    QFETCH(int, placement);
    // The 3 is the viewer's own user id; only the first row has it as sender_id.
    QCOMPARE(int(messagePlacement(SupportMessage::fromJson(object(message.toStdString())), 3)),
             placement);
}

void TestAdminSupportRules::updateBodies()
{
    // A public reply also moves the ticket to waiting_for_user in the same request. An internal
    // note, checked next, must leave the status key out altogether, so that the ticket's status is
    // not touched.
    QCOMPARE(bodyText(ticketMessageBody("Hello", false)),
             QString(R"({"message":"Hello","internal":false,"status":"waiting_for_user"})"));
    QCOMPARE(bodyText(ticketMessageBody("Note", true)),
             QString(R"({"message":"Note","internal":true})"));
    QCOMPARE(bodyText(ticketFieldBody("priority", "urgent")), QString(R"({"priority":"urgent"})"));
    SupportTicket t;
    t.id = 42;
    QCOMPARE(ticketPath(t), QString("/admin/support-tickets/42"));
    // An id of 0 is refused with an exception, so no request path ending in /0 can be built.
    t.id = 0;
    QVERIFY_THROWS_EXCEPTION(AppException, ticketPath(t));
    // An update reply must carry an object under data. A list and a missing key both throw here,
    // whereas the paged list reads a missing key as empty.
    QVERIFY_THROWS_EXCEPTION(TypeError, updatedTicketRow(object(R"({"data":[1]})")));
    QVERIFY_THROWS_EXCEPTION(TypeError, updatedTicketRow(object(R"({"message":"ok"})")));
    QCOMPARE(updatedTicketRow(object(R"({"data":{"id":7}})")).size(), size_t(1));
}

void TestAdminSupportRules::draftsStayWithTheirTicket()
{
    TicketDrafts drafts;
    // Connected before the first edit, so the counts below also cover the setText calls.
    QSignalSpy reset(&drafts, &TicketDrafts::textReset);
    drafts.setText(1, "Reply for one");
    drafts.setInternal(1, true);
    drafts.setText(2, "Reply for two");
    QCOMPARE(drafts.draft(1).text, QString("Reply for one"));
    QCOMPARE(drafts.draft(2).text, QString("Reply for two"));
    QVERIFY(!drafts.draft(2).internal);
    // Asking for a ticket that has no draft yet gives an empty one.
    QCOMPARE(drafts.draft(3).text, QString());
    drafts.setSending(1, true);
    QVERIFY(drafts.isSending(1));
    QVERIFY(!drafts.isSending(2));
    // Sent: the text goes, the switch stays; a text changed meanwhile stays.
    drafts.sent(1, "Reply for one");
    QCOMPARE(drafts.draft(1).text, QString());
    QVERIFY(drafts.draft(1).internal);
    // One signal in total, although setText has run twice by now: textReset announces that the
    // drafts cleared a text themselves, not that someone typed.
    QCOMPARE(reset.size(), 1);
    // Stands for typing that goes on while the request is under way. sent receives the text that
    // was actually sent; it no longer equals the draft, so the draft is kept and no second
    // textReset is raised.
    drafts.setText(2, "Reply for two, longer");
    drafts.sent(2, "Reply for two");
    QCOMPARE(drafts.draft(2).text, QString("Reply for two, longer"));
    QCOMPARE(reset.size(), 1);
}

void TestAdminSupportRules::feedbackTexts_data()
{
    QTest::addColumn<QString>("entry");
    // The parts are separated by two spaces, a dash and one space, so the expected texts depend on
    // the exact spacing.
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("icon");
    QTest::newRow("bug rated 4, reviewing")
        << R"({"id":1,"category":"bug","status":"reviewing","rating":4,"user":{"id":1,"name":"Arben"}})"
        << "Arben  - Bug  - 4/5  - Reviewing"
        << "visibility";
    // A missing rating drops its whole part from the subtitle; it is not shown as 0/5.
    QTest::newRow("no rating, no user") << R"({"id":2,"category":"idea","status":"new"})"
                                        << "Unknown user  - Idea  - New"
                                        << "feedback";
    QTest::newRow("planned") << R"({"id":3,"category":"other","status":"planned","rating":1})"
                             << "Unknown user  - Other  - 1/5  - Planned"
                             << "event_available";
    QTest::newRow("dismissed") << R"({"id":4,"category":"experience","status":"dismissed"})"
                               << "Unknown user  - Experience  - Dismissed"
                               << "highlight_off";
    // A missing category reads as Other, the same text as the explicit "other" above.
    QTest::newRow("resolved") << R"({"id":5,"status":"resolved"})"
                              << "Unknown user  - Other  - Resolved"
                              << "check_circle_outline";
}

void TestAdminSupportRules::feedbackTexts()
{
    QFETCH(QString, entry);
    QFETCH(QString, subtitle);
    QFETCH(QString, icon);
    const FeedbackEntry e = FeedbackEntry::fromJson(object(entry.toStdString()));
    QCOMPARE(feedbackSubtitle(e), subtitle);
    QCOMPARE(feedbackStatusIcon(e.status), icon);
    QCOMPARE(feedbackReviewPath(e), "/admin/feedback/" + QString::number(e.id) + "/review");
    QCOMPARE(feedbackReviewedText("dismissed"), QString("Feedback marked Dismissed."));
    // The filter value "all" must send no status parameter; any other value tested is passed on as
    // it stands. These query checks do not depend on the row and simply repeat with each one.
    QCOMPARE(feedbackQuery("all"), (ApiQuery{{"per_page", "100"}}));
    QCOMPARE(feedbackQuery("planned"), (ApiQuery{{"per_page", "100"}, {"status", "planned"}}));
}

void TestAdminSupportRules::displayValues_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");
    // Members keep their order, one per line, and the fourth is cut. Keys become labels by turning
    // underscores into spaces and raising the first letter: queue_name gives "Queue name".
    QTest::newRow("object, first three")
        << R"({"v":{"queue_name":"mail","jobs":3,"ok":true,"more":1}})"
        << "Queue name: mail\nJobs: 3\nOk: true";
    QTest::newRow("empty list") << R"({"v":[]})"
                                << "None";
    // Two limits apply at once: the list stops after four items, so "y" is lost, and an object
    // inside it shows only two members on a single line, so d is lost. A null item is printed and
    // uses up one of the four places.
    QTest::newRow("list, first four") << R"({"v":[{"a":1,"b_c":2,"d":3},"x",5,null,"y"]})"
                                      << "A: 1, B c: 2\nx\n5\nnull";
    QTest::newRow("null") << R"({"v":null})"
                          << "null";
    // A decimal keeps its fraction even when it is zero, while the integer 3 in the first row
    // prints without one.
    QTest::newRow("decimal") << R"({"v":12.0})"
                             << "12.0";
}

void TestAdminSupportRules::displayValues()
{
    QFETCH(QString, value);
    QFETCH(QString, shown);
    const Json::Object o = object(value.toStdString());
    QCOMPARE(displayValue(&o.at("v")), shown);
}

void TestAdminSupportRules::detailRowsLimitAndSkip()
{
    Json::Object twenty;
    for (int i = 0; i < 20; ++i) {
        // Padding to two digits gives key_00 to key_19, inserted in ascending order, so the last
        // row kept shows exactly where the cut falls.
        twenty[QString("key_%1").arg(i, 2, 10, QChar('0')).toStdString()] = i;
    }
    const auto rows = detailRows(twenty);
    // Twenty members go in and fourteen come out: key_00 to key_13 stay and the last six are
    // dropped.
    QCOMPARE(rows.size(), 14);
    QCOMPARE(rows.first(), (std::pair<QString, QString>("Key 00", "0")));
    QCOMPARE(rows.last().first, QString("Key 13"));
    // These three keys are left out of the detail rows, so an object holding nothing else yields
    // no rows.
    QVERIFY(detailRows(object(R"({"status":"ok","message":"m","last_failure":"x"})")).isEmpty());
    // An empty key is not skipped; it gives a row with an empty label, hence the text starting
    // with "=1".
    QCOMPARE(joined(detailRows(object(R"({"status":"ok","":1,"pending_jobs":2})"))),
             QString("=1 | Pending jobs=2"));
}

void TestAdminSupportRules::deliveryCards_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("no failed") << "Email delivery"
                               << R"({"sent":12})"
                               << "ok"
                               << "12 sent, 0 failed, 0 skipped";
    // A count that arrives as a string is still read as a number: "1" shows as 1. Counts that are
    // absent, as in the row above, show as 0.
    QTest::newRow("failed 3") << "Push notifications"
                              << R"({"sent":5,"failed":3,"skipped":"1"})"
                              << "warning"
                              << "5 sent, 3 failed, 1 skipped";
    // Five failed verifications leave the card at ok, because only the failed count raises the
    // warning.
    QTest::newRow("sms follows failed only")
        << "SMS / OTP"
        << R"({"otp_sends_allowed":9,"failed_verifications":5})"
        << "ok"
        << "9 OTP sends allowed, 0 blocked, 5 failed verifications";
    // The reverse case: failed is 1, so the card warns although its text does not mention that
    // count. A null count reads as 0.
    QTest::newRow("sms failed") << "SMS / OTP"
                                << R"({"failed":1,"otp_sends_blocked":null})"
                                << "warning"
                                << "0 OTP sends allowed, 0 blocked, 0 failed verifications";
}

void TestAdminSupportRules::deliveryCards()
{
    QFETCH(QString, title);
    QFETCH(QString, channel);
    QFETCH(QString, status);
    QFETCH(QString, message);
    const StatusCardModel m = deliveryCard(title, "mail", object(channel.toStdString()));
    QCOMPARE(m.status, status);
    QCOMPARE(m.message, message);
    QCOMPARE(statusColor(m.status).rgba(),
             status == "ok" ? AppColors::kBrand : AppColors::kBrandAmber);
}

void TestAdminSupportRules::statusItems_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("details");
    QTest::newRow("object") << R"({"v":{"status":"ok","message":"Fine","details":{"a_b":1}}})"
                            << "ok"
                            << "Fine"
                            << "A b=1";
    // A bare string is not taken as the status, even when it spells a known one: the card says
    // unknown.
    QTest::newRow("plain text") << R"({"v":"ok"})"
                                << "unknown"
                                << ""
                                << "";
    // The status text is passed through with its case unchanged.
    QTest::newRow("capital OK") << R"({"v":{"status":"OK"}})"
                                << "OK"
                                << ""
                                << "";
    QTest::newRow("null status") << R"({"v":{"status":null,"message":null}})"
                                 << "unknown"
                                 << ""
                                 << "";
    // Details that are not an object are still shown, as a single row labelled Value.
    QTest::newRow("details not an object") << R"({"v":{"status":"warning","details":5}})"
                                           << "warning"
                                           << ""
                                           << "Value=5";
}

void TestAdminSupportRules::statusItems()
{
    QFETCH(QString, reply);
    QFETCH(QString, status);
    QFETCH(QString, message);
    QFETCH(QString, details);
    const Json::Object o = object(reply.toStdString());
    const StatusCardModel m = statusItemCard("API", "api", &o.at("v"));
    QCOMPARE(m.status, status);
    QCOMPARE(m.message, message);
    QCOMPARE(joined(detailRows(m.details)), details);
    // The colour lookup is case-sensitive: "OK" does not match "ok" and ends up in alert red.
    if (status == "OK") {
        QCOMPARE(statusColor(m.status).rgba(), AppColors::kAlertRed);
    }
    const Json::Object none;
    // A key that is absent altogether must also give unknown. It is looked up with Json::find
    // because at(), used above, throws for a missing key.
    QCOMPARE(statusItemCard("API", "api", Json::find(none, "v")).status, QString("unknown"));
    // Only the date part of the timestamp is shown, and a reply without checked_at gives a dash.
    QCOMPARE(checkedLine(object(R"({"checked_at":"2026-05-01T08:00:00Z"})")),
             QString("Checked 2026-05-01"));
    QCOMPARE(checkedLine(none), QString("Checked -"));
}

void TestAdminSupportRules::failureRows_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("shown");
    QTest::newRow("full")
        << R"({"channel":"push_fcm","category":"support","error_message":"Gone","created_at":"2026-05-01T10:00:00Z"})"
        << "Push fcm - support | Gone | 2026-05-01";
    // An empty failure still gives a row: the title has no channel before the separator, the
    // category falls back to notification and the date to a dash.
    QTest::newRow("nothing") << R"({})"
                             << " - notification |  | -";
    // The full timestamp above is cut to its ten-character date; this shorter text passes through
    // whole.
    QTest::newRow("short date") << R"({"channel":"sms","created_at":"2026-5-1"})"
                                << "Sms - notification |  | 2026-5-1";
}

void TestAdminSupportRules::failureRows()
{
    QFETCH(QString, failure);
    QFETCH(QString, shown);
    const FailureRow row = failureRow(object(failure.toStdString()));
    QCOMPARE(row.title + " | " + row.subtitle + " | " + row.trailing, shown);
    // The number 1 is not an object but still counts as an entry, so the list has two. A null list
    // reads as empty.
    QCOMPARE(failureList(object(R"({"recent_failures":[1,{"channel":"x"}]})")).size(), 2);
    QVERIFY(failureList(object(R"({"recent_failures":null})")).isEmpty());
}

void TestAdminSupportRules::roles()
{
    // The adjacent literals join into one JSON document. Its counts are matched to roles by key,
    // and only support_agent has one.
    const QList<RoleRow> rows = roleRows(object(
        R"({"roles":[{"key":"support_agent","label":"Support agent","permissions":["a","b"]},)"
        R"({"key":"finance"},{"key":"auditor","label":null,"permissions":null}],)"
        R"("counts":{"support_agent":2}})"));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].title + "|" + rows[0].subtitle + "|" + rows[0].count,
             QString("Support agent|a, b|2"));
    // With only a key given, the title falls back to that key, the permissions text is empty and
    // the count is 0.
    QCOMPARE(rows[1].title + "|" + rows[1].subtitle + "|" + rows[1].count, QString("finance||0"));
    // An explicit null label falls back to the key just as a missing one does, and null
    // permissions must not throw.
    QCOMPARE(rows[2].title, QString("auditor"));
    QVERIFY(roleRows(object(R"({})")).isEmpty());
}

VARNEL_TEST_MAIN(TestAdminSupportRules)

} // namespace tst_admin_support_rules

#include "tst_admin_support_rules.moc"
