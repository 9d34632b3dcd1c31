/*
 * Lets staff change a user's role or business type, or act as that user, each after a dialog that
 * asks for a reason. The first two only fill in a ChoiceAction and share runChoiceAction, which
 * sends the request while the dialog is open, then shows the result and reloads the console.
 * Impersonation has its own dialog with a code field, and its answer is handed to the application
 * state. The screen can disappear during a wait, so the coroutines hold it in a QPointer and test
 * it before using it again.
 */
#include "features/admin/admin_user_actions.h"

#include "base/errors.h"
#include "base/tasks.h"
#include "core/api/api_client.h"
#include "core/state/app_state.h"
#include "features/admin/admin_dialogs.h"
#include "features/admin/admin_page.h"
#include "features/admin/admin_requests.h"
#include "features/admin/admin_rules.h"
#include "features/admin/admin_screen.h"
#include "ui/button.h"
#include "ui/dialog_card.h"
#include "ui/form_dialog.h"
#include "ui/overlay_host.h"
#include "ui/text_field.h"
#include "ui/text_label.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPointer>

namespace Admin {

QStringList staffRoles()
{
    return {QStringLiteral("super_admin"), QStringLiteral("support_admin"),
            QStringLiteral("verification_admin"), QStringLiteral("finance_admin"),
            QStringLiteral("read_only_admin")};
}

QString initialAdminRole(const UserProfile &user)
{
    // A stored but empty role counts as none. Another role is returned as it is, even when
    // staffRoles() does not list it.
    if (user.adminRole && !user.adminRole->isEmpty()) {
        return *user.adminRole;
    }
    return QStringLiteral("support_admin");
}

QStringList businessTypes()
{
    return {QStringLiteral("transport_company"), QStringLiteral("freight_forwarder")};
}

QString initialUserType(const UserProfile &user)
{
    // An empty or unknown type also ends up as "transport_company", so the result is one of
    // businessTypes().
    return user.userType == QLatin1String("freight_forwarder")
               ? user.userType
               : QStringLiteral("transport_company");
}

bool roleReasonAccepted(const QString &reason)
{
    // Trimming comes first: "  ok  " counts as 2 and is refused, "fraud" counts as 5 and passes.
    // The dialog's minimumLength in runChoiceAction holds the same limit, so the two must change
    // together.
    return reason.trimmed().size() >= 5;
}

bool impersonationReady(const QString &reason, const QString &code)
{
    // The code is only tested for being blank; its length and digits are not looked at here.
    return reason.trimmed().size() >= 10 && !code.trimmed().isEmpty();
}

Json::Object adminRoleBody(const QString &role, const QString &reason)
{
    Json::Object body;
    body["admin_role"] = Json::fromQString(role);
    // Trimmed just as roleReasonAccepted counts it, so the text sent has the length that was
    // checked.
    body["reason"] = Json::fromQString(reason.trimmed());
    body["confirmed"] = true;
    return body;
}

Json::Object userTypeBody(const QString &type, const QString &reason)
{
    Json::Object body;
    body["user_type"] = Json::fromQString(type);
    body["reason"] = Json::fromQString(reason.trimmed());
    return body;
}

Json::Object impersonationBody(const QString &reason, const QString &code)
{
    Json::Object body;
    body["reason"] = Json::fromQString(reason.trimmed());
    body["two_factor_code"] = Json::fromQString(code.trimmed());
    return body;
}

} // namespace Admin

namespace {

QList<std::pair<QString, QString>> humanizedChoices(const QStringList &codes)
{
    QList<std::pair<QString, QString>> out;
    for (const QString &code : codes) {
        // The code stays first in the pair because it is what the request body needs; the sentence
        // is only for reading.
        out.append({code, Admin::codeAsSentence(code)});
    }
    return out;
}

// The staff role and business type share their shape: a drop-down and a reason, then one
// request whose "message" (or the fallback) is shown before the console reloads.
struct ChoiceAction
{
    QString title;
    QString choiceLabel;
    QStringList codes;
    QString initial;
    QString verb;
    // Goes to AdminRequests::changeUser together with the verb: "admin-role" with POST,
    // "user-type" with PUT.
    QString segment;
    std::function<Json::Object(const QString &choice, const QString &reason)> body;
    QString done;
};

// The parameters are taken by value because the coroutine runs on across waits, when the caller's
// own objects may be gone. A user with id 0 ends it before a dialog opens.
QCoro::Task<void> runChoiceAction(QPointer<AdminScreen> screen, UserProfile user,
                                  ChoiceAction action)
{
    if (!screen || user.id == 0) {
        co_return;
    }
    AdminReasonConfig config;
    config.title = action.title;
    config.label = QStringLiteral("Reason");
    config.minLines = 3;
    config.maxLines = 5;
    config.width = 460;
    config.minimumLength = 5;
    config.choiceLabel = action.choiceLabel;
    config.choices = humanizedChoices(action.codes);
    config.initialChoice = action.initial;
    // Fetched before the wait, so the callback reaches the client without going through the
    // screen.
    ApiClient *api = &screen->state().api();
    // The callback can only return a bool, so the server's message travels through this shared
    // slot. It is written while the dialog is open and read after the dialog has closed.
    auto message = std::make_shared<std::optional<QString>>();
    QCoro::Task<std::optional<AdminReasonAnswer>> asking =
        askAdminReason(screen, config,
                       [api, user, action, message](AdminReasonAnswer answer) -> QCoro::Task<bool> {
                           // Checked again before sending: a reason that is too short returns
                           // false and no request goes out.
                           if (!Admin::roleReasonAccepted(answer.text)) {
                               co_return false;
                           }
                           QCoro::Task<std::optional<QString>> request =
                               AdminRequests::changeUser(*api, user, action.segment, action.verb,
                                                         action.body(answer.choice, answer.text));
                           *message = co_await std::move(request);
                           co_return true;
                       });
    const std::optional<AdminReasonAnswer> answer = co_await std::move(asking);
    // Covers a dialog closed without an answer and a screen that went away. In the second case the
    // change may already have been made on the server; only the message and the reload are
    // skipped.
    if (!screen || !answer) {
        co_return;
    }
    showAdminSnack(screen, message->value_or(action.done));
    QCoro::Task<void> reloading = screen->load();
    co_await std::move(reloading);
}

} // namespace

QCoro::Task<std::optional<Json::Object>> askImpersonation(QWidget *context, ApiClient &api,
                                                          UserProfile user)
{
    auto *card = new FormDialog(QStringLiteral("Log in as ") + user.name);
    card->setObjectName(QStringLiteral("admin-impersonation-dialog"));
    card->setContentWidth(460);
    card->errorLabel()->setObjectName(QStringLiteral("admin-impersonation-failure"));
    card->setMessage(QStringLiteral("This creates a fully audited session for 30 minutes. A "
                                    "banner remains visible until you return to the "
                                    "administrator account."));
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *reason = new TextField(QStringLiteral("Reason (minimum 10 characters)"));
    reason->setObjectName(QStringLiteral("admin-impersonation-reason"));
    reason->setMultiLine(3, 5);
    layout->addWidget(reason);
    auto *code = new TextField(QStringLiteral("Administrator 2FA code"));
    code->setObjectName(QStringLiteral("admin-impersonation-code"));
    code->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    layout->addWidget(code);
    card->setBody(body);
    card->watch(reason);
    card->watch(code);
    card->addCancelAction(QStringLiteral("Cancel"))
        ->setObjectName(QStringLiteral("admin-impersonation-cancel"));
    // Pressed too early, "Start session" does nothing and says nothing.
    card->setCheck([reason, code]() -> std::optional<QString> {
        if (!Admin::impersonationReady(reason->text(), code->text())) {
            // An empty text still blocks the submit, while nullopt lets it through.
            return QString();
        }
        return std::nullopt;
    });
    // Shared between the submit action, which stores the server's reply, and this coroutine, which
    // reads it once the dialog has closed.
    auto answer = std::make_shared<std::optional<Json::Object>>();
    ApiClient *client = &api;
    card->addSubmitAction(
            QStringLiteral("Start session"), Button::Kind::filled, QStringLiteral("started"),
            [client, user, reason, code, answer]() -> QCoro::Task<void> {
                // When the request throws, the slot stays empty and the exception passes on to the
                // dialog, which keeps the typed text.
                QCoro::Task<Json::Object> request = AdminRequests::impersonate(
                    *client, user, Admin::impersonationBody(reason->text(), code->text()));
                *answer = co_await std::move(request);
            })
        ->setObjectName(QStringLiteral("admin-impersonation-start"));
    QCoro::Task<QVariant> answering = card->exec(context, card->preferredWidth());
    const QVariant closed = co_await std::move(answering);
    // An invalid result means the dialog closed without a started session, so there is no reply to
    // return.
    if (!closed.isValid()) {
        co_return std::nullopt;
    }
    co_return *answer;
}

QCoro::Task<void> assignAdminRole(AdminScreen &screen, UserProfile user)
{
    ChoiceAction action;
    action.title = QStringLiteral("Set admin role for ") + user.name;
    action.choiceLabel = QStringLiteral("Admin role");
    action.codes = Admin::staffRoles();
    action.initial = Admin::initialAdminRole(user);
    action.verb = QStringLiteral("POST");
    action.segment = QStringLiteral("admin-role");
    action.body = [](const QString &role, const QString &reason) {
        return Admin::adminRoleBody(role, reason);
    };
    action.done = QStringLiteral("Role updated.");
    // The user is moved only here, after the title and the first choice have been read from it.
    QCoro::Task<void> running = runChoiceAction(&screen, std::move(user), std::move(action));
    co_await std::move(running);
}

// Works like assignAdminRole but with PUT, and its body carries no "confirmed" flag.
QCoro::Task<void> changeUserType(AdminScreen &screen, UserProfile user)
{
    ChoiceAction action;
    action.title = QStringLiteral("Set business type for ") + user.name;
    action.choiceLabel = QStringLiteral("Business type");
    action.codes = Admin::businessTypes();
    action.initial = Admin::initialUserType(user);
    action.verb = QStringLiteral("PUT");
    action.segment = QStringLiteral("user-type");
    action.body = [](const QString &type, const QString &reason) {
        return Admin::userTypeBody(type, reason);
    };
    action.done = QStringLiteral("Business type updated.");
    QCoro::Task<void> running = runChoiceAction(&screen, std::move(user), std::move(action));
    co_await std::move(running);
}

QCoro::Task<void> impersonateUser(AdminScreen &screen, UserProfile user)
{
    // The reference must not be used after a wait, since the screen may have been deleted by then;
    // self shows whether it still exists.
    QPointer<AdminScreen> self(&screen);
    // A failed switch can end after the shell has already left the console: its text then
    // goes to the window's snack bar.
    QPointer<QWidget> window(screen.window());
    if (user.id == 0) {
        co_return;
    }
    AppState &state = screen.state();
    QCoro::Task<std::optional<Json::Object>> asking = askImpersonation(&screen, state.api(), user);
    const std::optional<Json::Object> answer = co_await std::move(asking);
    if (!self || !answer) {
        co_return;
    }
    // The store checks the answer before it changes anything, and puts the staff member's
    // session back when a later step fails.
    QCoro::Task<void> switching = state.beginImpersonation(*answer);
    const Outcome<void> switched = co_await attempt(self.data(), std::move(switching));
    if (!switched.failed()) {
        // Success shows nothing here, as the shell's banner already tells that the switch took
        // place.
        co_return;
    }
    // If the screen is still there the error appears on it, otherwise on the window, provided that
    // one still exists.
    if (!switched.gone()) {
        showAdminSnack(self, switched.error());
    } else if (window) {
        showAdminSnack(window, switched.error());
    }
}

// The handlers drop the task they get back. A QCoro coroutine starts at once and runs on without
// its task object, which is why the three actions take their own copy of the user instead of the
// handler's reference.
void installAdminUserActions(AdminScreen &screen)
{
    AdminScreen *s = &screen;
    screen.setUserActionHandler(QStringLiteral("admin_role"),
                                [s](const UserProfile &user) { assignAdminRole(*s, user); });
    screen.setUserActionHandler(QStringLiteral("user_type"),
                                [s](const UserProfile &user) { changeUserType(*s, user); });
    screen.setUserActionHandler(QStringLiteral("impersonate"),
                                [s](const UserProfile &user) { impersonateUser(*s, user); });
}
