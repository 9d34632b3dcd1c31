#pragma once

// The staff console: a title bar with Refresh, a tab strip of fifteen tabs (icon above the
// title), and under it the selected tab's page. The console loads three lists itself
// (reports, users, audit entries, together) and hands them to the Reports, Users and Audit
// tabs; the other tabs load their own data when first shown and keep their page while other
// tabs are shown, except Documentation, which is built afresh each time it is shown.
//
// The first load of the console (and a Retry after its failure) shows the spinner in the tab
// area. Later loads (Refresh, the reload after a report or user action) keep the tab pages
// with what the user did in them (search, filters, scroll position, focus): a thin bar runs
// under the tabs, the three lists' new rows replace the old ones in place, and the tabs
// that load their own data load it again the same way (the one shown at once, the others
// when next shown). Only the latest load's answer is applied.
// A list the server refuses shows its error (with a retry) in its tab; malformed list data
// puts the whole console into its error state with "Retry".
//
// The shell offers the console only to staff (user type "admin"); the server decides what
// each request may do.

#include "core/models/admin_models.h"
#include "core/models/user_models.h"
#include "features/admin/admin_rules.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

class AppState;
class AdminLoadablePage;
class IconButton;
class LinearProgress;
class PageStack;
class QStackedWidget;
class TabBar;
class TextLabel;

class AdminScreen : public QWidget
{
    Q_OBJECT
public:
    // The tabs in strip order; tabs() has one entry for each, in this order (checked when it
    // compiles).
    enum Tab {
        overviewTab,
        statisticsTab,
        notificationsTab,
        healthTab,
        usersTab,
        companiesTab,
        verificationTab,
        reportsTab,
        paymentsTab,
        plansTab,
        adsTab,
        supportTab,
        feedbackTab,
        auditTab,
        documentationTab,
        tabCount
    };
    // A tab's page factory; tabs whose factory is empty show that they are not available in
    // this build.
    using PageFactory = std::function<QWidget *(AdminScreen &screen)>;
    struct TabInfo
    {
        QString key;
        QString title;
        QString icon;
        PageFactory build;
    };
    static const QList<TabInfo> &tabs();

    explicit AdminScreen(AppState &state, QWidget *parent = nullptr);
    ~AdminScreen() override;

    AppState &state() const { return _state; }
    QCoro::Task<void> load();
    bool isLoading() const { return _loading; }
    const std::optional<QString> &error() const { return _error; }
    const QList<AdminReport> &reports() const { return _reports; }
    const QList<UserProfile> &users() const { return _users; }
    const QList<AuditEntry> &auditEntries() const { return _auditEntries; }
    // The failure text of a list whose request failed, else empty.
    QString reportsError() const { return _listErrors[0]; }
    QString usersError() const { return _listErrors[1]; }
    QString auditError() const { return _listErrors[2]; }
    // The loads started so far.
    quint64 loadCount() const { return _loadTicket; }

    TabBar *tabBar() const { return _tabBar; }
    // The console's page stack: the console itself, and the pages pushed over it (a ticket
    // in a narrow window).
    PageStack *navigation() const { return _navigation; }
    void selectTab(int index);
    int currentTab() const;
    // The built page of a tab, or null.
    QWidget *tabPage(int index) const;

    // The time the ban's end is counted from (the system clock by default).
    void setNow(std::function<QDateTime()> now) { _now = std::move(now); }
    QDateTime now() const { return _now ? _now() : QDateTime::currentDateTime(); }

    // The console's actions; each ends with the console's reload when the server accepted it,
    // and shows a failure's text in a snack bar.
    QCoro::Task<void> setReportStatus(AdminReport report, QString status);
    // The status request alone (throws when refused), and what follows once it was taken.
    QCoro::Task<void> postReportStatus(const AdminReport &report, const QString &status);
    QCoro::Task<void> reportStatusSet(QString status);
    QCoro::Task<void> banUser(UserProfile user);
    QCoro::Task<void> unbanUser(UserProfile user);
    QCoro::Task<void> verifyCompany(UserProfile user);
    QCoro::Task<void> reasonedUserAction(UserProfile user, QString segment, QString title);
    // Runs a user menu entry (the entry ids of Admin::userMenu).
    void runUserAction(const QString &id, const UserProfile &user);
    // Handlers of the user menu entries built elsewhere (staff role, business type,
    // impersonation).
    void setUserActionHandler(const QString &id, std::function<void(const UserProfile &)> run);

signals:
    // A load ended with the three lists read: the tabs that show them take the new rows.
    void listsLoaded();

private:
    void _retranslate();
    void _discardDocumentation();
    void _showTab(int index);
    void _refreshPage(QWidget *page);
    // Sends a request of an action; false when it failed (its text is shown) or the console
    // closed meanwhile.
    QCoro::Task<bool> _send(QCoro::Task<void> request);

    AppState &_state;
    PageStack *_navigation;
    TextLabel *_title;
    IconButton *_refresh;
    TabBar *_tabBar;
    LinearProgress *_reloading;
    AdminLoadablePage *_body;
    QStackedWidget *_pages;
    QList<QPointer<QWidget>> _built;
    QSet<int> _stale;
    bool _loading = true;
    std::optional<QString> _error;
    QList<AdminReport> _reports;
    QList<UserProfile> _users;
    QList<AuditEntry> _auditEntries;
    QString _listErrors[3];
    quint64 _loadTicket = 0;
    std::function<QDateTime()> _now;
    QHash<QString, std::function<void(const UserProfile &)>> _userHandlers;
};
