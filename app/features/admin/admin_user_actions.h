#pragma once

// The users tab's three actions that change who a user is: the staff role, the business
// type and acting as the user. Each asks in a modal dialog with a mandatory reason.
//
// Staff role and business type send their request once the dialog is confirmed, show the
// server's "message" (or their own) and reload the console. "Log in as user" sends the
// impersonation request from its dialog, which stays open with what was typed when the
// server refuses; the answer goes to AppState::beginImpersonation, which switches the whole
// application to the user (the shell then shows its banner with "Return to admin").

#include "base/json.h"
#include "core/models/user_models.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <optional>

class AdminScreen;
class ApiClient;
class QWidget;

namespace Admin {

// The staff roles offered, in order.
QStringList staffRoles();
// The dialog's first choice: the user's role, or "support_admin" when the user has none.
QString initialAdminRole(const UserProfile &user);
// The business types offered, in order.
QStringList businessTypes();
// "freight_forwarder" for a freight forwarder, else "transport_company".
QString initialUserType(const UserProfile &user);
// Both dialogs' Confirm: a trimmed reason of at least 5 characters.
bool roleReasonAccepted(const QString &reason);
// "Start session": a trimmed reason of at least 10 characters and a code that is not blank.
bool impersonationReady(const QString &reason, const QString &code);

Json::Object adminRoleBody(const QString &role, const QString &reason);
Json::Object userTypeBody(const QString &type, const QString &reason);
Json::Object impersonationBody(const QString &reason, const QString &code);

} // namespace Admin

// Hooks the three actions into the screen's user menu.
void installAdminUserActions(AdminScreen &screen);

QCoro::Task<void> assignAdminRole(AdminScreen &screen, UserProfile user);
QCoro::Task<void> changeUserType(AdminScreen &screen, UserProfile user);
QCoro::Task<void> impersonateUser(AdminScreen &screen, UserProfile user);

// The impersonation dialog: sends the request with the typed reason and code and completes
// with the server's answer once it was accepted, or none when the dialog was closed.
QCoro::Task<std::optional<Json::Object>> askImpersonation(QWidget *context, ApiClient &api,
                                                          UserProfile user);
