// The console's rules as tables: reading figures and money, the texts of cards and dialogs,
// the ban's end from a fixed clock, the menus' enable rules, the queries the list tabs send
// and the documentation's address and text.

#include "features/admin/admin_rules.h"
#include "support/test_support.h"

#include <QScopeGuard>
#include <QTest>
#include <QTimeZone>

namespace tst_admin_rules {

using namespace Admin;
using TestSupport::object;

namespace {

// Takes plain text so that a row or a literal can be passed straight in. The user tests get their
// records through here, which means they exercise the JSON reading of the profile together with
// the rule under test.
UserProfile userFrom(const char *json)
{
    return UserProfile::fromJson(object(json));
}

AdminCompanyMember memberFrom(const char *json)
{
    return AdminCompanyMember::fromJson(object(json));
}

// Flattens a menu into one string, each id followed by + when enabled and - when disabled. A
// single comparison then covers which entries exist, their order and their state, so moving an
// entry fails the test just as a wrong state does.
QString menuState(const QList<MenuEntry> &entries)
{
    QStringList out;
    for (const MenuEntry &e : entries) {
        out.append(e.id + (e.enabled ? "+" : "-"));
    }
    return out.join(' ');
}

// Joins label=value pairs with bars in the order given. A section without lines yields an empty
// string, which is how the audit rows say that a section must stay empty.
QString lines(const DetailLines &detail)
{
    QStringList out;
    for (const auto &[label, value] : detail) {
        out.append(label + "=" + value);
    }
    return out.join(" | ");
}

} // namespace

// Qt Test runs the private slots in the order declared and pairs each test with the slot of the
// same name ending in _data, calling the test once per row. Renaming one of a pair alone cuts that
// link. Because Q_OBJECT stands in a .cpp file, the .moc include at the end has to follow the
// class definition.
class TestAdminRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void number_data();
    void number();
    void formatCents_data();
    void formatCents();
    void texts_data();
    void texts();
    void colours_data();
    void colours();
    void userSummary_data();
    void userSummary();
    void userCardChips_data();
    void userCardChips();
    void userMenuRules_data();
    void userMenuRules();
    void banUntilFromClock_data();
    void banUntilFromClock();
    void reportTexts();
    void auditSections_data();
    void auditSections();
    void companyCard_data();
    void companyCard();
    void listQueries_data();
    void listQueries();
    void memberMenuAndVerification();
    void documentRecord_data();
    void documentRecord();
    void replyShapes_data();
    void replyShapes();
    void documentation_data();
    void documentation();
};

// Figures may arrive as JSON integers or as text. Whatever is not a whole number gives 0 and no
// error, so a caller cannot tell a missing figure from a real zero. The expected values are
// wrapped in qint64 because QFETCH insists on the exact column type.
void TestAdminRules::number_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("text 12") << R"({"v":"12"})" << qint64(12);
    QTest::newRow("text with blanks") << R"({"v":" 7 "})" << qint64(7);
    QTest::newRow("negative text") << R"({"v":"-3"})" << qint64(-3);
    QTest::newRow("integer") << R"({"v":42})" << qint64(42);
    // The JSON parser keeps 12.0 as a floating-point value, and the rule takes no such value even
    // when its fraction is zero, hence 0 and not 12.
    QTest::newRow("decimal 12.0") << R"({"v":12.0})" << qint64(0);
    QTest::newRow("text 12.5") << R"({"v":"12.5"})" << qint64(0);
    QTest::newRow("null") << R"({"v":null})" << qint64(0);
    QTest::newRow("missing") << R"({})" << qint64(0);
    QTest::newRow("word") << R"({"v":"twelve"})" << qint64(0);
}

void TestAdminRules::number()
{
    QFETCH(QString, json);
    QFETCH(qint64, expected);
    QCOMPARE(Admin::number(object(json.toStdString()), "v"), expected);
}

// Amounts are whole cents: 123456 becomes 1234 units and 56 hundredths. Null, absent and
// fractional values all print as 0.00 EUR, while digits sent as text count as cents, so "1999"
// gives 19.99.
void TestAdminRules::formatCents_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("expected");
    QTest::newRow("whole") << R"({"v":123456})"
                           << "1234.56 EUR";
    QTest::newRow("revenue") << R"({"v":250075})"
                             << "2500.75 EUR";
    QTest::newRow("null") << R"({"v":null})"
                          << "0.00 EUR";
    QTest::newRow("missing") << R"({})"
                             << "0.00 EUR";
    // Guards the sign of amounts between -99 and -1. Integer division of -50 by 100 gives 0, which
    // has no sign, so the minus must be carried separately to reach -0.50.
    QTest::newRow("minus fifty") << R"({"v":-50})"
                                 << "-0.50 EUR";
    QTest::newRow("minus one fifty") << R"({"v":-150})"
                                     << "-1.50 EUR";
    QTest::newRow("text") << R"({"v":"1999"})"
                          << "19.99 EUR";
    QTest::newRow("decimal") << R"({"v":19.5})"
                             << "0.00 EUR";
}

void TestAdminRules::formatCents()
{
    QFETCH(QString, json);
    QFETCH(QString, expected);
    // The object needs a name here because if_contains returns a pointer into it. The pointer is
    // null for the missing key but points to a JSON null in the null row, so both ways of having
    // no amount are covered.
    const Json::Object o = object(json.toStdString());
    QCOMPARE(Admin::formatCents(o.if_contains("v")), expected);
}

// One table serves five text rules; the rule column names the function that texts() calls. The
// word null in the expected column stands for a result without a value.
void TestAdminRules::texts_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("humanize empty") << "humanize"
                                    << ""
                                    << "";
    // Underscores turn into blanks and the first character is raised.
    QTest::newRow("humanize code") << "humanize"
                                   << "pending_review"
                                   << "Pending review";
    QTest::newRow("humanize ok") << "humanize"
                                 << "ok"
                                 << "Ok";
    // Only the first character may change: the remaining capitals must survive, so lowering the
    // rest of the code would break this row.
    QTest::newRow("humanize keeps case") << "humanize"
                                         << "SMS_OTP"
                                         << "SMS OTP";
    // The underscore becomes a blank first, and that blank is then the first character. Raising it
    // changes nothing, so the x stays small.
    QTest::newRow("humanize leading underscore") << "humanize"
                                                 << "_x"
                                                 << " x";
    QTest::newRow("date iso") << "shortDate"
                              << "2026-05-01T10:00:00Z"
                              << "2026-05-01";
    QTest::newRow("date empty") << "shortDate"
                                << ""
                                << "-";
    // Text that is shorter than a full ISO date comes back as it is, neither padded to 2026-05-01
    // nor replaced by the dash that stands for an empty date.
    QTest::newRow("date short") << "shortDate"
                                << "2026-5-1"
                                << "2026-5-1";
    // Runs of blanks do not count as words, and only the first two words contribute, so the third
    // name adds no letter.
    QTest::newRow("initials three words") << "initials"
                                          << "  anna   maria berisha "
                                          << "AM";
    QTest::newRow("initials blank") << "initials"
                                    << "   "
                                    << "?";
    QTest::newRow("initials one word") << "initials"
                                       << "arben"
                                       << "A";
    // The truck sign lies outside the basic plane and takes two UTF-16 units in a QString. Taking
    // a single QChar would leave half a character, so the initial has to be the whole pair,
    // followed by the raised T.
    QTest::newRow("initials surrogate") << "initials" << QString::fromUtf8("\xF0\x9F\x9A\x9A truck")
                                        << QString::fromUtf8("\xF0\x9F\x9A\x9AT");
    QTest::newRow("hex normalised") << "normalizedHex"
                                    << "  #a1b2c3 "
                                    << "#A1B2C3";
    // The three-digit shorthand is refused and not expanded to six digits; the caller gets no
    // value.
    QTest::newRow("hex three digits") << "normalizedHex"
                                      << "#abc"
                                      << "null";
    QTest::newRow("hex beyond F") << "normalizedHex"
                                  << "#a1b2g3"
                                  << "null";
    QTest::newRow("colour six") << "hexColor"
                                << "#0f5f4c"
                                << "#ff0f5f4c";
    // The leading # is optional and blanks around the digits are ignored. This input differs from
    // the fallback colour, so the row proves that the digits were really read.
    QTest::newRow("colour blanks") << "hexColor"
                                   << " 2d77d0 "
                                   << "#ff2d77d0";
    // Unlike normalizedHex, this rule always has to deliver a colour: five digits or an empty text
    // give the fallback, fully opaque.
    QTest::newRow("colour five digits") << "hexColor"
                                        << "#12345"
                                        << "#ff0f5f4c";
    QTest::newRow("colour empty") << "hexColor"
                                  << ""
                                  << "#ff0f5f4c";
}

// The last branch takes every rule name that is not listed above it, so a new rule in the table
// needs its own branch or its rows will be checked against hexColor.
void TestAdminRules::texts()
{
    QFETCH(QString, rule);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QString actual;
    if (rule == "humanize") {
        actual = codeAsSentence(input);
    } else if (rule == "shortDate") {
        actual = shortDate(input);
    } else if (rule == "initials") {
        actual = initials(input);
    } else if (rule == "normalizedHex") {
        // Turns the empty optional into a word that a QString column can hold.
        actual = normalizedHex(input).value_or("null");
    } else {
        // HexArgb writes the alpha digits too, so a colour that lost its opacity would show up as
        // a difference.
        actual = hexColor(input).name(QColor::HexArgb);
    }
    QCOMPARE(actual, expected);
    // A QString column cannot carry a missing optional, so that case is checked here beside the
    // rows of the same rule. The same goes for the colour check below.
    if (rule == "shortDate") {
        QCOMPARE(shortDate(std::nullopt), QString("-"));
    }
    if (rule == "hexColor") {
        QCOMPARE(hexColor(std::nullopt).rgba(), AppColors::kBrand);
    }
}

// Statuses fall into four groups: green for success, amber for unclear or skipped, grey for
// disabled, and red for whatever is not recognised. The word unknown is itself a listed status and
// is amber, while an unlisted text such as OK in capitals ends up red.
void TestAdminRules::colours_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<uint>("expected"); // in the light theme
    QTest::addColumn<int>("role");
    QTest::newRow("ok") << "ok" << uint(AppColors::kBrand) << int(ColorRole::consoleGreen);
    QTest::newRow("sent") << "sent" << uint(AppColors::kBrand) << int(ColorRole::consoleGreen);
    QTest::newRow("warning") << "warning" << uint(AppColors::kBrandAmber)
                             << int(ColorRole::consoleAmber);
    QTest::newRow("unknown") << "unknown" << uint(AppColors::kBrandAmber)
                             << int(ColorRole::consoleAmber);
    QTest::newRow("skipped") << "skipped" << uint(AppColors::kBrandAmber)
                             << int(ColorRole::consoleAmber);
    QTest::newRow("disabled") << "disabled" << uint(AppColors::kBrandGrey)
                              << int(ColorRole::consoleGrey);
    QTest::newRow("case matters") << "OK" << uint(AppColors::kAlertRed)
                                  << int(ColorRole::consoleRed);
    QTest::newRow("failed") << "failed" << uint(AppColors::kAlertRed) << int(ColorRole::consoleRed);
}

void TestAdminRules::colours()
{
    QFETCH(QString, status);
    QFETCH(uint, expected);
    QFETCH(int, role);
    Theme &theme = Theme::instance();
    // QCOMPARE and QVERIFY leave the function as soon as they fail, so a reset at the end would be
    // skipped. The guard puts the light theme back on every way out, which matters because the
    // theme object is shared and other tests here compare against fixed light colours.
    const auto restore = qScopeGuard([&theme] { theme.setBrightness(Brightness::light, false); });
    // Sets the starting point explicitly, so the result does not depend on which theme was active
    // before.
    theme.setBrightness(Brightness::light, false);
    QCOMPARE(statusColor(status).rgba(), QRgb(expected));
    // The dark theme has its own, lighter status colours.
    theme.setBrightness(Brightness::dark, false);
    // Three checks for the dark theme: the colour is the one of the expected role, it is not
    // simply the light value again, and it is lighter than that value. The last two would catch a
    // dark palette that was filled with the light colours.
    QCOMPARE(statusColor(status), theme.color(ColorRole(role)));
    QVERIFY(statusColor(status).rgba() != QRgb(expected));
    QVERIFY(statusColor(status).lightness() > QColor::fromRgba(expected).lightness());
}

// The summary is name, company and one contact, joined by slashes. The phone is preferred and the
// e-mail steps in when the phone is blank or absent. A blank name is dropped, but a missing
// company is spelled out as Unknown company. The empty json of the last row means no user at all.
void TestAdminRules::userSummary_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("expected");
    QTest::newRow("blank phone, e-mail trimmed")
        << R"({"id":1,"name":"Ana","email":"  ana@x.example ","phone":"  ","company":{"company_name":"Drin"}})"
        << "Ana / Drin / ana@x.example";
    QTest::newRow("blank name, no phone")
        << R"({"id":1,"name":" ","email":"b@x.example","company":{"company_name":"Sava"}})"
        << "Sava / b@x.example";
    QTest::newRow("phone wins")
        << R"({"id":1,"name":"Ana","email":"a@x","phone":"+383","company":{"company_name":"Drin"}})"
        << "Ana / Drin / +383";
    QTest::newRow("no company") << R"({"id":1,"name":"Ana","email":"a@x"})"
                                << "Ana / Unknown company / a@x";
    QTest::newRow("no user") << ""
                             << "-";
}

void TestAdminRules::userSummary()
{
    QFETCH(QString, json);
    QFETCH(QString, expected);
    // The byte array from toUtf8 is a temporary that lives until the end of this statement, so the
    // pointer is still valid while userFrom parses it. Splitting the expression and keeping only
    // the pointer would leave it dangling.
    const std::optional<UserProfile> user =
        json.isEmpty() ? std::nullopt : std::optional(userFrom(json.toUtf8().constData()));
    QCOMPARE(Admin::userSummary(user), expected);
}

// The chips come in a fixed order: user type as sent, staff role as a sentence, company level and
// status, ban. Role and ban appear only when present, while a user without a company still gets
// the default bronze / pending.
void TestAdminRules::userCardChips_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QStringList>("chips");
    QTest::addColumn<bool>("banned");
    QTest::newRow("plain") << R"({"id":5,"name":"Ana","user_type":"transport_company"})"
                           << QStringList{"transport_company", "bronze / pending"} << false;
    QTest::newRow("staff role")
        << R"({"id":5,"name":"Ana","user_type":"admin","admin_role":"support_agent","company":{"id":2,"verification_level":"gold","verification_status":"verified"}})"
        << QStringList{"admin", "Support agent", "gold / verified"} << false;
    // The ban ended years ago, yet the card must still show it. Being banned follows from the
    // field being filled and not from a comparison with the clock.
    QTest::newRow("banned in the past")
        << R"({"id":5,"name":"Ana","user_type":"carrier","banned_until":"2020-01-02T03:04:05Z"})"
        << QStringList{"carrier", "bronze / pending", "Banned until 2020-01-02"} << true;
}

void TestAdminRules::userCardChips()
{
    QFETCH(QString, json);
    QFETCH(QStringList, chips);
    QFETCH(bool, banned);
    const UserCardModel m = userCard(userFrom(json.toUtf8().constData()));
    QCOMPARE(m.chips, chips);
    // Icons and chips are parallel lists matched by position, so a chip added without its icon
    // must fail here.
    QCOMPARE(m.chipIcons.size(), chips.size());
    QCOMPARE(m.banned, banned);
}

// Each row changes one circumstance against the first, in which everything is allowed. The rows
// together fix which entry depends on what: verify on a company, admin_role on a signed-in super
// admin, user_type and impersonate on the target not being an admin.
void TestAdminRules::userMenuRules_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("staff");
    QTest::addColumn<QString>("expected");
    const QString staff =
        R"({"id":3,"name":"Elira","user_type":"admin","admin_role":"super_admin"})";
    const QString moderator =
        R"({"id":3,"name":"Elira","user_type":"admin","admin_role":"moderator"})";
    QTest::newRow("other member, super admin")
        << R"({"id":7,"user_type":"carrier","company":{"id":20}})" << staff
        << "verify+ ban+ sessions+ password+ 2fa+ admin_role+ user_type+ impersonate+";
    // Both records have id 3, so staff are looking at themselves. Every action on the account is
    // off, and only verify stays on because it concerns the company.
    QTest::newRow("own row")
        << R"({"id":3,"user_type":"admin","company":{"id":1}})" << staff
        << "verify+ ban- sessions- password- 2fa- admin_role- user_type- impersonate-";
    QTest::newRow("no company")
        << R"({"id":7,"user_type":"carrier"})" << staff
        << "verify- ban+ sessions+ password+ 2fa+ admin_role+ user_type+ impersonate+";
    // A filled ban field swaps the entry ban for unban in the same place. The value x is no date,
    // which shows that the menu does not need to parse it.
    QTest::newRow("banned")
        << R"({"id":7,"user_type":"carrier","banned_until":"x","company":{"id":2}})" << staff
        << "verify+ unban+ sessions+ password+ 2fa+ admin_role+ user_type+ impersonate+";
    QTest::newRow("not super admin")
        << R"({"id":7,"user_type":"carrier","company":{"id":2}})" << moderator
        << "verify+ ban+ sessions+ password+ 2fa+ admin_role- user_type+ impersonate+";
    QTest::newRow("another admin")
        << R"({"id":8,"user_type":"admin","company":{"id":2}})" << staff
        << "verify+ ban+ sessions+ password+ 2fa+ admin_role+ user_type- impersonate-";
    // Without a signed-in user there is no role to check and no id to compare, so only admin_role
    // goes off; the result equals that of a moderator.
    QTest::newRow("nobody signed in")
        << R"({"id":7,"user_type":"carrier","company":{"id":2}})"
        << ""
        << "verify+ ban+ sessions+ password+ 2fa+ admin_role- user_type+ impersonate+";
    // Without an id there is no account to act on, so even verify is off although the company has
    // its id.
    QTest::newRow("record without an id")
        << R"({"user_type":"carrier","company":{"id":2}})" << staff
        << "verify- ban- sessions- password- 2fa- admin_role- user_type- impersonate-";
}

void TestAdminRules::userMenuRules()
{
    QFETCH(QString, user);
    QFETCH(QString, staff);
    QFETCH(QString, expected);
    const std::optional<UserProfile> signedIn =
        staff.isEmpty() ? std::nullopt : std::optional(userFrom(staff.toUtf8().constData()));
    QCOMPARE(menuState(userMenu(userFrom(user.toUtf8().constData()), signedIn)), expected);
}

// The end of a ban is sent as UTC text with three millisecond digits, whatever zone the clock is
// in. In the first row 23:30 in Berlin's winter is 22:30 UTC on 31 January; 28 days lead to 28
// February and two more to 2 March.
void TestAdminRules::banUntilFromClock_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<int>("days");
    QTest::addColumn<QString>("expected");
    const QTimeZone berlin("Europe/Berlin");
    QTest::newRow("30 days from a Berlin evening")
        << QDateTime(QDate(2026, 1, 31), QTime(23, 30), berlin) << 30 << "2026-03-02T22:30:00.000Z";
    QTest::newRow("milliseconds kept")
        << QDateTime(QDate(2026, 3, 28), QTime(10, 0, 0, 123), Qt::UTC) << 7
        << "2026-04-04T10:00:00.123Z";
    // Summer time starts in Berlin on 29 March 2026, inside this span. Noon on the 28th is 11:00
    // UTC, and seven times 24 hours later it is 11:00 UTC again, which is 13:00 on the local
    // clock. Adding calendar days in local time would give 10:00 UTC and a ban one hour short.
    QTest::newRow("across the clock change, 24 hours a day")
        << QDateTime(QDate(2026, 3, 28), QTime(12, 0), berlin) << 7 << "2026-04-04T11:00:00.000Z";
}

void TestAdminRules::banUntilFromClock()
{
    QFETCH(QDateTime, now);
    QFETCH(int, days);
    QFETCH(QString, expected);
    QCOMPARE(banUntil(now, days), expected);
    // Measures the span independently of the text comparison by reading the expected text back.
    // The cast to qint64 comes first because 30 days are 2592000000 milliseconds, more than a
    // 32-bit int can hold.
    QCOMPARE(QDateTime::fromString(expected, Qt::ISODateWithMs).toMSecsSinceEpoch() -
                 now.toMSecsSinceEpoch(),
             qint64(days) * 24 * 3600 * 1000);
}

// Walks through the report texts with sparse records, since the fallbacks are what differs from
// one place to the next.
void TestAdminRules::reportTexts()
{
    const QList<AdminReport> reports{
        AdminReport::fromJson(object(R"({"id":1,"status":"pending"})")),
        AdminReport::fromJson(object(R"({"id":2,"status":"dismissed"})")),
        AdminReport::fromJson(object(R"({"id":3,"status":"resolved"})"))};
    // Three reports, but the counts add up to two: a dismissed report belongs to none of the three
    // figures.
    const ReportCounts counts = reportCounts(reports);
    QCOMPARE(counts.pending, 1);
    QCOMPARE(counts.reviewing, 0);
    QCOMPARE(counts.resolved, 1);

    // This record has a details text of blanks only, no reporter and a reported user with an empty
    // name. It also names both a load and a user, and the load gives the subject its label.
    const AdminReport blank = AdminReport::fromJson(object(
        R"({"id":9,"reason":"Spam","details":"   ","freight_load":{"reference_number":"L-100"},"reported_user":{"id":4,"name":""},"created_at":"2026-05-01T10:00:00Z"})"));
    QCOMPARE(blank.subjectLabel(), QString("Load L-100"));
    // The blank details leave no line behind, instead of a label with nothing after it.
    QCOMPARE(lines(reportLines(blank)), QString("Reason=Spam | Created=2026-05-01"));
    QCOMPARE(reportChips(blank), (QStringList{"Unknown reporter", "2026-05-01", "pending"}));
    QCOMPARE(reportStrip(blank), (QStringList{"pending", "Load L-100"}));
    // A missing reporter is a dash in the detail lines but Unknown reporter on the chip above. The
    // reported user exists, so it gets the company placeholder and no dash.
    QCOMPARE(lines(peopleLines(blank)), QString("Reporter=- | Reported user=Unknown company"));

    // A vehicle post knows only its current city. The route must then be that city alone, without
    // an arrow pointing to nothing.
    const ReportPostEvidence vehicle = ReportPostEvidence::fromJson(
        object(R"({"truck_type":"Reefer","current_city":"Berlin","rate":"900","weight":"12"})"));
    const QString vehicleLines = lines(postEvidenceLines(vehicle));
    // The bar after the value is part of the check: it proves that nothing follows the value on
    // its line. The whole text is passed as the message so that a failure shows what was built.
    QVERIFY2(vehicleLines.contains("Vehicle route=Berlin |"), qPrintable(vehicleLines));
    QVERIFY2(vehicleLines.contains("Rate=900 |"), qPrintable(vehicleLines));
    QVERIFY(!vehicleLines.contains("->"));

    // With an empty body the preview falls back to the name of the attachment, so the message does
    // not appear blank.
    const ReportMessageEvidence nobody =
        ReportMessageEvidence::fromJson(object(R"({"body":"","attachment_name":"invoice.pdf"})"));
    QCOMPARE(messageSender(nobody), QString("Unknown sender"));
    QCOMPARE(nobody.preview(), QString("Attachment: invoice.pdf"));
    QCOMPARE(reportStatusLook("reviewing").color.rgba(), AppColors::kBrandAmber);
    // A status outside the known ones still gets an icon.
    QCOMPARE(reportStatusLook("anything").icon, QString("flag"));
}

// Each row gives one audit record and the text expected in the chips and in four sections; an
// empty text means the section has no lines. User and creation date always have a line, with a
// dash when unknown, while address, agent and target appear only when sent.
void TestAdminRules::auditSections_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QStringList>("chips");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("metadata");
    QTest::newRow("user id only")
        << R"({"action":"user.login","user_id":42,"created_at":"2026-05-01T10:00:00Z"})"
        << QStringList{"2026-05-01", "User 42"} << "User=- | User ID=42"
        << "Action=user.login | Created=2026-05-01"
        << ""
        << "";
    // A target without a type is called Item. The metadata keeps the order in which the keys were
    // sent, reason before plan, and becomes one value with a line break between the pairs.
    QTest::newRow("user without company, target without type")
        << R"({"action":"x","user_id":5,"user":{"id":5,"name":"Ana","email":"a@x"},"auditable_id":7,"ip_address":"10.0.0.1","metadata":{"reason":"check","plan":"pro"}})"
        << QStringList{"-", "Ana / Unknown company / a@x", "10.0.0.1", "Item 7"}
        << "User=Ana / Unknown company / a@x | User ID=5 | Company=Unknown company / bronze / "
           "pending | Email=a@x"
        << "Action=x | Created=- | Target=Item 7"
        << "IP address=10.0.0.1"
        << "Data=reason: check\nplan: pro";
    // Without any user the chips leave the user out completely, whereas the section keeps its line
    // with a dash.
    QTest::newRow("typed target, agent")
        << R"({"action":"x","auditable_type":"Company","auditable_id":7,"user_agent":"Desk"})"
        << QStringList{"-", "Company 7"} << "User=-"
        << "Action=x | Created=- | Target=Company 7"
        << "User agent=Desk"
        << "";
}

void TestAdminRules::auditSections()
{
    QFETCH(QString, json);
    QFETCH(QStringList, chips);
    QFETCH(QString, user);
    QFETCH(QString, event);
    QFETCH(QString, device);
    QFETCH(QString, metadata);
    const AuditEntry entry = AuditEntry::fromJson(object(json.toStdString()));
    QCOMPARE(auditChips(entry), chips);
    const AuditSections s = Admin::auditSections(entry);
    QCOMPARE(lines(s.user), user);
    QCOMPARE(lines(s.event), event);
    QCOMPARE(lines(s.device), device);
    QCOMPARE(lines(s.metadata), metadata);
}

// Expects the chips, the number of member chips shown, the number left over and the detail text.
// Zero counts are shown for members, loads, vehicles and documents, but the chip for pending
// invites appears only when there are some.
void TestAdminRules::companyCard_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QStringList>("chips");
    QTest::addColumn<int>("memberChips");
    QTest::addColumn<int>("more");
    QTest::addColumn<QString>("details");
    QString nine =
        R"({"id":4,"company_name":"Drin Cargo","city":"Tirana","country":"Albania","members":[)";
    for (int i = 0; i < 9; ++i) {
        // Builds members 0 to 8, with a comma before each but the first so that the array stays
        // valid JSON. The second arg call fills both places marked %2, giving id and name the same
        // number.
        nine += QString(R"(%1{"user_id":%2,"role":"viewer","user":{"name":"M%2"}})")
                    .arg(i ? "," : "")
                    .arg(i);
    }
    nine += R"(],"members_count":12,"owner":{"name":"Ana","phone":"+383"},"vat_number":"V1"})";
    // The chip trusts members_count and says 12, but the card shows 6 of the 9 members sent and
    // counts the rest from that list: 9 - 6 = 3, not 12 - 6.
    QTest::newRow("nine members") << nine
                                  << QStringList{"Bronze - Pending", "12 members", "Owner +383",
                                                 "0 loads",          "0 vehicles", "0 documents"}
                                  << 6 << 3 << "Tirana, Albania\nOwner: Ana\nVAT: V1";
    // Without members_count the length of the member list is used, and documents and invites are
    // counted from their lists too. A count sent as text is read like a number. The texts use the
    // plural even for one.
    QTest::newRow("one of each, plural kept")
        << R"({"id":5,"company_name":"Sava","verification_level":"gold","verification_status":"documents_verified","members":[{"user_id":1,"role":"owner"}],"loads_count":1,"vehicles_count":"1","documents":[{}],"pending_invitations":[{}]})"
        << QStringList{"Gold - Documents verified",
                       "1 members",
                       "1 pending invites",
                       "1 loads",
                       "1 vehicles",
                       "1 documents"}
        << 1 << 0 << "";
    QTest::newRow("nothing known")
        << R"({})"
        << QStringList{"Bronze - Pending", "0 members", "0 loads", "0 vehicles", "0 documents"} << 0
        << 0 << "";
}

void TestAdminRules::companyCard()
{
    QFETCH(QString, json);
    QFETCH(QStringList, chips);
    QFETCH(int, memberChips);
    QFETCH(int, more);
    QFETCH(QString, details);
    const CompanyCardModel m =
        Admin::companyCard(AdminCompany::fromJson(object(json.toStdString())));
    QCOMPARE(m.chips, chips);
    QCOMPARE(m.members.size(), memberChips);
    QCOMPARE(m.moreMembers, more);
    QCOMPARE(m.details, details);
}

// The word all and a blank search mean no restriction and must not be sent as parameters. The
// status is called verification_status for companies but status for documents.
void TestAdminRules::listQueries_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("expected");
    QTest::newRow("companies, all, no search") << "companies"
                                               << "  "
                                               << "all"
                                               << "per_page=100";
    QTest::newRow("companies, trimmed search") << "companies"
                                               << "  drin "
                                               << "all"
                                               << "per_page=100&search=drin";
    QTest::newRow("companies, status") << "companies"
                                       << ""
                                       << "documents_verified"
                                       << "per_page=100&verification_status=documents_verified";
    QTest::newRow("documents, pending") << "documents"
                                        << ""
                                        << "pending"
                                        << "per_page=100&status=pending";
    QTest::newRow("documents, all") << "documents"
                                    << ""
                                    << "all"
                                    << "per_page=100";
}

void TestAdminRules::listQueries()
{
    QFETCH(QString, list);
    QFETCH(QString, search);
    QFETCH(QString, filter);
    QFETCH(QString, expected);
    // Any list name other than companies goes to the documents query, which takes no search, so
    // the search column has no effect in those rows.
    const ApiQuery q =
        list == "companies" ? companiesQuery(search, filter) : documentsQuery(filter);
    QStringList parts;
    // Joins the pairs in the order the query holds them, so the order of parameters is checked as
    // well. Nothing is percent-encoded here; the text serves the comparison only.
    for (const auto &[key, value] : q) {
        parts.append(key + "=" + value);
    }
    QCOMPARE(parts.join('&'), expected);
}

// The owner can be neither changed nor removed through this menu, and a member without a user_id
// offers nothing to act on, so both get the same disabled entries.
void TestAdminRules::memberMenuAndVerification()
{
    QCOMPARE(menuState(memberMenu(memberFrom(R"({"user_id":5,"role":"owner"})"))),
             QString("role- transfer- remove-"));
    QCOMPARE(menuState(memberMenu(memberFrom(R"({"user_id":5,"role":"viewer"})"))),
             QString("role+ transfer+ remove+"));
    QCOMPARE(menuState(memberMenu(memberFrom(R"({"role":"viewer"})"))),
             QString("role- transfer- remove-"));
    QCOMPARE(memberTitle(memberFrom(R"({"user":{"name":"Ana","phone":"+383"}})")),
             QString("Ana - +383"));
    QCOMPARE(memberTitle(memberFrom(R"({"user":null})")), QString("Member"));
    // Rejecting a company needs a reason of at least five characters after trimming: the eight
    // characters here hold only four that count. Other decisions, such as verified, can be saved
    // with no reason.
    QVERIFY(!companyVerificationSavable("rejected", "  abcd  "));
    QVERIFY(companyVerificationSavable("rejected", "abcde"));
    QVERIFY(companyVerificationSavable("verified", ""));
}

// Covers records of uneven shape. The double blank before the dash in the titles is part of the
// expected text, and the reason is added as a fourth line only where one was sent.
void TestAdminRules::documentRecord_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<qint64>("id");
    QTest::newRow("version as text")
        << R"({"id":3,"version":"3","status":"approved","company":{"company_name":"Drin"},"document_type":"insurance","original_name":"a.pdf","uploader":{"name":"Ana"}})"
        << "Drin  - insurance"
        << "Version 3\na.pdf\nUploaded by Ana"
        << "verified" << qint64(3);
    QTest::newRow("version as number, rejected")
        << R"({"id":4,"version":3,"status":"rejected","rejection_reason":"Blurred"})"
        << "Unknown company  - Document"
        << "Version 3\nDocument\nUploaded by Unknown user\nReason: Blurred"
        << "error" << qint64(4);
    // The version may be text but the id may not: "5" is read as 0. A company or uploader that is
    // not an object counts as missing and does not make the record fail.
    QTest::newRow("no version, id as text") << R"({"id":"5","company":"x","uploader":7})"
                                            << "Unknown company  - Document"
                                            << "Version 1\nDocument\nUploaded by Unknown user"
                                            << "schedule" << qint64(0);
    // A version that is not a whole number falls back to 1; it is not rounded or cut to 2.
    QTest::newRow("version not whole") << R"({"id":6,"version":"2.5"})"
                                       << "Unknown company  - Document"
                                       << "Version 1\nDocument\nUploaded by Unknown user"
                                       << "schedule" << qint64(6);
}

void TestAdminRules::documentRecord()
{
    QFETCH(QString, json);
    QFETCH(QString, title);
    QFETCH(QString, subtitle);
    QFETCH(QString, icon);
    QFETCH(qint64, id);
    const AdminVerificationDocument d =
        AdminVerificationDocument::fromJson(object(json.toStdString()));
    QCOMPARE(d.title(), title);
    QCOMPARE(d.subtitle(), subtitle);
    QCOMPARE(d.statusIcon(), icon);
    QCOMPARE(d.id, id);
    // These three checks do not depend on the row and simply repeat with each one. A Word file has
    // no preview, so the kind is none.
    QCOMPARE(previewKind("application/pdf"), PreviewKind::pdf);
    QCOMPARE(previewKind("image/png"), PreviewKind::image);
    QCOMPARE(previewKind("application/msword"), PreviewKind::none);
}

// Describes how replies are unwrapped: the second column is the object found, the third the number
// of list elements, and fails means a TypeError. An absent or null data falls back to the whole
// reply as object and to an empty list.
void TestAdminRules::replyShapes_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("list");
    QTest::newRow("data object, no list") << R"({"data":{"a":1}})"
                                          << R"({"a":1})"
                                          << "0";
    QTest::newRow("figures at the top") << R"({"users":4})"
                                        << R"({"users":4})"
                                        << "0";
    QTest::newRow("data null") << R"({"data":null,"x":1})"
                               << R"({"data":null,"x":1})"
                               << "0";
    QTest::newRow("data a list") << R"({"data":[{"id":1},{"id":2}]})"
                                 << "fails"
                                 << "2";
    QTest::newRow("data a number") << R"({"data":3})"
                                   << "fails"
                                   << "fails";
    // One element of the wrong kind makes the whole list fail; it is not skipped with a count of
    // 1.
    QTest::newRow("element not an object") << R"({"data":[{"id":1},4]})"
                                           << "fails"
                                           << "fails";
}

void TestAdminRules::replyShapes()
{
    QFETCH(QString, json);
    QFETCH(QString, object);
    QFETCH(QString, list);
    // The qualified name is needed because QFETCH has just declared a local variable called
    // object, which hides the helper function.
    const Json::Object reply = TestSupport::object(json.toStdString());
    QString gotObject;
    // Each reading has its own try block, so a failure of the object reading does not keep the
    // list from being checked for the same reply.
    try {
        gotObject = QString::fromStdString(boost::json::serialize(dataObject(reply)));
    } catch (const TypeError &) {
        gotObject = "fails";
    }
    QString gotList;
    try {
        const Json::Value *data = reply.if_contains("data");
        // When data is an object, the list reading is not called and 0 is noted in its place. The
        // other shapes, including a missing data, do go through objectList.
        gotList =
            data && data->is_object() ? QString("0") : QString::number(objectList(reply).size());
    } catch (const TypeError &) {
        gotList = "fails";
    }
    QCOMPARE(gotObject, object);
    QCOMPARE(gotList, list);
}

// The address is derived from that of the API: a trailing slash is ignored, a last segment api is
// replaced by documentation, and any other path is kept and extended.
void TestAdminRules::documentation_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("expected");
    QTest::newRow("api") << "http://127.0.0.1:8787/api"
                         << "http://127.0.0.1:8787/documentation";
    QTest::newRow("trailing slash") << "https://x.example/api/"
                                    << "https://x.example/documentation";
    QTest::newRow("deeper path") << "https://x.example/v2/api"
                                 << "https://x.example/v2/documentation";
    QTest::newRow("no api") << "https://x.example/base"
                            << "https://x.example/base/documentation";
}

void TestAdminRules::documentation()
{
    QFETCH(QString, base);
    QFETCH(QString, expected);
    QCOMPARE(documentationUrl(base), expected);
    // The same word in two encodings. The bytes C3 A9 are valid UTF-8 for the accented e. A lone
    // E9 is not valid UTF-8, so the second text has to be read as Latin-1 instead of showing a
    // replacement character.
    QCOMPARE(documentationText(QByteArray("Caf\xC3\xA9")), QString::fromUtf8("Caf\xC3\xA9"));
    QCOMPARE(documentationText(QByteArray("Caf\xE9")), QString::fromLatin1("Caf\xE9"));
}

VARNEL_TEST_MAIN(TestAdminRules)

} // namespace tst_admin_rules

#include "tst_admin_rules.moc"
