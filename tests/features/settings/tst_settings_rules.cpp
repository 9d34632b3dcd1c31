// The settings rules that need no widgets: the section search in the three languages, the
// date texts, the saved-filter summary, the team's initials, menu states and invitation
// merge, and the wallpaper swatch looks and doodle pattern.

#include "features/settings/chat_wallpaper_settings.h"
#include "features/settings/settings_rules.h"
#include "l10n/app_localizations.h"
#include "support/test_support.h"

#include <QPainter>
#include <QTest>

namespace tst_settings_rules {

using namespace Settings;

namespace {

// Runs the same filter over allSections() that the search rows check and returns keys, not titles,
// so expectations stay the same in each language. Keys come out in the order of allSections(), and
// QCOMPARE on the lists checks that order too.
QStringList matchingSections(const QString &language, const QString &query)
{
    const AppLocalizations &t = AppLocalizations::of(language);
    QStringList keys;
    for (Section section : allSections()) {
        if (sectionMatches(sectionMeta(section, t), query)) {
            keys.append(sectionKey(section));
        }
    }
    return keys;
}

// Sets the id and role only. The other fields keep their defaults, which teamTexts relies on when
// it expects the fallback title "Member".
CompanyMember member(qint64 userId, const QString &role)
{
    CompanyMember m;
    m.userId = userId;
    m.role = role;
    return m;
}

// Leaves the role untouched, yet teamTexts expects "dispatcher" in the subtitle of such an
// invitation, so that word comes from a default or fallback. invitationsMerge uses the phone as a
// free label to tell entries with the same id apart.
CompanyInvitation invitation(qint64 id, const QString &phone)
{
    CompanyInvitation i;
    i.id = id;
    i.phone = phone;
    return i;
}

} // namespace

// Qt Test runs the private slots as tests and calls the matching _data slot first; the test then
// runs once per row. The name must be the test's name plus _data, and each QFETCH must repeat a
// column's name and type, or the fetch fails. Q_OBJECT in a .cpp file is why the .moc file is
// included at the end.
class TestSettingsRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void search_data();
    void search();
    void breakpointAndCollapse();
    void dates_data();
    void dates();
    void activityTexts();
    void filterSummaryText_data();
    void filterSummaryText();
    void initials_data();
    void initials();
    void memberMenu_data();
    void memberMenu();
    void teamTexts();
    void invitationsMerge();
    void memberLimit_data();
    void memberLimit();
    void swatches_data();
    void swatches();
    void doodlesDrawnOncePerSizeAndTheme();
};

void TestSettingsRules::search_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    // Full list in display order. A query that is empty or only blanks filters nothing, so both of
    // those rows expect all of it.
    const QStringList all = {"business-tools", "general",       "account", "privacy",
                             "chats",          "notifications", "help"};
    QTest::newRow("en empty") << "en"
                              << "" << all;
    QTest::newRow("en blanks only") << "en"
                                    << "   " << all;
    QTest::newRow("en PRIV trimmed") << "en"
                                     << "  PRIV " << QStringList{"privacy"};
    QTest::newRow("en subtitle") << "en"
                                 << "security" << QStringList{"account"};
    // The words come from two fields, so a search that tested title and subtitle separately for
    // the whole query would miss this section.
    QTest::newRow("en across title and subtitle") << "en"
                                                  << "general theme" << QStringList{"general"};
    QTest::newRow("en nothing") << "en"
                                << "zzz" << QStringList{};
    QTest::newRow("de title") << "de"
                              << "datenschutz" << QStringList{"privacy"};
    QTest::newRow("de subtitle") << "de"
                                 << "SCHRIFT" << QStringList{"general"};
    // The query equals the section's key and finds the section in English, yet must find nothing
    // in German. Neither the key nor the English text may take part in the search.
    QTest::newRow("de english word misses") << "de"
                                            << "privacy" << QStringList{};
    QTest::newRow("sq title") << "sq"
                              << "bisedat" << QStringList{"chats"};
    QTest::newRow("sq subtitle") << "sq"
                                 << "versioni" << QStringList{"help"};
    // Upper-case Ë must match its lower-case form, so case folding has to be Unicode-aware;
    // folding only A to Z would fail here.
    QTest::newRow("sq letters beyond ascii") << "sq"
                                             << "TË PËRGJITHSHME" << QStringList{"general"};
}

void TestSettingsRules::search()
{
    QFETCH(QString, language);
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    QCOMPARE(matchingSections(language, query), expected);
}

void TestSettingsRules::breakpointAndCollapse()
{
    // The two limits treat equality differently: a width of exactly 820 is already wide, while an
    // offset of exactly 34 is not yet collapsed.
    QVERIFY(isWide(820));
    QVERIFY(!isWide(819.9));
    QVERIFY(!headerCollapsed(34));
    QVERIFY(headerCollapsed(34.5));
}

void TestSettingsRules::dates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("absent");
    QTest::addColumn<QString>("expected");
    const QDateTime utc(QDate(2026, 12, 14), QTime(7, 5), Qt::UTC);
    // Text ending in Z is shown in the machine's own time zone, so the expected text is computed
    // rather than fixed. One hour east of UTC it would be "14 Dec 2026, 08:05". The C locale keeps
    // the month name English on any machine.
    const QString local =
        QLocale::c().toString(utc.toLocalTime(), QStringLiteral("d MMM yyyy, HH:mm"));
    QTest::newRow("utc time") << "2026-12-14T07:05:00Z" << false << local;
    QTest::newRow("fraction") << "2026-12-14T07:05:00.000000Z" << false << local;
    // Without a zone the text is taken as local time already, so nothing is shifted and a fixed
    // expected text works everywhere.
    QTest::newRow("local time") << "2026-03-02T18:30:00" << false << "2 Mar 2026, 18:30";
    QTest::newRow("space separator") << "2026-03-02 18:30:00" << false << "2 Mar 2026, 18:30";
    // Text that can't be parsed comes back unchanged instead of being dropped.
    QTest::newRow("not a date") << "next week" << false << "next week";
    QTest::newRow("empty") << "" << false << "";
    QTest::newRow("none") << "" << true << "";
}

void TestSettingsRules::dates()
{
    QFETCH(QString, text);
    QFETCH(bool, absent);
    QFETCH(QString, expected);
    // The absent column stands in for std::nullopt; when it is true the text column is ignored. A
    // missing date gives an empty string, the same as an empty text.
    QCOMPARE(settingsDate(absent ? std::nullopt : std::optional<QString>(text)), expected);
}

void TestSettingsRules::activityTexts()
{
    QCOMPARE(activityTitle("auth.login.passkey"), QStringLiteral("auth login passkey"));
    ActivityItem item;
    QCOMPARE(activitySubtitle(item), QStringLiteral("Unknown device"));
    item.device = "Chrome";
    // An empty address must be skipped along with its separator, giving "Chrome | Prishtina" and
    // not "Chrome |  | Prishtina".
    item.ipAddress = "";
    item.location = "Prishtina";
    QCOMPARE(activitySubtitle(item), QStringLiteral("Chrome | Prishtina"));
    item.ipAddress = "10.0.0.1";
    QCOMPARE(activitySubtitle(item), QStringLiteral("Chrome | 10.0.0.1 | Prishtina"));
    QCOMPARE(activityTime("2026-03-02T18:30:00"), std::optional<QString>("2 Mar 2026\n18:30"));
    // Unlike settingsDate, which hands back unparsable text, activityTime reports no value, so
    // callers must handle the empty optional.
    QCOMPARE(activityTime("soon"), std::nullopt);
}

void TestSettingsRules::filterSummaryText_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << "{}"
                           << "No filters";
    QTest::newRow("example") << R"({"date":"today","urgent_only":true})"
                             << "date: today - urgent only: true";
    // Entries follow the order in the JSON, not the alphabet. The number kinds stay apart as well:
    // the integer 24 gets no decimals, while the double 1200.0 keeps its ".0".
    QTest::newRow("map order kept") << R"({"weight":24,"origin":"Prishtina","rate":1200.0})"
                                    << "weight: 24 - origin: Prishtina - rate: 1200.0";
    QTest::newRow("every underscore") << R"({"origin_country_code":"XK"})"
                                      << "origin country code: XK";
    QTest::newRow("list") << R"({"equipment":["Reefer","Box",3]})"
                          << "equipment: [Reefer, Box, 3]";
    // Null and false are written out; an entry is not left out because its value is empty or off.
    QTest::newRow("null and false") << R"({"sort":null,"urgent_only":false})"
                                    << "sort: null - urgent only: false";
    QTest::newRow("nested map") << R"({"range":{"min":1,"max":2.5}})"
                                << "range: {min: 1, max: 2.5}";
}

void TestSettingsRules::filterSummaryText()
{
    QFETCH(QString, json);
    QFETCH(QString, expected);
    QCOMPARE(filterSummary(TestSupport::object(json.toStdString())), expected);
}

void TestSettingsRules::initials_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two words") << "arben krasniqi"
                               << "AK";
    QTest::newRow("three words") << "Anna Maria Weber"
                                 << "AM";
    QTest::newRow("one word") << "Besnik"
                              << "B";
    // Leading blanks, tabs and repeated blanks must not produce empty words, or the initials would
    // be taken from nothing.
    QTest::newRow("runs of blanks") << "  vjosa \t  morina "
                                    << "VM";
    QTest::newRow("empty") << ""
                           << "?";
    QTest::newRow("blanks only") << "   "
                                 << "?";
    // The first character lies outside the 16-bit range, so QString stores it as two QChars.
    // Taking just one would leave half a character. In the literals, a hex escape runs on over any
    // hex digits, so a following letter from a to f would be swallowed; x and Y end it.
    QTest::newRow("surrogate pair")
        << QString::fromUtf8("\xF0\x9D\x90\x80x Ymir") << QString::fromUtf8("\xF0\x9D\x90\x80Y");
}

void TestSettingsRules::initials()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(teamInitials(name), expected);
}

void TestSettingsRules::memberMenu_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<qint64>("memberId");
    QTest::addColumn<bool>("isOwner");
    QTest::addColumn<QString>("expected"); // change role, transfer, remove
    // The signed-in user is 1.
    QTest::newRow("owner row, seen by the owner") << "owner" << qint64(1) << true << "---";
    QTest::newRow("owner row, seen by an admin") << "owner" << qint64(2) << false << "---";
    // Only the role "owner" locks the whole row. Here the role is company_admin, so the role can
    // be changed, but transfer and removal stay off because the row is the user's own.
    QTest::newRow("own row of the owner") << "company_admin" << qint64(1) << true << "R--";
    QTest::newRow("other row, owner") << "dispatcher" << qint64(4) << true << "RTD";
    // Against the row above, only isOwner differs, and only the transfer entry goes away; removal
    // doesn't depend on it.
    QTest::newRow("other row, not owner") << "dispatcher" << qint64(4) << false << "R-D";
    QTest::newRow("own row, not owner") << "viewer" << qint64(1) << false << "R--";
}

void TestSettingsRules::memberMenu()
{
    QFETCH(QString, role);
    QFETCH(qint64, memberId);
    QFETCH(bool, isOwner);
    QFETCH(QString, expected);
    const MemberMenuState state = memberMenuState(member(memberId, role), qint64(1), isOwner);
    const QString shown = QString(state.changeRole ? "R" : "-") +
                          (state.transferOwnership ? "T" : "-") + (state.removeMember ? "D" : "-");
    QCOMPARE(shown, expected);
    // Without a signed-in user no row is the user's own.
    const MemberMenuState nobody = memberMenuState(member(memberId, role), std::nullopt, isOwner);
    // Holds for the owner's row as well: with user 1 signed in, transfer is off there because the
    // row is the user's own, not because of its role. With nobody signed in, isOwner alone
    // decides.
    QCOMPARE(nobody.transferOwnership, isOwner);
}

void TestSettingsRules::teamTexts()
{
    CompanyMember m = member(4, "dispatcher");
    QCOMPARE(memberTitle(m), QStringLiteral("Member"));
    QCOMPARE(memberSubtitle(m), QStringLiteral("dispatcher"));
    UserProfile user;
    user.phone = "+383 49 222 333";
    m.user = user;
    m.roleLabel = "Dispatcher";
    m.lastActiveAt = "yesterday";
    // The profile has a phone but no name, so the phone serves as title and still appears in the
    // subtitle. The role label replaces the raw role, and "yesterday" passes through because it is
    // no date.
    QCOMPARE(memberTitle(m), QStringLiteral("+383 49 222 333"));
    QCOMPARE(memberSubtitle(m),
             QStringLiteral("Dispatcher · +383 49 222 333 · last active yesterday"));
    CompanyInvitation i = invitation(7, "+49 1");
    i.expiresAt = "not a date";
    QCOMPARE(invitationTitle(i), QStringLiteral("+49 1"));
    QCOMPARE(invitationSubtitle(i), QStringLiteral("dispatcher · +49 1 · expires not a date"));
    i.name = "Agon";
    i.roleLabel = "Viewer";
    // An empty expiry drops the whole "expires" part, separator included.
    i.expiresAt = "";
    QCOMPARE(invitationTitle(i), QStringLiteral("Agon"));
    QCOMPARE(invitationSubtitle(i), QStringLiteral("Viewer · +49 1"));
    QCOMPARE(memberCountText(3, 5), QStringLiteral("3 / 5 members"));
    QCOMPARE(memberCountText(3, std::nullopt), QStringLiteral("3 members"));
}

void TestSettingsRules::invitationsMerge()
{
    // The first entry with an id wins, and order is kept, first list before second. Traced: 5 and
    // 6 are taken, 7 is added, the second 5 is skipped, and the repeated 7 is skipped too, so
    // duplicates inside one list also count.
    const QList<CompanyInvitation> merged = mergeInvitations(
        {invitation(5, "first of 5"), invitation(6, "six")},
        {invitation(7, "seven"), invitation(5, "second of 5"), invitation(7, "again")});
    QStringList shown;
    for (const CompanyInvitation &i : merged) {
        shown.append(i.phone);
    }
    QCOMPARE(shown, (QStringList{"first of 5", "six", "seven"}));
}

void TestSettingsRules::memberLimit_data()
{
    QTest::addColumn<QString>("usage");
    QTest::addColumn<qint64>("expected"); // -1: none
    QTest::newRow("number") << R"({"member_limit":5})" << qint64(5);
    QTest::newRow("text") << R"({"member_limit":" 12 "})" << qint64(12);
    // JSON 5.0 is held as a double, and only integers or text holding an integer count as a limit,
    // so this gives none rather than 5.
    QTest::newRow("decimal") << R"({"member_limit":5.0})" << qint64(-1);
    QTest::newRow("missing") << R"({"members":3})" << qint64(-1);
    QTest::newRow("null") << R"({"member_limit":null})" << qint64(-1);
    QTest::newRow("not an object") << R"([5])" << qint64(-1);
    QTest::newRow("not a number") << R"({"member_limit":"many"})" << qint64(-1);
}

void TestSettingsRules::memberLimit()
{
    QFETCH(QString, usage);
    QFETCH(qint64, expected);
    const boost::json::value value = TestSupport::value(usage.toStdString());
    const std::optional<qint64> limit = memberLimitOf(&value);
    QCOMPARE(limit.value_or(-1), expected);
    // A null pointer means there is no usage data at all and must give no limit, like a missing
    // field.
    QCOMPARE(memberLimitOf(nullptr), std::nullopt);
}

void TestSettingsRules::swatches_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("label");
    QTest::addColumn<bool>("check");
    // The default swatch carries a label whether selected or not, and never a check mark; the
    // other swatch shows a check only when selected.
    QTest::newRow("default selected") << "default"
                                      << "default" << false << true << true << false;
    QTest::newRow("default not selected") << "default"
                                          << "aqua" << true << false << true << false;
    QTest::newRow("other selected") << "aqua"
                                    << "aqua" << false << true << false << true;
    QTest::newRow("other not selected") << "aqua"
                                        << "default" << false << false << false << false;
    QTest::newRow("key compared exactly") << "aqua"
                                          << "Aqua" << false << false << false << false;
    // A stored key that matches no swatch doesn't fall back to marking the default one as
    // selected.
    QTest::newRow("unknown stored key") << "default"
                                        << "purple" << false << false << true << false;
}

void TestSettingsRules::swatches()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(bool, dark);
    QFETCH(bool, selected);
    QFETCH(bool, label);
    QFETCH(bool, check);
    const ChatWallpaperOption &option = chatWallpaperByKey(key);
    const SwatchLook look = swatchLook(option, stored, dark);
    QCOMPARE(look.selected, selected);
    QCOMPARE(look.showsLabel, label);
    QCOMPARE(look.showsCheck, check);
    QCOMPARE(look.fill, dark ? option.darkColor : option.lightColor);
}

void TestSettingsRules::doodlesDrawnOncePerSizeAndTheme()
{
    SettingsWallpaperPainter painter;
    const QPixmap &first = painter.pattern(QSize(400, 210), false);
    // Checked before the next pattern() call, so the test doesn't depend on the returned reference
    // staying valid afterwards.
    QVERIFY(!first.isNull());
    painter.pattern(QSize(400, 210), false);
    QCOMPARE(painter.renderCount(), 1);
    painter.pattern(QSize(400, 210), true);
    QCOMPARE(painter.renderCount(), 2);
    painter.pattern(QSize(500, 210), true);
    painter.pattern(QSize(500, 210), true);
    // Size and theme are both part of the cache key: the new width costs one render and its repeat
    // none. The test never returns to an earlier size, so it doesn't settle how many patterns are
    // kept.
    QCOMPARE(painter.renderCount(), 3);

    // Strokes only, in the theme's stroke colour: the first circle's centre stays clear,
    // its ring is drawn.
    QImage image(200, 120, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; without this fill the alpha checks below would read
    // garbage.
    image.fill(Qt::transparent);
    QPainter p(&image);
    SettingsWallpaperPainter::paintPattern(p, QSizeF(image.size()), false);
    p.end();
    QCOMPARE(qAlpha(image.pixel(20, 20)), 0);
    // The pixel lies 11 to the right of the centre at (20, 20), which is on the ring.
    QVERIFY(qAlpha(image.pixel(31, 20)) > 0);
    // Odd rows move by 48: the second row's first circle is centred at (68, 92).
    QVERIFY(qAlpha(image.pixel(79, 92)) > 0);
    // An unshifted second row would have its first circle at (20, 92) and its ring here, 11 to the
    // right. With the shift, 20 + 48 = 68, the ring is at 79 and this pixel stays clear.
    QCOMPARE(qAlpha(image.pixel(31, 92)), 0);
}

VARNEL_TEST_MAIN(TestSettingsRules)

} // namespace tst_settings_rules

#include "tst_settings_rules.moc"
