#include "features/admin/admin_user_actions.h"

#include "core/api_client.h"
#include "core/app_state.h"
#include "core/errors.h"
#include "features/admin/admin_dialogs.h"
#include "features/admin/admin_page.h"
#include "features/admin/admin_rules.h"
#include "features/admin/admin_screen.h"
#include "ui/button.h"
#include "ui/dialog_card.h"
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
    return user.userType == QLatin1String("freight_forwarder")
               ? user.userType
               : QStringLiteral("transport_company");
}

bool roleReasonAccepted(const QString &reason)
{
    return reason.trimmed().size() >= 5;
}

bool impersonationReady(const QString &reason, const QString &code)
{
    return reason.trimmed().size() >= 10 && !code.trimmed().isEmpty();
}

Json::Object adminRoleBody(const QString &role, const QString &reason)
{
    Json::Object body;
    body["admin_role"] = Json::fromQString(role);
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

using namespace Admin;

namespace {

QList<std::pair<QString, QString>> humanizedChoices(const QStringList &codes)
{
    QList<std::pair<QString, QString>> out;
    for (const QString &code : codes) {
        out.append({code, humanize(code)});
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
    QString segment;
    std::function<Json::Object(const QString &choice, const QString &reason)> body;
    QString done;
};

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
    QCoro::Task<std::optional<AdminReasonAnswer>> asking = askAdminReason(screen, config);
    const std::optional<AdminReasonAnswer> answer = co_await std::move(asking);
    if (!screen || !answer || !roleReasonAccepted(answer->text)) {
        co_return;
    }
    ApiClient &api = screen->state().api();
    const QString path = Admin::userPath(user) + QLatin1Char('/') + action.segment;
    const Json::Object body = action.body(answer->choice, answer->text);
    QString failure;
    Json::Object reply;
    try {
        QCoro::Task<Json::Object> request =
            action.verb == QLatin1String("PUT") ? api.put(path, body) : api.post(path, body);
        reply = co_await std::move(request);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!screen) {
        co_return;
    }
    if (!failure.isEmpty()) {
        showAdminSnack(screen, failure);
        co_return;
    }
    const Json::Value *message = Json::find(reply, "message");
    showAdminSnack(screen,
                   message && !message->is_null() ? Json::textFormOf(*message) : action.done);
    QCoro::Task<void> reloading = screen->load();
    co_await std::move(reloading);
}

// The impersonation dialog's widgets.
struct ImpersonationForm
{
    QPointer<DialogCard> card;
    TextField *reason = nullptr;
    TextField *code = nullptr;
    TextLabel *failure = nullptr;
    Button *start = nullptr;
    QString path;
    bool sending = false;
    std::optional<Json::Object> answer;
};

QCoro::Task<void> sendImpersonation(std::shared_ptr<ImpersonationForm> form, ApiClient *api)
{
    // Pressed too early, "Start session" does nothing and says nothing.
    if (form->sending || !impersonationReady(form->reason->text(), form->code->text())) {
        co_return;
    }
    form->sending = true;
    form->start->setBusy(true);
    form->failure->setVisible(false);
    QString failure;
    Json::Object reply;
    try {
        QCoro::Task<Json::Object> request =
            api->post(form->path, impersonationBody(form->reason->text(), form->code->text()));
        reply = co_await std::move(request);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!form->card) {
        co_return;
    }
    form->sending = false;
    form->start->setBusy(false);
    if (failure.isEmpty()) {
        form->answer = std::move(reply);
        form->card->close(QStringLiteral("started"));
        co_return;
    }
    // The reason and the code stay for another try (a new code, usually).
    form->failure->setText(failure);
    form->failure->setVisible(true);
    showAdminSnack(form->card, failure);
}

} // namespace

QCoro::Task<std::optional<Json::Object>> askImpersonation(QWidget *context, ApiClient &api,
                                                          UserProfile user)
{
    auto form = std::make_shared<ImpersonationForm>();
    form->path = Admin::userPath(user) + QStringLiteral("/impersonate");
    auto *card = new DialogCard(QStringLiteral("Log in as ") + user.name);
    form->card = card;
    card->setObjectName(QStringLiteral("admin-impersonation-dialog"));
    card->setMinimumWidth(460);
    card->setMessage(QStringLiteral("This creates a fully audited session for 30 minutes. A "
                                    "banner remains visible until you return to the "
                                    "administrator account."));
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    form->reason = new TextField(QStringLiteral("Reason (minimum 10 characters)"));
    form->reason->setObjectName(QStringLiteral("admin-impersonation-reason"));
    form->reason->setMultiLine(3, 5);
    layout->addWidget(form->reason);
    form->code = new TextField(QStringLiteral("Administrator 2FA code"));
    form->code->setObjectName(QStringLiteral("admin-impersonation-code"));
    form->code->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    layout->addWidget(form->code);
    form->failure = makeDialogFailureLine(QStringLiteral("admin-impersonation-failure"));
    layout->addWidget(form->failure);
    card->setBody(body);
    card->addCancelAction(QStringLiteral("Cancel"))
        ->setObjectName(QStringLiteral("admin-impersonation-cancel"));
    form->start = card->addButton(QStringLiteral("Start session"), Button::Kind::filled);
    form->start->setObjectName(QStringLiteral("admin-impersonation-start"));

    OverlayEntry *entry = OverlayHost::of(context)->showDialog(card, true, 460 + 48);
    QPointer<OverlayEntry> guard(entry);
    const auto edited = [guard](const QString &) {
        if (guard) {
            guard->setDismissible(false);
        }
    };
    QObject::connect(form->reason, &TextField::textEdited, card, edited);
    QObject::connect(form->code, &TextField::textEdited, card, edited);
    ApiClient *client = &api;
    QObject::connect(form->start, &Button::clicked, card,
                     [form, client] { sendImpersonation(form, client); });
    QObject::connect(form->code, &TextField::submitted, card,
                     [form, client] { sendImpersonation(form, client); });
    QCoro::Task<QVariant> answering = entry->result();
    co_await std::move(answering);
    co_return form->answer;
}

QCoro::Task<void> assignAdminRole(AdminScreen &screen, UserProfile user)
{
    ChoiceAction action;
    action.title = QStringLiteral("Set admin role for ") + user.name;
    action.choiceLabel = QStringLiteral("Admin role");
    action.codes = staffRoles();
    action.initial = initialAdminRole(user);
    action.verb = QStringLiteral("POST");
    action.segment = QStringLiteral("admin-role");
    action.body = [](const QString &role, const QString &reason) {
        return adminRoleBody(role, reason);
    };
    action.done = QStringLiteral("Role updated.");
    QCoro::Task<void> running = runChoiceAction(&screen, std::move(user), std::move(action));
    co_await std::move(running);
}

QCoro::Task<void> changeUserType(AdminScreen &screen, UserProfile user)
{
    ChoiceAction action;
    action.title = QStringLiteral("Set business type for ") + user.name;
    action.choiceLabel = QStringLiteral("Business type");
    action.codes = businessTypes();
    action.initial = initialUserType(user);
    action.verb = QStringLiteral("PUT");
    action.segment = QStringLiteral("user-type");
    action.body = [](const QString &type, const QString &reason) {
        return userTypeBody(type, reason);
    };
    action.done = QStringLiteral("Business type updated.");
    QCoro::Task<void> running = runChoiceAction(&screen, std::move(user), std::move(action));
    co_await std::move(running);
}

QCoro::Task<void> impersonateUser(AdminScreen &screen, UserProfile user)
{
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
    QString failure;
    try {
        QCoro::Task<void> switching = state.beginImpersonation(*answer);
        co_await std::move(switching);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (failure.isEmpty()) {
        co_return;
    }
    if (self) {
        showAdminSnack(self, failure);
    } else if (window) {
        showAdminSnack(window, failure);
    }
}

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
