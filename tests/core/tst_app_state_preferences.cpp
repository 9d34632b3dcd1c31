// The store's preferences: the local cache per user, the ordered optimistic saves with the
// latest change winning and rollback, and the notification switches.

#include "core/app_state_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

namespace tst_app_state_preferences {

using namespace StoreTest;
using TestSupport::await;
using TestSupport::failureOf;

namespace {

// The local cache keeps one entry per user. Changes made while nobody is signed in go under
// "preferences:guest" instead, so a test that signs in as user 1 reads this key back.
const QString kUser1 = QStringLiteral("preferences:user:1");

// Reads an entry straight from the fixture's local store, so that a test compares what would
// survive a restart and not what the state holds in memory.
AppPreferences cached(Fixture &f, const QString &key)
{
    // The bytes need a name of their own: the string view below only points into them, and a
    // temporary from toUtf8() would leave nothing for it to rest on.
    const QByteArray text = f.local.values.value(key).toUtf8();
    return AppPreferences::fromJson(
        Json::parse(std::string_view(text.constData(), size_t(text.size()))).as_object());
}

// Wraps a whole set of default preferences in "data" and changes the theme alone. A test scripts a
// theme that differs from the local one, so a reply applied at the wrong moment shows up in
// themeMode.
DevReply preferencesReply(const char *theme)
{
    AppPreferences p;
    p.themeMode = QString::fromLatin1(theme);
    boost::json::object body;
    body["data"] = p.toJson();
    return DevReply::json(body);
}

} // namespace

// Runs the store against a scripted server and checks each change in three places: the state, the
// local cache and, in some tests, the desktop. Setters return eager coroutine tasks, which run up
// to their first wait inside the call. A test can therefore start several, look at the optimistic
// values at once, and await the tasks later in the order it wants to examine. Delayed replies
// decide which answer arrives while another change is pending.
class TestAppStatePreferences : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    // Qt Test pairs the two by name: the _data function fills the table, then the test runs once
    // per row, with init() and cleanup() around each row.
    void unreadableLocalEntry_data();
    void unreadableLocalEntry();
    void savesRunInOrderAndLatestWins();
    void failedLatestSaveRollsBack();
    void failedOlderSaveUndoesNothing();
    void refreshDuringSaveKeepsLocalChange();
    void changesKeepTheirOwnerAcrossSignOut();
    void settersChangeOnlyTheirSwitch_data();
    void settersChangeOnlyTheirSwitch();
    void notificationSwitches();
    void settingsStoreRoundTrip();
    void settingsStoreIsTheUsersAlone();

private:
    // Built by init() and dropped by cleanup(), so that cache entries, scripted routes and pending
    // saves do not pass from one test to the next.
    std::unique_ptr<Fixture> f;
};

void TestAppStatePreferences::init()
{
    f = std::make_unique<Fixture>();
}

// Runs after a failed test as well, where the checking macro has left the function early, so the
// store is destroyed there too.
void TestAppStatePreferences::cleanup()
{
    f.reset();
}

// The first entry lacks its closing brace and fails in the parser. The other two are valid JSON
// but no object, so they have to be turned away after parsing.
void TestAppStatePreferences::unreadableLocalEntry_data()
{
    QTest::addColumn<QString>("entry");
    QTest::newRow("malformed JSON") << "{\"theme_mode\": \"dark\"";
    QTest::newRow("a JSON array") << "[\"dark\"]";
    QTest::newRow("a JSON number") << "42";
}

void TestAppStatePreferences::unreadableLocalEntry()
{
    QFETCH(QString, entry);
    // The entry must be there before bootstrap() reads it, and under the guest key, as no token
    // has been stored.
    f->local.values.insert(QStringLiteral("preferences:guest"), entry);
    // Announces the message in advance. Qt Test fails the test if it does not come, so this also
    // checks that the failed restore is reported.
    QTest::ignoreMessage(
        QtDebugMsg, QRegularExpression(QStringLiteral("^Unable to restore cached preferences: ")));

    await(f->state->bootstrap());

    // A bad entry must not stop the start: the state is ready, holds the plain defaults and has
    // handed preferences to the desktop exactly once.
    QVERIFY(f->state->bootstrapped());
    QCOMPARE(f->state->preferences().toJson(), AppPreferences().toJson());
    QCOMPARE(f->state->themeMode(), ThemeMode::system);
    QCOMPARE(f->desktop.applied.size(), 1);
}

void TestAppStatePreferences::savesRunInOrderAndLatestWins()
{
    f->startSignedIn(1);
    // Taken after the sign-in, so that the comparison below counts the two changes alone.
    const qint64 revision = f->state->preferencesRevision();
    // The first save's answer is slow; were the saves not serialised, the second request
    // would reach the server while the first waits.
    f->server.overrideRoute(QStringLiteral("PUT"), QStringLiteral("/api/preferences"),
                            delayed(preferencesReply("light"), 250), 1);

    // Both tasks are started before either is awaited; awaiting the first here would leave nothing
    // pending when the second change comes.
    QCoro::Task<void> first = f->state->setThemeMode(QStringLiteral("system"));
    QCoro::Task<void> second = f->state->setThemeMode(QStringLiteral("dark"));
    // No event loop has run since the two calls, so the theme, the number of pending saves and the
    // revision must all move inside the setters. Starting from revision 5, for example, the two
    // changes give 7.
    QCOMPARE(f->state->themeMode(), ThemeMode::dark);
    QCOMPARE(f->state->pendingPreferenceSaves(), 2);
    QCOMPARE(f->state->preferencesRevision(), revision + 2);
    QTRY_COMPARE(f->count("PUT", "/preferences"), 1);
    // The first answer is still on its way: a request sent now reaches the server before it.
    roundTrip(*f);
    QCOMPARE(f->count("PUT", "/preferences"), 1);

    await(std::move(first));
    await(std::move(second));

    // Each request carries the value of its own change, and they arrive in the order of the calls:
    // "system" from the first, "dark" from the second.
    const QList<DevRequest> puts = f->server.requestsTo("PUT", "/api/preferences");
    QCOMPARE(puts.size(), 2);
    QCOMPARE(Json::textFormOf(puts.at(0).json().at("theme_mode")), QStringLiteral("system"));
    QCOMPARE(Json::textFormOf(puts.at(1).json().at("theme_mode")), QStringLiteral("dark"));
    // The first answer ("light") came when a newer change existed and was dropped.
    QCOMPARE(f->state->preferences().themeMode, QStringLiteral("dark"));
    QCOMPARE(f->state->themeMode(), ThemeMode::dark);
    // The cache and the desktop must agree with the state. Had the dropped "light" reached the
    // cache, the next start would bring it back.
    QCOMPARE(cached(*f, kUser1).themeMode, QStringLiteral("dark"));
    QCOMPARE(f->state->pendingPreferenceSaves(), 0);
    QCOMPARE(f->desktop.applied.last().themeMode, QStringLiteral("dark"));
}

void TestAppStatePreferences::failedLatestSaveRollsBack()
{
    f->startSignedIn(1);
    const AppPreferences before = f->state->preferences();
    // The starting language has to differ from the "de" set below, otherwise the rollback would
    // change nothing that the test could see.
    QCOMPARE(before.language, QStringLiteral("sq"));
    f->server.overrideRoute(QStringLiteral("PUT"), QStringLiteral("/api/preferences"),
                            DevReply::error(422, QStringLiteral("The language is not offered.")));

    QCoro::Task<void> task = f->state->setLanguage(QStringLiteral("de"));
    // The new language is in effect while the request is still open. The failure is collected only
    // in the next line, which also shows that the server's own message reaches the caller.
    QCOMPARE(f->state->locale().language(), QLocale::German);
    QCOMPARE(failureOf(std::move(task)), QStringLiteral("The language is not offered."));

    // The whole set is compared, not the language alone, and the cache too: a rollback in memory
    // only would let "de" return at the next start.
    QCOMPARE(f->state->preferences().toJson(), before.toJson());
    QCOMPARE(cached(*f, kUser1).toJson(), before.toJson());
    QCOMPARE(f->state->pendingPreferenceSaves(), 0);
}

void TestAppStatePreferences::failedOlderSaveUndoesNothing()
{
    f->startSignedIn(1);
    f->server.overrideRoute(QStringLiteral("PUT"), QStringLiteral("/api/preferences"),
                            delayed(DevReply::error(500, QStringLiteral("Server Error")), 100), 1);

    // The two changes touch different settings. If the first failure restored the set from before
    // it, the font scale would drop back from 125, and that is what the checks look for.
    QCoro::Task<void> first = f->state->setFontScale(125);
    QCoro::Task<void> second = f->state->setEnterIsSend(false);
    QCOMPARE(failureOf(std::move(first)), QStringLiteral("Server Error"));
    // The older failure came after a newer change: nothing is undone.
    QCOMPARE(f->state->preferences().fontScale, 125);
    // The scripted error is used up by the first request, so this save succeeds. The font scale
    // must outlive both the older failure and the newer answer.
    await(std::move(second));
    QCOMPARE(f->state->preferences().fontScale, 125);
    QCOMPARE(f->state->preferences().enterIsSend, false);
    QCOMPARE(cached(*f, kUser1).fontScale, 125);
}

void TestAppStatePreferences::refreshDuringSaveKeepsLocalChange()
{
    f->startSignedIn(1);
    // The server still holds "light"; the save of "dark" answers late.
    f->server.overrideRoute(QStringLiteral("PUT"), QStringLiteral("/api/preferences"),
                            delayed(preferencesReply("dark"), 150), 1);
    // In this first case the save is still pending when the refresh brings the server's older
    // theme.
    QCoro::Task<void> save = f->state->setThemeMode(QStringLiteral("dark"));
    await(f->state->refreshAll());
    QCOMPARE(f->state->themeMode(), ThemeMode::dark);
    await(std::move(save));

    // Also when the save has ended before the refresh's answers arrive.
    f->server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/preferences"),
                            delayed(preferencesReply("light"), 200), 1);
    // Here the speeds are swapped: the save is answered at once, while the refresh's read takes
    // 200 ms and returns "light".
    f->server.overrideRoute(QStringLiteral("PUT"), QStringLiteral("/api/preferences"),
                            preferencesReply("system"), 1);
    QCoro::Task<void> second = f->state->setThemeMode(QStringLiteral("system"));
    QCoro::Task<void> refresh = f->state->refreshAll();
    await(std::move(second));
    // Nothing is pending any more while the refresh is still under way, so the number of pending
    // saves alone cannot tell that its answer is out of date. The change made since the refresh
    // began must count.
    QCOMPARE(f->state->pendingPreferenceSaves(), 0);
    await(std::move(refresh));
    QCOMPARE(f->state->themeMode(), ThemeMode::system);
    QCOMPARE(cached(*f, kUser1).themeMode, QStringLiteral("system"));

    // With no change during the refresh the server's copy is applied and cached.
    const qint64 revision = f->state->preferencesRevision();
    // Both saves were answered by scripted replies, so the server's own copy still says "light".
    // Applying it raises the revision by one, like a local change.
    await(f->state->refreshAll());
    QCOMPARE(f->state->themeMode(), ThemeMode::light);
    QCOMPARE(f->state->preferencesRevision(), revision + 1);
    QCOMPARE(cached(*f, kUser1).themeMode, QStringLiteral("light"));
}

void TestAppStatePreferences::changesKeepTheirOwnerAcrossSignOut()
{
    f->startSignedIn(1);
    f->server.overrideRoute(QStringLiteral("PUT"), QStringLiteral("/api/preferences"),
                            delayed(preferencesReply("light"), 300), 1);

    // User 1's save is in flight; a second change of user 1 waits behind it.
    QCoro::Task<void> inFlight = f->state->setThemeMode(QStringLiteral("dark"));
    // Stays queued because the first save's answer takes 300 ms, so the sign-out comes before it
    // can be sent.
    QCoro::Task<void> queued = f->state->setLanguage(QStringLiteral("de"));
    await(f->state->logout());
    // A change while signed out belongs to the guest entry, even though another user has
    // signed in by the time its save step runs.
    QCoro::Task<void> guest = f->state->setFontScale(90);
    // Placing a token in the secure store lets bootstrap() sign in user 2 while the three tasks of
    // the earlier owners are still open.
    f->secure.values.insert(QStringLiteral("jwt"), f->server.issueToken(2));
    await(f->state->bootstrap());
    QCOMPARE(f->state->user()->id, 2);

    // The tasks are awaited only now, with user 2 signed in, so each remaining step must go by the
    // owner noted when its change was made and not by the current user.
    await(std::move(inFlight));
    await(std::move(queued));
    await(std::move(guest));

    // Only the first save reached the server; the others went to their own entries.
    QCOMPARE(f->count("PUT", "/preferences"), 1);
    // User 1's entry holds both changes, the theme of the save in flight and the language of the
    // queued one, although the server's answer said "light".
    QCOMPARE(cached(*f, kUser1).themeMode, QStringLiteral("dark"));
    QCOMPARE(cached(*f, kUser1).language, QStringLiteral("de"));
    QCOMPARE(cached(*f, QStringLiteral("preferences:guest")).fontScale, 90);
    QVERIFY(!f->local.values.contains(QStringLiteral("preferences:user:2")));
    // User 2 sees neither user 1's changes nor the guest's (the refresh left the server's
    // copy alone while saves were pending).
    QCOMPARE(f->state->preferences().toJson(), AppPreferences().toJson());
}

// The first column selects the call in the test below. The second lists the JSON keys expected to
// change, in the order toJson() writes them, because the lists are compared in order.
void TestAppStatePreferences::settersChangeOnlyTheirSwitch_data()
{
    QTest::addColumn<QString>("setter");
    QTest::addColumn<QStringList>("changedKeys");
    QTest::newRow("privacy: last seen only") << "privacy" << QStringList{"last_seen_visibility"};
    QTest::newRow("read receipts") << "receipts" << QStringList{"read_receipts_enabled"};
    QTest::newRow("wallpaper key") << "wallpaper" << QStringList{"chat_wallpaper_key"};
    QTest::newRow("doodles off turns the wallpaper off")
        << "doodles" << QStringList{"chat_wallpaper_enabled", "chat_wallpaper_doodles"};
    QTest::newRow("start at login") << "login" << QStringList{"start_at_login"};
    QTest::newRow("close to tray") << "tray" << QStringList{"minimize_to_system_tray"};
}

void TestAppStatePreferences::settersChangeOnlyTheirSwitch()
{
    QFETCH(QString, setter);
    QFETCH(QStringList, changedKeys);
    // With no token stored this starts signed out, and the copy taken next is the base for the
    // comparison.
    await(f->state->bootstrap());
    const boost::json::object before = f->state->preferences().toJson();

    // The last branch has no test of its own: "tray" ends there, and so would a misspelt row name.
    // A new row therefore needs its own condition.
    QCoro::Task<void> task =
        setter == "privacy"     ? f->state->setPrivacy({}, QStringLiteral("nobody"))
        : setter == "receipts"  ? f->state->setReadReceiptsEnabled(false)
        : setter == "wallpaper" ? f->state->setChatWallpaperKey(QStringLiteral("sand"))
        : setter == "doodles"   ? f->state->setChatWallpaperDoodles(false)
        : setter == "login"     ? f->state->setStartAtLogin(false)
                                : f->state->setMinimizeToSystemTray(false);
    await(std::move(task));

    QStringList changed;
    const boost::json::object after = f->state->preferences().toJson();
    // Compares the whole object key by key, so a setter that alters a neighbouring switch is
    // caught. For "doodles" two keys must differ: the doodles and the wallpaper itself.
    for (const auto &entry : after) {
        if (before.at(entry.key()) != entry.value()) {
            changed.append(Json::toQString(entry.key()));
        }
    }
    QCOMPARE(changed, changedKeys);
    // Signed out: saved under the guest entry only, nothing sent; the desktop gets it.
    QVERIFY(f->server.requests().isEmpty());
    QCOMPARE(cached(*f, QStringLiteral("preferences:guest")).toJson(), after);
    QCOMPARE(f->desktop.applied.last().toJson(), after);
}

void TestAppStatePreferences::notificationSwitches()
{
    f->startSignedIn(1);
    const NotificationPreferences before = f->state->notificationPreferences();

    // One failing change restores the switches in effect before it.
    f->server.overrideRoute(QStringLiteral("PUT"), QStringLiteral("/api/notification-preferences"),
                            DevReply::error(500, QStringLiteral("Server Error")), 1);
    QCoro::Task<void> failing =
        f->state->updateNotificationPreferences(before.copyWith({.soundEnabled = false}));
    // The switch is already off before the answer is awaited; the failure then brings back every
    // switch as it was.
    QVERIFY(!f->state->notificationPreferences().soundEnabled);
    QCOMPARE(failureOf(std::move(failing)), QStringLiteral("Server Error"));
    QCOMPARE(f->state->notificationPreferences().toJson(), before.toJson());

    // An older failure arriving after a newer change does not undo the newer one.
    f->server.overrideRoute(QStringLiteral("PUT"), QStringLiteral("/api/notification-preferences"),
                            delayed(DevReply::error(500, QStringLiteral("Server Error")), 150), 1);
    QCoro::Task<void> older =
        f->state->updateNotificationPreferences(before.copyWith({.soundEnabled = false}));
    // The older request reaches the server first and takes the scripted reply.
    QTRY_COMPARE(f->count("PUT", "/notification-preferences"), 2);
    QCoro::Task<void> newer = f->state->updateNotificationPreferences(
        before.copyWith({.soundEnabled = false, .emailEnabled = true}));
    // The newer change is awaited first, so that the older error is collected with the newer state
    // in place.
    await(std::move(newer));
    QCOMPARE(failureOf(std::move(older)), QStringLiteral("Server Error"));
    // The newer change also carries the older one's sound switch, so both values must stand after
    // the older request has failed.
    QVERIFY(!f->state->notificationPreferences().soundEnabled);
    QVERIFY(f->state->notificationPreferences().emailEnabled);
    const boost::json::object sent = f->lastBody("PUT", "/notification-preferences");
    // The request holds the full set of switches, not only the changed ones.
    QCOMPARE(Fixture::keys(sent), Fixture::keys(NotificationPreferences().toJson()));
    QCOMPARE(sent.at("email_enabled"), boost::json::value(true));
}

void TestAppStatePreferences::settingsStoreRoundTrip()
{
    const QString path = SettingsKeyValueStore::defaultPath();
    QVERIFY2(path.endsWith(QStringLiteral("/Varnel/Varnel/preferences.ini")), qPrintable(path));
    // The test writes to the store's default path, so it clears the file before and after; entries
    // left there would decide the results.
    QFile::remove(path);
    const QString json =
        QString::fromUtf8(Json::serializeBytes(AppPreferences().toJson())); // commas and quotes
    {
        // The block destroys this store before the next one opens, so the values checked below
        // must have been written out and read back.
        SettingsKeyValueStore store;
        store.setString(kUser1, json);
        // The colons in the key and the slash and backslash in the value must come back unchanged.
        store.setString(QStringLiteral("draft:chat:7"), QStringLiteral("a/b\\c"));
        store.setString(QStringLiteral("gone"), QStringLiteral("x"));
        store.remove(QStringLiteral("gone"));
    }
    SettingsKeyValueStore reopened;
    QCOMPARE(reopened.getString(kUser1), std::optional<QString>(json));
    QCOMPARE(reopened.getString(QStringLiteral("draft:chat:7")),
             std::optional<QString>(QStringLiteral("a/b\\c")));
    // A removed key and one that was never written both read as no value, not as an empty string.
    QVERIFY(!reopened.getString(QStringLiteral("gone")));
    QVERIFY(!reopened.getString(QStringLiteral("never")));
    QFile::remove(path);
}

void TestAppStatePreferences::settingsStoreIsTheUsersAlone()
{
    // Drafts are kept there: the file and the app's two folders are the user's alone, also
    // where an earlier start left them readable by others.
    const QString path = SettingsKeyValueStore::defaultPath();
    // For a path ending in Varnel/Varnel/preferences.ini, app is the inner folder and organisation
    // the outer one. Both are checked, as each could be left open to others.
    const QString app = QFileInfo(path).absolutePath();
    const QString organisation = QFileInfo(app).absolutePath();
    // With the file gone the store has to create it, which tests the permissions of a new file.
    QFile::remove(path);
    const auto readableByOthers = QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                  QFileDevice::ExeGroup | QFileDevice::ExeOther;
    QVERIFY(QDir().mkpath(app));
    for (const QString &folder : {app, organisation}) {
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner | readableByOthers));
    }
    // Qt reports the current user's rights next to the owner's, so the expected value needs both
    // groups although only the owner bits were set.
    const auto userOnlyFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                QFileDevice::WriteUser | QFileDevice::ExeUser;
    {
        SettingsKeyValueStore store;
        store.setString(QStringLiteral("draft:user:1:chat:7"), QStringLiteral(R"({"body":"x"})"));
    }
    // The file gets no execute bits, while the folders below need them to be entered.
    QCOMPARE(QFile::permissions(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ReadUser | QFileDevice::WriteUser);
    QCOMPARE(QFile::permissions(app), userOnlyFolder);
    QCOMPARE(QFile::permissions(organisation), userOnlyFolder);

    // A file an earlier version left readable by others is the user's alone once opened.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadOther));
    {
        SettingsKeyValueStore store;
        store.setString(QStringLiteral("gone"), QStringLiteral("x"));
        store.remove(QStringLiteral("gone"));
    }
    QCOMPARE(QFile::permissions(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ReadUser | QFileDevice::WriteUser);
    QFile::remove(path);
}

VARNEL_TEST_MAIN(TestAppStatePreferences)

} // namespace tst_app_state_preferences

#include "tst_app_state_preferences.moc"
