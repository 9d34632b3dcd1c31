// The account lists and actions: device sessions, the activity log, the company profile and
// its uploads, unblocking and reporting, against the stand-in server.

#include "core/app_state_fixture.h"

#include <QRegularExpression>
#include <QTest>
#include <functional>

namespace tst_app_state_account {

using namespace StoreTest;
using TestSupport::await;
using TestSupport::failureOf;

namespace {

// Keeps just the ids, in list order, so a test can check membership and order against a plain
// string list.
QStringList sessionIds(const QList<DeviceSession> &sessions)
{
    QStringList ids;
    for (const DeviceSession &s : sessions) {
        ids.append(s.id);
    }
    return ids;
}

// The smallest PNG signature the stand-in server takes for a picture.
QByteArray pngBytes()
{
    // The length is given so that the literal's own terminating zero stays out: 8 signature bytes
    // and 13 of text make 21. The hex escape \x89 ends at the P, which is no hex digit. The
    // readable tail lets pictureUploads recognise its own bytes when it downloads them again.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray("picture-bytes");
}

// The text fields of a multipart request in their order, then its file parts.
QStringList partsOf(const DevRequest &request)
{
    // One pass over the parts, so the result has the order of the request itself. A file part
    // stands last only if it was sent last, and documentUploadFields relies on that.
    QStringList out;
    for (const DevPart &part : request.parts) {
        // The presence of a file name decides, not its content: a part with an empty file name
        // would still count as a file.
        if (part.filename) {
            // The arg call with three values fills the placeholders in one pass, so a percent sign
            // in the data, as in %PDF-1.4, is not taken for a further placeholder.
            out.append(QStringLiteral("file %1 %2 %3")
                           .arg(QString::fromUtf8(part.name), QString::fromUtf8(*part.filename),
                                QString::fromUtf8(part.data)));
        } else {
            out.append(QString::fromUtf8(part.name) + QLatin1Char('=') +
                       QString::fromUtf8(part.data));
        }
    }
    return out;
}

// One row of failingMembersLeaveTheStore. The method and path must be those of the request that
// run sends; otherwise the scripted refusal is never met and the call succeeds.
struct AccountMember
{
    const char *name;
    // Returns the member's task without waiting for it; the caller has to await it.
    std::function<QCoro::Task<void>(AppState &)> run;
    QString method;
    QString path;
};

// Builds a new table on each call and returns it by value. The data function hands over just an
// index, so the rows must come out in the same order each time.
QList<AccountMember> accountMembers()
{
    // The lambdas below capture this upload by value because they are called after this function
    // has returned; a captured reference would dangle.
    const ApiUpload picture{QStringLiteral("cover_picture"), QStringLiteral("c.jpg"), "x"};
    return {
        {"refreshSessions", [](AppState &s) { return s.refreshSessions(); }, "GET",
         "/api/sessions"},
        {"refreshActivity", [](AppState &s) { return s.refreshActivity(); }, "GET",
         "/api/activity"},
        {"updateCompany",
         [](AppState &s) { return s.updateCompany(TestSupport::object(R"({"city":"Peja"})")); },
         "PUT", "/api/company"},
        {"uploadCompanyDocument",
         [picture](AppState &s) {
             return s.uploadCompanyDocument(QStringLiteral("licence"), std::nullopt, std::nullopt,
                                            picture);
         },
         "POST", "/api/company/documents"},
        {"uploadCoverPicture", [picture](AppState &s) { return s.uploadCoverPicture(picture); },
         "POST", "/api/company/cover-picture"},
        {"uploadProfilePicture", [picture](AppState &s) { return s.uploadProfilePicture(picture); },
         "POST", "/api/company/profile-picture"},
        {"revokeSession", [](AppState &s) { return s.revokeSession(QStringLiteral("ses_4b21a0")); },
         "DELETE", "/api/sessions/ses_4b21a0"},
        {"revokeOtherSessions", [](AppState &s) { return s.revokeOtherSessions(); }, "DELETE",
         "/api/sessions/others"},
        {"unblockUser", [](AppState &s) { return s.unblockUser(6); }, "DELETE",
         "/api/users/6/block"},
        {"reportUser",
         [](AppState &s) {
             // Details come before the reason, and both are strings, so a swap would compile. The
             // numbers are the chat room, 401, and the reported user, 2; unblockAndReport shows
             // which field each one ends up in.
             return s.reportUser(401, QStringLiteral("details"), QStringLiteral("spam"), 2);
         },
         "POST", "/api/reports"},
    };
}

// Everything of the store these members may write.
QString storeSnapshot(const AppState &s)
{
    // Joins the state into one text, so a single comparison covers it and a failure prints both
    // sides. The lists count by their revision, not their content, and the documents just by their
    // number.
    QStringList parts;
    parts << QString::number(s.sessionsRevision()) << QString::number(s.activityRevision())
          << QString::number(s.blockedUsersRevision());
    // Without a user only the three revisions go in, so a user who appears or vanishes during the
    // call changes the text as well.
    if (s.user()) {
        const Company &c = s.user()->company;
        // A missing picture URL and an empty one read the same here.
        parts << c.companyName << c.city << c.coverPictureUrl.value_or(QString())
              << c.profilePictureUrl.value_or(QString()) << QString::number(c.documents.size());
    }
    return parts.join(QLatin1Char('|'));
}

} // namespace

// The tests drive the fixture's AppState and judge it from two ends: the requests the server
// logged, and what the store holds afterwards. Functions ending in _data supply the rows for the
// test of the same name.
class TestAppStateAccount : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void sessionsAndActivity();
    void strictLists_data();
    void strictLists();
    void revokeSessions();
    void revokedSessionWhoseListLoadFails();
    void sessionIdIsOnePathSegment();
    void updateCompanyKeepsTheUser();
    void documentUploadFields_data();
    void documentUploadFields();
    void documentReplyShapes_data();
    void documentReplyShapes();
    void pictureUploads_data();
    void pictureUploads();
    void unblockAndReport();
    void failingMembersLeaveTheStore_data();
    void failingMembersLeaveTheStore();
    void companyReplyAfterSignOut();

private:
    // Qt Test runs init and cleanup around each data row too, so a scripted route or a changed
    // server record does not carry over from one row to the next.
    std::unique_ptr<Fixture> f;
};

void TestAppStateAccount::init()
{
    f = std::make_unique<Fixture>();
}

void TestAppStateAccount::cleanup()
{
    // Without this, the next init would build its fixture while the old one is still alive, since
    // an assignment destroys the old object only after the new one exists.
    f.reset();
}

void TestAppStateAccount::sessionsAndActivity()
{
    f->startSignedIn(1);
    // Signing in does not load the sessions, so the three found below can only come from
    // refreshSessions.
    QVERIFY(f->state->sessions().isEmpty());
    QSignalSpy changed(f->state.get(), &AppState::changed);

    await(f->state->refreshSessions());
    const QList<DeviceSession> sessions = f->state->sessions();
    // This device first, then the user's two others.
    QCOMPARE(sessions.size(), 3);
    QVERIFY(sessions.first().isCurrent);
    QCOMPARE(sessions.first().deviceName, QStringLiteral("Varnel desktop"));
    // mid(1) leaves out this device's session, which is checked by its flag and device name above
    // rather than by its id.
    QCOMPARE(sessionIds(sessions).mid(1), QStringList({"ses_4b21a0", "ses_4b21a1"}));
    QVERIFY(!sessions.at(1).isCurrent);
    QCOMPARE(sessions.at(1).city, std::optional<QString>(QStringLiteral("Prishtina")));

    await(f->state->refreshActivity());
    // Comparing the raw query as a whole also rules out any further parameter.
    QCOMPARE(f->server.requestsTo("GET", "/api/activity").first().rawQuery,
             QStringLiteral("per_page=100"));
    QStringList actions;
    for (const ActivityItem &a : f->state->activity()) {
        actions.append(a.action);
    }
    QCOMPARE(actions, QStringList({"Load VL-2612-0104 published", "Signed in",
                                   "Saved filter \"Germany to Kosovo\" created"}));
    QCOMPARE(f->state->activity().at(1).location, std::optional<QString>("Prizren, Kosovo"));
    // Asks for at least one signal rather than an exact number, so it does not matter whether the
    // two refreshes are announced together or apart.
    QTRY_VERIFY(changed.count() >= 1);
}

void TestAppStateAccount::strictLists_data()
{
    QTest::addColumn<bool>("activity");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("size"); // -1: the call fails

    // A reply without data counts as an empty list: the sessions loaded beforehand give way to
    // none, and the call succeeds.
    QTest::newRow("sessions, no data") << false << R"({})" << 0;
    QTest::newRow("sessions, data not a list") << false << R"({"data": {"id": "s"}})" << -1;
    // One element of the wrong kind refuses the whole reply; the good one before it is not kept.
    QTest::newRow("sessions, element not an object")
        << false << R"({"data": [{"id": "s"}, 1]})" << -1;
    QTest::newRow("activity, no data") << true << R"({"meta": {}})" << 0;
    // Text in the place of the id fails the call, whereas the next row shows that entries without
    // an id, even an empty object, are taken.
    QTest::newRow("activity, bad id") << true << R"({"data": [{"id": "a1"}]})" << -1;
    QTest::newRow("activity, two entries") << true << R"({"data": [{"action": "a"}, {}]})" << 2;
}

void TestAppStateAccount::strictLists()
{
    QFETCH(bool, activity);
    QFETCH(QString, reply);
    QFETCH(int, size);
    f->startSignedIn(1);
    // The first load uses the server's own data, so the list is filled before the scripted reply
    // comes. A failure that emptied the list would then show in the size.
    await(activity ? f->state->refreshActivity() : f->state->refreshSessions());
    const quint64 revision = activity ? f->state->activityRevision() : f->state->sessionsRevision();
    const qsizetype before = activity ? f->state->activity().size() : f->state->sessions().size();
    f->server.overrideRoute(QStringLiteral("GET"),
                            activity ? QStringLiteral("/api/activity")
                                     : QStringLiteral("/api/sessions"),
                            jsonReply(reply));

    const QString error =
        failureOf(activity ? f->state->refreshActivity() : f->state->refreshSessions());

    const qsizetype after = activity ? f->state->activity().size() : f->state->sessions().size();
    if (size < 0) {
        QVERIFY(!error.isEmpty());
        // Revision and size together show that the old list was left alone and not just replaced
        // by one of equal length.
        QCOMPARE(activity ? f->state->activityRevision() : f->state->sessionsRevision(), revision);
        QCOMPARE(after, before);
    } else {
        QCOMPARE(error, QString());
        // The cast is needed because QCOMPARE wants both sides to have the same type, and size is
        // an int column.
        QCOMPARE(int(after), size);
    }
}

void TestAppStateAccount::revokeSessions()
{
    f->startSignedIn(1);
    // A second device of the same user, seen by the server.
    MemorySecureStore otherStore;
    // This client has a token store of its own, so saving its token does not replace the one the
    // fixture's state uses.
    ApiClient other(f->server.baseUrl(), &otherStore);
    await(other.tokens().saveToken(f->server.issueToken(1)));
    await(other.get(QStringLiteral("/sessions")));
    await(f->state->refreshSessions());
    QCOMPARE(f->state->sessions().size(), 4);
    // Counts below start from zero here. count takes the path without the /api prefix, while
    // requestsTo and overrideRoute take it with the prefix.
    f->clearLogs();

    await(f->state->revokeSession(QStringLiteral("ses_4b21a0")));
    QCOMPARE(f->count("DELETE", "/sessions/ses_4b21a0"), 1);
    // A revocation is followed by one reload of the list, which is where the new list comes from.
    QCOMPARE(f->count("GET", "/sessions"), 1);
    QVERIFY(!sessionIds(f->state->sessions()).contains(QStringLiteral("ses_4b21a0")));
    QCOMPARE(f->state->sessions().size(), 3);

    await(f->state->revokeOtherSessions());
    QCOMPARE(f->count("DELETE", "/sessions/others"), 1);
    // The total since clearLogs: one reload for each of the two revocations.
    QCOMPARE(f->count("GET", "/sessions"), 2);
    QCOMPARE(f->state->sessions().size(), 1);
    QVERIFY(f->state->sessions().first().isCurrent);
    // The other device is signed out; this one is not.
    QString refusal;
    // If the request went through, refusal would stay empty and the comparison after the block
    // would fail.
    try {
        await(other.get(QStringLiteral("/me")));
    } catch (const ApiException &error) {
        refusal = error.message;
    }
    QCOMPARE(refusal, QStringLiteral("Unauthenticated."));
    // This call would throw if the fixture's own session had been ended too, so merely getting
    // past it is the check.
    await(f->state->refreshSessions());

    // The current session cannot be revoked this way; the list stays.
    const QString current = f->state->sessions().first().id;
    const quint64 revision = f->state->sessionsRevision();
    // The refusal is the server's message passed on unchanged, and the equal revision shows that
    // no reload was applied after it.
    QCOMPARE(failureOf(f->state->revokeSession(current)),
             QStringLiteral("This is the current session. Use Log out instead."));
    QCOMPARE(f->state->sessionsRevision(), revision);
}

void TestAppStateAccount::revokedSessionWhoseListLoadFails()
{
    f->startSignedIn(1);
    // Given no count, the override answers each later GET of this route, so both revocations below
    // run into it.
    f->server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/sessions"),
                            DevReply::error(500, QStringLiteral("Sessions are down.")));
    QCOMPARE(outcomeOf(f->state->revokeSession(QStringLiteral("ses_4b21a0"))),
             QStringLiteral("accepted, refresh failed: Sessions are down."));
    QCOMPARE(outcomeOf(f->state->revokeOtherSessions()),
             QStringLiteral("accepted, refresh failed: Sessions are down."));
    // The id is already gone although the first call reported a failure. That proves the DELETE
    // had taken effect and only the reload after it failed.
    QCOMPARE(outcomeOf(f->state->revokeSession(QStringLiteral("ses_4b21a0"))),
             QStringLiteral("refused: Session not found."));
}

void TestAppStateAccount::sessionIdIsOnePathSegment()
{
    f->startSignedIn(1);
    // Unescaped, this id would split the URL: the path would end at /api/sessions/a and b/c would
    // become the query. The route is written decoded, as the server compares it.
    f->server.overrideRoute(QStringLiteral("DELETE"), QStringLiteral("/api/sessions/a?b/c"),
                            jsonReply(R"({})"));
    await(f->state->revokeSession(QStringLiteral("a?b/c")));
    // The DELETE is the first entry because startSignedIn leaves the request log empty.
    const DevRequest &sent = f->server.requests().first();
    QCOMPARE(sent.method, QStringLiteral("DELETE"));
    QCOMPARE(sent.path, QStringLiteral("/api/sessions/a?b/c"));
    QVERIFY(sent.rawQuery.isEmpty());

    // An empty id is refused before anything is sent.
    f->clearLogs();
    QCOMPARE(failureOf(f->state->revokeSession(QString())),
             QStringLiteral("Exception: Missing id."));
    QVERIFY(f->server.requests().isEmpty());
}

void TestAppStateAccount::updateCompanyKeepsTheUser()
{
    // These values are set on the server's record before signing in, so the sign-in loads them. A
    // user rebuilt from a reply that holds just a company would lose them.
    Json::Object &me = *f->server.user(1);
    me["two_factor_enabled"] = true;
    me["admin_role"] = "support";
    me["banned_until"] = "2030-01-01T00:00:00Z";
    f->startSignedIn(1);
    // Copied, not referenced: the update changes the state's user, and a reference would end up
    // compared with itself.
    const UserProfile before = *f->state->user();
    QSignalSpy changed(f->state.get(), &AppState::changed);

    // An explicit null has to reach the server, where it clears the field; leaving the key out
    // would mean no change.
    const Json::Object form = TestSupport::object(
        R"({"company_name":"Alpentrans SH.P.K.","fleet_size":45,"about":null})");
    await(f->state->updateCompany(form));

    QCOMPARE(compact(f->lastBody("PUT", "/company")), compact(form));
    const UserProfile &after = *f->state->user();
    QCOMPARE(after.company.companyName, QStringLiteral("Alpentrans SH.P.K."));
    QCOMPARE(after.company.fleetSize, std::optional<qint64>(45));
    QCOMPARE(after.company.about, std::optional<QString>());
    // The VAT number was not in the form, so it must come through the update unchanged.
    QCOMPARE(after.company.vatNumber, before.company.vatNumber);
    QCOMPARE(after.id, before.id);
    QCOMPARE(after.name, before.name);
    QCOMPARE(after.email, before.email);
    QCOMPARE(after.phone, before.phone);
    QCOMPARE(after.userType, before.userType);
    QCOMPARE(after.adminRole, std::optional<QString>(QStringLiteral("support")));
    QCOMPARE(after.companyRoleLabel, before.companyRoleLabel);
    QCOMPARE(after.companyPermissions, before.companyPermissions);
    QCOMPARE(after.bannedUntil, before.bannedUntil);
    QVERIFY(after.twoFactorEnabled);
    QCOMPARE(after.mustResetPassword, before.mustResetPassword);
    QTRY_COMPARE(changed.count(), 1);

    // The server keeps it: a full refresh reads the same company back.
    await(f->state->refreshAll());
    QCOMPARE(f->state->user()->company.companyName, QStringLiteral("Alpentrans SH.P.K."));
}

void TestAppStateAccount::documentUploadFields_data()
{
    QTest::addColumn<QString>("expiresAt"); // null: not given
    QTest::addColumn<qint64>("replaces");   // 0: not given
    QTest::addColumn<QStringList>("parts");

    // The file part as partsOf writes it. Each row expects the type first, then the optional
    // fields, then the file.
    const QString file = QStringLiteral("file document licence.pdf %PDF-1.4");
    QTest::newRow("type only") << QString() << qint64(0)
                               << QStringList{"document_type=transport_licence", file};
    QTest::newRow("with expiry") << "2027-06-30" << qint64(0)
                                 << QStringList{"document_type=transport_licence",
                                                "expires_at=2027-06-30", file};
    QTest::newRow("replacing") << QString() << qint64(9001)
                               << QStringList{"document_type=transport_licence",
                                              "replaces_document_id=9001", file};
    // 123456789012 does not fit into 32 bits, so a narrowed id would show up in the sent field.
    QTest::newRow("both") << "2027-06-30" << qint64(123456789012)
                          << QStringList{"document_type=transport_licence", "expires_at=2027-06-30",
                                         "replaces_document_id=123456789012", file};
}

void TestAppStateAccount::documentUploadFields()
{
    QFETCH(QString, expiresAt);
    QFETCH(qint64, replaces);
    QFETCH(QStringList, parts);
    f->startSignedIn(1);
    // The scripted company holds one document of version 2, so the checks at the end can only be
    // met from this reply.
    f->server.overrideRoute(QStringLiteral("POST"), QStringLiteral("/api/company/documents"),
                            jsonReply(R"({"company": {"data": {"company_name": "Alpentrans",
                                          "documents": [{"id": 9002, "version": 2}]}}})"));

    await(f->state->uploadCompanyDocument(
        QStringLiteral("transport_licence"),
        expiresAt.isNull() ? std::nullopt : std::optional<QString>(expiresAt),
        replaces ? std::optional<qint64>(replaces) : std::nullopt,
        ApiUpload{QStringLiteral("document"), QStringLiteral("licence.pdf"), "%PDF-1.4"}));

    QCOMPARE(partsOf(f->server.requestsTo("POST", "/api/company/documents").first()), parts);
    QCOMPARE(f->state->user()->company.documents.size(), 1);
    QCOMPARE(f->state->user()->company.documents.first().version, 2);
}

void TestAppStateAccount::documentReplyShapes_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("company");

    // The rows give the order in which the company is looked for: company.data, company, data,
    // then the reply itself. Here data also has a company_name, and the inner one must win.
    QTest::newRow("company data") << R"({"company": {"data": {"company_name": "Inner"}},
                                         "data": {"company_name": "Document"}})"
                                  << "Inner";
    QTest::newRow("company") << R"({"company": {"company_name": "Outer"}, "data": {"id": 1}})"
                             << "Outer";
    QTest::newRow("data") << R"({"data": {"company_name": "Data"}})"
                          << "Data";
    QTest::newRow("whole reply") << R"({"company_name": "Whole"})"
                                 << "Whole";
}

void TestAppStateAccount::documentReplyShapes()
{
    QFETCH(QString, reply);
    QFETCH(QString, company);
    f->startSignedIn(1);
    f->server.overrideRoute(QStringLiteral("POST"), QStringLiteral("/api/company/documents"),
                            jsonReply(reply));
    await(f->state->uploadCompanyDocument(
        QStringLiteral("insurance"), std::nullopt, std::nullopt,
        ApiUpload{QStringLiteral("document"), QStringLiteral("i.pdf"), "%PDF"}));
    QCOMPARE(f->state->user()->company.companyName, company);
    // The reply holds no user fields, so the name shows that only the company was replaced.
    QCOMPARE(f->state->user()->name, QStringLiteral("Arben Krasniqi"));
}

void TestAppStateAccount::pictureUploads_data()
{
    QTest::addColumn<bool>("cover");
    QTest::newRow("cover picture") << true;
    QTest::newRow("profile picture") << false;
}

void TestAppStateAccount::pictureUploads()
{
    QFETCH(bool, cover);
    f->startSignedIn(1);
    // The upload carries its own part name, so the caller must choose the one that belongs to the
    // route.
    const QString field =
        cover ? QStringLiteral("cover_picture") : QStringLiteral("profile_picture");
    const QString path = cover ? QStringLiteral("/api/company/cover-picture")
                               : QStringLiteral("/api/company/profile-picture");
    const ApiUpload upload{field, QStringLiteral("crop.jpg"), pngBytes()};

    // Only the chosen branch is evaluated, so a single upload is started.
    await(cover ? f->state->uploadCoverPicture(upload) : f->state->uploadProfilePicture(upload));

    const DevRequest sent = f->server.requestsTo("POST", path).first();
    // The upload is the only part: no text fields.
    QCOMPARE(sent.parts.size(), 1);
    QCOMPARE(sent.parts.first().name, field.toUtf8());
    QCOMPARE(sent.parts.first().filename, std::optional<QByteArray>("crop.jpg"));
    const Company &company = f->state->user()->company;
    const std::optional<QString> url = cover ? company.coverPictureUrl : company.profilePictureUrl;
    QVERIFY(url && url->startsWith(f->server.origin() + QStringLiteral("/storage/")));
    // The other picture must stay unset, which would fail if the two URLs were mixed up.
    QVERIFY(!(cover ? company.profilePictureUrl : company.coverPictureUrl));
    // The server serves what was uploaded at the URL it answered.
    QCOMPARE(await(f->api->getBytes(*url)), pngBytes());
}

void TestAppStateAccount::unblockAndReport()
{
    f->startSignedIn(1);
    // User 1 starts with one blocked user, the id 6 that is unblocked below.
    QCOMPARE(f->state->blockedUsers().size(), 1);
    QSignalSpy changed(f->state.get(), &AppState::changed);

    await(f->state->unblockUser(6));
    QCOMPARE(f->count("DELETE", "/users/6/block"), 1);
    QVERIFY(f->state->blockedUsers().isEmpty());
    QTRY_COMPARE(changed.count(), 1);
    // A removal made only in the store would be undone by this full refresh, so the empty list
    // afterwards shows that the server dropped the block too.
    await(f->state->refreshAll());
    QVERIFY(f->state->blockedUsers().isEmpty());

    f->clearLogs();
    const quint64 chats = f->state->chatsRevision();
    await(f->state->reportUser(401, QStringLiteral("Asked for payment outside the platform."),
                               QStringLiteral("fraud"), 2));
    QCOMPARE(compact(f->lastBody("POST", "/reports")),
             QStringLiteral(R"({"reported_user_id":2,"chat_room_id":401,"reason":"fraud",)"
                            R"("details":"Asked for payment outside the platform."})"));
    // Nothing else is sent and the store stays as it was.
    QCOMPARE(f->server.requests().size(), 1);
    QCOMPARE(f->state->chatsRevision(), chats);
    QCOMPARE(f->server.collection("reports").size(), std::size_t(1));
}

void TestAppStateAccount::failingMembersLeaveTheStore_data()
{
    QTest::addColumn<int>("row");
    for (int i = 0; i < accountMembers().size(); ++i) {
        // The name points to a string literal, so it stays valid after the temporary table is
        // gone.
        QTest::newRow(accountMembers().at(i).name) << i;
    }
}

void TestAppStateAccount::failingMembersLeaveTheStore()
{
    QFETCH(int, row);
    // Copied because the table is a temporary; the copy keeps the function and the upload it
    // captured alive until the awaited call is over.
    const AccountMember member = accountMembers().at(row);
    f->startSignedIn(1);
    await(f->state->refreshSessions());
    await(f->state->refreshActivity());
    // Installed after the two loads above, since some rows refuse the very routes that those loads
    // use.
    f->server.overrideRoute(member.method, member.path,
                            DevReply::error(422, QStringLiteral("Refused by the server.")));
    f->clearLogs();
    const QString before = storeSnapshot(*f->state);
    QSignalSpy changed(f->state.get(), &AppState::changed);

    QCOMPARE(failureOf(member.run(*f->state)), QStringLiteral("Refused by the server."));

    QCOMPARE(storeSnapshot(*f->state), before);
    QCOMPARE(f->server.requests().size(), 1); // no follow-up
    // Lets a signal that is still queued arrive, so that a count of 0 means something.
    QCoreApplication::processEvents();
    QCOMPARE(changed.count(), 0);
}

void TestAppStateAccount::companyReplyAfterSignOut()
{
    f->startSignedIn(1);
    f->server.overrideRoute(QStringLiteral("PUT"), QStringLiteral("/api/company"),
                            delayed(jsonReply(R"({"data": {"company_name": "Late"}})"), 200));
    // The task starts at once and is kept without awaiting it. The next line waits until the
    // request is at the server, so the sign-out falls between request and answer.
    QCoro::Task<void> held = f->state->updateCompany(TestSupport::object(R"({"city":"Peja"})"));
    QTRY_COMPARE(f->count("PUT", "/company"), 1);
    await(f->state->logout());
    // The late answer is dropped quietly: the held call ends without an error, and no user comes
    // back.
    await(std::move(held));
    QVERIFY(!f->state->user());

    // A new session is not touched by the old one's answer either.
    f->secure.values.insert(QStringLiteral("jwt"), f->server.issueToken(2));
    // Started before the new session exists and answered while or after it is set up. Were its
    // answer applied, user 2's company would be called Late.
    QCoro::Task<void> again = f->state->updateCompany(TestSupport::object(R"({"city":"Peja"})"));
    await(f->state->bootstrap());
    await(std::move(again));
    QCOMPARE(f->state->user()->id, 2);
    QCOMPARE(f->state->user()->company.companyName, QStringLiteral("Donau Freight GmbH"));
}

VARNEL_TEST_MAIN(TestAppStateAccount)

} // namespace tst_app_state_account

#include "tst_app_state_account.moc"
