/*
 * Keeps QR sign-in sessions as JSON objects in the server's "qr_sessions" collection and serves
 * the routes that create, poll and redeem them. A session starts as pending and becomes approved,
 * denied or expired; only an approved one can be redeemed, which makes it consumed. Expiry is
 * worked out when a status is read, so checks go through status() and not the stored field.
 * Polling and redeeming share checkedSession, which demands the poll token handed out at creation.
 */
#include "devserver/dev_routes.h"
#include "devserver/dev_server.h"
#include "devserver/qr_sessions.h"

#include <QDateTime>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

namespace json = boost::json;

namespace DevQrSessions {

using DevData::str;
using DevData::text;

namespace {

// Each word adds 16 hex digits, padded with zeros so the length is fixed: two words give 32
// characters.
QString randomHexWords(int words)
{
    QString out;
    for (int i = 0; i < words; ++i) {
        out += QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), 16, 16,
                                        QLatin1Char('0'));
    }
    return out;
}

// Reads through status(), so a session whose time has run out counts as expired here even if its
// stored status still says pending.
bool isPending(json::object &session)
{
    return DevQrSessions::status(session) == QLatin1String("pending");
}

DevReply statusReply(json::object &session)
{
    json::object answer;
    answer["session_id"] = session.at("id");
    answer["status"] = str(DevQrSessions::status(session));
    answer["expires_at"] = session.at("expires_at");
    return DevReply::json(answer);
}

// The session of the request's {id} when the poll token matches; else the refusal.
json::object *checkedSession(DevServer &server, const DevRequest &r, const QString &pollToken,
                             std::optional<DevReply> &refusal)
{
    // An unknown id is answered with 404 before the token is looked at. On a null return the
    // refusal is always set, and callers rely on that when they dereference it.
    json::object *session = DevQrSessions::find(server, r.params.value(QStringLiteral("id")));
    if (!session) {
        refusal = DevReply::error(404, QStringLiteral("This QR sign-in session does not exist."));
        return nullptr;
    }
    // An empty token is refused outright, so it cannot match a session whose stored token reads as
    // empty.
    if (pollToken.isEmpty() || pollToken != text(*session, "poll_token")) {
        refusal = DevReply::error(403, QStringLiteral("The poll token is invalid."));
        return nullptr;
    }
    return session;
}

} // namespace

// The pointer leads into the collection's array. Adding a session may move the elements, so look
// the session up again instead of holding the pointer.
json::object *find(DevServer &server, const QString &sessionId)
{
    for (json::value &item : server.collection("qr_sessions")) {
        if (item.is_object() && text(item.as_object(), "id") == sessionId) {
            return &item.as_object();
        }
    }
    return nullptr;
}

json::object *latest(DevServer &server)
{
    json::array &all = server.collection("qr_sessions");
    return all.empty() || !all.back().is_object() ? nullptr : &all.back().as_object();
}

// Despite reading like a getter, this writes: a pending session at or past its expiry is stored as
// expired on the first look. Other states are returned untouched, and an unreadable expiry date
// leaves the session pending.
QString status(json::object &session)
{
    QString current = text(session, "status");
    if (current == QLatin1String("pending")) {
        const QDateTime expiresAt = QDateTime::fromString(text(session, "expires_at"), Qt::ISODate);
        if (expiresAt.isValid() && expiresAt <= QDateTime::currentDateTimeUtc()) {
            current = QStringLiteral("expired");
            session["status"] = "expired";
        }
    }
    return current;
}

bool approve(DevServer &server, const QString &sessionId, qint64 userId)
{
    // All checks come before the first write, so a refused approval leaves the user unset. The
    // user must exist at this moment, and is looked up again when the session is redeemed.
    json::object *session = find(server, sessionId);
    if (!session || !isPending(*session) || !server.user(userId)) {
        return false;
    }
    (*session)["status"] = "approved";
    (*session)["user_id"] = userId;
    return true;
}

bool deny(DevServer &server, const QString &sessionId)
{
    json::object *session = find(server, sessionId);
    if (!session || !isPending(*session)) {
        return false;
    }
    (*session)["status"] = "denied";
    return true;
}

bool expire(DevServer &server, const QString &sessionId)
{
    // Moves the expiry one second into the past as well as setting the status, so that a poll
    // reports a date that agrees with it.
    json::object *session = find(server, sessionId);
    if (!session || !isPending(*session)) {
        return false;
    }
    (*session)["expires_at"] =
        str(QDateTime::currentDateTimeUtc().addSecs(-1).toString(Qt::ISODate));
    (*session)["status"] = "expired";
    return true;
}

} // namespace DevQrSessions

// The QR sign-in sessions: the desktop creates one, shows its payload as a QR code, polls
// it with the session's poll token and redeems it for a bearer token once the phone has
// approved it.
void registerQrRoutes(DevServer &server)
{
    using namespace DevQrSessions;

    server.route(
        QStringLiteral("POST"), QStringLiteral("/api/auth/qr-sessions"),
        [&server](DevRequest &r) {
            const json::object body = r.json();
            const QString id = QStringLiteral("qrs_") + randomHexWords(1);
            json::object session;
            session["id"] = str(id);
            session["poll_token"] = str(randomHexWords(2));
            // The payload holds the session id and a key but not the poll token, so the scanned
            // text alone is not enough to poll or redeem.
            session["qr_payload"] = str(
                QStringLiteral("varnel://qr-login?session=%1&key=%2").arg(id, randomHexWords(1)));
            session["status"] = "pending";
            session["expires_at"] = str(QDateTime::currentDateTimeUtc()
                                            .addSecs(DevQrSessions::kLifetimeSeconds)
                                            .toString(Qt::ISODate));
            session["device_name"] = str(text(body, "device_name"));
            session["platform"] = str(text(body, "platform"));
            session["client_type"] = str(text(body, "client_type"));
            session["user_id"] = nullptr;
            // Stores a copy; the local object is still read for the answer below.
            server.collection("qr_sessions").push_back(session);

            if (server.demoMode) {
                // The timer captures the id and not a pointer, since the array may have moved by
                // then. If the session was denied or has expired in the meantime, approve()
                // returns false and changes nothing.
                QPointer<DevServer> guard(&server);
                QTimer::singleShot(DevQrSessions::kDemoApprovalMs, &server, [guard, id] {
                    if (guard) {
                        DevQrSessions::approve(*guard, id, guard->demoApprovalUserId);
                    }
                });
            }

            json::object answer;
            answer["session_id"] = session["id"];
            answer["poll_token"] = session["poll_token"];
            answer["qr_payload"] = session["qr_payload"];
            answer["expires_at"] = session["expires_at"];
            answer["status"] = "pending";
            return DevReply::json(answer, 201);
        },
        false);

    server.route(
        QStringLiteral("GET"), QStringLiteral("/api/auth/qr-sessions/{id}"),
        [&server](DevRequest &r) {
            std::optional<DevReply> refusal;
            json::object *session =
                checkedSession(server, r, r.queryValue(QStringLiteral("poll_token")), refusal);
            // The refusal is dereferenced only when there is no session, the case in which
            // checkedSession has filled it.
            return session ? statusReply(*session) : *refusal;
        },
        false);

    server.route(
        QStringLiteral("POST"), QStringLiteral("/api/auth/qr-sessions/{id}/redeem"),
        [&server](DevRequest &r) {
            const json::object body = r.json();
            std::optional<DevReply> refusal;
            json::object *session = checkedSession(server, r, text(body, "poll_token"), refusal);
            if (!session) {
                return *refusal;
            }
            // A consumed session is told apart first to give its own message; pending, denied and
            // expired ones share the second answer.
            const QString current = DevQrSessions::status(*session);
            if (current == QLatin1String("consumed")) {
                return DevReply::error(409, QStringLiteral("This QR code has already been used."));
            }
            if (current != QLatin1String("approved")) {
                return DevReply::error(
                    409, QStringLiteral("This QR code has not been approved on a phone."));
            }
            // The account may have been removed between approval and redemption. This is checked
            // before the session is consumed, so a failure here leaves it approved.
            const std::optional<qint64> userId = DevData::integer(*session, "user_id");
            if (!userId || !server.user(*userId)) {
                return DevReply::error(409, QStringLiteral("The approving account is gone."));
            }
            (*session)["status"] = "consumed";
            if (const json::value *remember = body.if_contains("remember_device")) {
                (*session)["remember_device"] = *remember;
            }
            // The session is already marked consumed at this point, so a second redeem with the
            // same poll token gets 409 and no further token.
            json::object answer;
            answer["token"] = str(server.issueToken(*userId));
            answer["user"] = DevData::publicUser(*server.user(*userId));
            return DevReply::json(answer);
        },
        false);
}
