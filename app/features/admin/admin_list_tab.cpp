/*
 * Builds a list screen from a description: optional tools, banner and summary around a virtual
 * list, inside a page with loading, error, empty and content states. reload() or setRecords()
 * fills _rows, _applyFilter() derives _shown, the indexes into _rows that pass the search, and
 * _showRows() picks the page state and reloads the list. The list's adapter reads through _shown,
 * so both must change together. With an empty path, refresh and retry are passed on as
 * retryRequested instead of loading.
 */
#include "features/admin/admin_list_tab.h"

#include "base/errors.h"
#include "features/admin/admin_requests.h"
#include "ui/icon_button.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/virtual_list.h"

#include <QBoxLayout>
#include <QLoggingCategory>
#include <QPointer>

#include "ui/flow_layout.h"

AdminRowCard::AdminRowCard(QWidget *parent) : Card(Kind::outlined, parent) {}

int AdminRowCard::heightForWidth(int width) const
{
    return layout() ? layout()->totalHeightForWidth(width) : sizeHint().height();
}

// _filter is read from _setup, because the setup parameter has been moved from by then; this
// relies on _setup being declared before _filter.
AdminListTab::AdminListTab(ApiClient &api, AdminListOptions setup, AdminListFunctions functions,
                           QWidget *parent)
    : QWidget(parent), _api(api), _setup(std::move(setup)), _functions(std::move(functions)),
      _page(new AdminLoadablePage), _list(new VirtualList),
      _adapter(std::make_unique<VirtualListFunctions>()), _filter(_setup.filterInitial)
{
    setObjectName(_setup.name);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    const bool tools = !_setup.searchLabel.isEmpty() || !_setup.filterOptions.isEmpty() ||
                       !_setup.refreshTooltip.isEmpty() || _setup.countText || _setup.createTools;
    if (tools) {
        auto *row = new QWidget;
        auto *flow = new FlowLayout(row, 10, 10);
        flow->setContentsMargins(0, 0, 0, 0);
        if (_setup.countText) {
            _count = new TextLabel({}, TextRole::titleLarge);
            _count->setObjectName(_setup.name + QStringLiteral("-count"));
            _count->setWeight(QFont::Black);
            flow->addWidget(_count);
        }
        if (!_setup.searchLabel.isEmpty()) {
            _search = new TextField(_setup.searchLabel);
            _search->setObjectName(_setup.name + QStringLiteral("-search"));
            _search->setPrefixIcon(QStringLiteral("search"));
            _search->setDense(true);
            _search->setFixedWidth(_setup.searchWidth);
            flow->addWidget(_search);
            connect(_search, &TextField::textEdited, this, [this] { _onSearchEdited(); });
        }
        if (!_setup.filterOptions.isEmpty()) {
            _filterField = new DropdownField(_setup.filterLabel);
            _filterField->setObjectName(_setup.name + QStringLiteral("-filter"));
            _filterField->setOptions(_setup.filterOptions);
            // Set before the signal is connected, so that the initial value does not start a load.
            _filterField->setValue(_filter);
            _filterField->setFixedWidth(_setup.filterWidth);
            flow->addWidget(_filterField);
            connect(_filterField, &DropdownField::valueChanged, this,
                    [this](const QString &value) { setFilterValue(value); });
        }
        if (!_setup.refreshTooltip.isEmpty()) {
            _refresh = new IconButton(QStringLiteral("refresh"));
            _refresh->setObjectName(_setup.name + QStringLiteral("-refresh"));
            _refresh->setToolTip(_setup.refreshTooltip);
            flow->addWidget(_refresh);
            connect(_refresh, &IconButton::clicked, this, [this] {
                if (_setup.path.isEmpty()) {
                    emit retryRequested();
                } else {
                    reload();
                }
            });
        }
        if (_setup.createTools) {
            for (QWidget *tool : _setup.createTools(this)) {
                flow->addWidget(tool);
            }
        }
        layout->addWidget(row);
        if (_setup.toolsWithContentOnly) {
            // The page is already in its loading state and the connection reports only later
            // changes, so the row is hidden by hand.
            row->hide();
            connect(_page, &AdminLoadablePage::stateChanged, row,
                    [row](AdminLoadablePage::State state) {
                        row->setVisible(state == AdminLoadablePage::State::content);
                    });
        }
    }
    if (_setup.createBanner) {
        _banner = _setup.createBanner(this);
        layout->addWidget(_banner);
    }

    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(_setup.spacing);
    if (_setup.createSummary) {
        _summary = _setup.createSummary();
        contentLayout->addWidget(_summary);
    }
    contentLayout->addWidget(_list, 1);
    _page->setContent(content);
    _page->setErrorStyle(_setup.errorStyle);
    layout->addWidget(_page, 1);
    connect(_page, &AdminLoadablePage::retryRequested, this, [this] {
        if (_setup.path.isEmpty()) {
            emit retryRequested();
        } else {
            reload();
        }
    });

    _list->setObjectName(_setup.name + QStringLiteral("-list"));
    _list->setSpacing(_setup.spacing);
    _list->setPadding(0, 16);
    // The list numbers only the rows that pass the search; id and bind go through _shown to the
    // record. With _shown = [0, 2], list row 1 is _rows[2] and its fallback id is "2".
    _adapter->count = [this] { return int(_shown.size()); };
    _adapter->id = [this](int row) {
        const AdminRecord &r = _rows[_shown[row]];
        return _functions.rowId ? _functions.rowId(r) : QString::number(_shown[row]);
    };
    _adapter->create = [this](int, QWidget *parent) -> QWidget * {
        AdminRowCard *card = _functions.createCard(parent);
        connect(card, &AdminRowCard::actionRequested, this,
                [this, card](const QString &id, QWidget *anchor) {
                    if (_functions.onAction && card->record()) {
                        // A copy: the action may outlive a reload of the rows.
                        const AdminRecord record = *card->record();
                        _functions.onAction(id, record, anchor, this);
                    }
                });
        return card;
    };
    _adapter->bind = [this](QWidget *widget, int row) {
        auto *card = static_cast<AdminRowCard *>(widget);
        const AdminRecord &r = _rows[_shown[row]];
        // Set before the binding, so that record() already answers for the new row in bindRecord()
        // and recordBound(). It points into _rows, so replacing _rows must be followed by a reload
        // of the list.
        card->setRecord(&r);
        card->bindRecord(r);
    };
    const int estimate = _setup.estimatedRowHeight;
    _adapter->estimate = [estimate](int) { return estimate; };
    _list->setAdapter(_adapter.get());

    _debounce.setSingleShot(true);
    _debounce.setInterval(_setup.debounceMs);
    connect(&_debounce, &QTimer::timeout, this, [this] { applySearch(); });
    if (_refresh && _setup.refreshDisabledWhileLoading) {
        _refresh->setEnabled(false);
    }
}

// Members are destroyed before the QWidget base deletes its children, so _adapter dies while _list
// still exists; the list has to let go of it first.
AdminListTab::~AdminListTab()
{
    _list->setAdapter(nullptr);
}

QString AdminListTab::searchText() const
{
    return _search ? _search->text() : QString();
}

void AdminListTab::setFilterValue(const QString &value)
{
    _filter = value.isEmpty() ? _setup.filterInitial : value;
    if (_filterField && _filterField->value() != _filter) {
        _filterField->setValue(_filter);
    }
    if (!_setup.path.isEmpty()) {
        reload();
    }
}

// Stops the timer, so that a direct call does not leave a second search waiting. Without a path
// the search is local, and it narrows the rows only if searchOnServer is false, since
// _setRecords() builds the haystacks only then.
void AdminListTab::applySearch()
{
    _debounce.stop();
    if (_setup.searchOnServer && !_setup.path.isEmpty()) {
        reload();
    } else {
        _applyFilter();
        _showRows();
    }
}

void AdminListTab::_onSearchEdited()
{
    _debounce.start();
}

// QCoro tasks start at once, so callers may drop the task and the load still runs. During the
// co_await the tab may be destroyed or a newer load may begin; both are checked before the answer
// is applied.
QCoro::Task<void> AdminListTab::reload()
{
    QPointer<AdminListTab> self(this);
    ++_loads;
    const QString search = searchText();
    // Trimmed, so that "abc" and "abc " count as one query; a local search leaves this part empty.
    const auto shownQuery =
        std::make_pair(_setup.searchOnServer ? search.trimmed() : QString(), _filter);
    // Quiet only if the rows on screen answer this same query; otherwise they would stand under a
    // search or filter they do not belong to.
    const bool inPlace = _page->showsResult() && _shownQuery == shownQuery;
    const quint64 ticket = inPlace ? _page->beginQuietLoad() : _page->beginLoad();
    // A quiet load disables the button by itself, a load with the spinner only if
    // refreshDisabledWhileLoading is set; refreshAlwaysEnabled overrules both.
    if (_refresh && !_setup.refreshAlwaysEnabled &&
        (inPlace || _setup.refreshDisabledWhileLoading)) {
        _refresh->setEnabled(false);
    }
    std::optional<ApiQuery> query;
    if (_setup.query) {
        query = _setup.query(_setup.searchOnServer ? search : QString(), _filter);
    }
    QList<AdminRecord> records;
    Json::Object reply;
    QString failure;
    try {
        QCoro::Task<Json::Object> request =
            _setup.fetch ? _setup.fetch(_api, query)
                         : AdminRequests::fetchPage(_api, _setup.path, query);
        reply = co_await std::move(request);
        if (!self) {
            co_return;
        }
        const QList<Json::Object> rows =
            _setup.readRows ? _setup.readRows(reply) : Admin::objectList(reply, _setup.listKey);
        records.reserve(rows.size());
        for (const Json::Object &row : rows) {
            records.append(_functions.read(row));
        }
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // An overtaken load leaves everything alone, the refresh button included; that is up to the
    // latest load.
    if (!self || !_page->isLatest(ticket)) {
        co_return;
    }
    if (_refresh) {
        _refresh->setEnabled(true);
    }
    if (!failure.isEmpty()) {
        // With the query forgotten, the next try shows the spinner and is not taken for a quiet
        // load.
        _shownQuery.reset();
        _page->showError(failure);
        co_return;
    }
    if (_setup.applied) {
        _setup.applied(reply);
    }
    _shownQuery = shownQuery;
    _setRecords(std::move(records));
}

// Loaded rows and rows pushed by the owner meet here. The haystacks are built once per set of rows
// and in the same order, because _applyFilter() uses one index for both.
void AdminListTab::_setRecords(QList<AdminRecord> records)
{
    _rows = std::move(records);
    _haystacks.clear();
    if (_search && !_setup.searchOnServer && _functions.searchText) {
        _haystacks.reserve(_rows.size());
        for (const AdminRecord &row : _rows) {
            _haystacks.append(_functions.searchText(row));
        }
    }
    if (_refresh) {
        _refresh->setEnabled(true);
    }
    _applyFilter();
    _showRows();
}

void AdminListTab::setError(const QString &text)
{
    if (_refresh) {
        _refresh->setEnabled(true);
    }
    _page->showError(text);
}

// Without haystacks all rows stay. The needle is lower-cased but the haystacks are not, so the
// setup's searchText has to give lower-case text. For "alpha ltd", "beta" and "galaxy", the input
// " AL" gives _shown = [0, 2].
void AdminListTab::_applyFilter()
{
    _shown.clear();
    const QString needle = _haystacks.isEmpty() ? QString() : searchText().trimmed().toLower();
    _appliedSearch = needle;
    _shown.reserve(_rows.size());
    for (int i = 0; i < _rows.size(); ++i) {
        if (needle.isEmpty() || _haystacks[i].contains(needle)) {
            _shown.append(i);
        }
    }
}

void AdminListTab::_showRows()
{
    if (_count && _setup.countText) {
        _count->setText(_setup.countText(int(_shown.size())));
    }
    if (_summary && _functions.bindSummary) {
        _functions.bindSummary(_summary, _rows);
    }
    // A summary keeps the content on screen when a search matches nothing: with 5 rows and 0
    // matches, a tab without a summary shows emptyText, one with a summary keeps it above an empty
    // list.
    if (_shown.isEmpty() && (_rows.isEmpty() || !_setup.createSummary)) {
        // With rows but none matching the search, the list is empty too.
        _page->showEmpty(_setup.emptyText);
    } else {
        _page->showContent();
    }
    _list->reload();
    emit rowsApplied();
}

#include "moc_admin_list_tab.cpp"
