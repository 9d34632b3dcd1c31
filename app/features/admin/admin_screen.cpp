/*
 * Runs the staff console's frame: it builds the title bar, tab strip and page stack, loads the
 * report, user and audit lists and carries out the staff's actions on reports and users. load() is
 * the hub: the constructor, Refresh, Retry and each accepted action end up there, and it finishes
 * by announcing the new rows and calling _showTab(), which builds or refreshes the selected page.
 * One index serves the tab table, the strip, the stacked slots, _built and _stale, so their order
 * must agree. The coroutines outlive their callers, so they hold a guarded pointer to the console
 * and test it after waiting before they touch a member.
 */
#include "features/admin/admin_screen.h"

#include "base/errors.h"
#include "base/tasks.h"
#include "core/state/app_state.h"
#include "features/admin/admin_ads_tab.h"
#include "features/admin/admin_dashboard_tab.h"
#include "features/admin/admin_dialogs.h"
#include "features/admin/admin_feedback_tab.h"
#include "features/admin/admin_list_tab.h"
#include "features/admin/admin_page.h"
#include "features/admin/admin_payments_tab.h"
#include "features/admin/admin_plans_tab.h"
#include "features/admin/admin_requests.h"
#include "features/admin/admin_status_views.h"
#include "features/admin/admin_support_tab.h"
#include "features/admin/admin_tabs.h"
#include "features/admin/admin_user_actions.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "ui/icon_button.h"
#include "ui/linear_progress.h"
#include "ui/page_stack.h"
#include "ui/surface.h"
#include "ui/tab_bar.h"
#include "ui/text_label.h"
#include "ui/virtual_list.h"

#include <QBoxLayout>
#include <QLoggingCategory>
#include <QStackedWidget>
#include <iterator>

namespace {

Q_LOGGING_CATEGORY(lcConsole, "varnel.admin.console")

constexpr int kMaxBodyWidth = 1180;

// What one list request came to: rows on success, or an error text with no rows. Malformed data is
// not recorded here; it travels as an exception, because it fails the whole load and not one list.
struct ListRead
{
    QList<Json::Object> rows;
    QString error; // the request failed
};

// The rows of one of the console's lists; throws for malformed data.
template <class Record> QList<Record> readRecords(const QList<Json::Object> &rows)
{
    QList<Record> out;
    out.reserve(rows.size());
    for (const Json::Object &row : rows) {
        out.append(Record::fromJson(row));
    }
    return out;
}

// A body at most kMaxBodyWidth wide, centred.
class CentredColumn : public QWidget
{
public:
    // No layout manages the child, so resizeEvent() alone places it.
    explicit CentredColumn(QWidget *child) : _child(child) { child->setParent(this); }
    void resizeEvent(QResizeEvent *) override
    {
        // Leaves at least 16 pixels on both sides: a width of 1000 gives a 968 wide body at x =
        // 16, a width of 1500 is capped at 1180 and starts at x = 160.
        const int w = std::min(width() - 32, kMaxBodyWidth);
        _child->setGeometry((width() - w) / 2, 16, w, height() - 32);
    }

private:
    QWidget *_child;
};

// A list request whose failure (refused, network, not a JSON object) is kept as its text;
// malformed data in an answer throws when the rows are read.
QCoro::Task<ListRead> optionalAdminGet(ApiClient *api, QString path)
{
    ListRead read;
    Json::Object reply;
    // Covers the request alone, so a refused list becomes a text for its own tab while the other
    // two lists still show.
    try {
        QCoro::Task<Json::Object> request = AdminRequests::fetchPage(*api, path);
        reply = co_await std::move(request);
    } catch (...) {
        read.error = errorText(std::current_exception());
        co_return read;
    }
    // Stands outside the try on purpose: objectList() throws when "data" is not a list of objects,
    // and that has to reach load() as malformed data instead of becoming this list's error text.
    read.rows = Admin::objectList(reply, "data");
    co_return read;
}

} // namespace

namespace {

// One tab of the strip, by the enum value it stands for.
struct TabRow
{
    // Also the row's required position in the table, which is checked when compiling.
    AdminScreen::Tab tab;
    const char *key;
    const char *title;
    const char *icon;
    // A plain function pointer, which the captureless lambdas convert to; a std::function here
    // would keep the table from being constexpr.
    QWidget *(*build)(AdminScreen &screen);
};

// A new tab needs its enum value and its row at the same position, since the strip, the slots and
// _built are addressed by that number.
constexpr TabRow kTabRows[] = {
    {AdminScreen::overviewTab, "overview", "Overview", "dashboard",
     [](AdminScreen &s) -> QWidget * { return makeOverviewTab(s); }},
    {AdminScreen::statisticsTab, "statistics", "Statistics", "bar_chart",
     [](AdminScreen &s) -> QWidget * { return makeStatisticsTab(s); }},
    {AdminScreen::notificationsTab, "notifications", "Notifications", "notifications_active",
     [](AdminScreen &s) -> QWidget * { return makeNotificationsTab(s); }},
    {AdminScreen::healthTab, "health", "Health", "health_and_safety",
     [](AdminScreen &s) -> QWidget * { return makeHealthTab(s); }},
    {AdminScreen::usersTab, "users", "Users", "people",
     [](AdminScreen &s) -> QWidget * { return makeUsersTab(s); }},
    {AdminScreen::companiesTab, "companies", "Companies", "business",
     [](AdminScreen &s) -> QWidget * { return makeCompaniesTab(s); }},
    {AdminScreen::verificationTab, "verification", "Verification", "verified",
     [](AdminScreen &s) -> QWidget * { return makeVerificationTab(s); }},
    {AdminScreen::reportsTab, "reports", "Reports", "flag",
     [](AdminScreen &s) -> QWidget * { return makeReportsTab(s); }},
    {AdminScreen::paymentsTab, "payments", "Payments", "payments",
     [](AdminScreen &s) -> QWidget * { return makePaymentsTab(s); }},
    {AdminScreen::plansTab, "plans", "Plans", "workspace_premium",
     [](AdminScreen &s) -> QWidget * { return makePlansTab(s); }},
    {AdminScreen::adsTab, "ads", "Ads", "campaign",
     [](AdminScreen &s) -> QWidget * { return makeAdsTab(s); }},
    {AdminScreen::supportTab, "support", "Support", "support_agent",
     [](AdminScreen &s) -> QWidget * { return makeSupportTab(s); }},
    {AdminScreen::feedbackTab, "feedback", "Feedback", "feedback",
     [](AdminScreen &s) -> QWidget * { return makeFeedbackTab(s); }},
    {AdminScreen::auditTab, "audit", "Audit", "receipt_long",
     [](AdminScreen &s) -> QWidget * { return makeAuditTab(s); }},
    {AdminScreen::documentationTab, "documentation", "Documentation", "menu_book",
     [](AdminScreen &s) -> QWidget * { return makeDocumentationTab(s); }},
};

// Compares each row's enum value with its position. If the reports and payments rows were swapped,
// position 7 would hold paymentsTab (8) and the check would fail.
constexpr bool rowsFollowTheEnum()
{
    for (int i = 0; i < int(std::size(kTabRows)); ++i) {
        if (kTabRows[i].tab != i) {
            return false;
        }
    }
    return true;
}
// The size test is needed beside the order test: with the last row missing, the remaining rows
// would still be in order.
static_assert(std::size(kTabRows) == AdminScreen::tabCount && rowsFollowTheEnum(),
              "the strip lists every AdminScreen::Tab once, in the enum's order");

} // namespace

const QList<AdminScreen::TabInfo> &AdminScreen::tabs()
{
    // Built at the first call and kept for the life of the program, so the returned reference
    // stays valid and the conversion from Latin-1 happens once.
    static const QList<TabInfo> table = [] {
        QList<TabInfo> out;
        for (const TabRow &row : kTabRows) {
            out.append({QString::fromLatin1(row.key), QString::fromLatin1(row.title),
                        QString::fromLatin1(row.icon), row.build});
        }
        return out;
    }();
    return table;
}

// The order of steps matters: the widgets and slots exist before the signals are connected, and
// load() comes last because it uses all of them. No page is built here; the first one appears when
// load() succeeds.
AdminScreen::AdminScreen(AppState &state, QWidget *parent)
    : QWidget(parent), _state(state), _title(new TextLabel({}, TextRole::titleLarge)),
      _refresh(new IconButton(QStringLiteral("refresh"))), _tabBar(new TabBar),
      _reloading(new LinearProgress), _body(new AdminLoadablePage), _pages(new QStackedWidget)
{
    setObjectName(QStringLiteral("admin-screen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _navigation = new PageStack;
    _navigation->setObjectName(QStringLiteral("admin-navigation"));
    outer->addWidget(_navigation);
    auto *console = new QWidget;
    console->setObjectName(QStringLiteral("admin-console"));
    auto *root = new QVBoxLayout(console);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *bar = new Surface(ColorRole::appBarBackground);
    auto *barLayout = new QVBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(0);
    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(20, 10, 12, 4);
    _title->setObjectName(QStringLiteral("admin-title"));
    _title->setWeight(QFont::Bold);
    _title->setColorRole(ColorRole::appBarForeground);
    _refresh->setObjectName(QStringLiteral("admin-refresh"));
    titleRow->addWidget(_title, 1);
    titleRow->addWidget(_refresh);
    barLayout->addLayout(titleRow);
    _tabBar->setObjectName(QStringLiteral("admin-tabs"));
    _tabBar->setScrollable(true);
    _tabBar->setIndicatorThickness(2);
    QList<TabBar::Tab> strip;
    for (const TabInfo &t : tabs()) {
        strip.append({t.title, t.icon});
    }
    _tabBar->setTabs(strip);
    // Set before currentChanged is connected, so this choice does not call _showTab(); the end of
    // load() shows the tab.
    _tabBar->setCurrentIndex(overviewTab);
    barLayout->addWidget(_tabBar);
    _reloading->setObjectName(QStringLiteral("admin-reloading"));
    _reloading->setThickness(2);
    _reloading->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Holds its height while hidden, so the tab area does not jump.
    QSizePolicy keep = _reloading->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    _reloading->setSizePolicy(keep);
    _reloading->hide();
    barLayout->addWidget(_reloading);
    root->addWidget(bar);

    auto *body = new Surface(ColorRole::scaffoldBackground);
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    _body->setObjectName(QStringLiteral("admin-body"));
    _body->setErrorStyle(AdminLoadablePage::ErrorStyle::textAndRetry);
    _body->setContent(_pages);
    bodyLayout->addWidget(new CentredColumn(_body));
    root->addWidget(body, 1);
    // The console is the bottom page of its own stack, so that other pages can be pushed over it.
    _navigation->push(console, false);

    // One empty slot for each tab makes the stack index equal the tab index from the start, in
    // whatever order the pages are built later. The null entries in _built mean "not built yet".
    for (int i = 0; i < tabCount; ++i) {
        auto *slot = new QWidget;
        auto *l = new QVBoxLayout(slot);
        l->setContentsMargins(0, 0, 0, 0);
        _pages->addWidget(slot);
        _built.append(nullptr);
    }

    // The returned task is dropped; a QCoro task starts when called and runs on without its
    // handle.
    connect(_refresh, &IconButton::clicked, this, [this] { load(); });
    connect(_body, &AdminLoadablePage::retryRequested, this, [this] { load(); });
    connect(_tabBar, &TabBar::currentChanged, this, [this](int index) { _showTab(index); });
    connect(&LocalizationScope::instance(), &LocalizationScope::changed, this,
            [this] { _retranslate(); });
    _retranslate();
    installAdminUserActions(*this);
    load();
}

AdminScreen::~AdminScreen() = default;

// Called once by the constructor and again at each language change. The strip's titles come from
// the fixed table in tabs() and are not touched here.
void AdminScreen::_retranslate()
{
    const AppLocalizations &t = AppLocalizations::current();
    _title->setText(t.admin());
    _tabBar->setAccessibleName(t.admin());
    _refresh->setToolTip(t.refresh());
}

// Goes through the tab bar, so a choice made in code takes the same path to _showTab() as a click.
void AdminScreen::selectTab(int index)
{
    _tabBar->setCurrentIndex(index);
}

int AdminScreen::currentTab() const
{
    return _tabBar->currentIndex();
}

QWidget *AdminScreen::tabPage(int index) const
{
    // Gives null for an index out of range as well as for a tab not built yet. The entries are
    // QPointers, so a page deleted elsewhere also reads as null.
    return index >= 0 && index < _built.size() ? _built[index].data() : nullptr;
}

void AdminScreen::_refreshPage(QWidget *page)
{
    // A tab that loads its own data loads it again, keeping what it shows meanwhile; the
    // lists the frame hands over (without a path of their own) were pushed already.
    QList<AdminListTab *> lists = page->findChildren<AdminListTab *>();
    // findChildren() searches below the page and leaves out the page itself, which may be a list
    // tab too.
    if (auto *list = qobject_cast<AdminListTab *>(page)) {
        lists.prepend(list);
    }
    for (AdminListTab *list : std::as_const(lists)) {
        // An empty path marks a list whose rows come from this console; load() has already
        // announced those through listsLoaded().
        if (!list->setup().path.isEmpty()) {
            list->reload();
        }
    }
    if (auto *dashboard = qobject_cast<AdminDashboardTab *>(page)) {
        dashboard->load();
    }
}

// Clearing the entry makes the next _showTab() build a new page. The old one is hidden at once
// because deleteLater() waits for the event loop, and until then both may sit in the same slot.
void AdminScreen::_discardDocumentation()
{
    if (_built[documentationTab]) {
        _built[documentationTab]->hide();
        _built[documentationTab]->deleteLater();
        _built[documentationTab] = nullptr;
    }
}

void AdminScreen::_showTab(int index)
{
    if (index < 0 || index >= tabCount) {
        return;
    }
    // The documentation is read afresh each time it is shown.
    if (index != documentationTab) {
        _discardDocumentation();
    }
    // Nothing is built behind the spinner or the error. The tab bar still remembers the choice,
    // and load() calls here again with the current tab once the content is shown.
    if (_body->state() != AdminLoadablePage::State::content) {
        return;
    }
    QWidget *slot = _pages->widget(index);
    // A tab kept from before the console's last load catches up when it is shown.
    if (_built[index] && _stale.remove(index)) {
        // remove() tells whether the tab was marked and clears the mark in the same step, so a
        // kept tab reloads once per console load and not at every visit.
        _refreshPage(_built[index]);
    }
    if (!_built[index]) {
        QWidget *page = tabs()[index].build(*this);
        // A screen reader says which of the console's lists the focus is in.
        for (VirtualList *list : page->findChildren<VirtualList *>()) {
            // A name the page gave its own list is kept; the tab's title fills in for lists
            // without one.
            if (list->accessibleName().isEmpty()) {
                list->setAccessibleName(tabs()[index].title);
            }
        }
        slot->layout()->addWidget(page);
        _built[index] = page;
    }
    _pages->setCurrentWidget(slot);
}

// Reads the three lists together and applies them in one go. It ends in one of three ways: dropped
// because it is outdated or the console is gone, the error state, or the content with the selected
// tab refreshed.
QCoro::Task<void> AdminScreen::load()
{
    QPointer<AdminScreen> self(this);
    // Numbers this load so that the latest one wins. If load 4 is waiting when an action starts
    // load 5, load 4 finds 5 in _loadTicket when it resumes and leaves without changing anything;
    // load 5 then resets the busy state.
    const quint64 ticket = ++_loadTicket;
    _loading = true;
    _error.reset();
    _refresh->setEnabled(false);
    // Once the tabs are shown, a load keeps them: the reloaded rows replace the old ones in
    // place, and every tab keeps its search, filters, scroll position and focused control.
    const bool inPlace = _body->state() == AdminLoadablePage::State::content;
    if (inPlace) {
        _reloading->show();
    } else {
        _body->showLoading();
    }

    ApiClient *api = &_state.api();
    std::exception_ptr failure;
    // Index 0 is reports, 1 users and 2 audit entries; _listErrors and its three getters use the
    // same numbers.
    ListRead reads[3];
    try {
        // All three tasks are created before the first is awaited, and since QCoro tasks start at
        // once the requests overlap instead of running one after another.
        QCoro::Task<ListRead> reportsRequest = optionalAdminGet(api, AdminRequests::reportsPath());
        QCoro::Task<ListRead> usersRequest = optionalAdminGet(api, AdminRequests::usersPath());
        QCoro::Task<ListRead> auditRequest = optionalAdminGet(api, AdminRequests::auditLogsPath());
        // Keeps the first malformed answer in list order. Each await has its own try so that the
        // other two requests are still waited for before the load fails.
        std::exception_ptr shape;
        try {
            reads[0] = co_await std::move(reportsRequest);
        } catch (...) {
            shape = std::current_exception();
        }
        try {
            reads[1] = co_await std::move(usersRequest);
        } catch (...) {
            // An earlier exception stays: if both reports and users are malformed, the reports'
            // one is shown.
            shape = shape ? shape : std::current_exception();
        }
        try {
            reads[2] = co_await std::move(auditRequest);
        } catch (...) {
            shape = shape ? shape : std::current_exception();
        }
        if (shape) {
            std::rethrow_exception(shape);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Must come before any use of a member, as the console may have been destroyed while waiting;
    // self is tested first because reading _loadTicket needs a living console.
    if (!self || ticket != _loadTicket) {
        co_return;
    }
    if (!failure) {
        try {
            // Records are read after the ticket test, so an outdated answer cannot replace newer
            // rows. fromJson() may throw for a malformed record, which ends in the same error
            // state as a malformed list.
            _reports = readRecords<AdminReport>(reads[0].rows);
            _users = readRecords<UserProfile>(reads[1].rows);
            _auditEntries = readRecords<AuditEntry>(reads[2].rows);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Done before the failure is looked at, so that both endings clear the busy state and make
    // Refresh usable again.
    _loading = false;
    _refresh->setEnabled(true);
    _reloading->hide();
    if (failure) {
        _error = errorText(failure);
        // Ends without listsLoaded() and without marking tabs stale; the next load that succeeds
        // does both.
        _body->showError(*_error);
        co_return;
    }
    for (int i = 0; i < 3; ++i) {
        // Assigned for successful lists too, where the text is empty and clears the error of an
        // earlier load. A refused list has no rows, so its previous rows are gone as well.
        _listErrors[i] = reads[i].error;
        if (!reads[i].error.isEmpty()) {
            qCInfo(lcConsole) << "A console list failed:" << reads[i].error;
        }
    }
    // Has to precede _showTab(), which returns early while the body is not in its content state.
    _body->showContent();
    emit listsLoaded();
    // The kept tabs load their data again: the one shown now, the others when next shown.
    // The documentation is built anew, so a reload downloads it again (after a failed
    // download the only way back while its tab is shown).
    _discardDocumentation();
    // Runs after the documentation was discarded, so that tab is never marked; its next page is
    // new anyway.
    for (int i = 0; i < tabCount; ++i) {
        if (_built[i]) {
            _stale.insert(i);
        }
    }
    // Takes the mark off the selected tab and reloads it now, or builds its page if this is its
    // first showing.
    _showTab(currentTab());
}

// Turns a request that may throw into a plain yes or no for the actions that have no dialog of
// their own.
QCoro::Task<bool> AdminScreen::_send(QCoro::Task<void> request)
{
    const Outcome<void> sent = co_await attempt(this, std::move(request));
    // Tested first, because the snack bar below needs a console that still exists.
    if (sent.gone()) {
        co_return false;
    }
    if (!sent) {
        showAdminSnack(this, sent.error());
        co_return false;
    }
    co_return true;
}

// Catches nothing and does not check the id: a refusal reaches whoever awaits the task, and a
// caller that wants the message and the reload goes on with reportStatusSet().
QCoro::Task<void> AdminScreen::postReportStatus(const AdminReport &report, const QString &status)
{
    return AdminRequests::setReportStatus(_state.api(), report.id, status);
}

QCoro::Task<void> AdminScreen::reportStatusSet(QString status)
{
    showAdminSnack(this, QStringLiteral("Report marked ") + status + QLatin1Char('.'));
    co_await load();
}

// Takes its arguments by value, as the other actions do: the coroutine goes on after its caller
// has returned, and a reload replaces the rows a reference might point into.
QCoro::Task<void> AdminScreen::setReportStatus(AdminReport report, QString status)
{
    QPointer<AdminScreen> self(this);
    // An id of 0 cannot name a record on the server, so the action ends without a request or a
    // message.
    if (report.id == 0) {
        co_return;
    }
    QCoro::Task<bool> sending = _send(postReportStatus(report, status));
    const bool sent = co_await std::move(sending);
    if (!sent || !self) {
        co_return;
    }
    co_await reportStatusSet(status);
}

QCoro::Task<void> AdminScreen::banUser(UserProfile user)
{
    QPointer<AdminScreen> self(this);
    if (user.id == 0) {
        co_return;
    }
    AdminReasonConfig config;
    config.title = QStringLiteral("Ban user");
    config.label = QStringLiteral("Reason");
    config.confirmLabel = QStringLiteral("Ban");
    config.minLines = 1;
    config.maxLines = 3;
    config.width = 420;
    config.minimumLength = 1;
    config.choiceLabel = QStringLiteral("Duration");
    config.choices = {{QStringLiteral("7"), QStringLiteral("7 days")},
                      {QStringLiteral("30"), QStringLiteral("30 days")},
                      {QStringLiteral("90"), QStringLiteral("90 days")}};
    config.initialChoice = QStringLiteral("7");
    ApiClient *api = &_state.api();
    // The request is sent from inside the dialog's callback and not through _send(), so a refusal
    // is thrown to askAdminReason() and does not pass through this console's snack bar.
    QCoro::Task<std::optional<AdminReasonAnswer>> asking = askAdminReason(
        this, config, [self, api, user](AdminReasonAnswer answer) -> QCoro::Task<bool> {
            // The console is needed here for now(), so the callback sends nothing once it is gone.
            if (!self || answer.text.isEmpty()) {
                co_return false;
            }
            // toInt() gives 0 for text that is not a number, so the choice "30" bans for 30 days
            // while an empty or unreadable one falls back to 7.
            const int days = answer.choice.toInt() > 0 ? answer.choice.toInt() : 7;
            QCoro::Task<void> sending =
                AdminRequests::banUser(*api, user, Admin::banUntil(self->now(), days), answer.text);
            co_await std::move(sending);
            co_return true;
        });
    const std::optional<AdminReasonAnswer> answer = co_await std::move(asking);
    // Without an answer there was no ban to report, so neither the message nor the reload follows.
    if (!self || !answer) {
        co_return;
    }
    showAdminSnack(this, user.name + QStringLiteral(" banned."));
    co_await load();
}

QCoro::Task<void> AdminScreen::unbanUser(UserProfile user)
{
    QPointer<AdminScreen> self(this);
    if (user.id == 0) {
        co_return;
    }
    // Lifting a ban asks for no reason, so the request goes straight through _send(), which shows
    // a failure itself.
    QCoro::Task<bool> sending = _send(AdminRequests::unbanUser(_state.api(), user));
    const bool sent = co_await std::move(sending);
    if (!sent || !self) {
        co_return;
    }
    showAdminSnack(this, user.name + QStringLiteral(" unbanned."));
    co_await load();
}

QCoro::Task<void> AdminScreen::verifyCompany(UserProfile user)
{
    QPointer<AdminScreen> self(this);
    // Tests the company's id and not the user's, since the request is addressed to the company.
    if (user.company.id == 0) {
        co_return;
    }
    ApiClient *api = &_state.api();
    const qint64 companyId = user.company.id;
    // The callback captures just the client and the company's id, so it does not depend on the
    // console still being there.
    QCoro::Task<std::optional<AdminVerification>> asking = askUserCompanyVerification(
        this, user.company, [api, companyId](AdminVerification answer) -> QCoro::Task<void> {
            QCoro::Task<void> sending =
                AdminRequests::verifyCompany(*api, companyId, answer.level, answer.status);
            co_await std::move(sending);
        });
    const std::optional<AdminVerification> answer = co_await std::move(asking);
    if (!self || !answer) {
        co_return;
    }
    showAdminSnack(this, user.company.companyName + QStringLiteral(" updated."));
    co_await load();
}

QCoro::Task<void> AdminScreen::reasonedUserAction(UserProfile user, QString segment, QString title)
{
    QPointer<AdminScreen> self(this);
    if (user.id == 0) {
        co_return;
    }
    AdminReasonConfig config;
    config.title = title;
    config.label = QStringLiteral("Audit reason for ") + user.name;
    ApiClient *api = &_state.api();
    // Carries the text userAction() returns out of the callback. Both sides share one object; a
    // value captured by copy would be filled in the callback's own copy and stay empty here.
    auto message = std::make_shared<std::optional<QString>>();
    QCoro::Task<std::optional<AdminReasonAnswer>> asking = askAdminReason(
        this, config, [api, user, segment, message](AdminReasonAnswer answer) -> QCoro::Task<bool> {
            if (answer.text.isEmpty()) {
                co_return false;
            }
            QCoro::Task<std::optional<QString>> sending =
                AdminRequests::userAction(*api, user, segment, answer.text);
            *message = co_await std::move(sending);
            co_return true;
        });
    const std::optional<AdminReasonAnswer> answer = co_await std::move(asking);
    if (!self || !answer) {
        co_return;
    }
    // Falls back to the action's title when the reply brought no text.
    showAdminSnack(this, message->value_or(title));
    co_await load();
}

// Starts the action and returns without waiting; the dropped tasks finish by themselves. The
// built-in ids are tested first, so a handler registered under "ban", for example, would not run,
// and an id nobody handles is ignored.
void AdminScreen::runUserAction(const QString &id, const UserProfile &user)
{
    if (id == QLatin1String("verify")) {
        verifyCompany(user);
    } else if (id == QLatin1String("ban")) {
        banUser(user);
    } else if (id == QLatin1String("unban")) {
        unbanUser(user);
    } else if (id == QLatin1String("sessions") || id == QLatin1String("password") ||
               id == QLatin1String("2fa")) {
        // These three differ just in path segment and title, which reasonedAction() looks up, so
        // they share one dialog and one request path.
        const Admin::ReasonedAction action = Admin::reasonedAction(id);
        reasonedUserAction(user, action.segment, action.title);
    } else if (const auto handler = _userHandlers.constFind(id); handler != _userHandlers.cend()) {
        (*handler)(user);
    }
}

void AdminScreen::setUserActionHandler(const QString &id,
                                       std::function<void(const UserProfile &)> run)
{
    // insert() replaces the handler already stored for the same id, so the last registration
    // counts.
    _userHandlers.insert(id, std::move(run));
}

#include "moc_admin_screen.cpp"
