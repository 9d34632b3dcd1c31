/*
 * Runs the My posts screen as a wide and a narrow view that share one pager, which moves between
 * their hosts as the window width changes. Tab, filters and flags live in members and the search
 * text in _search. Input handlers change these, then call _rebuild, which writes them to both
 * views, or _refresh, which also asks the store for posts; the store's changed signal leads to
 * _rebuild too. Card actions go through _postAction. Coroutines here must check that the screen
 * still exists after a wait before they touch it.
 */
#include "features/posts/my_posts_screen.h"

#include "base/errors.h"
#include "base/tasks.h"
#include "core/state/app_state.h"
#include "features/posts/my_posts_page.h"
#include "features/posts/my_posts_widgets.h"
#include "features/posts/post_forms.h"
#include "features/posts/post_load_dialog.h"
#include "features/posts/post_vehicle_dialog.h"
#include "features/posts/status_wheel.h"
#include "l10n/localization_scope.h"
#include "shared/collapsible_page_search.h"
#include "shared/collapsing_mobile_header.h"
#include "ui/button.h"
#include "ui/date_picker_dialog.h"
#include "ui/dialog_card.h"
#include "ui/dropdown_field.h"
#include "ui/icon_button.h"
#include "ui/linear_progress.h"
#include "ui/overlay_host.h"
#include "ui/tab_bar.h"
#include "ui/text_field.h"
#include "ui/text_label.h"

#include <QBoxLayout>
#include <QDateTime>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

Q_LOGGING_CATEGORY(lcMyPosts, "varnel.posts.mine")

namespace {

// Pixels of the narrow view: the widest the list may get, its least side margin, and the distance
// of the pill from the top inset and from the right edge.
constexpr int kNarrowMaxWidth = 1480;
constexpr int kNarrowSide = 16;
constexpr int kPillTop = 66;
constexpr int kPillRight = 20;

} // namespace

MyPostsScreen::MyPostsScreen(AppState &state, std::function<void()> onCreatePost, QWidget *parent)
    : ThemedWidget(parent), _state(state), _onCreatePost(std::move(onCreatePost))
{
    setObjectName(QStringLiteral("myPostsScreen"));
    _pages[0] = new MyPostsPage(PostKind::load);
    _pages[1] = new MyPostsPage(PostKind::vehicle);
    _pager = new PostsPager;
    _pager->setPages(_pages[0], _pages[1], _pages[0]->list(), _pages[1]->list());
    for (MyPostsPage *page : _pages) {
        connect(page, &MyPostsPage::actionChosen, this,
                [this](PostKind kind, qint64 id, const QString &action) {
                    runAction(kind, id, action);
                });
        connect(page, &MyPostsPage::refreshRequested, this, [this] { _refresh(true); });
        connect(page->list(), &VirtualList::scrolled, this,
                &MyPostsScreen::_syncCompactMobileTitle);
    }
    connect(_pager, &PostsPager::pageChanged, this, &MyPostsScreen::_handlePageChanged);
    connect(_pager, &PostsPager::pullRefreshRequested, this, [this] { _refresh(true); });
    _buildWide();
    _buildNarrow();
    // Connected only after both views are built, because _rebuild writes to widgets of each.
    connect(&_state, &AppState::changed, this, &MyPostsScreen::_rebuild);
    // Only a starting value: the pager has no parent yet, so _applyLayout goes through its full
    // switch whichever layout the window width asks for.
    _wide = true;
    _applyLayout();
    _rebuild();
}

MyPostsScreen::~MyPostsScreen() = default;

void MyPostsScreen::_buildWide()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    _wideView = new QWidget(this);
    _wideView->setObjectName(QStringLiteral("myPostsWide"));
    auto *column = new QVBoxLayout(_wideView);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(16, 12, 16, 4);
    bar->setSpacing(8);
    _title = new TextLabel(l10n.myPosts(), TextRole::titleLarge);
    _title->setObjectName(QStringLiteral("myPostsTitle"));
    bar->addWidget(_title, 1);
    _createButton = new Button(l10n.createPost(), Button::Kind::filled);
    _createButton->setObjectName(QStringLiteral("createPost"));
    _createButton->setIcon(QStringLiteral("add"));
    _refreshButton = new Button(l10n.refresh(), Button::Kind::text);
    _refreshButton->setObjectName(QStringLiteral("refresh"));
    _refreshButton->setIcon(QStringLiteral("refresh"));
    bar->addWidget(_createButton);
    bar->addWidget(_refreshButton);
    column->addLayout(bar);

    _tabs = new TabBar;
    _tabs->setObjectName(QStringLiteral("myPostsTabs"));
    _tabs->setTabs({{l10n.loads(), {}}, {l10n.vehicles(), {}}});
    _tabs->setCurrentIndex(0);
    column->addWidget(_tabs);

    auto *toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(16, 12, 16, 0);
    toolbar->setSpacing(12);
    _search = new TextField;
    _search->setObjectName(QStringLiteral("searchPosts"));
    _search->setHint(l10n.searchYourPosts());
    _search->setPrefixIcon(QStringLiteral("search"));
    _search->setFixedWidth(320);
    _clearSearch = new IconButton(QStringLiteral("close"));
    _clearSearch->setObjectName(QStringLiteral("clearSearch"));
    _clearSearch->setToolTip(l10n.clearSearch());
    _clearSearch->setAccessibleName(l10n.clearSearch());
    _search->setTrailingWidget(_clearSearch);
    _clearSearch->hide();
    toolbar->addWidget(_search);
    _statusField = new DropdownField(l10n.status());
    _statusField->setObjectName(QStringLiteral("statusFilter"));
    _statusField->setWidthToFit(210);
    toolbar->addWidget(_statusField);
    toolbar->addStretch();
    column->addLayout(toolbar);

    _wideProgress = new LinearProgress;
    _wideProgress->setObjectName(QStringLiteral("wideProgress"));
    auto *progressRow = new QHBoxLayout;
    progressRow->setContentsMargins(16, 8, 16, 0);
    progressRow->addWidget(_wideProgress);
    column->addLayout(progressRow);

    // Stays empty here; _applyLayout puts the shared pager into it when the layout is wide.
    _wideListHost = new QWidget;
    _wideListHost->setObjectName(QStringLiteral("wideListHost"));
    auto *hostLayout = new QVBoxLayout(_wideListHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_wideListHost, 1);

    connect(_createButton, &Button::clicked, this, [this] {
        if (_onCreatePost) {
            _onCreatePost();
        }
    });
    connect(_refreshButton, &Button::clicked, this, [this] { _refresh(true); });
    connect(_tabs, &TabBar::currentChanged, this, [this](int index) { selectTab(index); });
    connect(_search, &TextField::textChanged, this, [this](const QString &text) {
        // Typing only shows or hides the clear button; Enter sends the search.
        _clearSearch->setVisible(!text.isEmpty());
        // _search holds the text that _refresh sends, and the narrow field mirrors it. The
        // comparison keeps a text that came from the narrow field from being written back into it.
        if (_mobileSearch && _mobileSearch->text() != text) {
            _mobileSearch->setText(text);
        }
    });
    connect(_search, &TextField::submitted, this, [this] { _refresh(true); });
    connect(_clearSearch, &IconButton::clicked, this, [this] {
        // Clearing the field sends nothing by itself, so the refresh must follow to fetch the
        // posts without the search.
        _search->clear();
        _refresh(true);
    });
    connect(_statusField, &DropdownField::valueChanged, this,
            [this](const QString &value) { setFilter(value); });
}

void MyPostsScreen::_buildNarrow()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    _narrowView = new QWidget(this);
    _narrowView->setObjectName(QStringLiteral("myPostsNarrow"));
    _narrowListHost = new QWidget(_narrowView);
    _narrowListHost->setObjectName(QStringLiteral("narrowListHost"));
    auto *hostLayout = new QVBoxLayout(_narrowListHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    // The list is laid out and the header and the switch lie over it: Tab reaches them first,
    // in the order they show from the top.
    auto *narrowLayout = new QVBoxLayout(_narrowView);
    narrowLayout->setContentsMargins(0, 0, 0, 0);
    narrowLayout->addWidget(_narrowListHost);

    _header = new CollapsingMobileHeader(QString(), _narrowView);
    _header->setObjectName(QStringLiteral("myPostsHeader"));
    _mobileSearch = new ExpandingSearchAction;
    _mobileSearch->setObjectName(QStringLiteral("mobileSearch"));
    _mobileSearch->setHintText(l10n.searchYourPosts());
    _mobileSearch->setCloseTooltip(l10n.clearSearch());
    _filterButton = new IconButton(QStringLiteral("tune"));
    _filterButton->setObjectName(QStringLiteral("statusFilterButton"));
    _filterButton->setToolTip(l10n.status());
    _filterButton->setAccessibleName(l10n.status());
    _mobileCreate = new IconButton(QStringLiteral("add"), IconButton::Kind::filled);
    _mobileCreate->setObjectName(QStringLiteral("mobileCreatePost"));
    _mobileCreate->setToolTip(l10n.createPost());
    _mobileCreate->setAccessibleName(l10n.createPost());
    _mobileRefresh = new IconButton(QStringLiteral("refresh"));
    _mobileRefresh->setObjectName(QStringLiteral("mobileRefresh"));
    _mobileRefresh->setToolTip(l10n.refresh());
    _mobileRefresh->setAccessibleName(l10n.refresh());
    _header->setLeading({_mobileSearch});
    // _rebuild takes these actions away while the search is open and puts the same three back
    // afterwards, so a new action has to be added there as well.
    _header->setActions({_filterButton, _mobileCreate, _mobileRefresh});

    _narrowProgress = new LinearProgress(_narrowView);
    _narrowProgress->setObjectName(QStringLiteral("narrowProgress"));
    _pill = new PostsKindPill(_narrowView);
    _pill->setLabels(l10n.loads(), l10n.vehicles());

    connect(_mobileSearch, &ExpandingSearchAction::expandRequested, this,
            &MyPostsScreen::toggleMobileSearch);
    connect(_mobileSearch, &ExpandingSearchAction::closeRequested, this,
            &MyPostsScreen::closeMobileSearch);
    // Edits go into _search, so both layouts share one search text and it survives a change of
    // layout. As in the wide view, only submitting sends it.
    connect(_mobileSearch, &ExpandingSearchAction::textEdited, this, [this](const QString &text) {
        if (_search->text() != text) {
            _search->setText(text);
        }
    });
    connect(_mobileSearch, &ExpandingSearchAction::submitted, this, [this] { _refresh(true); });
    connect(_filterButton, &IconButton::clicked, this, [this] { showStatusWheelPicker(); });
    connect(_mobileCreate, &IconButton::clicked, this, [this] {
        if (_onCreatePost) {
            _onCreatePost();
        }
    });
    connect(_mobileRefresh, &IconButton::clicked, this, [this] { _refresh(true); });
    connect(_pill, &PostsKindPill::selected, this, [this](int index) { selectTab(index); });
}

void MyPostsScreen::showEvent(QShowEvent *event)
{
    ThemedWidget::showEvent(event);
    // Only the first show loads the posts. A failure of this load is kept for the empty panel but
    // raises no snack bar, unlike a refresh the user asks for.
    if (!_shownOnce) {
        _shownOnce = true;
        _refresh(false);
    }
}

void MyPostsScreen::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    _applyLayout();
}

void MyPostsScreen::_applyLayout()
{
    // The window's width decides, not the screen's own, so anything that takes space beside the
    // screen does not change the layout.
    const int windowWidth = window() ? window()->width() : width();
    const bool wide = windowWidth >= kWideBreakpoint;
    // The pager moves only when the layout flips or when it is in neither host yet. An ordinary
    // resize skips this block and just sets the geometry below.
    if (wide != _wide || !_pager->parentWidget() ||
        (_pager->parentWidget() != _wideListHost && _pager->parentWidget() != _narrowListHost)) {
        _wide = wide;
        QWidget *host = wide ? _wideListHost : _narrowListHost;
        // Moving the one pager keeps its pages and their cards instead of building a second set.
        // QWidget::setParent hides the widget, which is why show() follows.
        _pager->setParent(host);
        host->layout()->addWidget(_pager);
        _pager->show();
        _wideView->setVisible(wide);
        _narrowView->setVisible(!wide);
        // A collapsed title and an open search exist only in the narrow view. They are reset here
        // so that they do not reappear on the next switch back; the search text itself stays in
        // _search.
        if (wide) {
            _compactTitle = false;
            if (_mobileSearchOpen) {
                _mobileSearchOpen = false;
                _mobileSearch->setExpanded(false);
            }
        }
        for (MyPostsPage *page : _pages) {
            if (wide) {
                page->setListPadding(16, 16, 16);
            } else {
                // Narrow cards scroll beneath the header and the pill, so the top padding clears
                // the header and adds 22. The sides are 0 because _placeNarrowOverlays sets the
                // side margins on the host's layout.
                page->setListPadding(CollapsingMobileHeader::scrollContentTopPaddingFor(this) + 22,
                                     CollapsingMobileHeader::topInsetFor(this) + 104, 0);
            }
        }
        _rebuild();
    }
    _wideView->setGeometry(rect());
    _narrowView->setGeometry(rect());
    _placeNarrowOverlays();
}

// The header, the pill and the progress line are in no layout, so they have to be placed again
// whenever the size or the state of the search changes. Both _applyLayout and _rebuild end here
// for that reason.
void MyPostsScreen::_placeNarrowOverlays()
{
    if (_wide) {
        return;
    }
    const int inset = CollapsingMobileHeader::topInsetFor(this);
    // At a width of 400 the list is 368 wide with 16 on each side. The max keeps the width from
    // going negative in a tiny window, and the right margin takes whatever the halving leaves
    // over.
    const int contentWidth = std::min(kNarrowMaxWidth, std::max(0, width() - 2 * kNarrowSide));
    const int left = (width() - contentWidth) / 2;
    _narrowView->layout()->setContentsMargins(left, 0, width() - contentWidth - left, 0);
    // Applies the new margins at once instead of on a later pass of the event loop.
    _narrowView->layout()->activate();
    _header->setGeometry(0, 0, width(), _header->sizeHint().height());
    _mobileSearch->setExpandedWidth(width() - 16);
    _header->setLeadingWidth(_mobileSearchOpen ? double(width() - 16) : 56.0);
    _narrowProgress->setGeometry(0, inset, width(), 4);
    const QSize pill = _pill->sizeHint();
    _pill->setGeometry(width() - kPillRight - pill.width(), inset + kPillTop, pill.width(),
                       PostsKindPill::kHeight);
    // Each raise puts its widget on top, so the order of the calls is the stacking order: the
    // header over the list, the pill over the header, the progress line over both.
    _header->raise();
    _pill->raise();
    _narrowProgress->raise();
}

// With no user in the store the answer is false, so the scope entries are not offered.
bool MyPostsScreen::hasCompanyPermission() const
{
    return _state.user() && _state.user()->canCompany(MyPostsRules::kCompanyPermission);
}

QString MyPostsScreen::searchText() const
{
    return _search->text();
}

// Each tab keeps its own status, while the scope is shared. Switching tabs can therefore change
// the selected entry without any request.
QString MyPostsScreen::selectedFilterValue() const
{
    return MyPostsRules::selectedFilterValue(_tabIndex == 0 ? _loadStatus : _vehicleStatus, _scope,
                                             hasCompanyPermission());
}

QList<StatusFilterOption> MyPostsScreen::filterOptions() const
{
    return MyPostsRules::filterOptions(_tabIndex == 0 ? PostKind::load : PostKind::vehicle,
                                       hasCompanyPermission());
}

// An index out of range gives the nearest page, so the result is never null.
MyPostsPage *MyPostsScreen::page(int index) const
{
    return _pages[std::clamp(index, 0, 1)];
}

// Writes the current state to both views, the hidden one included, so a switch of layout finds its
// widgets up to date. It asks the store for nothing, which lets the store's changed signal call it
// directly.
void MyPostsScreen::_rebuild()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    // The store announces changes of every sort. Comparing revisions limits the costly part,
    // handing the list over and reloading its cards, to the times when that list has really
    // changed.
    if (_loadsRevision != _state.myLoadsRevision()) {
        _loadsRevision = _state.myLoadsRevision();
        _pages[0]->setLoads(_state.myLoads());
    }
    if (_vehiclesRevision != _state.myVehiclesRevision()) {
        _vehiclesRevision = _state.myVehiclesRevision();
        _pages[1]->setVehicles(_state.myVehicles());
    }
    _tabs->setAccessibleName(l10n.myPosts());
    // The count follows the name, as in "Loads 12", and is the number of posts the store holds for
    // the current filters.
    _tabs->setTabs(
        {{l10n.loads() + QLatin1Char(' ') + QString::number(_state.myLoads().size()), {}},
         {l10n.vehicles() + QLatin1Char(' ') + QString::number(_state.myVehicles().size()), {}}});
    if (_tabs->currentIndex() != _tabIndex) {
        // Signals are blocked so that bringing the tab bar into line does not come back as a call
        // of selectTab.
        const QSignalBlocker blocker(_tabs);
        _tabs->setCurrentIndex(_tabIndex);
    }

    QList<DropdownField::Option> options;
    for (const StatusFilterOption &option : filterOptions()) {
        options.append({option.value, option.label, {}});
    }
    // The options go in before the value, because the value may exist only in the new set: moving
    // from loads to vehicles brings in "available" and drops "open".
    _statusField->setOptions(options);
    _statusField->setValue(selectedFilterValue());

    // Until the session's first refresh has ended the lists are loading, not empty.
    const bool loading = _loading || _state.awaitingFirstRefresh();
    _wideProgress->setVisible(_wide && loading);
    _narrowProgress->setVisible(!_wide && loading);
    // Only the screen's own request disables the button; while the session's first refresh is
    // awaited it stays usable, although the progress line shows.
    _mobileRefresh->setEnabled(!_loading);

    const QString status = _tabIndex == 0 ? _loadStatus : _vehicleStatus;
    // The scope "mine" does not count as a filter. The button is marked for a status on the
    // current tab or, with the permission, for the scope "company".
    const bool filtered =
        !status.isEmpty() || (hasCompanyPermission() && _scope == QLatin1String("company"));
    _filterButton->setIcon(filtered ? QStringLiteral("filter_alt") : QStringLiteral("tune"));
    _filterButton->setSelected(filtered);
    _filterButton->setKind(filtered ? IconButton::Kind::tonal : IconButton::Kind::standard);

    _header->setTitle(QStringLiteral("My ") + (_tabIndex == 0 ? l10n.loads() : l10n.vehicles()));
    _header->setCollapsed(_compactTitle);
    _header->setSearchActive(_mobileSearchOpen);
    _header->setActions(_mobileSearchOpen
                            ? QList<QWidget *>()
                            : QList<QWidget *>{_filterButton, _mobileCreate, _mobileRefresh});
    _pill->setVisible(!_wide && !_mobileSearchOpen);
    _pill->setCurrent(_tabIndex);

    // Each page gets the hint for its own status, but both get the same loading flag and error,
    // because one request fetches both lists.
    for (int i = 0; i < 2; ++i) {
        MyPostsPage::EmptyState empty;
        empty.loading = loading;
        empty.error = _error;
        empty.wide = _wide;
        empty.kindLabel = i == 0 ? l10n.loads() : l10n.vehicles();
        _pages[i]->list()->setAccessibleName(empty.kindLabel);
        empty.hint = MyPostsRules::mobileEmptyHint(i == 0 ? _loadStatus : _vehicleStatus, _scope,
                                                   hasCompanyPermission());
        _pages[i]->setEmptyState(empty);
    }
    _placeNarrowOverlays();
}

QCoro::Task<void> MyPostsScreen::refresh()
{
    return _refresh(true);
}

// Loads both lists for the current filters and search. reportFailure decides only about the snack
// bar; the error is kept for the empty panel either way. Callers may drop the returned task, since
// a QCoro task starts at once and runs on without being awaited.
QCoro::Task<void> MyPostsScreen::_refresh(bool reportFailure)
{
    // Numbers the requests so that only the latest may finish the job. If request 1 is still
    // running when request 2 starts, _refreshes is 2, and request 1 leaves without touching the
    // loading flag or the error, whichever answer comes first.
    const quint64 generation = ++_refreshes;
    _loading = true;
    _error.reset();
    // Shows the progress line and removes the old error before the wait begins.
    _rebuild();
    MyPostsQuery query;
    query.loadStatus = _loadStatus;
    query.vehicleStatus = _vehicleStatus;
    // Trimmed here and not in the field, so the user's text stays as typed and a search of spaces
    // alone is sent as empty.
    query.search = _search->text().trimmed();
    query.scope = _scope;
    QCoro::Task<void> request = _state.refreshMyPosts(query);
    // The screen may be destroyed during this wait, so gone() has to be tested before any member
    // is read, _refreshes included.
    const Outcome<void> refreshed = co_await attempt(this, std::move(request));
    // A refresh started later owns the loading state and the error.
    if (refreshed.gone() || generation != _refreshes) {
        co_return;
    }
    const std::optional<QString> failure =
        refreshed.failed() ? std::optional<QString>(refreshed.error()) : std::nullopt;
    _error = failure;
    _loading = false;
    _rebuild();
    if (failure && reportFailure) {
        _showFailure(*failure);
    }
}

void MyPostsScreen::_showFailure(const QString &text)
{
    OverlayHost::of(this)->showSnackBar(text);
}

// Takes a value from filterOptions, whether it came from the dropdown or from the wheel: a
// "scope:" entry changes the scope, and anything else, the empty value included, is a status for
// the current tab.
void MyPostsScreen::setFilter(const QString &value)
{
    if (value.startsWith(QLatin1String("scope:"))) {
        // Drops the six characters of "scope:", so "scope:company" leaves "company".
        const QString scope = value.mid(6);
        // Choosing a scope clears the status of both tabs, because the scope applies to both. If
        // the scope is the same and neither tab has a status, nothing would change in the query,
        // so a rebuild is enough.
        if (scope != _scope || !_loadStatus.isEmpty() || !_vehicleStatus.isEmpty()) {
            _scope = scope;
            _loadStatus.clear();
            _vehicleStatus.clear();
            _refresh(true);
        } else {
            _rebuild();
        }
        return;
    }
    _setStatus(value);
}

void MyPostsScreen::_setStatus(const QString &value)
{
    // A reference, so the assignment below changes the current tab's member and leaves the other
    // tab's status alone. An unchanged value costs no request.
    QString &status = _tabIndex == 0 ? _loadStatus : _vehicleStatus;
    if (value == status) {
        _rebuild();
        return;
    }
    status = value;
    _refresh(true);
}

void MyPostsScreen::selectTab(int index)
{
    index = std::clamp(index, 0, 1);
    if (index != _tabIndex) {
        // Set before the pager moves, so that _handlePageChanged finds the index already equal and
        // does not rebuild a second time.
        _tabIndex = index;
        _rebuild();
    }
    // Called even when the index is unchanged, which brings the pager to the page if it is not on
    // it.
    _pager->selectPage(index);
}

// Handles page changes that begin in the pager. The rebuild then moves the tab bar and the pill
// along and switches the filter entries to the new kind.
void MyPostsScreen::_handlePageChanged(int index)
{
    if (index != _tabIndex) {
        _tabIndex = index;
        _rebuild();
    }
}

void MyPostsScreen::_syncCompactMobileTitle(qint64 offset)
{
    if (_wide) {
        return;
    }
    // An offset of 34 still shows the full title and 35 the compact one. Scrolling calls this
    // often, so the rebuild runs only when the limit is crossed.
    const bool compact = offset > 34;
    if (compact != _compactTitle) {
        _compactTitle = compact;
        _rebuild();
    }
}

void MyPostsScreen::toggleMobileSearch()
{
    if (_mobileSearchOpen) {
        closeMobileSearch();
        return;
    }
    _mobileSearchOpen = true;
    _mobileSearch->setExpanded(true);
    _rebuild();
    QPointer<QLineEdit> field = _mobileSearch->field();
    // Focus is set on the next pass of the event loop, after the expansion and the rebuild have
    // been dealt with. The QPointer covers a field that is deleted before then.
    QTimer::singleShot(0, this, [field] {
        if (field) {
            field->setFocus(Qt::OtherFocusReason);
        }
    });
}

// Closing the search also ends it: the text goes from both fields and the posts are fetched
// without it. If there was no text, the query has not changed and no request is sent.
void MyPostsScreen::closeMobileSearch()
{
    _mobileSearchOpen = false;
    _mobileSearch->setExpanded(false);
    if (QWidget *focused = focusWidget()) {
        focused->clearFocus();
    }
    _rebuild();
    if (!_search->text().isEmpty()) {
        _search->clear();
        _mobileSearch->setText({});
        _refresh(true);
    }
}

QCoro::Task<void> MyPostsScreen::showStatusWheelPicker()
{
    QPointer<MyPostsScreen> self(this);
    QCoro::Task<std::optional<QString>> pick =
        StatusWheel::pick(this, filterOptions(), selectedFilterValue(), _animationClock);
    const std::optional<QString> chosen = co_await std::move(pick);
    // The screen may have gone while the wheel was open, so self is tested before setFilter.
    // Without a choice the filter stays as it was.
    if (!self || !chosen) {
        co_return;
    }
    setFilter(*chosen);
}

QCoro::Task<void> MyPostsScreen::runAction(PostKind kind, qint64 id, QString action)
{
    return _postAction(kind, id, std::move(action));
}

// Awaits one store call and tells _postAction whether to refresh. RefreshAfterActionError counts
// as success, because only the store's reload failed and the caller's refresh repeats it. Any
// other exception shows its text and gives false, which leaves the list as it is.
QCoro::Task<bool> MyPostsScreen::_runStoreAction(QCoro::Task<void> action)
{
    QPointer<MyPostsScreen> self(this);
    // Holds the text until the try block is over, so that self is tested before the snack bar
    // needs the screen.
    std::optional<QString> failure;
    try {
        co_await std::move(action);
    } catch (const RefreshAfterActionError &error) {
        // The server took the action; the screen's own refresh follows.
        qCDebug(lcMyPosts).noquote()
            << "The refresh after a post action failed:" << errorText(error);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!self) {
        co_return false;
    }
    if (failure) {
        qCDebug(lcMyPosts).noquote() << "A post action failed:" << *failure;
        _showFailure(*failure);
        co_return false;
    }
    co_return true;
}

// The choice runs from tomorrow to 1 January five years ahead, with a week from today preselected:
// opened on 10 March, it offers 11 March onwards and starts at 17 March. No choice gives nullopt,
// on which _postAction sends no request.
QCoro::Task<std::optional<QString>> MyPostsScreen::_pickExpiry()
{
    const QDate today = QDate::currentDate();
    const QDate first = QDateTime::currentDateTime().addSecs(24 * 3600).date();
    const QDate last(today.year() + 5, 1, 1);
    DatePickerTexts dateTexts;
    dateTexts.cancel = AppLocalizations::current().cancel();
    QCoro::Task<std::optional<QDate>> pick =
        DatePickerDialog::pick(this, today.addDays(7), first, last, dateTexts);
    const std::optional<QDate> day = co_await std::move(pick);
    if (!day) {
        co_return std::nullopt;
    }
    co_return PostForms::expiryDayPayload(*day);
}

// The word is put in as it stands, so "load" gives "Delete load?". It comes from
// PostStoreCalls::name, which is why that name is lower-case English.
QCoro::Task<bool> MyPostsScreen::_confirmDelete(QString kind)
{
    // Title and text are English in every language.
    QCoro::Task<bool> confirm = DialogCard::confirm(
        this, QStringLiteral("Delete ") + kind + QLatin1Char('?'),
        QStringLiteral("It will leave the public exchange and remain restorable from Deleted."),
        AppLocalizations::current().delete_(), AppLocalizations::current().cancel(), true);
    co_return co_await std::move(confirm);
}

namespace {

// What an action on one kind of post calls in the store; the two kinds differ only here.
struct PostStoreCalls
{
    QString name;                            // "load" or "vehicle", as the delete question names it
    QString reopenStatus;                    // the status a reopened post goes back to
    std::function<QCoro::Task<void>()> edit; // empty when the post is no longer listed
    std::function<QCoro::Task<void>()> duplicate;
    std::function<QCoro::Task<void>()> remove;
    std::function<QCoro::Task<void>()> restore;
    std::function<QCoro::Task<void>(QString, std::optional<QString>)> transition;
};

// Gathers the calls without running any; a request starts only when _postAction invokes one of
// them. Each call holds the store's pointer and the id by value, so none refers to this function's
// arguments.
PostStoreCalls storeCalls(QWidget *context, AppState &state, PostKind kind, qint64 id)
{
    AppState *store = &state;
    PostStoreCalls calls;
    if (kind == PostKind::load) {
        calls.name = QStringLiteral("load");
        calls.reopenStatus = QStringLiteral("open");
        for (const FreightLoad &listed : state.myLoads()) {
            if (listed.id == id) {
                // The post is copied into the call, so the dialog starts from a complete entry
                // even if the store replaces its list. If no entry has this id, edit stays empty
                // and has to be tested before use.
                calls.edit = [context, store, listed] {
                    return showPostLoadDialog(context, *store, listed);
                };
            }
        }
        calls.duplicate = [store, id] { return store->duplicateLoad(id); };
        calls.remove = [store, id] { return store->deleteLoad(id); };
        calls.restore = [store, id] { return store->restoreLoad(id); };
        calls.transition = [store, id](QString status, std::optional<QString> expiry) {
            return store->transitionLoad(id, std::move(status), std::move(expiry));
        };
        return calls;
    }
    calls.name = QStringLiteral("vehicle");
    // This matches what MyPostsRules::transitionStatus gives for "reopen" on a vehicle; the two
    // should be changed together.
    calls.reopenStatus = QStringLiteral("available");
    for (const VehiclePost &listed : state.myVehicles()) {
        if (listed.id == id) {
            calls.edit = [context, store, listed] {
                return showPostVehicleDialog(context, *store, listed);
            };
        }
    }
    calls.duplicate = [store, id] { return store->duplicateVehicle(id); };
    calls.remove = [store, id] { return store->deleteVehicle(id); };
    calls.restore = [store, id] { return store->restoreVehicle(id); };
    calls.transition = [store, id](QString status, std::optional<QString> expiry) {
        return store->transitionVehicle(id, std::move(status), std::move(expiry));
    };
    return calls;
}

} // namespace

// Carries out one card action, with any question it needs first, and then refreshes. The arguments
// are taken by value because the coroutine keeps running after its caller has returned. After each
// wait self is tested before a member function is called.
QCoro::Task<void> MyPostsScreen::_postAction(PostKind kind, qint64 id, QString action)
{
    QPointer<MyPostsScreen> self(this);
    const PostStoreCalls calls = storeCalls(this, _state, kind, id);
    // Turns false only through _runStoreAction, when the call failed or the screen has gone. A
    // closed edit dialog, or a question that was not confirmed, therefore still ends in a refresh.
    bool refreshAfter = true;
    if (action == QLatin1String("edit")) {
        if (!calls.edit) {
            co_return;
        }
        QCoro::Task<void> dialog = calls.edit();
        co_await std::move(dialog);
    } else if (action == QLatin1String("duplicate")) {
        QCoro::Task<bool> run = _runStoreAction(calls.duplicate());
        refreshAfter = co_await std::move(run);
    } else if (action == QLatin1String("reopen")) {
        QCoro::Task<std::optional<QString>> pick = _pickExpiry();
        const std::optional<QString> expiry = co_await std::move(pick);
        // Both conditions are needed: the screen must still exist to run the action, and a
        // reopened post must have a new expiry. This is the only action that sends one.
        if (self && expiry) {
            QCoro::Task<bool> run = _runStoreAction(calls.transition(calls.reopenStatus, expiry));
            refreshAfter = co_await std::move(run);
        }
    } else if (action == QLatin1String("delete")) {
        QCoro::Task<bool> confirm = _confirmDelete(calls.name);
        const bool confirmed = co_await std::move(confirm);
        if (self && confirmed) {
            QCoro::Task<bool> run = _runStoreAction(calls.remove());
            refreshAfter = co_await std::move(run);
        }
    } else if (action == QLatin1String("restore")) {
        QCoro::Task<bool> run = _runStoreAction(calls.restore());
        refreshAfter = co_await std::move(run);
    } else if (const std::optional<QString> status = MyPostsRules::transitionStatus(kind, action)) {
        QCoro::Task<bool> run = _runStoreAction(calls.transition(*status, std::nullopt));
        refreshAfter = co_await std::move(run);
    } else {
        co_return;
    }
    if (self && refreshAfter) {
        _refresh(true);
    }
}

#include "moc_my_posts_screen.cpp"
