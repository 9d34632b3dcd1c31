#pragma once

// A console tab that lists records: an optional tool row (search field, filter drop-down,
// count text, refresh button), an optional summary above the rows, and the rows in a
// VirtualList (only the cards in view are alive), inside an AdminLoadablePage.
//
// What a tab lists and how is a small description, AdminListSetup<Record>:
//  - path: the GET it loads from (with query(search, filter) as its query) and listKey,
//    where the list sits in the reply. Without a path the owner pushes records itself with
//    setRecords() / setError() (the frame's users, reports and audit entries);
//  - read(row): the record of one row of the reply (Record::fromJson unless set); the
//    cards, search, summary and actions read records, never the server's rows;
//  - searchLabel: a search field. searchOnServer sends the trimmed text as part of the query
//    debounceMs after the last keystroke; otherwise the records are filtered here by
//    searchText(record), after the same debounce;
//  - filterLabel and filterOptions: a drop-down whose value goes to query(); a choice
//    reloads at once;
//  - emptyText, refreshTooltip, countText(n) ("12 verification documents");
//  - createCard(parent): the card of one row, an AdminCardOf<Record> that binds any record
//    it is given (cards are recycled). Cards ask for actions with requestAction(id, anchor);
//    the tab hands them to onAction(id, record, anchor, tab). A card whose press ("open")
//    does what none of its controls does is given an AdminRowFace (admin_cards.h), so that the
//    keyboard can do it too.
// Each load takes a ticket, so only the latest load's answer is applied; a failed load shows
// its text with a retry. A load of the query whose rows are shown (a refresh, the reload
// after an action) keeps them on screen until its answer replaces them in place, so the
// search, the filter, the scroll position and the focused control stay; a new query shows
// the spinner first.
//
//   AdminListSetup<AdminCompany> setup;
//   setup.name = "admin-companies";
//   setup.path = AdminRequests::companiesPath();
//   setup.query = [](const QString &search, const QString &filter) { ... };
//   setup.createCard = [](QWidget *parent) { return new AdminCompanyCard(parent); };
//   auto *tab = new AdminListTab(state.api(), setup);
//   tab->reload();

#include "core/api/api_client.h"
#include "features/admin/admin_page.h"
#include "ui/card.h"
#include "ui/dropdown_field.h"

#include <QCoro/QCoroTask>
#include <QTimer>
#include <QVector>
#include <any>
#include <functional>
#include <optional>

class IconButton;
class QVBoxLayout;
class TextField;
class TextLabel;
class VirtualList;
class VirtualListFunctions;
class AdminListTab;

// One row of a list: the record read from the server's row. Its card, search, summary and
// actions read the record; only the list's setup knows its type.
using AdminRecord = std::any;

class AdminRowCard : public Card
{
    Q_OBJECT
public:
    explicit AdminRowCard(QWidget *parent = nullptr);
    // Shows the record (a recycled card shows another record than before).
    virtual void bindRecord(const AdminRecord &record) = 0;
    void setRecord(const AdminRecord *record) { _record = record; }
    const AdminRecord *record() const { return _record; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void actionRequested(const QString &id, QWidget *anchor);

protected:
    void requestAction(const QString &id, QWidget *anchor) { emit actionRequested(id, anchor); }
    // Runs after each bind, with the record shown.
    virtual void recordBound() {}

private:
    const AdminRecord *_record = nullptr;
};

// The card of a list of Record: bind(record) is given the record of its row.
template <class Record, class Base = AdminRowCard> class AdminCardOf : public Base
{
public:
    using Base::Base;
    virtual void bind(const Record &record) = 0;

private:
    void bindRecord(const AdminRecord &record) final
    {
        bind(std::any_cast<const Record &>(record));
        this->recordBound();
    }
};

// What a list shows, whatever its records are.
struct AdminListOptions
{
    QString name;
    QString path;
    std::function<ApiQuery(const QString &search, const QString &filter)> query;
    std::string listKey = "data";

    QString searchLabel;
    int searchWidth = 330;
    bool searchOnServer = true;
    int debounceMs = 350;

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

    // Reads the rows from the reply instead of listKey (a paged answer's "data" inside
    // "data"); throwing fails the load with its text.
    std::function<QList<Json::Object>(const Json::Object &reply)> readRows;
    // The tool row shows only while the rows are shown (not while loading, failed or empty).
    bool toolsWithContentOnly = false;
    int estimatedRowHeight = 96;
    int spacing = 10;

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

// A list of Record: how a row of the reply becomes its record, and what reads the records.
template <class Record> struct AdminListSetup : AdminListOptions
{
    // Throwing (a TypeError) fails the load with its text.
    std::function<Record(const Json::Object &row)> read = [](const Json::Object &row) {
        return Record::fromJson(row);
    };
    // Without searchOnServer, the rows are filtered here by this text.
    std::function<QString(const Record &)> searchText;
    std::function<void(QWidget *summary, const QList<Record> &records)> bindSummary;
    std::function<QString(const Record &)> rowId;
    std::function<AdminRowCard *(QWidget *parent)> createCard;
    // The record is a copy: the action may outlive a reload of the rows.
    std::function<void(const QString &id, const Record &record, QWidget *anchor, AdminListTab *tab)>
        onAction;
};

// The setup's functions over records of any type, as the tab runs them.
struct AdminListFunctions
{
    std::function<AdminRecord(const Json::Object &row)> read;
    std::function<QString(const AdminRecord &)> searchText;
    std::function<void(QWidget *summary, const QList<AdminRecord> &records)> bindSummary;
    std::function<QString(const AdminRecord &)> rowId;
    std::function<AdminRowCard *(QWidget *parent)> createCard;
    std::function<void(const QString &id, const AdminRecord &record, QWidget *anchor,
                       AdminListTab *tab)>
        onAction;

    template <class Record> static AdminListFunctions of(const AdminListSetup<Record> &setup);
};

class AdminListTab : public QWidget
{
    Q_OBJECT
public:
    template <class Record>
    AdminListTab(ApiClient &api, const AdminListSetup<Record> &setup, QWidget *parent = nullptr)
        : AdminListTab(api, setup, AdminListFunctions::of(setup), parent)
    {
    }
    ~AdminListTab() override;

    const AdminListOptions &setup() const { return _setup; }
    // Loads from the setup's path; returns when the answer is applied (or dropped).
    QCoro::Task<void> reload();
    // Records given by the owner (no path), of the setup's type.
    template <class Record> void setRecords(const QList<Record> &records);
    void setError(const QString &text);

    const QList<AdminRecord> &rows() const { return _rows; }
    // The records of the rows, and those the search leaves, in order.
    template <class Record> QList<Record> records() const;
    template <class Record> QList<Record> shownRecords() const;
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
    AdminListTab(ApiClient &api, AdminListOptions setup, AdminListFunctions functions,
                 QWidget *parent);
    void _setRecords(QList<AdminRecord> records);
    void _applyFilter();
    void _showRows();
    void _onSearchEdited();

    ApiClient &_api;
    AdminListOptions _setup;
    AdminListFunctions _functions;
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
    QList<AdminRecord> _rows;
    QVector<QString> _haystacks;
    QVector<int> _shown;
    QString _appliedSearch;
    // The query of the rows shown (search sent, filter), when a load put them there.
    std::optional<std::pair<QString, QString>> _shownQuery;
    quint64 _loads = 0;
};

template <class Record>
AdminListFunctions AdminListFunctions::of(const AdminListSetup<Record> &setup)
{
    const auto as = [](const AdminRecord &record) -> const Record & {
        return std::any_cast<const Record &>(record);
    };
    AdminListFunctions out;
    out.read = [read = setup.read](const Json::Object &row) { return AdminRecord(read(row)); };
    if (setup.searchText) {
        out.searchText = [f = setup.searchText, as](const AdminRecord &r) { return f(as(r)); };
    }
    if (setup.bindSummary) {
        out.bindSummary = [f = setup.bindSummary, as](QWidget *summary,
                                                      const QList<AdminRecord> &records) {
            QList<Record> typed;
            typed.reserve(records.size());
            for (const AdminRecord &r : records) {
                typed.append(as(r));
            }
            f(summary, typed);
        };
    }
    if (setup.rowId) {
        out.rowId = [f = setup.rowId, as](const AdminRecord &r) { return f(as(r)); };
    }
    out.createCard = setup.createCard;
    if (setup.onAction) {
        out.onAction = [f = setup.onAction, as](const QString &id, const AdminRecord &r,
                                                QWidget *anchor,
                                                AdminListTab *tab) { f(id, as(r), anchor, tab); };
    }
    return out;
}

template <class Record> void AdminListTab::setRecords(const QList<Record> &records)
{
    QList<AdminRecord> rows;
    rows.reserve(records.size());
    for (const Record &r : records) {
        rows.append(AdminRecord(r));
    }
    _setRecords(std::move(rows));
}

template <class Record> QList<Record> AdminListTab::records() const
{
    QList<Record> out;
    out.reserve(_rows.size());
    for (const AdminRecord &r : _rows) {
        out.append(std::any_cast<const Record &>(r));
    }
    return out;
}

template <class Record> QList<Record> AdminListTab::shownRecords() const
{
    QList<Record> out;
    out.reserve(_shown.size());
    for (int i : _shown) {
        out.append(std::any_cast<const Record &>(_rows[i]));
    }
    return out;
}
