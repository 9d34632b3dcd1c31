// Records of the signed-in user: defaults, failures that fail the holder, derived members,
// and the two preference records' JSON round trip.
#include "core/models/user_models.h"
#include "support/test_support.h"

#include <QTest>

namespace tst_user_models {

using TestSupport::object;

// Feeds small JSON objects to the records' fromJson functions and compares fields, derived answers
// and serialized text with exact expectations. A slot ending in _data fills a table, and Qt Test
// then runs the slot without that ending once per row, fetching the columns by name. The slots
// share no state, so each can run alone. Two outcomes are kept apart throughout: a value of the
// wrong type that throws TypeError, and one that is quietly replaced by a default or by nothing.
class TestUserModels : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyProfileHasDefaults();
    void profileFailures_data();
    void profileFailures();
    void companyNumbers_data();
    void companyNumbers();
    void permissionsAndBan();
    void documentVersion_data();
    void documentVersion();
    void preferencesFlags_data();
    void preferencesFlags();
    void preferencesCopyWith();
    void preferencesToJsonOrderAndRoundTrip();
    void notificationPreferences();
};

void TestUserModels::emptyProfileHasDefaults()
{
    const UserProfile u = UserProfile::fromJson(object("{}"));
    QCOMPARE(u.id, 0);
    QVERIFY(u.name.isEmpty() && u.email.isEmpty() && u.userType.isEmpty());
    QVERIFY(!u.phone.has_value());
    QVERIFY(u.companyPermissions.isEmpty());
    QCOMPARE(u.company.companyName, QStringLiteral("Unknown company"));
    QCOMPARE(u.company.verificationLevel, QStringLiteral("bronze"));
    QCOMPARE(u.company.verificationStatus, QStringLiteral("pending"));
    QVERIFY(u.company.documents.isEmpty());
    QVERIFY(!u.twoFactorEnabled && !u.mustResetPassword);
    // A null pointer in place of the object gives the same default name as an empty object, so a
    // missing company needs no special case.
    QCOMPARE(Company::fromJson(nullptr).companyName, QStringLiteral("Unknown company"));
}

void TestUserModels::profileFailures_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("fails");
    // True means a TypeError must leave UserProfile::fromJson, however deep the bad value sits:
    // the rows on the company and its documents expect the whole profile to fail.
    QTest::newRow("id as text") << R"({"id":"7"})" << true;
    // 7.0 is whole in value, but the parser keeps it as a floating-point number, and that is not
    // accepted as an id.
    QTest::newRow("id as fraction") << R"({"id":7.0})" << true;
    QTest::newRow("name as number") << R"({"name":5})" << true;
    QTest::newRow("phone as number") << R"({"phone":5})" << true;
    QTest::newRow("phone null is fine") << R"({"phone":null})" << false;
    QTest::newRow("permissions as text") << R"({"company_permissions":"x"})" << true;
    QTest::newRow("company as list") << R"({"company":[]})" << true;
    QTest::newRow("company with text id") << R"({"company":{"id":"1"}})" << true;
    QTest::newRow("company name as number") << R"({"company":{"company_name":1}})" << true;
    QTest::newRow("documents not a list") << R"({"company":{"documents":{}}})" << true;
    QTest::newRow("document not an object") << R"({"company":{"documents":[1]}})" << true;
    QTest::newRow("document with text id") << R"({"company":{"documents":[{"id":"1"}]}})" << true;
    // Not every wrong type fails: here, and for the document status below, a number is accepted
    // where text is usual.
    QTest::newRow("admin role as number is text form") << R"({"admin_role":3})" << false;
    QTest::newRow("document status as number is text form")
        << R"({"company":{"documents":[{"id":1,"status":2}]}})" << false;
}

void TestUserModels::profileFailures()
{
    QFETCH(QString, json);
    QFETCH(bool, fails);
    bool failed = false;
    // TypeError alone is caught, so an exception of another type does not pass for the expected
    // failure.
    try {
        UserProfile::fromJson(object(json.toStdString()));
    } catch (const TypeError &) {
        failed = true;
    }
    QCOMPARE(failed, fails);
}

void TestUserModels::companyNumbers_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<qint64>("expected"); // -1: none
    // The column holds raw JSON, so the inner quotes matter: this row builds {"fleet_size":"25"},
    // the next one {"fleet_size":25}.
    QTest::newRow("text 25") << R"("25")" << qint64(25);
    QTest::newRow("number 25") << "25" << qint64(25);
    QTest::newRow("text 25.0") << R"("25.0")" << qint64(-1);
    // Unlike the profile's id, an unusable fleet size does not throw; the field is just left
    // without a value.
    QTest::newRow("number 25.0") << "25.0" << qint64(-1);
    QTest::newRow("letters") << R"("many")" << qint64(-1);
}

void TestUserModels::companyNumbers()
{
    QFETCH(QString, value);
    QFETCH(qint64, expected);
    const Company c = Company::fromJson(object(("{\"fleet_size\":" + value + "}").toStdString()));
    QCOMPARE(c.fleetSize.value_or(-1), expected);
}

void TestUserModels::permissionsAndBan()
{
    // The number 1 in the list must come out as the text "1". The ban date lies in the past and
    // still counts as a ban, so the result does not hang on the clock.
    const UserProfile u = UserProfile::fromJson(object(
        R"({"company_permissions":[1,"company.members.manage"],"banned_until":"2001-01-01T00:00:00Z"})"));
    QCOMPARE(u.companyPermissions, QStringList({"1", "company.members.manage"}));
    QVERIFY(u.canCompany("company.members.manage"));
    // A permission must match an entry in full; the beginning of one is not enough.
    QVERIFY(!u.canCompany("company.members"));
    QVERIFY(u.isBanned());
    QVERIFY(!UserProfile::fromJson(object(R"({"banned_until":""})")).isBanned());
    QVERIFY(!UserProfile::fromJson(object(R"({})")).isBanned());
}

void TestUserModels::documentVersion_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<qint64>("version");
    // Absent, null and unreadable versions all end at 1 instead of throwing.
    QTest::newRow("absent") << "{}" << qint64(1);
    QTest::newRow("null") << R"({"version":null})" << qint64(1);
    QTest::newRow("letters") << R"({"version":"abc"})" << qint64(1);
    QTest::newRow("fraction text") << R"({"version":"2.5"})" << qint64(1);
    QTest::newRow("text 3") << R"({"version":"3"})" << qint64(3);
}

void TestUserModels::documentVersion()
{
    QFETCH(QString, json);
    QFETCH(qint64, version);
    const CompanyDocument d = CompanyDocument::fromJson(object(json.toStdString()));
    QCOMPARE(d.version, version);
    // No row names a document type, so each of them also checks this default.
    QCOMPARE(d.documentType, QStringLiteral("Document"));
}

void TestUserModels::preferencesFlags_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("enterIsSend");
    QTest::addColumn<bool>("wallpaper");
    QTest::addColumn<bool>("doodles");
    QTest::addColumn<qint64>("fontScale");
    QTest::newRow("empty") << "{}" << true << true << true << qint64(100);
    // An explicit null is not the same as a missing key here: null turns the flag off, while the
    // empty object leaves it on.
    QTest::newRow("enter null") << R"({"enter_is_send":null})" << false << true << true
                                << qint64(100);
    // Without its own key the doodles flag follows the wallpaper flag; the next row shows that its
    // own key takes precedence.
    QTest::newRow("wallpaper off, no doodles key")
        << R"({"chat_wallpaper_enabled":false})" << true << false << false << qint64(100);
    QTest::newRow("doodles key wins")
        << R"({"chat_wallpaper_enabled":false,"chat_wallpaper_doodles":true})" << true << false
        << true << qint64(100);
    QTest::newRow("scale text 110")
        << R"({"font_scale":"110"})" << true << true << true << qint64(110);
    // Text "110" is read as 110, but the floating-point number 110.0 falls back to 100.
    QTest::newRow("scale 110.0") << R"({"font_scale":110.0})" << true << true << true
                                 << qint64(100);
}

void TestUserModels::preferencesFlags()
{
    QFETCH(QString, json);
    const AppPreferences p = AppPreferences::fromJson(object(json.toStdString()));
    // QTEST compares with the column of the given name, so only the JSON has to be fetched above.
    QTEST(p.enterIsSend, "enterIsSend");
    QTEST(p.chatWallpaperEnabled, "wallpaper");
    QTEST(p.chatWallpaperDoodles, "doodles");
    QTEST(p.fontScale, "fontScale");
}

void TestUserModels::preferencesCopyWith()
{
    const AppPreferences base =
        AppPreferences::fromJson(object(R"({"startup_view":"chats","language":"de"})"));
    // Fields not named in the argument keep the value of the record copied from.
    const AppPreferences scaled = base.copyWith({.fontScale = 125});
    QCOMPARE(scaled.fontScale, 125);
    QCOMPARE(scaled.language, QStringLiteral("de"));
    QCOMPARE(scaled.startupView, QStringLiteral("chats"));
    QCOMPARE(Json::serialize(scaled.copyWith({}).toJson()), Json::serialize(scaled.toJson()));
    const AppPreferences dark =
        scaled.copyWith({.themeMode = QStringLiteral("dark"), .enterIsSend = false});
    QCOMPARE(dark.themeMode, QStringLiteral("dark"));
    QVERIFY(!dark.enterIsSend);
    QCOMPARE(dark.startupView, QStringLiteral("chats"));
}

void TestUserModels::preferencesToJsonOrderAndRoundTrip()
{
    const Json::Object json = AppPreferences::fromJson(object("{}")).toJson();
    // Comparing text instead of objects pins the order of the keys as well as their values.
    QCOMPARE(
        Json::serialize(json),
        std::string(R"({"theme_mode":"system","language":"en","font_scale":100,)"
                    R"("last_seen_visibility":"everyone","profile_picture_visibility":"everyone",)"
                    R"("about_visibility":"everyone","enter_is_send":true,)"
                    R"("chat_wallpaper_enabled":true,"chat_wallpaper_key":"default",)"
                    R"("chat_wallpaper_doodles":true,"read_receipts_enabled":true,)"
                    R"("startup_view":"diruzada","start_at_login":true,)"
                    R"("minimize_to_system_tray":true})"));
    // All four values differ from the defaults above, so a key lost on the way would come back as
    // its default and show.
    const AppPreferences changed =
        AppPreferences::fromJson(json).copyWith({.themeMode = QStringLiteral("dark"),
                                                 .fontScale = 90,
                                                 .chatWallpaperDoodles = false,
                                                 .minimizeToSystemTray = false});
    const AppPreferences back = AppPreferences::fromJson(changed.toJson());
    QCOMPARE(Json::serialize(back.toJson()), Json::serialize(changed.toJson()));
    // The two texts would also agree if copyWith had ignored the changes, so two of them are
    // checked directly.
    QVERIFY(!back.chatWallpaperDoodles && !back.minimizeToSystemTray);
}

void TestUserModels::notificationPreferences()
{
    const NotificationPreferences p = NotificationPreferences::fromJson(
        object(R"({"email_enabled":"true","new_messages":0,"sound_enabled":false})"));
    // The text "true" does not count as true, and the number 0 below does not count as false.
    QVERIFY(!p.emailEnabled);
    QVERIFY(p.newMessages);
    QVERIFY(!p.soundEnabled);
    QVERIFY(NotificationPreferences::fromJson(nullptr).inboxEnabled);
    QVERIFY(!NotificationPreferences::fromJson(nullptr).emailEnabled);

    const std::string json = Json::serialize(p.copyWith({.emailEnabled = true}).toJson());
    // Searching backwards from position 0 can match only at the start, so this fixes the first
    // key.
    QVERIFY(json.rfind(R"({"new_messages":true,)", 0) == 0);
    // The closing brace in the sought text makes these two the last keys.
    QVERIFY(json.find(R"("email_enabled":true,"inbox_enabled":true})") != std::string::npos);
    QCOMPARE(p.copyWith({.emailEnabled = true}).toJson().size(), size_t(14));
}

VARNEL_TEST_MAIN(TestUserModels)

} // namespace tst_user_models

#include "tst_user_models.moc"
