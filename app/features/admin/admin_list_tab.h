#pragma once

// A console tab that lists records: an optional tool row (search field, filter drop-down,
// count text, refresh button), an optional summary above the rows, and the rows in a
// VirtualList (only the cards in view are alive), inside an AdminLoadablePage.
//
// What a tab lists and how is a small description, AdminListSetup:
//  - path: the GET it loads from (with query(search, filter) as its query) and listKey,
//    where the list sits in the reply. Without a path the owner pushes rows itself with
//    setRows() / setError() (the frame's users, reports and audit entries);
//  - searchLabel: a search field. searchOnServer sends the trimmed text as part of the query
//    debounceMs after the last keystroke; otherwise the rows are filtered here by
//    searchText(row), after the same debounce;
//  - filterLabel and filterOptions: a drop-down whose value goes to query(); a choice
//    reloads at once;
//  - emptyText, refreshTooltip, countText(n) ("12 verification documents");
//  - createCard(parent): the card of one row, an AdminRowCard that binds any row it is
//    given (cards are recycled). Cards ask for actions with requestAction(id, anchor); the
//    tab hands them to onAction(id, row, anchor, tab).
// Each load takes a ticket, so only the latest load's answer is applied; a failed load shows
// its text with a retry. A load of the query whose rows are shown (a refresh, the reload
// after an action) keeps them on screen until its answer replaces them in place, so the
// search, the filter, the scroll position and the focused control stay; a new query shows
// the spinner first.
//
//   AdminListSetup setup;
//   setup.name = "admin-companies";
//   setup.path = "/admin/companies";
//   setup.query = [](const QString &search, const QString &filter) { ... };
//   setup.createCard = [](QWidget *parent) { return new CompanyCard(parent); };
//   auto *tab = new AdminListTab(state.api(), setup);
//   tab->reload();

#include "core/api/api_client.h"
#include "features/admin/admin_page.h"
#include "ui/card.h"
#include "ui/dropdown_field.h"

#include <QCoro/QCoroTask>
#include <QTimer>
#include <QVector>
#include <functional>
#include <optional>

class IconButton;
class QVBoxLayout;
class TextField;
class TextLabel;
class VirtualList;
class VirtualListFunctions;
class AdminListTab;

class AdminRowCard : public Card
{
    Q_OBJECT
public:
    explicit AdminRowCard(QWidget *parent = nullptr);
    // Shows the row (a recycled card shows another row than before).
    virtual void bind(const Json::Object &row) = 0;
    void setRow(const Json::Object *row) { _row = row; }
    const Json::Object *row() const { return _row; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void actionRequested(const QString &id, QWidget *anchor);

protected:
    void requestAction(const QString &id, QWidget *anchor) { emit actionRequested(id, anchor); }

private:
    const Json::Object *_row = nullptr;
};

struct AdminListSetup
{
    QString name;
    QString path;
    std::function<ApiQuery(const QString &search, const QString &filter)> query;
    std::string listKey = "data";

    QString searchLabel;
    int searchWidth = 330;
    bool searchOnServer = true;
    int debounceMs = 350;
    std::function<QString(const Json::Object &)> searchText;

    QString filterLabel;
    QList<DropdownField::Option> filterOptions;
    QString filterInitial;
    int filterWidth = 220;

    QString refreshTooltip;
    bool refreshDisabledWhileLoading = false;
    // Pressable during a refresh too (the later answer is the one shown).
    bool refreshAlwaysEnabled = false;
    std::function<QString(int count)> countText;
    QString emptyText;
    AdminLoadablePage::ErrorStyle errorStyle = AdminLoadablePage::ErrorStyle::retryButton;

    // A widget above the rows that shows something of all of them (the reports' summary).
    std::function<QWidget *()> createSummary;
    std::function<void(QWidget *summary, const QList<Json::Object> &rows)> bindSummary;

    std::function<QString(const Json::Object &)> rowId;
    std::function<AdminRowCard *(QWidget *parent)> createCard;
    // Checks each loaded row; throwing (a TypeError) fails the load with its text.
    std::function<void(const Json::Object &)> validate;
    // Reads the rows from the reply instead of listKey (a paged answer's "data" inside
    // "data"); throwing fails the load with its text.
    std::function<QList<Json::Object>(const Json::Object &reply)> readRows;
    // The tool row shows only while the rows are shown (not while loading, failed or empty).
    bool toolsWithContentOnly = false;
    int estimatedRowHeight = 96;
    int spacing = 10;

    std::function<void(const QString &id, const Json::Object &row, QWidget *anchor,
                       AdminListTab *tab)>
        onAction;

    // Widgets added to the tool row after the refresh button (a "New plan" button).
    std::function<QList<QWidget *>(AdminListTab *tab)> createTools;
    // A widget between the tool row and the page, shown in every state of the page (the
    // advertisement rates).
    std::function<QWidget *(AdminListTab *tab)> createBanner;
    // A load that is more than one GET of path (two requests together, rows nested deeper):
    // fetch answers one reply and readRows takes the rows from it (either may throw, which
    // fails the load with its text); applied(reply) runs when that reply's rows are shown.
    std::function<QCoro::Task<Json::Object>(ApiClient &api, std::optional<ApiQuery> query)> fetch;
    std::function<void(const Json::Object &reply)> applied;
};

class AdminListTab : public QWidget
{
    Q_OBJECT
public:
    AdminListTab(ApiClient &api, AdminListSetup setup, QWidget *parent = nullptr);
    ~AdminListTab() override;

    const AdminListSetup &setup() const { return _setup; }
    // Loads from the setup's path; returns when the answer is applied (or dropped).
    QCoro::Task<void> reload();
    // Rows given by the owner (no path).
    void setRows(QList<Json::Object> rows);
    void setError(const QString &text);

    const QList<Json::Object> &rows() const { return _rows; }
    // The rows the search leaves, in order.
    QList<Json::Object> shownRows() const;
    int shownCount() const { return int(_shown.size()); }
    QString searchText() const;
    QString filterValue() const { return _filter; }
    void setFilterValue(const QString &value);
    // What the search's debounce runs: a local filter of the rows, or a load.
    void applySearch();
    AdminLoadablePage *page() const { return _page; }
    VirtualList *list() const { return _list; }
    TextField *searchField() const { return _search; }
    QWidget *banner() const { return _banner; }
    // The loads started so far.
    quint64 loadCount() const { return _loads; }

signals:
    void rowsApplied();
    // The page's retry was pressed for rows the owner pushes.
    void retryRequested();

private:
    void _applyFilter();
    void _showRows();
    void _onSearchEdited();

    ApiClient &_api;
    AdminListSetup _setup;
    AdminLoadablePage *_page;
    VirtualList *_list;
    std::unique_ptr<VirtualListFunctions> _adapter;
    QWidget *_summary = nullptr;
    TextField *_search = nullptr;
    DropdownField *_filterField = nullptr;
    IconButton *_refresh = nullptr;
    TextLabel *_count = nullptr;
    QWidget *_banner = nullptr;
    QTimer _debounce;
    QString _filter;
    QList<Json::Object> _rows;
    QVector<QString> _haystacks;
    QVector<int> _shown;
    QString _appliedSearch;
    // The query of the rows shown (search sent, filter), when a load put them there.
    std::optional<std::pair<QString, QString>> _shownQuery;
    quint64 _loads = 0;
};
