/*
 * Builds the widgets of the admin console's tabs: two dashboards, five record lists and the API
 * documentation. Each list factory fills an AdminListSetup whose onAction turns a card's action id
 * into a menu, a dialog or a request. Users, reports and audit rows come from the AdminScreen
 * through followFrameList, so actions on users and reports go back to the screen; companies and
 * verification documents are fetched by their own tab, which is reloaded after a successful
 * change. The actions run as coroutines that hold the screen, tab or anchor in QPointers, since
 * those can be destroyed while a dialog or request is pending, and they test the pointer again
 * before going on.
 */
#include "features/admin/admin_tabs.h"

#include "base/errors.h"
#include "base/tasks.h"
#include "core/state/app_state.h"
#include "features/admin/admin_cards.h"
#include "features/admin/admin_dashboard_tab.h"
#include "features/admin/admin_dialogs.h"
#include "features/admin/admin_list_tab.h"
#include "features/admin/admin_requests.h"
#include "features/admin/admin_screen.h"
#include "ui/bar_chart.h"
#include "ui/card.h"
#include "ui/icon.h"
#include "ui/icon_button.h"
#include "ui/linear_progress.h"
#include "ui/list_tile.h"
#include "ui/scroll_area.h"
#include "ui/status_pill.h"
#include "ui/surface.h"
#include "ui/text_label.h"
#include "ui/text_view.h"
#include "ui/virtual_list.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QFontDatabase>
#include <QPointer>

namespace {

// --- Dashboards ----------------------------------------------------------------------

QWidget *vertical(QList<QWidget *> children, int spacing = 0)
{
    // The layout is a QVBoxLayout, and the dashboard builders rely on it: they call this with an
    // empty list, cast the layout back and append their own widgets. Children are added in list
    // order and become children of the returned widget.
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(spacing);
    for (QWidget *child : children) {
        v->addWidget(child);
    }
    return w;
}

// Builds the card of open admin work from the tasks answer. The heading's icon and pill both
// follow total_urgent: 0 gives "ok" and a green icon, 3 gives "warning" and an amber one. The
// single tasks are not consulted for this, so the heading can warn even when the task list is
// empty.
QWidget *tasksPanel(const Json::Object &data)
{
    auto *card = new Card(Card::Kind::outlined);
    card->setObjectName(QStringLiteral("admin-tasks"));
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(16, 14, 16, 16);
    v->setSpacing(12);
    const qint64 urgent = Admin::number(data, "total_urgent");
    const QList<Json::Object> tasks = [&] {
        QList<Json::Object> out;
        // A missing "tasks" key, or one that holds something other than an array, leaves the list
        // empty, which ends in the "No task data available." text below rather than in an error.
        const Json::Value *list = Json::find(data, "tasks");
        if (list && list->is_array()) {
            for (const Json::Value &t : list->get_array()) {
                out.append(Admin::asMap(&t));
            }
        }
        return out;
    }();
    auto *head = new QHBoxLayout;
    auto *icon = new Icon(QStringLiteral("task_alt"), 24);
    icon->setColorRole(urgent < 1 ? ColorRole::consoleGreen : ColorRole::consoleAmber);
    auto *title = new TextLabel(QStringLiteral("Admin tasks"), TextRole::titleMedium);
    title->setWeight(QFont::Bold);
    const QString status = urgent < 1 ? QStringLiteral("ok") : QStringLiteral("warning");
    auto *badge = new StatusPill(Admin::codeAsSentence(status), Admin::statusColor(status));
    badge->setObjectName(QStringLiteral("admin-tasks-status"));
    head->addWidget(icon);
    head->addWidget(title, 1);
    head->addWidget(badge);
    v->addLayout(head);
    if (tasks.isEmpty()) {
        v->addWidget(new TextLabel(QStringLiteral("No task data available."), TextRole::bodyMedium,
                                   ColorRole::mutedText));
        // The early return still leaves a complete card with its heading, so the caller can add
        // the result without a test.
        return card;
    }
    auto *grid = new QWidget;
    auto *layout = new AdminGridLayout(&AdminGridLayout::taskColumns, grid);
    for (const Json::Object &task : tasks) {
        const qint64 count = Admin::number(task, "count");
        // Each task is coloured by its own count, apart from the heading: a count of 0 is grey, 1
        // or more is amber.
        const QColor color =
            Theme::instance().color(count < 1 ? ColorRole::consoleGrey : ColorRole::consoleAmber);
        auto *row = new Card(Card::Kind::outlined);
        row->setObjectName(QStringLiteral("admin-task"));
        row->setColorRole(ColorRole::surface);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(12, 10, 12, 10);
        h->setSpacing(12);
        auto *circle = new StatusPill(QString::number(count), color);
        circle->setFixedSize(40, 40);
        h->addWidget(circle, 0, Qt::AlignTop);
        auto *label = new TextLabel(Json::textOf(task, "label"), TextRole::bodyMedium);
        label->setWeight(QFont::Bold);
        label->setElided(true);
        auto *description = new TextLabel(Json::textOf(task, "description"), TextRole::bodySmall,
                                          ColorRole::mutedText);
        description->setWordWrap(true);
        // Caps a wrapped description at two lines plus 2 px of slack: with a line spacing of 17 px
        // the limit is 36 px. Longer text is cut off there, which keeps one wordy task from
        // stretching its grid row.
        description->setMaximumHeight(QFontMetrics(description->font()).lineSpacing() * 2 + 2);
        h->addWidget(vertical({label, description}, 2), 1);
        layout->addWidget(row);
    }
    v->addWidget(grid);
    return card;
}

// Lays out the overview answer (index 0) under the tasks answer (index 1). QList::value() returns
// a copy, or an empty object when the index is out of range; binding it to a const reference keeps
// that copy alive to the end of the function.
QWidget *buildOverview(const QList<Json::Object> &data)
{
    const Json::Object &o = data.value(0);
    const Json::Object &tasks = data.value(1);
    // Each metric points at a value inside o instead of holding it, so the grids have to be made
    // while o is alive, within this function. The text member stays empty here; the revenue metric
    // fills it in afterwards.
    const auto metric = [&o](const char *label, const char *key, const char *icon, bool urgent) {
        return AdminMetric{
            QString::fromLatin1(label), o.if_contains(key), QString::fromLatin1(icon), urgent, {}};
    };
    QWidget *content = vertical({});
    // This cast holds only because vertical() gives its widget a QVBoxLayout.
    auto *v = static_cast<QVBoxLayout *>(content->layout());
    v->addWidget(tasksPanel(tasks));
    v->addWidget(makeSectionHeading(QStringLiteral("Operational queues")));
    v->addWidget(makeMetricGrid(
        {metric("Pending verification", "pending_verifications", "verified_user", true),
         metric("Open support", "open_support_tickets", "support_agent", true),
         metric("Pending reports", "pending_reports", "flag", true),
         metric("Pending ads", "pending_advertisements", "campaign", true)}));
    v->addWidget(makeSectionHeading(QStringLiteral("Marketplace health")));
    v->addWidget(
        makeMetricGrid({metric("Users", "users", "people", false),
                        metric("Companies", "companies", "business", false),
                        metric("Active loads", "active_loads", "inventory_2", false),
                        metric("Active vehicles", "active_vehicles", "local_shipping", false)}));
    v->addWidget(makeSectionHeading(QStringLiteral("Commercial")));
    AdminMetric revenue = metric("Revenue this month", "monthly_revenue_cents", "payments", false);
    // The answer holds cents, so this metric gets a ready formatted text besides its raw value;
    // the counts have no text of their own.
    revenue.text = Admin::formatCents(o.if_contains("monthly_revenue_cents"));
    v->addWidget(makeMetricGrid(
        {metric("Active subscriptions", "active_subscriptions", "workspace_premium", false),
         revenue}));
    return content;
}

// Shows one row and one bar per entry, in the order of the object. It takes two passes: the total
// has to be known before the first bar can show its share.
QWidget *breakdownPanel(const QString &title, const QString &icon, const Json::Object &values)
{
    auto *card = new Card(Card::Kind::outlined);
    card->setObjectName(QStringLiteral("admin-breakdown"));
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(16, 14, 16, 14);
    v->setSpacing(6);
    auto *head = new QHBoxLayout;
    head->addWidget(new Icon(icon, 22));
    auto *t = new TextLabel(title, TextRole::titleMedium);
    t->setWeight(QFont::Bold);
    head->addWidget(t, 1);
    v->addLayout(head);
    qint64 total = 0;
    for (const auto &entry : values) {
        total += Admin::number(&entry.value());
    }
    // There is no return here: with no entries the loop below simply adds nothing after this text.
    if (values.empty()) {
        v->addWidget(new TextLabel(QStringLiteral("No data yet."), TextRole::bodyMedium,
                                   ColorRole::mutedText));
    }
    for (const auto &entry : values) {
        auto *row = new QHBoxLayout;
        auto *key = new TextLabel(Admin::codeAsSentence(Json::toQString(entry.key())),
                                  TextRole::bodyMedium);
        auto *value = new TextLabel(Json::textFormOf(entry.value()), TextRole::bodyMedium);
        value->setWeight(QFont::Bold);
        row->addWidget(key, 1);
        row->addWidget(value);
        v->addLayout(row);
        auto *bar = new LinearProgress;
        bar->setObjectName(QStringLiteral("admin-breakdown-bar"));
        // The bar shows the entry's share of the total: for counts 30 and 10 the total is 40 and
        // the bars stand at 0.75 and 0.25. When all counts are 0 the total is 0, and the test
        // keeps the division from being made, so the bars stay empty.
        bar->setValue(total > 0 ? double(Admin::number(&entry.value())) / double(total) : 0.0);
        v->addWidget(bar);
        v->addSpacing(10);
    }
    return card;
}

// Turns the statistics answer into totals, a chart and two breakdowns. The totals are not read
// from the answer: they are added up here from the same daily series that feeds the chart, so the
// figures and the bars agree.
QWidget *buildStatistics(const QList<Json::Object> &data)
{
    const Json::Object &d = data.value(0);
    const QList<Json::Object> series = Admin::objectList(d, "series");
    // Tells absent data from malformed data: a missing key gives an empty object, which
    // breakdownPanel shows as "No data yet.", while a value of another kind, such as an array,
    // throws a TypeError and no content is returned.
    const auto mapOf = [&d](const char *key) {
        const Json::Value *v = Json::find(d, key);
        if (v && !v->is_object()) {
            throw TypeError(QStringLiteral("\"%1\" is not an object.").arg(QLatin1String(key)));
        }
        return v ? Json::detachedCopy(v->get_object()) : Json::Object();
    };
    const Json::Object levels = mapOf("verification_levels");
    const Json::Object types = mapOf("users_by_type");
    // The sums are kept in named locals because AdminMetric takes a pointer to a value. Those
    // pointers are good only until this function returns, so the metrics must not be stored for
    // later use.
    const Json::Value users(Admin::sum(series, "users"));
    const Json::Value loads(Admin::sum(series, "loads"));
    const Json::Value vehicles(Admin::sum(series, "vehicles"));
    const Json::Value revenueCents(Admin::sum(series, "payments_cents"));

    QWidget *content = vertical({}, 12);
    auto *v = static_cast<QVBoxLayout *>(content->layout());
    // The same sum is given twice: as the raw value in cents and as the formatted text.
    AdminMetric revenue{QStringLiteral("Revenue, 30 days"), &revenueCents,
                        QStringLiteral("trending_up"), false, Admin::formatCents(&revenueCents)};
    v->addWidget(makeMetricGrid(
        {{QStringLiteral("New users, 30 days"), &users, QStringLiteral("person_add"), false, {}},
         {QStringLiteral("Loads posted, 30 days"),
          &loads,
          QStringLiteral("inventory_2"),
          false,
          {}},
         {QStringLiteral("Vehicles posted, 30 days"),
          &vehicles,
          QStringLiteral("local_shipping"),
          false,
          {}},
         revenue}));

    auto *chartCard = new Card(Card::Kind::outlined);
    chartCard->setObjectName(QStringLiteral("admin-activity"));
    auto *cv = new QVBoxLayout(chartCard);
    cv->setContentsMargins(16, 14, 16, 16);
    cv->setSpacing(8);
    auto *heading =
        new TextLabel(QStringLiteral("30-day marketplace activity"), TextRole::titleMedium);
    heading->setWeight(QFont::Bold);
    cv->addWidget(heading);
    auto *chart = new BarChart;
    chart->setObjectName(QStringLiteral("admin-activity-chart"));
    QList<double> u;
    QList<double> l;
    QList<double> ve;
    QStringList days;
    // One pass fills all four lists, so position i means the same day in the categories and in
    // each series. Skipping a day for just one of them would shift its bars against the dates.
    for (const Json::Object &day : series) {
        u.append(double(Admin::number(day, "users")));
        l.append(double(Admin::number(day, "loads")));
        ve.append(double(Admin::number(day, "vehicles")));
        // Drops the first five characters to shorten the axis labels: "2024-03-07" becomes
        // "03-07". The year is not shown.
        days.append(Json::textOf(day, "date").mid(5));
    }
    chart->setCategories(days);
    chart->setSeries(
        {{QStringLiteral("Users"), u, Theme::instance().data().app.chartUsers},
         {QStringLiteral("Loads"), l, Theme::instance().data().app.chartLoads},
         {QStringLiteral("Vehicles"), ve, Theme::instance().data().app.chartVehicles}});
    chart->setChartHeight(220);
    cv->addWidget(chart);
    v->addWidget(chartCard);

    auto *panels = new QWidget;
    // The panels stand side by side from a width of 720 and one below the other at 719 and less.
    auto *grid = new AdminGridLayout([](int w) { return w >= 720 ? 2 : 1; }, panels, 12);
    grid->addWidget(
        breakdownPanel(QStringLiteral("Users by type"), QStringLiteral("people"), types));
    grid->addWidget(
        breakdownPanel(QStringLiteral("Company verification"), QStringLiteral("verified"), levels));
    v->addWidget(panels);
    return content;
}

// --- Users ---------------------------------------------------------------------------

QCoro::Task<void> openUserMenu(QPointer<AdminScreen> screen, UserProfile user,
                               QPointer<QWidget> anchor)
{
    // Opens the row's menu and hands the choice to the screen. The user is taken by value, because
    // the row that started this may be rebound or gone by the time the menu closes; the screen and
    // the anchor are watched through QPointers.
    if (!screen || !anchor) {
        co_return;
    }
    // The entries depend on both the row's user and the signed-in one, so they are worked out at
    // the moment of opening and not kept with the card.
    const QList<Admin::MenuEntry> entries = Admin::userMenu(user, screen->state().user());
    QCoro::Task<QString> choosing = openAdminMenu(anchor, entries);
    const QString chosen = co_await std::move(choosing);
    // An empty string means nothing was chosen. The screen is tested again because it may have
    // been destroyed while the menu was open; the anchor is not needed any more.
    if (!screen || chosen.isEmpty()) {
        co_return;
    }
    screen->runUserAction(chosen, user);
}

void onUserAction(AdminScreen *screen, const QString &id, const UserProfile &user, QWidget *anchor)
{
    if (id != QLatin1String("menu")) {
        return;
    }
    // The returned task is dropped on purpose of flow: a QCoro coroutine starts at once and runs
    // on to its end without its Task object. Nobody waits for the result here, so the coroutine
    // has to look after its own pointers.
    openUserMenu(QPointer<AdminScreen>(screen), user, QPointer<QWidget>(anchor));
}

// --- Reports -------------------------------------------------------------------------

QCoro::Task<void> reviewReport(QPointer<AdminScreen> screen, AdminReport report)
{
    // The review has two steps. The dialog calls the lambda to post the chosen status, and once
    // the dialog hands back a status, reportStatusSet lets the screen follow up on it.
    QCoro::Task<QString> reviewing = showReportReviewDialog(
        screen, report, [screen, report](QString status) -> QCoro::Task<void> {
            // A report with id 0 cannot be addressed on the server, so nothing is posted. The
            // lambda still ends normally in that case, which is why the id is tested once more
            // after the dialog, before the status is announced as set.
            if (!screen || report.id == 0) {
                co_return;
            }
            co_await screen->postReportStatus(report, status);
        });
    const QString status = co_await std::move(reviewing);
    if (!screen || status.isEmpty() || report.id == 0) {
        co_return;
    }
    QCoro::Task<void> done = screen->reportStatusSet(status);
    co_await std::move(done);
}

QCoro::Task<void> openReportMenu(QPointer<AdminScreen> screen, AdminReport report,
                                 QPointer<QWidget> anchor)
{
    // With id 0 the evidence can still be looked at, but the three entries that would change the
    // report are disabled.
    const bool usable = report.id != 0;
    QCoro::Task<QString> choosing =
        openAdminMenu(anchor, {{QStringLiteral("review"), QStringLiteral("Review evidence"),
                                QStringLiteral("checklist"), true},
                               {QStringLiteral("reviewing"), QStringLiteral("Mark reviewing"),
                                QStringLiteral("visibility"), usable},
                               {QStringLiteral("resolved"), QStringLiteral("Resolve"),
                                QStringLiteral("check_circle"), usable},
                               {QStringLiteral("dismissed"), QStringLiteral("Dismiss"),
                                QStringLiteral("cancel"), usable}});
    const QString chosen = co_await std::move(choosing);
    if (!screen || chosen.isEmpty()) {
        co_return;
    }
    // Only "review" is a command of its own. The ids of the other entries are themselves the
    // status codes passed on to setReportStatus, so renaming one of them changes what is sent; a
    // new entry that is not a status needs its own branch before that call.
    if (chosen == QLatin1String("review")) {
        QCoro::Task<void> reviewing = reviewReport(screen, report);
        co_await std::move(reviewing);
        co_return;
    }
    QCoro::Task<void> setting = screen->setReportStatus(report, chosen);
    co_await std::move(setting);
}

void onReportAction(AdminScreen *screen, const QString &id, const AdminReport &report,
                    QWidget *anchor)
{
    // "open" goes straight to the review, while "menu" offers it next to the quick status changes.
    // Other ids are ignored.
    if (id == QLatin1String("open")) {
        reviewReport(QPointer<AdminScreen>(screen), report);
    } else if (id == QLatin1String("menu")) {
        openReportMenu(QPointer<AdminScreen>(screen), report, QPointer<QWidget>(anchor));
    }
}

// --- Companies -----------------------------------------------------------------------

QCoro::Task<bool> sendFromTab(QPointer<AdminListTab> tab, QCoro::Task<void> request)
{
    // Waits for the request on behalf of the tab and reduces the outcome to a bool. The gone()
    // test comes first and stays silent, as there is no tab left to show a message on; a failure
    // is shown here, so callers must not report it again.
    const Outcome<void> sent = co_await attempt(tab.data(), std::move(request));
    if (sent.gone()) {
        co_return false;
    }
    if (!sent) {
        showAdminSnack(tab, sent.error());
        co_return false;
    }
    co_return true;
}

// Lets the admin set a company's verification and reloads the list afterwards. The dialog calls
// the lambda to send the answer; this coroutine goes on only when the dialog has closed.
QCoro::Task<void> reviewCompany(QPointer<AdminListTab> tab, ApiClient *api, AdminCompany company)
{
    // The id becomes part of the request path, so a blank one, even one of spaces only, ends here
    // before a dialog is shown.
    if (company.id.trimmed().isEmpty()) {
        co_return;
    }
    const QString path = AdminRequests::companyVerifyPath(company.id);
    // The lambda captures the client and the finished path, not the tab: sending does not depend
    // on the tab still being there. The client is a bare pointer and has to outlive the request.
    QCoro::Task<std::optional<AdminVerification>> asking = askCompanyVerification(
        tab, company, [api, path](AdminVerification answer) -> QCoro::Task<void> {
            QCoro::Task<void> sending = AdminRequests::verifyCompanyAt(
                *api, path, answer.level, answer.status, answer.reason);
            co_await std::move(sending);
        });
    const std::optional<AdminVerification> answer = co_await std::move(asking);
    // Without an answer nothing was changed, so the rows stay as they are and no request is spent
    // on a reload.
    if (answer && tab) {
        co_await tab->reload();
    }
}

// Asks for the reason and sends it with `send` while the dialog stays open; true when sent.
QCoro::Task<bool> promptAdminReason(QPointer<AdminListTab> tab, QString title,
                                    std::function<QCoro::Task<bool>(QString reason)> send)
{
    // Shared by the role, transfer and removal actions, which differ only in the title and in what
    // they send.
    AdminReasonConfig config;
    config.title = title;
    config.label = QStringLiteral("Admin reason");
    config.confirmLabel = QStringLiteral("Continue");
    config.minLines = 1;
    config.maxLines = 3;
    QCoro::Task<std::optional<AdminReasonAnswer>> asking =
        askAdminReason(tab, config, [send](AdminReasonAnswer answer) { return send(answer.text); });
    // The bool that send returns goes to the dialog; what counts here is whether the dialog handed
    // back an answer. The text itself is not returned, because send has already used it.
    const std::optional<AdminReasonAnswer> answer = co_await std::move(asking);
    co_return answer.has_value();
}

// Swaps the bare title "Member" for "Member actions", which reads better as a dialog heading. The
// comparison is exact, so any other title is kept as it is.
QString memberDialogTitle(const AdminCompanyMember &member)
{
    const QString t = Admin::memberTitle(member);
    return t == QLatin1String("Member") ? QStringLiteral("Member actions") : t;
}

// Leads through a chain of dialogs: the action, then for a role change the new role, then the
// reason, which is sent from within the last dialog. Leaving any of them without a choice ends the
// chain with nothing sent. The tab is tested after each one, as it is the parent for the next and
// the target of the reload.
QCoro::Task<void> memberActions(QPointer<AdminListTab> tab, ApiClient *api, AdminCompany company,
                                AdminCompanyMember member)
{
    const QString heading = memberDialogTitle(member);
    QCoro::Task<QString> choosing = askAdminChoice(tab, heading, Admin::memberMenu(member));
    const QString chosen = co_await std::move(choosing);
    if (!tab || chosen.isEmpty()) {
        co_return;
    }
    // Names the member within the company. The role change sends to it and the removal path is
    // derived from it; a transfer does not use it.
    const QString memberPath = AdminRequests::companyMemberPath(company.id, member.userId);
    if (chosen == QLatin1String("role")) {
        QCoro::Task<QString> picking = askAdminChoice(
            tab, QStringLiteral("Choose company role"),
            {{QStringLiteral("company_admin"), QStringLiteral("Company admin"), {}, true},
             {QStringLiteral("dispatcher"), QStringLiteral("Dispatcher"), {}, true},
             {QStringLiteral("billing_manager"), QStringLiteral("Billing manager"), {}, true},
             {QStringLiteral("viewer"), QStringLiteral("Viewer"), {}, true}});
        const QString role = co_await std::move(picking);
        if (!tab || role.isEmpty()) {
            co_return;
        }
        // This callback sends whatever reason it is given, an empty one included, unlike the one
        // for transfer and removal below.
        QCoro::Task<bool> asking =
            promptAdminReason(tab, QStringLiteral("Why change this role?"),
                              [api, memberPath, role](QString reason) -> QCoro::Task<bool> {
                                  QCoro::Task<void> sending = AdminRequests::changeMemberRoleAt(
                                      *api, memberPath, role, std::move(reason));
                                  co_await std::move(sending);
                                  co_return true;
                              });
        const bool sent = co_await std::move(asking);
        if (sent && tab) {
            co_await tab->reload();
        }
        co_return;
    }
    // Everything other than "role" ends up here, and everything other than "transfer" is handled
    // as a removal. A new entry in Admin::memberMenu therefore needs its own branch above this
    // line, or choosing it would remove the member.
    const bool transfer = chosen == QLatin1String("transfer");
    const Json::Value userId = member.userIdValue;
    const QString path = transfer ? AdminRequests::companyTransferPath(company.id)
                                  : AdminRequests::memberRemovalPath(memberPath);
    QCoro::Task<bool> asking = promptAdminReason(
        tab,
        transfer ? QStringLiteral("Why transfer ownership?")
                 : QStringLiteral("Why remove this member?"),
        [api, path, transfer, userId](QString reason) -> QCoro::Task<bool> {
            // Transfer and removal require a reason: with an empty text nothing is sent and false
            // tells the dialog so.
            if (reason.isEmpty()) {
                co_return false;
            }
            // The transfer path names only the company, so the new owner's id travels as a
            // separate value. The removal path already contains the member, so no id is passed
            // with it.
            QCoro::Task<void> sending = AdminRequests::changeMembershipAt(
                *api, path, transfer ? std::optional<Json::Value>(userId) : std::nullopt,
                std::move(reason));
            co_await std::move(sending);
            co_return true;
        });
    const bool sent = co_await std::move(asking);
    if (sent && tab) {
        co_await tab->reload();
    }
}

QCoro::Task<void> openCompanyMenu(QPointer<AdminListTab> tab, ApiClient *api, AdminCompany company,
                                  QPointer<QWidget> anchor)
{
    // The entry is disabled under the same condition that makes reviewCompany return at once, so
    // an enabled entry leads to a dialog. As it is the only entry, the choice is not compared
    // below; a second one would need that.
    QCoro::Task<QString> choosing =
        openAdminMenu(anchor, {{QStringLiteral("verify"), QStringLiteral("Update verification"),
                                QStringLiteral("verified"), !company.id.trimmed().isEmpty()}});
    const QString chosen = co_await std::move(choosing);
    if (!tab || chosen.isEmpty()) {
        co_return;
    }
    co_await reviewCompany(tab, api, company);
}

void onCompanyAction(ApiClient *api, const QString &id, const AdminCompany &company,
                     QWidget *anchor, AdminListTab *tab)
{
    if (id == QLatin1String("menu")) {
        openCompanyMenu(QPointer<AdminListTab>(tab), api, company, QPointer<QWidget>(anchor));
    } else if (id.startsWith(QLatin1String("member:"))) {
        // The rest of the id after the seven characters of "member:" is a position: "member:2"
        // means the third member. It counts within companyCard(company).members, the card's own
        // order, so the model is rebuilt here instead of indexing the company's data directly. A
        // position outside the list is ignored.
        const int index = id.mid(7).toInt();
        const Admin::CompanyCardModel m = Admin::companyCard(company);
        if (index >= 0 && index < m.members.size()) {
            memberActions(QPointer<AdminListTab>(tab), api, company, m.members[index].member);
        }
    }
}

// --- Verification documents ----------------------------------------------------------

QCoro::Task<void> postDocumentReview(ApiClient *api, const AdminVerificationDocument &document,
                                     const QString &status, const std::optional<QString> &reason)
{
    // A plain function and not a coroutine: it hands on the task of AdminRequests::reviewDocument
    // and keeps no frame of its own for the references it takes. Both the approval and the
    // rejection go through it.
    return AdminRequests::reviewDocument(*api, document.id, status, reason);
}

// The common end of an approval and a rejection, to be called only after the request succeeded. It
// tests the tab itself, so callers can pass it on unchecked; the reload then brings the rows in
// line with the server and the current filter.
QCoro::Task<void> documentReviewed(QPointer<AdminListTab> tab, QString status)
{
    if (!tab) {
        co_return;
    }
    showAdminSnack(tab,
                   QStringLiteral("Document ") + Admin::codeAsSentence(status) + QLatin1Char('.'));
    co_await tab->reload();
}

QCoro::Task<void> reviewDocument(QPointer<AdminListTab> tab, ApiClient *api,
                                 AdminVerificationDocument document, QString status,
                                 std::optional<QString> reason)
{
    // For decisions that need no further dialog. sendFromTab has already shown a failure, so a
    // false result needs nothing more here. Rejections do not come this way: their dialog sends
    // the request itself.
    QCoro::Task<bool> sending = sendFromTab(tab, postDocumentReview(api, document, status, reason));
    const bool sent = co_await std::move(sending);
    if (sent) {
        co_await documentReviewed(tab, status);
    }
}

QCoro::Task<void> rejectDocument(QPointer<AdminListTab> tab, ApiClient *api,
                                 AdminVerificationDocument document)
{
    AdminReasonConfig config;
    config.title = QStringLiteral("Reject document");
    config.label = QStringLiteral("Reason for the company");
    config.confirmLabel = QStringLiteral("Reject");
    const QString status = QStringLiteral("rejected");
    // The request is sent from inside the dialog's callback. If it throws, the "true" is never
    // reached and the exception goes to askAdminReason instead of to sendFromTab.
    QCoro::Task<std::optional<AdminReasonAnswer>> asking = askAdminReason(
        tab, config, [api, document, status](AdminReasonAnswer answer) -> QCoro::Task<bool> {
            // A rejection has to carry a reason for the company, so an empty text is turned down
            // before any request is made.
            if (answer.text.isEmpty()) {
                co_return false;
            }
            co_await postDocumentReview(api, document, status, answer.text);
            co_return true;
        });
    const std::optional<AdminReasonAnswer> answer = co_await std::move(asking);
    if (answer) {
        co_await documentReviewed(tab, status);
    }
}

// Downloads the document, shows it, and carries out the decision made in the preview. The whole
// file is in memory before the preview opens.
QCoro::Task<void> previewDocument(QPointer<AdminListTab> tab, ApiClient *api,
                                  AdminVerificationDocument document)
{
    if (document.id == 0) {
        co_return;
    }
    // The tab's window is noted before the download starts and is where a download failure is
    // shown.
    QPointer<QWidget> messenger(tab ? tab->window() : nullptr);
    QCoro::Task<QByteArray> download = AdminRequests::downloadDocument(*api, document.id);
    const Outcome<QByteArray> bytes = co_await attempt(tab.data(), std::move(download));
    // A tab that went away during the download ends this quietly, before the failure test and
    // before the preview, which needs the tab.
    if (bytes.gone()) {
        co_return;
    }
    if (!bytes) {
        showAdminSnack(messenger, bytes.error());
        co_return;
    }
    QCoro::Task<QString> showing = showDocumentPreview(tab, document, *bytes);
    const QString answer = co_await std::move(showing);
    if (!tab) {
        co_return;
    }
    // The preview only reports the decision; the work is done by the same two functions the menu
    // uses. Any other answer, such as an empty one, leaves the document unreviewed.
    if (answer == QLatin1String("approve")) {
        co_await reviewDocument(tab, api, document, QStringLiteral("approved"), std::nullopt);
    } else if (answer == QLatin1String("reject")) {
        co_await rejectDocument(tab, api, document);
    }
}

QCoro::Task<void> openDocumentMenu(QPointer<AdminListTab> tab, ApiClient *api,
                                   AdminVerificationDocument document, QPointer<QWidget> anchor)
{
    QCoro::Task<QString> choosing = openAdminMenu(
        anchor,
        {{QStringLiteral("approve"), QStringLiteral("Approve"), QStringLiteral("check"), true},
         {QStringLiteral("reject"), QStringLiteral("Reject with reason"), QStringLiteral("block"),
          true}});
    const QString chosen = co_await std::move(choosing);
    if (!tab || chosen.isEmpty()) {
        co_return;
    }
    // With two entries, whatever is not "approve" is a rejection. A third entry would need its own
    // branch, or it would open the reject dialog.
    if (chosen == QLatin1String("approve")) {
        co_await reviewDocument(tab, api, document, QStringLiteral("approved"), std::nullopt);
    } else {
        co_await rejectDocument(tab, api, document);
    }
}

void onDocumentAction(ApiClient *api, const QString &id, const AdminVerificationDocument &d,
                      QWidget *anchor, AdminListTab *tab)
{
    if (d.id == 0) {
        return;
    }
    // Only a pending document gets the menu, as only that one still awaits a decision. Everything
    // else falls through to the preview, including "menu" on a document that is already approved
    // or rejected.
    if (id == QLatin1String("menu") && d.status == QLatin1String("pending")) {
        openDocumentMenu(QPointer<AdminListTab>(tab), api, d, QPointer<QWidget>(anchor));
    } else {
        previewDocument(QPointer<AdminListTab>(tab), api, d);
    }
}

// --- Documentation -------------------------------------------------------------------

class DocumentationTab : public QWidget
{
public:
    // Shows the address of the interactive documentation above the downloaded OpenAPI text.
    // Loading starts from the constructor and comes last in it: a coroutine runs at once up to its
    // first wait, so the page must already be in place.
    explicit DocumentationTab(AppState &state) : _state(state), _page(new AdminLoadablePage)
    {
        setObjectName(QStringLiteral("admin-documentation"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        _page->setErrorStyle(AdminLoadablePage::ErrorStyle::textOnly);
        layout->addWidget(_page);
        load();
    }
    AdminLoadablePage *page() const { return _page; }
    // Empty until a download has succeeded.
    QString content() const { return _content; }

private:
    // Fetches the text once and moves the page to its content or its error. It works on the
    // object's members after the wait, so the outcome has to be tested for gone() before anything
    // else is touched.
    QCoro::Task<void> load()
    {
        QCoro::Task<QByteArray> download = AdminRequests::backendDocumentation(_state.api());
        const Outcome<QByteArray> bytes = co_await attempt(this, std::move(download));
        if (bytes.gone()) {
            co_return;
        }
        if (!bytes) {
            _page->showError(bytes.error());
            co_return;
        }
        // The order matters: _build() reads _content and gives the page its widget, and only then
        // is the page told to show it.
        _content = Admin::documentationText(*bytes);
        _build();
        _page->showContent();
    }
    void _build()
    {
        const QString url = Admin::documentationUrl(_state.api().baseUrl());
        auto *column = new QWidget;
        auto *v = new QVBoxLayout(column);
        v->setContentsMargins(0, 0, 0, 16);
        v->setSpacing(12);
        auto *card = new Card(Card::Kind::outlined);
        auto *h = new QHBoxLayout(card);
        h->setContentsMargins(16, 12, 8, 12);
        h->setSpacing(14);
        h->addWidget(new Icon(QStringLiteral("api"), 26), 0, Qt::AlignTop);
        auto *title = new TextLabel(QStringLiteral("Interactive OpenAPI documentation"),
                                    TextRole::titleSmall);
        title->setWeight(QFont::Bold);
        auto *address = new TextLabel(
            url + QStringLiteral("\nEnter an administrator JWT to load the protected OpenAPI 3.1 "
                                 "specification."),
            TextRole::bodyMedium, ColorRole::onSurfaceVariant);
        address->setObjectName(QStringLiteral("admin-documentation-address"));
        address->setWordWrap(true);
        address->setTextInteractionFlags(Qt::TextSelectableByMouse);
        h->addWidget(vertical({title, address}, 4), 1);
        auto *copy = new IconButton(QStringLiteral("content_copy"));
        copy->setObjectName(QStringLiteral("admin-documentation-copy"));
        copy->setToolTip(QStringLiteral("Copy address"));
        // The address is captured by value because the click comes long after _build() has
        // returned.
        connect(copy, &IconButton::clicked, this,
                [url] { QApplication::clipboard()->setText(url); });
        h->addWidget(copy, 0, Qt::AlignTop);
        v->addWidget(card);
        // The OpenAPI document is long (a megabyte and more): a view that lays out only the
        // lines in view, filled once per download, scrolls it; the address card stays above.
        auto *body = new Card(Card::Kind::outlined);
        auto *bv = new QVBoxLayout(body);
        bv->setContentsMargins(16, 16, 16, 16);
        auto *text = new TextView;
        text->setObjectName(QStringLiteral("admin-documentation-text"));
        text->setText(_content);
        bv->addWidget(text);
        v->addWidget(body, 1);
        _page->setContent(column);
    }

    AppState &_state;
    AdminLoadablePage *_page;
    QString _content;
};

} // namespace

// The order of the two paths is a contract with buildOverview, which reads the answers by
// position: the overview figures first, the tasks second. Swapping them would leave both parts
// without their data.
AdminDashboardTab *makeOverviewTab(AdminScreen &screen)
{
    auto *tab = new AdminDashboardTab(screen.state().api(),
                                      {QStringLiteral("admin-overview"),
                                       {AdminRequests::overviewPath(), AdminRequests::tasksPath()},
                                       &buildOverview});
    tab->load();
    return tab;
}

AdminDashboardTab *makeStatisticsTab(AdminScreen &screen)
{
    auto *tab = new AdminDashboardTab(
        screen.state().api(),
        {QStringLiteral("admin-statistics"), {AdminRequests::statisticsPath()}, &buildStatistics});
    tab->load();
    return tab;
}

namespace {

// A tab of one of the lists the frame loads: its rows (or failure) now and after each
// console load, which replaces the rows in place; its retry reloads the console.
template <class Record>
void followFrameList(AdminListTab *tab, AdminScreen &screen, QString (AdminScreen::*error)() const,
                     const QList<Record> &(AdminScreen::*records)() const)
{
    AdminScreen *owner = &screen;
    // A failure takes precedence: the screen's records are passed on only while its error text is
    // empty. Taking pointers to the two getters lets the same code serve users, reports and the
    // audit log, and reads fresh values on each call.
    const auto push = [tab, owner, error, records] {
        const QString failure = (owner->*error)();
        if (!failure.isEmpty()) {
            tab->setError(failure);
        } else {
            tab->setRecords((owner->*records)());
        }
    };
    // The screen may have finished loading before this tab was made, in which case no signal would
    // follow soon, so the present state is pushed once by hand.
    push();
    // Each connection names the object its lambda works on as context, so Qt drops it when that
    // object dies: the retry goes with the screen, the push with the tab.
    QObject::connect(tab, &AdminListTab::retryRequested, owner, [owner] { owner->load(); });
    QObject::connect(owner, &AdminScreen::listsLoaded, tab, push);
}

} // namespace

AdminListTab *makeUsersTab(AdminScreen &screen)
{
    AdminListSetup<UserProfile> setup;
    setup.name = QStringLiteral("admin-users");
    setup.searchLabel = QStringLiteral("Search users");
    // The screen already holds the users, so searching filters the rows at hand by the text from
    // searchText and sends no request. The short delay of 150 ms avoids filtering on each
    // keystroke.
    setup.searchOnServer = false;
    setup.debounceMs = 150;
    setup.searchText = [](const UserProfile &user) { return Admin::userCard(user).haystack; };
    setup.emptyText = QStringLiteral("No users");
    setup.rowId = [](const UserProfile &user) { return QString::number(user.id); };
    setup.createCard = [](QWidget *parent) { return new AdminUserCard(parent); };
    setup.estimatedRowHeight = 104;
    AdminScreen *owner = &screen;
    setup.onAction = [owner](const QString &id, const UserProfile &user, QWidget *anchor,
                             AdminListTab *) { onUserAction(owner, id, user, anchor); };
    auto *tab = new AdminListTab(screen.state().api(), setup);
    followFrameList(tab, screen, &AdminScreen::usersError, &AdminScreen::users);
    // The own-row and role rules read the signed-in staff member.
    QObject::connect(&screen.state(), &AppState::changed, tab,
                     [tab] { tab->list()->rebindVisibleRows(); });
    return tab;
}

AdminListTab *makeReportsTab(AdminScreen &screen)
{
    AdminListSetup<AdminReport> setup;
    setup.name = QStringLiteral("admin-reports");
    setup.emptyText = QStringLiteral("No reports");
    setup.rowId = [](const AdminReport &report) { return QString::number(report.id); };
    setup.createCard = [](QWidget *parent) { return new AdminReportCard(parent); };
    // createSummary and bindSummary belong together: the cast in the second is valid only for the
    // widget type made by the first. The counts are computed from the records handed in.
    setup.createSummary = [] { return new AdminReportSummary; };
    setup.bindSummary = [](QWidget *summary, const QList<AdminReport> &reports) {
        static_cast<AdminReportSummary *>(summary)->setCounts(Admin::reportCounts(reports));
    };
    AdminScreen *owner = &screen;
    setup.onAction = [owner](const QString &id, const AdminReport &report, QWidget *anchor,
                             AdminListTab *) { onReportAction(owner, id, report, anchor); };
    auto *tab = new AdminListTab(screen.state().api(), setup);
    followFrameList(tab, screen, &AdminScreen::reportsError, &AdminScreen::reports);
    return tab;
}

// Unlike the other lists built here, this one sets no rowId, so its entries are not given an
// identity of their own. It is read-only: the one action opens an entry in a dialog.
AdminListTab *makeAuditTab(AdminScreen &screen)
{
    AdminListSetup<AuditEntry> setup;
    setup.name = QStringLiteral("admin-audit");
    setup.emptyText = QStringLiteral("No audit logs");
    setup.createCard = [](QWidget *parent) { return new AdminAuditCard(parent); };
    setup.estimatedRowHeight = 80;
    AdminScreen *owner = &screen;
    setup.onAction = [owner](const QString &id, const AuditEntry &entry, QWidget *,
                             AdminListTab *) {
        if (id == QLatin1String("open")) {
            showAuditEntryDialog(owner, entry);
        }
    };
    auto *tab = new AdminListTab(screen.state().api(), setup);
    followFrameList(tab, screen, &AdminScreen::auditError, &AdminScreen::auditEntries);
    return tab;
}

AdminListTab *makeCompaniesTab(AdminScreen &screen)
{
    AdminListSetup<AdminCompany> setup;
    setup.name = QStringLiteral("admin-companies");
    setup.path = AdminRequests::companiesPath();
    // Both the search text and the filter go into the query, so the server does the searching
    // here, in contrast to the users tab.
    setup.query = [](const QString &search, const QString &filter) {
        return Admin::companiesQuery(search, filter);
    };
    setup.searchLabel = QStringLiteral("Search company, VAT or EORI");
    setup.filterLabel = QStringLiteral("Verification status");
    // "all" is put in front of the real statuses and is also the initial choice, so the list
    // starts unfiltered.
    setup.filterOptions =
        humanizedOptions(QStringList{QStringLiteral("all")} + Admin::verificationStatuses());
    setup.filterInitial = QStringLiteral("all");
    setup.refreshTooltip = QStringLiteral("Refresh companies");
    setup.refreshAlwaysEnabled = true;
    setup.emptyText = QStringLiteral("No companies found.");
    setup.rowId = [](const AdminCompany &company) { return company.id; };
    setup.createCard = [](QWidget *parent) { return new AdminCompanyCard(parent); };
    setup.estimatedRowHeight = 170;
    setup.spacing = 8;
    // This bare pointer travels into the coroutines that the actions start, which can go on after
    // the tab is gone. The client belongs to the application state and has to outlive them.
    ApiClient *api = &screen.state().api();
    setup.onAction = [api](const QString &id, const AdminCompany &company, QWidget *anchor,
                           AdminListTab *tab) { onCompanyAction(api, id, company, anchor, tab); };
    auto *tab = new AdminListTab(screen.state().api(), setup);
    // This list has a path of its own and does not follow the screen's loads, so its first load is
    // started here.
    tab->reload();
    return tab;
}

AdminListTab *makeVerificationTab(AdminScreen &screen)
{
    AdminListSetup<AdminVerificationDocument> setup;
    setup.name = QStringLiteral("admin-verification");
    setup.path = AdminRequests::verificationDocumentsPath();
    // The search argument is left unnamed because this tab offers no search field; only the status
    // filter shapes the request.
    setup.query = [](const QString &, const QString &filter) {
        return Admin::documentsQuery(filter);
    };
    setup.filterLabel = QStringLiteral("Status");
    setup.filterOptions = humanizedOptions({QStringLiteral("pending"), QStringLiteral("approved"),
                                            QStringLiteral("rejected"), QStringLiteral("all")});
    // Starts with the documents still awaiting a decision. The same filter applies to the reload
    // after a review, so a document just approved or rejected is no longer asked for while
    // "pending" is selected.
    setup.filterInitial = QStringLiteral("pending");
    setup.filterWidth = 190;
    setup.refreshTooltip = QStringLiteral("Refresh");
    setup.refreshDisabledWhileLoading = true;
    setup.countText = [](int n) {
        return QString::number(n) + QStringLiteral(" verification documents");
    };
    setup.emptyText = QStringLiteral("No verification documents.");
    setup.errorStyle = AdminLoadablePage::ErrorStyle::textOnly;
    setup.rowId = [](const AdminVerificationDocument &d) { return QString::number(d.id); };
    setup.createCard = [](QWidget *parent) { return new AdminDocumentCard(parent); };
    setup.spacing = 8;
    ApiClient *api = &screen.state().api();
    setup.onAction = [api](const QString &id, const AdminVerificationDocument &d, QWidget *anchor,
                           AdminListTab *tab) { onDocumentAction(api, id, d, anchor, tab); };
    auto *tab = new AdminListTab(screen.state().api(), setup);
    tab->reload();
    return tab;
}

QWidget *makeDocumentationTab(AdminScreen &screen)
{
    // No load call is needed, as the constructor starts the download itself.
    return new DocumentationTab(screen.state());
}
