/*
 * Builds the plan catalogue tab of the admin console and the dialog that edits one plan. Stored
 * plans reach the cards through the tab's list setup, and a click on "New plan" or on a card
 * starts a detached coroutine that opens the dialog. On Save the dialog gathers its widgets into a
 * form of plain texts, lets the plan rules turn that into a JSON body or a refusal, and passes an
 * accepted body to the send function set beforehand. After a successful save the tab reloads, so
 * the cards show the server's data rather than the typed text. The tab may vanish while the dialog
 * is open, so it is held by a guarded pointer and tested again after the wait.
 */
#include "features/admin/admin_plans_tab.h"

#include "core/state/app_state.h"
#include "features/admin/admin_page.h"
#include "features/admin/admin_requests.h"
#include "features/admin/admin_screen.h"
#include "ui/button.h"
#include "ui/dropdown_field.h"
#include "ui/icon.h"
#include "ui/icon_button.h"
#include "ui/overlay_host.h"
#include "ui/switch.h"
#include "ui/text_field.h"
#include "ui/text_label.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPointer>

namespace {

constexpr int kDialogWidth = 620;

// Makes a one-line field without a parent; it gets one when its layout is installed on the
// dialog's body widget.
TextField *field(const QString &label, const QString &name, const QString &text)
{
    auto *f = new TextField(label);
    f->setObjectName(name);
    f->setText(text);
    return f;
}

// Callers drop the returned task and let it run on, so the plan is taken by value: a reference
// into the list could dangle while the dialog is open. The ApiClient is a plain pointer and must
// outlive the dialog and its request.
QCoro::Task<void> editPlan(QPointer<AdminListTab> tab, ApiClient *api,
                           std::optional<SubscriptionPlan> plan)
{
    if (!tab) {
        co_return;
    }
    // Settled before any dialog is built, so nobody fills in a form that has no address to go to.
    // An empty optional as plan means a new one.
    const std::optional<Admin::PlanRequest> request = Admin::planRequest(plan);
    if (!request) {
        showAdminSnack(tab, QStringLiteral("This plan has no id."));
        co_return;
    }
    auto *dialog = new AdminPlanDialog(plan);
    const Admin::PlanRequest target = *request;
    // The lambda is not a coroutine itself. It hands its target by value to savePlan, whose frame
    // then keeps its own copy, so a running request does not depend on the captures.
    dialog->setSend([api, target](Json::Object body) {
        return AdminRequests::savePlan(*api, target, std::move(body));
    });
    // The dialog belongs to the tab: when the console discards the tab, it closes unsent.
    QObject::connect(tab, &QObject::destroyed, dialog, [dialog] { dialog->close(); });
    QCoro::Task<bool> showing = dialog->run(tab, kDialogWidth);
    const bool saved = co_await std::move(showing);
    // The guard is read a second time because the wait can last as long as the user likes: the tab
    // tested at the start may have been destroyed since, and reload() would then run on a dead
    // object.
    if (!saved || !tab) {
        co_return;
    }
    // The plan is stored; a failing reload shows as the list's error.
    QCoro::Task<void> reloading = tab->reload();
    co_await std::move(reloading);
}

} // namespace

AdminPlanCard::AdminPlanCard(QWidget *parent)
    : AdminCardOf(new Icon(QStringLiteral("workspace_premium"), 28), QStringLiteral("Edit plan"),
                  parent)
{
    setObjectName(QStringLiteral("admin-plan-card"));
    // The cast holds because the constructor above passes an Icon as the leading widget. Whoever
    // changes that argument must change this line too.
    _icon = static_cast<Icon *>(leading());
    // The menu button wears a pencil because it opens no menu here: makePlansTab treats the "menu"
    // action just like "open".
    menuButton()->setIcon(QStringLiteral("edit"));
    line(0)->setColorRole(ColorRole::onSurfaceVariant);
}

// Sets each plan-dependent part on every call, in the active and the inactive case alike, so a
// card bound to a second plan keeps no icon, colour, text or chip of the first.
void AdminPlanCard::bind(const SubscriptionPlan &plan)
{
    const Admin::PlanCardModel m = Admin::planCard(plan);
    setProperty("planId", plan.id.value_or(QString()));
    _icon->setName(m.active ? QStringLiteral("workspace_premium")
                            : QStringLiteral("pause_circle_outline"));
    // Theme roles rather than the console's fixed green, which is too dark on a dark surface.
    _icon->setColorRole(m.active ? ColorRole::primary : ColorRole::mutedText);
    title()->setText(m.title);
    setLines({m.subtitle});
    chips()->setChips({}, {});
}

// Fills all widgets first and connects their change signals last, so that loading the stored
// values cannot mark the dialog as changed. Keep that order when adding a field, and add the field
// to form() and to the signal loop as well.
AdminPlanDialog::AdminPlanDialog(const std::optional<SubscriptionPlan> &plan, QWidget *parent)
    : AdminFormDialog(plan ? QStringLiteral("Edit plan") : QStringLiteral("New plan"), parent)
{
    setObjectName(QStringLiteral("admin-plan-dialog"));
    const Admin::PlanForm f = Admin::planForm(plan);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(10);

    _code = field(QStringLiteral("Code"), QStringLiteral("admin-plan-code"), f.code);
    _name = field(QStringLiteral("Name"), QStringLiteral("admin-plan-name"), f.name);
    auto *names = new QHBoxLayout;
    names->setSpacing(10);
    names->addWidget(_code, 1);
    names->addWidget(_name, 1);
    column->addLayout(names);

    _description =
        field(QStringLiteral("Description"), QStringLiteral("admin-plan-description"), {});
    // The text is set only after the switch to several lines, so that a description with line
    // breaks goes into the multi-line editor.
    _description->setMultiLine(1, 3);
    _description->setText(f.description);
    column->addWidget(_description);

    _price = field(QStringLiteral("Price"), QStringLiteral("admin-plan-price"), f.price);
    // The hint only suggests a keyboard to the input method and rejects nothing; letters can still
    // be typed or pasted. Whether the text is a number is decided in planSave().
    _price->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    _currency =
        field(QStringLiteral("Currency"), QStringLiteral("admin-plan-currency"), f.currency);
    _currency->setFixedWidth(110);
    _interval = new DropdownField(QStringLiteral("Billing interval"));
    _interval->setObjectName(QStringLiteral("admin-plan-interval"));
    // The options are in place before setValue(), so the stored interval has an entry to match.
    _interval->setOptions({{QStringLiteral("month"), QStringLiteral("month"), {}, true},
                           {QStringLiteral("year"), QStringLiteral("year"), {}, true}});
    _interval->setValue(f.interval);
    auto *money = new QHBoxLayout;
    money->setSpacing(10);
    money->addWidget(_price, 1);
    money->addWidget(_currency, 0, Qt::AlignTop);
    money->addWidget(_interval, 1, Qt::AlignTop);
    column->addLayout(money);

    _stripe = field(QStringLiteral("Stripe price ID"), QStringLiteral("admin-plan-stripe"),
                    f.stripePrice);
    column->addWidget(_stripe);

    _limits = field(QStringLiteral("Limits (one key=value per line)"),
                    QStringLiteral("admin-plan-limits"), {});
    _limits->setMultiLine(3, 6);
    // Set after setMultiLine() for the same reason as the description. Here the breaks carry
    // meaning: parsePlanLimits() reads one pair from each line, so "members=5" and "loads=20" must
    // stay on two lines.
    _limits->setText(f.limits);
    _limits->setHelperText(
        QStringLiteral("Common keys: members, loads, vehicles, active_campaigns"));
    column->addWidget(_limits);

    _entitlements = field(QStringLiteral("Entitlements (comma separated)"),
                          QStringLiteral("admin-plan-entitlements"), f.entitlements);
    _entitlements->setHelperText(
        QStringLiteral("Use sponsored_posts for paid-from-balance campaigns."));
    column->addWidget(_entitlements);

    _color = new AdminColorField(QStringLiteral("Plan highlight color"));
    _color->setObjectName(QStringLiteral("admin-plan-color"));
    _color->setText(f.highlightColor);
    _color->setHelperText(QStringLiteral("Hex color for this plan card, for example #F59E0B"));
    column->addWidget(_color);

    _sort = field(QStringLiteral("Sort order"), QStringLiteral("admin-plan-sort"), f.sortOrder);
    _sort->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    _active = new Switch;
    _active->setObjectName(QStringLiteral("admin-plan-active"));
    _active->setAccessibleName(QStringLiteral("Active"));
    _active->setChecked(f.active);
    auto *activeLabel = new TextLabel(QStringLiteral("Active"), TextRole::bodyLarge);
    auto *last = new QHBoxLayout;
    last->setSpacing(10);
    last->addWidget(_sort, 1, Qt::AlignTop);
    auto *activeRow = new QHBoxLayout;
    activeRow->setContentsMargins(8, 12, 0, 0);
    activeRow->addWidget(activeLabel, 1);
    activeRow->addWidget(_active);
    last->addLayout(activeRow, 1);
    column->addLayout(last);
    setBody(body);
    saveButton()->setObjectName(QStringLiteral("admin-plan-save"));
    // One-line fields show the start of a long text, not its end.
    for (TextField *line : {_code, _name, _price, _currency, _stripe, _entitlements,
                            static_cast<TextField *>(_color), _sort}) {
        line->lineEdit()->setCursorPosition(0);
    }

    for (TextField *edit : {_code, _name, _description, _price, _currency, _stripe, _limits,
                            _entitlements, static_cast<TextField *>(_color), _sort}) {
        connect(edit, &TextField::textEdited, this, [this] { markChanged(); });
    }
    // Only these two fields get error texts from body(). An edit clears the field's own error at
    // once, without waiting for the next Save.
    for (TextField *edit : {_price, _sort}) {
        connect(edit, &TextField::textEdited, edit, [edit] { edit->setErrorText({}); });
    }
    connect(_interval, &DropdownField::valueChanged, this, [this] { markChanged(); });
    connect(_active, &Switch::toggled, this, [this] { markChanged(); });
}

// Returns the texts exactly as typed, without trimming or parsing, which is left to planSave().
Admin::PlanForm AdminPlanDialog::form() const
{
    Admin::PlanForm f;
    f.code = _code->text();
    f.name = _name->text();
    f.description = _description->text();
    f.price = _price->text();
    f.currency = _currency->text();
    f.interval = _interval->value();
    f.stripePrice = _stripe->text();
    f.limits = _limits->text();
    f.entitlements = _entitlements->text();
    f.highlightColor = _color->text();
    f.sortOrder = _sort->text();
    f.active = _active->isChecked();
    return f;
}

// Turns the form into the request body, or returns nothing so that no request is made. For
// example, a price of "abc" gives badNumber with a price error: the text appears at the price
// field and the result is nullopt.
std::optional<Json::Object> AdminPlanDialog::body()
{
    Admin::PlanSave save = planSave(form());
    // Both errors are written on every attempt, so an empty one also clears what an earlier
    // attempt left behind.
    _price->setErrorText(save.priceError);
    _sort->setErrorText(save.sortOrderError);
    if (save.problem == Admin::PlanSave::Problem::badColor) {
        showAdminSnack(this, QString::fromLatin1(Admin::kPlanColorMessage));
    }
    if (!save.ok()) {
        return std::nullopt;
    }
    // The explicit move is needed to avoid a copy, since a member of a local variable is not moved
    // implicitly on return.
    return std::move(save.body);
}

// The callbacks capture the ApiClient pointer and not the screen, so the client must live as long
// as the tab. The tab is created without a parent, and the caller has to give it one.
AdminListTab *makePlansTab(AdminScreen &screen)
{
    ApiClient *api = &screen.state().api();
    AdminListSetup<SubscriptionPlan> setup;
    setup.name = QStringLiteral("admin-plans");
    setup.path = AdminRequests::plansPath();
    setup.refreshTooltip = QStringLiteral("Refresh");
    setup.refreshDisabledWhileLoading = true;
    setup.countText = [](int n) {
        return QString::number(n) + QStringLiteral(" subscription plans");
    };
    setup.emptyText = QStringLiteral("No plans configured.");
    setup.errorStyle = AdminLoadablePage::ErrorStyle::textOnly;
    setup.rowId = [](const SubscriptionPlan &plan) { return plan.id.value_or(QString()); };
    setup.createCard = [](QWidget *parent) { return new AdminPlanCard(parent); };
    setup.estimatedRowHeight = 120;
    setup.spacing = 10;
    setup.createTools = [api](AdminListTab *tab) {
        auto *create = new Button(QStringLiteral("New plan"), Button::Kind::filled);
        create->setObjectName(QStringLiteral("admin-plans-new"));
        create->setIcon(QStringLiteral("add"));
        QPointer<AdminListTab> guard(tab);
        // The tab is the connection's context, so the click is disconnected when the tab dies. The
        // guard covers the time after the click, while editPlan() is suspended.
        QObject::connect(create, &Button::clicked, tab,
                         [guard, api] { editPlan(guard, api, std::nullopt); });
        return QList<QWidget *>{create};
    };
    setup.onAction = [api](const QString &id, const SubscriptionPlan &plan, QWidget *,
                           AdminListTab *tab) {
        if (id == QLatin1String("open") || id == QLatin1String("menu")) {
            // The plan reference is copied into editPlan()'s parameter here, so a reload that
            // replaces the rows cannot change the plan being edited.
            editPlan(QPointer<AdminListTab>(tab), api, plan);
        }
    };
    auto *tab = new AdminListTab(*api, setup);
    // The first load starts here. The dropped task does not cancel it, as QCoro tasks start at
    // once and run on without their handle.
    tab->reload();
    return tab;
}

#include "moc_admin_plans_tab.cpp"
