#pragma once

// The QR sign-in sessions of the stand-in server, kept in its data under "qr_sessions".
// The routes (qr_routes.cpp) create, poll and redeem them; the phone's side of the flow
// (approving or denying a scanned code) and the passing of time are played by tests and
// by the demo mode through these functions.

#include <QString>
#include <boost/json.hpp>

class DevServer;

namespace DevQrSessions {

// How long a new session can be approved.
inline constexpr int kLifetimeSeconds = 300;
// In demo mode a new session is approved as the demo user after this delay.
inline constexpr int kDemoApprovalMs = 3000;
inline constexpr qint64 kDemoUserId = 1;

// The session by id, or nullptr.
boost::json::object *find(DevServer &server, const QString &sessionId);
// The session created last, or nullptr.
boost::json::object *latest(DevServer &server);

// The phone confirms a pending session as the user. False when the session is unknown,
// not pending or expired.
bool approve(DevServer &server, const QString &sessionId, qint64 userId);
// The phone turns a pending session down.
bool deny(DevServer &server, const QString &sessionId);
// Lets a pending session run out at once.
bool expire(DevServer &server, const QString &sessionId);

// The session's status now: a pending session past its expiry becomes "expired".
QString status(boost::json::object &session);

} // namespace DevQrSessions
