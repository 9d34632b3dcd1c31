/*
 * Shows one mode of the board, loads or vehicles, as a virtual list of post cards together with
 * its title, toggles, filters, statistics and sponsored banner. Given a top padding the view is
 * compact and those extra pieces become the first rows of the list; otherwise they stand in a
 * column above it. Signals from the state and its store lead to _reloadCards, which copies the
 * filtered result into members, and the list then asks for its rows through the adapter methods.
 * rowCount has to run first after a reload, because it fixes the header rows that the other
 * adapter methods count from. Advertisement impressions are marked when a card is bound and
 * recorded later, by a queued check that finds the card in view.
 */
#include "features/board/board_view.h"

#include "core/state/app_state.h"
#include "features/board/board_filters_panel.h"
#include "features/board/board_state.h"
#include "features/board/post_cards.h"
#include "features/board/post_format.h"
#include "features/board/sponsored_banner.h"
#include "l10n/localization_scope.h"
#include "ui/button.h"
#include "ui/card.h"
#include "ui/circular_progress.h"
#include "ui/clock_animation.h"
#include "ui/flow_layout.h"
#include "ui/icon.h"
#include "ui/segmented_button.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QStackedWidget>
#include <algorithm>

namespace {

// Window width below which the statistics cards turn dense; at exactly 1180 they still have their
// full size.
constexpr int kStatsDenseBelow = 1180;
// Values of the mode switch's segments. They are compared in code and not shown, so they stay the
// same in every language.
const QString kLoadsValue = QStringLiteral("loads");
const QString kVehiclesValue = QStringLiteral("vehicles");
// What a live card recorded: its post and advertisement.
const char *const kImpressionProperty = "varnelAdImpression";
// The advertisement of a card built but not shown yet (on the pager's page the user does not
// see, or in the band the list lays out below its view): recorded when it first shows.
const char *const kImpressionDueProperty = "varnelAdImpressionDue";

// The same icon names are used for the mode switch's segments in _retranslate, so a change here
// belongs there too.
QString modeIcon(BoardMode mode)
{
    return mode == BoardMode::loads ? QStringLiteral("inventory_2")
                                    : QStringLiteral("local_shipping");
}

} // namespace

// --- StatCard ---

StatCard::StatCard(QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("statCard"));
}

// The three fields decide both size and picture: dense changes the fonts and the padding, so the
// layout is told as well as the painter.
void StatCard::setContent(qint64 value, const QString &label, bool dense)
{
    _value = QString::number(value);
    _label = label;
    _dense = dense;
    // The texts are painted, not held in child labels, so this name is how a screen reader gets
    // them, as in "Urgent loads 7".
    setAccessibleName(label + QLatin1Char(' ') + _value);
    updateGeometry();
    update();
}

// The height is the padding twice, the number line, a gap of 2 and the label line. Fonts, padding
// and gap repeat those of paintEvent and must change with them, or the label is cut off. The width
// is only a hint, since _syncStats fixes it.
QSize StatCard::sizeHint() const
{
    const QFontMetrics number(theme().font(_dense ? 18 : 22, QFont::Black));
    const QFontMetrics label(theme().font(_dense ? 12 : 13));
    const int pad = _dense ? 10 : 14;
    return {160, pad * 2 + number.height() + 2 + label.height()};
}

void StatCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData &data = theme().data();
    // Half a pixel inwards on each side, so that the border, one pixel wide and centred on its
    // path, falls on whole pixels inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(data.cardBorder, 1));
    p.setBrush(data.cardColor);
    p.drawRoundedRect(box, data.radius, data.radius);
    const int pad = _dense ? 10 : 14;
    const QFont numberFont = theme().font(_dense ? 18 : 22, QFont::Black);
    const QFont labelFont = theme().font(_dense ? 12 : 13);
    const int numberHeight = QFontMetrics(numberFont).height();
    p.setFont(numberFont);
    p.setPen(colors().onSurface);
    p.drawText(QRect(pad, pad, width() - 2 * pad, numberHeight), Qt::AlignLeft | Qt::AlignVCenter,
               _value);
    p.setFont(labelFont);
    p.setPen(data.mutedText);
    const QFontMetrics lm(labelFont);
    p.drawText(QRect(pad, pad + numberHeight + 2, width() - 2 * pad, lm.height()),
               Qt::AlignLeft | Qt::AlignVCenter,
               lm.elidedText(_label, Qt::ElideRight, width() - 2 * pad));
}

// --- BoardView ---

BoardView::BoardView(BoardState &state, BoardMode mode, std::optional<int> topPadding,
                     SponsoredBanner *banner, QWidget *parent)
    : ThemedWidget(parent), _state(state), _mode(mode), _topPadding(topPadding),
      _pageShown(!topPadding || mode == state.mode())
{
    // _pageShown is already set here: true for a wide board, and for a compact one only if its
    // mode is the current one. setPageShown changes it afterwards.
    setObjectName(mode == BoardMode::loads ? QStringLiteral("loadsBoard")
                                           : QStringLiteral("vehiclesBoard"));
    // Having a top padding at all makes the board compact; a padding of 0 does so too.
    const bool compact = topPadding.has_value();

    // Toggles.
    _toggles = new QWidget(this);
    auto *toggleRow = new QHBoxLayout(_toggles);
    toggleRow->setContentsMargins(0, 0, 0, 0);
    toggleRow->setSpacing(8);
    _filtersToggle = new Button(QString(), Button::Kind::outlined);
    _filtersToggle->setObjectName(QStringLiteral("filtersToggle"));
    _statsToggle = new Button(QString(), Button::Kind::outlined);
    _statsToggle->setObjectName(QStringLiteral("statsToggle"));
    toggleRow->addWidget(_filtersToggle);
    toggleRow->addWidget(_statsToggle);
    toggleRow->addStretch(1);
    // The buttons change the state alone; their texts and icons follow from it in _syncFlags.
    connect(_filtersToggle, &Control::clicked, &_state, &BoardState::toggleFilters);
    connect(_statsToggle, &Control::clicked, &_state, &BoardState::toggleStats);

    _filters = new BoardFiltersPanel(_state, mode, this);

    _stats = new QWidget(this);
    _stats->setObjectName(QStringLiteral("boardStats"));
    auto *statsFlow = new FlowLayout(_stats, 10, 10);
    // The cards have no fixed meaning here: _syncStats fills them by index, so their number must
    // match its arrays of values and labels.
    for (int i = 0; i < 4; ++i) {
        auto *card = new StatCard;
        _statCards.append(card);
        statsFlow->addWidget(card);
    }

    // One page at a time: the placeholder, a blank page while the answer is awaited, or the
    // banner. _syncBanner chooses.
    _bannerSlot = new QStackedWidget(this);
    _bannerSlot->setObjectName(QStringLiteral("bannerSlot"));
    _placeholder = new BannerPlaceholder;
    _banner = banner;
    _bannerSlot->addWidget(_placeholder);
    _bannerAwaited = new QWidget;
    _bannerAwaited->setObjectName(QStringLiteral("bannerAwaited"));
    _bannerSlot->addWidget(_bannerAwaited);
    // A banner handed in is adopted by the stack. Without one, _syncBanner makes it when the store
    // first has a banner to show.
    if (_banner) {
        _banner->setPageShown(_pageShown);
        _bannerSlot->addWidget(_banner);
    }

    _emptyBand = new QWidget(this);
    _emptyBand->setObjectName(QStringLiteral("emptyBand"));
    _emptyBand->setFixedHeight(180);
    auto *bandLayout = new QVBoxLayout(_emptyBand);
    _emptyText = new TextLabel(QString(), TextRole::bodyLarge, ColorRole::onSurfaceVariant);
    _emptyText->setObjectName(QStringLiteral("emptyMessage"));
    _emptyText->setAlignment(Qt::AlignCenter);
    _emptyText->setWordWrap(true);
    bandLayout->addWidget(_emptyText);
    // Shares the band with the message; _syncLoading shows one of the two.
    _loadingBand = new CircularProgress(28, 2.4, _emptyBand);
    _loadingBand->setObjectName(QStringLiteral("boardLoading"));
    _loadingBand->hide();
    bandLayout->addWidget(_loadingBand, 0, Qt::AlignCenter);

    _list = new VirtualList(this);
    _list->setObjectName(QStringLiteral("boardCards"));
    connect(_list, &VirtualList::scrolled, this, &BoardView::scrolled);
    // A taller view or the list shown (its page slid in) can show a card built before; so can
    // a card moved, by a scroll or a row above it, which its own filter sees.
    _list->installEventFilter(this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    _column = column;
    if (compact) {
        auto *summaryPill = new Card(Card::Kind::filled, this);
        summaryPill->setRadius(20);
        summaryPill->setBorderVisible(false);
        _summary = summaryPill;
        _summary->setObjectName(QStringLiteral("resultSummary"));
        auto *pill = new QHBoxLayout(_summary);
        pill->setContentsMargins(14, 8, 14, 8);
        pill->setSpacing(8);
        _summaryIcon = new Icon(modeIcon(mode), 18, ColorRole::primary);
        _summaryText = new TextLabel(QString(), TextRole::labelLarge);
        _summaryText->setWeight(QFont::Bold);
        _summaryText->setElided(true);
        pill->addWidget(_summaryIcon);
        pill->addWidget(_summaryText, 1);
        // These widgets belong to no layout yet and would lie over the list's corner. They stay
        // hidden until createRow moves them into the list and shows them.
        for (QWidget *w : {_summary, _toggles, static_cast<QWidget *>(_filters), _stats,
                           static_cast<QWidget *>(_bannerSlot), _emptyBand}) {
            w->hide();
        }
        _list->setSpacing(12);
        // The last card clears the shell's floating navigation.
        _list->setPadding(*topPadding, 104);
        column->addWidget(_list);
    } else {
        _header = new QWidget(this);
        _header->setObjectName(QStringLiteral("boardHeader"));
        auto *row = new QHBoxLayout(_header);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(16);
        auto *titles = new QVBoxLayout;
        titles->setSpacing(2);
        _title = new TextLabel(QString(), TextRole::bodyLarge);
        _title->setObjectName(QStringLiteral("boardTitle"));
        _title->setFontSpec(20, QFont::Black);
        _count = new TextLabel(QString(), TextRole::bodyMedium, ColorRole::onSurfaceVariant);
        _count->setObjectName(QStringLiteral("boardCount"));
        // Long titles (another language, a larger text size) wrap, the mode switch keeps
        // its labels whole, and the search field gives up width first.
        _title->setWordWrap(true);
        titles->addWidget(_title);
        titles->addWidget(_count);
        row->addLayout(titles, 1);
        _modeSwitch = new SegmentedButton;
        _modeSwitch->setObjectName(QStringLiteral("modeSwitch"));
        _modeSwitch->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        row->addWidget(_modeSwitch);
        _search = new TextField;
        _search->setObjectName(QStringLiteral("boardSearch"));
        _search->setPrefixIcon(QStringLiteral("search"));
        _search->setDense(true);
        _search->setMinimumWidth(kSearchMinWidth);
        _search->setMaximumWidth(kSearchWidth);
        _search->setSizePolicy(QSizePolicy::Expanding, _search->sizePolicy().verticalPolicy());
        row->addWidget(_search, 1);
        connect(_modeSwitch, &SegmentedButton::valueChanged, this, [this](const QString &value) {
            // An empty value names no mode; without this check it would switch the board to loads.
            if (!value.isEmpty()) {
                _state.setMode(value == kVehiclesValue ? BoardMode::vehicles : BoardMode::loads);
            }
        });
        connect(_search, &TextField::textEdited, &_state, &BoardState::setSearch);
        column->addWidget(_header);
        column->addWidget(_toggles);
        column->addWidget(_filters);
        column->addWidget(_stats);
        column->addWidget(_bannerSlot);
        _emptyWide = new TextLabel(QString(), TextRole::bodyLarge, ColorRole::onSurfaceVariant);
        _emptyWide->setObjectName(QStringLiteral("emptyMessage"));
        _emptyWide->setAlignment(Qt::AlignCenter);
        _emptyWide->setWordWrap(true);
        column->addWidget(_emptyWide, 1);
        _loadingWide = new CircularProgress(28, 2.4, this);
        _loadingWide->setObjectName(QStringLiteral("boardLoading"));
        _loadingWide->hide();
        column->addWidget(_loadingWide, 1, Qt::AlignCenter);
        _list->setSpacing(10);
        _list->setPadding(0, 16);
        column->addWidget(_list, 1);
        // A wide board shows _emptyWide and _loadingWide instead, but _retranslate still copies
        // its message from the text in this band.
        _emptyBand->hide();
    }
    // From here on the list may ask this view for rows, so the widgets that createRow hands out
    // must exist by now.
    _list->setAdapter(this);

    connect(&_state.store(), &AppState::changed, this, &BoardView::_onStore);
    // A new sort, filter or mode starts the list at its top: anchored on the card that was
    // in view, the user would land somewhere in the middle of the new order.
    connect(&_state, &BoardState::valuesChanged, this, [this] {
        // The rows are replaced before the scroll, so the top reached is that of the new order.
        // The header is synced separately because _reloadCards returns early when it finds nothing
        // new, while the search text may still differ.
        _reloadCards();
        _syncHeader();
        _list->scrollToTop();
    });
    connect(&_state, &BoardState::flagsChanged, this, &BoardView::_syncFlags);
    connect(&_state, &BoardState::modeChanged, this, [this] {
        _syncHeader();
        // Both modes may have a view listening; only the one that has just become current goes
        // back to its top.
        if (_state.mode() == _mode) {
            _list->scrollToTop();
        }
    });
    // bindRow reads whether a post is being contacted, so binding the visible rows again is enough
    // to update their busy state.
    connect(&_state, &BoardState::contactingChanged, _list, &VirtualList::rebindVisibleRows);
    connect(&LocalizationScope::instance(), &LocalizationScope::changed, this,
            &BoardView::_retranslate);
    // The cards take their colours when bound.
    connect(&Theme::instance(), &Theme::changed, this, [this] {
        // The epoch is part of each card's binding revision, which therefore changes with the
        // theme even though the posts are the same.
        ++_lookEpoch;
        _list->rebindVisibleRows();
    });
    // Needs all the widgets above. The view is not visible yet, so filters that start open appear
    // without a fade.
    _retranslate();
    _syncBanner();
    _syncFlags();
    // Forced, so the first load takes place whatever the remembered revisions start as.
    _reloadCards(true);
}

// Left to the base class, the list would be deleted as a child after this class's members are
// gone.
BoardView::~BoardView()
{
    // The list asks its adapter (this) while it is torn down.
    delete _list;
}

// Card form and statistics density follow the whole window, not the space this view gets in it.
// Without a parent, window() is the view itself.
int BoardView::_windowWidth() const
{
    return window() ? window()->width() : width();
}

// Vehicle cards have a single form. Load cards are wide from kWideMinWidth upwards and compact
// below it; _reloadCards remembers the result in _shownKind.
int BoardView::_cardKind() const
{
    if (_mode == BoardMode::vehicles) {
        return vehicle;
    }
    return _windowWidth() < LoadCard::kWideMinWidth ? loadCompact : loadWide;
}

// Counts the store's posts before filtering, while shownCount counts those left after it.
qint64 BoardView::totalCount() const
{
    return _mode == BoardMode::loads ? _state.store().loads().size()
                                     : _state.store().vehicles().size();
}

// Taken from the copied rows and not from the state, so the number agrees with the list until the
// next reload.
qint64 BoardView::shownCount() const
{
    return qint64(_rows.size());
}

// Counts the post cards that have a widget between the first and last visible row. Header kinds
// come before loadWide in the enum, so the comparison leaves them out. With no visible row the
// first index is negative and the result is 0.
int BoardView::liveCardCount() const
{
    int n = 0;
    for (int row = _list->firstVisibleRow(); row >= 0 && row <= _list->lastVisibleRow(); ++row) {
        n += rowKind(row) >= loadWide && _list->rowWidget(row) ? 1 : 0;
    }
    return std::max(n, 0);
}

void BoardView::_retranslate()
{
    const AppLocalizations &t = AppLocalizations::current();
    if (_modeSwitch) {
        // Named for what it chooses; its value says which is chosen.
        _modeSwitch->setAccessibleName(t.loadsOrVehicles());
        _modeSwitch->setSegments(
            {{kLoadsValue, t.loads(), QStringLiteral("inventory_2")},
             {kVehiclesValue, t.vehicles(), QStringLiteral("local_shipping")}});
    }
    _emptyText->setText(_mode == BoardMode::loads ? t.noLoadsMatchFilters()
                                                  : t.noVehiclesMatchFilters());
    if (_emptyWide) {
        _emptyWide->setText(_emptyText->fullText());
    }
    // _loadingWide exists only on a wide board.
    for (CircularProgress *loading : {_loadingBand, _loadingWide}) {
        if (loading) {
            loading->setAccessibleName(t.loadingLists());
        }
    }
    _syncHeader();
    _syncFlags();
    _syncStats();
}

// Serves both forms: the pill of a compact board and the title row of a wide one exist only in
// their own form, hence the null checks. With 12 of 80 posts left by the filters, the pill's title
// is followed by "12/80".
void BoardView::_syncHeader()
{
    const AppLocalizations &t = AppLocalizations::current();
    const QString title = _mode == BoardMode::loads ? t.availableLoads() : t.availableVehicles();
    if (_list->accessibleName() != title) {
        _list->setAccessibleName(title);
    }
    if (_summaryText) {
        _summaryText->setText(title + QStringLiteral(" · ") + QString::number(shownCount()) +
                              QLatin1Char('/') + QString::number(totalCount()));
    }
    if (_title) {
        _title->setText(title);
        _count->setText(t.shownCount(shownCount(), totalCount()));
        // Runs on every key typed: what did not change is not set again (each setter
        // repaints its widget).
        const QString &mode = _mode == BoardMode::loads ? kLoadsValue : kVehiclesValue;
        if (_modeSwitch->value() != mode) {
            _modeSwitch->setValue(mode);
        }
        const QString label =
            _mode == BoardMode::loads ? t.searchLoadsHint() : t.searchVehiclesHint();
        if (_search->label() != label) {
            _search->setLabel(label);
            // The field as a whole says it is the search too: with its editor focused, it
            // reports the focus as well.
            _search->setAccessibleName(label);
        }
        // A key typed in the field comes back through the state as the same text and leaves the
        // field alone. Only a search that was changed elsewhere is written into it.
        if (_search->text() != _state.values().search) {
            _search->setText(_state.values().search);
        }
    }
}

void BoardView::_syncFlags()
{
    _filtersToggle->setText(_state.filtersVisible() ? QStringLiteral("Hide filters")
                                                    : QStringLiteral("Show filters"));
    _filtersToggle->setIcon(_state.filtersVisible() ? QStringLiteral("filter_alt_off")
                                                    : QStringLiteral("tune"));
    _statsToggle->setText(_state.statsVisible() ? QStringLiteral("Hide stats")
                                                : QStringLiteral("Show stats"));
    _statsToggle->setIcon(_state.statsVisible() ? QStringLiteral("visibility_off")
                                                : QStringLiteral("query_stats"));
    // In a compact board the panels are rows, so the list has to read its header rows again; in a
    // wide one they are simply shown or hidden.
    if (isCompact()) {
        _list->reload();
    } else {
        _filters->setVisible(_state.filtersVisible());
        _stats->setVisible(_state.statsVisible());
    }
    // _filtersShown still holds the previous state here, so the fade runs only when the filters
    // open, not when the language or the statistics toggle brings the call.
    if (_state.filtersVisible() && !_filtersShown) {
        _fadeInFilters();
    }
    _filtersShown = _state.filtersVisible();
    _syncStats();
}

bool BoardView::filtersFading() const
{
    return _filtersFade && _filtersFade->isRunning();
}

void BoardView::_fadeInFilters()
{
    // Nobody would see the fade, and the panel is left without an effect, fully opaque.
    if (!isVisible()) {
        return;
    }
    // The effect is dropped at the end: at rest the panel paints directly.
    auto *effect = new QGraphicsOpacityEffect(_filters);
    effect->setOpacity(0);
    _filters->setGraphicsEffect(effect);
    auto *fade = new ClockAnimation(nullptr, kFiltersFadeMs, Easing::linear, this);
    // The effect is the connection's context: once setGraphicsEffect has deleted it, no further
    // value reaches it.
    connect(fade, &ClockAnimation::valueChanged, effect,
            [effect, fade] { effect->setOpacity(fade->value()); });
    QPointer<BoardFiltersPanel> panel(_filters);
    // The panel may be gone before the fade ends, hence the guarded pointer. The animation is
    // deleted later because it is still emitting its own signal here.
    connect(fade, &ClockAnimation::finished, this, [panel, fade] {
        if (panel) {
            panel->setGraphicsEffect(nullptr);
        }
        fade->deleteLater();
    });
    _filtersFade = fade;
    fade->start();
}

void BoardView::_syncStats()
{
    // Hidden statistics are not kept up to date; showing them comes through _syncFlags, which ends
    // by calling this.
    if (!_state.statsVisible()) {
        return;
    }
    const int w = _windowWidth();
    const bool dense = w < kStatsDenseBelow;
    // Compact boards fit two boxes in a row, within limits: a window of 360 gives (360 - 48) / 2 =
    // 156, one of 400 gives 176, cut to 160, and one of 280 gives 116, raised to 120.
    const int boxWidth = isCompact() ? std::clamp((w - 48) / 2, 120, 160) : (dense ? 132 : 160);
    auto *flow = static_cast<FlowLayout *>(_stats->layout());
    flow->setSpacing(dense ? 8 : 10);
    const AppState &store = _state.store();
    // The order must match the labels below, since both are read with the same index.
    const qint64 values[4] = {store.loads().size(), store.vehicles().size(),
                              _state.urgentLoadCount(), store.chats().size()};
    const char *labels[4] = {"Active loads", "Active vehicles", "Urgent loads", "Private chats"};
    for (int i = 0; i < 4; ++i) {
        _statCards[i]->setContent(values[i], QString::fromLatin1(labels[i]), dense);
        _statCards[i]->setFixedWidth(boxWidth);
    }
    // Remembered so that _onStore can tell when the chats changed, and resizeEvent when the window
    // crossed the dense limit.
    _chatsRevision = store.chatsRevision();
    _shownDense = dense;
}

// A compact board may have bound its cards while its page was out of sight; the check queued here
// records those now in view. When the page is hidden, that check returns without recording.
void BoardView::setPageShown(bool shown)
{
    _pageShown = shown;
    if (_banner) {
        _banner->setPageShown(shown);
    }
    _queueShownImpressions();
}

// Hands the banner over to the caller, who then owns it, for use in another view. Returns null if
// this view has none.
SponsoredBanner *BoardView::takeBanner()
{
    SponsoredBanner *banner = _banner;
    if (banner) {
        _bannerSlot->removeWidget(banner);
        banner->hide();
        // Removing a widget from the stack leaves it a child of the stack, so it must be detached
        // or it would be deleted along with this view.
        banner->setParent(nullptr);
        _banner = nullptr;
        // With the revision forgotten, the next _syncBanner does not return early and can make a
        // new banner.
        _bannersRevision.reset();
    }
    return banner;
}

void BoardView::_syncBanner()
{
    const AppState &store = _state.store();
    // Until the session's first refresh has answered, nobody knows whether a banner comes:
    // the slot keeps its place and says nothing yet.
    const bool awaited = store.banners().isEmpty() && store.awaitingFirstRefresh();
    // Called on every store change, so it stops here unless the banners or the waiting state
    // changed. The second test matters when the first answer brings no banner.
    if (_bannersRevision == store.bannersRevision() && _bannerAwaitedShown == awaited) {
        return;
    }
    _bannersRevision = store.bannersRevision();
    _bannerAwaitedShown = awaited;
    if (awaited) {
        _bannerSlot->setCurrentWidget(_bannerAwaited);
    } else if (store.banners().isEmpty()) {
        _bannerSlot->setCurrentWidget(_placeholder);
    } else {
        if (!_banner) {
            _banner = new SponsoredBanner(_state);
            _banner->setPageShown(_pageShown);
            _bannerSlot->addWidget(_banner);
        }
        _bannerSlot->setCurrentWidget(_banner);
        _banner->setBanner(store.banners().first());
    }
    _fitBannerSlot();
    // Asked for even if the height stayed the same, because _fitBannerSlot tells the list only
    // about a new height.
    if (isCompact()) {
        _list->invalidateRow(QStringLiteral("#banner"));
    }
}

// Runs on every change of the store, whatever changed, so each step compares with what was last
// shown before doing its work.
void BoardView::_onStore()
{
    const AppState &store = _state.store();
    _syncBanner();
    const std::optional<UserProfile> &user = store.user();
    // Whether a post is the user's own is read when its card is bound, so signing in or out, or a
    // change of company, binds the visible cards again.
    const std::optional<qint64> company = user ? std::optional(user->company.id) : std::nullopt;
    if (company != _userCompany) {
        _userCompany = company;
        _list->rebindVisibleRows();
    }
    _reloadCards();
    // _reloadCards may have returned early: a first refresh that answers with no posts changes no
    // row, yet the progress ring must give way to the message.
    _syncLoading();
    // Chats are not among the things _reloadCards compares, so their count needs its own revision.
    if (_state.statsVisible() && (_chatsRevision != store.chatsRevision())) {
        _syncStats();
    }
}

void BoardView::_reloadCards(bool force)
{
    const bool loads = _mode == BoardMode::loads;
    const std::vector<int> &rows = loads ? _state.filteredLoads() : _state.filteredVehicles();
    const quint64 runs = loads ? _state.loadResultChanges() : _state.vehicleResultChanges();
    const quint64 revision =
        loads ? _state.store().loadsRevision() : _state.store().vehiclesRevision();
    const int kind = _cardKind();
    // Any one difference is enough to go on: another filter result, other posts in the store, or a
    // window width that calls for the other card form.
    if (!force && _shownRuns == runs && _shownRevision == revision && _shownKind == kind) {
        return;
    }
    _shownRuns = runs;
    _shownRevision = revision;
    _shownKind = kind;
    // The rows are indexes into the posts copied just below. Both are taken together, so an index
    // cannot point into an older or newer list of posts.
    _rows = rows;
    if (loads) {
        _loads = _state.loadPosts();
    } else {
        _vehicles = _state.vehiclePosts();
    }
    // The ids cover all posts, not just the filtered ones, and depend only on the store's
    // revision, so typing a search does not build them again. Post 7 becomes "l7" or "v7".
    if (_postIdsRevision != revision) {
        _postIdsRevision = revision;
        _postIds.clear();
        if (loads) {
            _postIds.reserve(_loads.size());
            for (const FreightLoad &l : std::as_const(_loads)) {
                _postIds.append(QStringLiteral("l") + QString::number(l.id));
            }
        } else {
            _postIds.reserve(_vehicles.size());
            for (const VehiclePost &v : std::as_const(_vehicles)) {
                _postIds.append(QStringLiteral("v") + QString::number(v.id));
            }
        }
    }
    // A hidden list leaves its space to the message or the progress ring. A compact board keeps
    // its list, which also holds the header rows.
    if (_emptyWide) {
        _list->setVisible(!_rows.empty());
    }
    _syncLoading();
    _list->reload();
    _syncHeader();
    if (_state.statsVisible()) {
        _syncStats();
    }
}

// There are three cases: posts to show, none because the first refresh has not answered, and none
// although it has. Only the last one shows the message.
void BoardView::_syncLoading()
{
    const bool empty = _rows.empty();
    const bool loading = empty && _state.store().awaitingFirstRefresh();
    if (_emptyWide) {
        _emptyWide->setVisible(empty && !loading);
        _loadingWide->setVisible(loading);
    }
    _emptyText->setVisible(!loading);
    _loadingBand->setVisible(loading);
}

void BoardView::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    // The other card form means another row kind, so the cards have to be built anew and not just
    // resized.
    if (_cardKind() != _shownKind) {
        _reloadCards(true);
    }
    if (_state.statsVisible() && (_windowWidth() < kStatsDenseBelow) != _shownDense) {
        _syncStats();
    }
    // Text in the banner wraps differently at another width, which can change the height it needs.
    _fitBannerSlot();
}

void BoardView::themeChanged()
{
    // Another text size: the banner's labels take their fonts in their own handlers of the
    // same change, so it is measured once they all have.
    QMetaObject::invokeMethod(this, &BoardView::_fitBannerSlot, Qt::QueuedConnection);
}

void BoardView::_fitBannerSlot()
{
    QWidget *shown = _bannerSlot->currentWidget();
    if (!shown) {
        return;
    }
    // The blank page has no height of its own. It takes the placeholder's, so nothing moves if no
    // banner comes.
    if (shown == _bannerAwaited) {
        shown = _placeholder;
    }
    // Measured at the width the slot gets: narrow, a row of the list, which is narrower
    // than the list by its scroll bar and padding.
    const int slotWidth = std::max(isCompact() ? _list->rowWidth() : width(), 200);
    int h = shown->heightForWidth(slotWidth);
    // A widget whose height does not depend on its width answers -1, and then its size hint
    // counts.
    if (h <= 0) {
        h = shown->sizeHint().height();
    }
    // An unchanged height is not set again: setting it causes a new layout, whose resize leads
    // back here.
    if (_bannerSlot->minimumHeight() != h || _bannerSlot->maximumHeight() != h) {
        _bannerSlot->setFixedHeight(h);
        if (isCompact()) {
            _list->invalidateRow(QStringLiteral("#banner"));
        }
    }
}

// Lists the kinds in the order they appear on screen. A wide board has none, so its row 0 is the
// first post.
QList<int> BoardView::_headerRows() const
{
    if (!isCompact()) {
        return {};
    }
    QList<int> rows{summary, toggles};
    if (_state.filtersVisible()) {
        rows.append(filters);
    }
    if (_state.statsVisible()) {
        rows.append(stats);
    }
    rows.append(bannerSlot);
    if (_rows.empty()) {
        rows.append(empty);
    }
    return rows;
}

int BoardView::rowCount() const
{
    // Read once per reload; the other calls use what it read.
    const_cast<BoardView *>(this)->_headerKinds = _headerRows();
    // With the filters hidden, the statistics shown and 5 posts there are 4 header rows: summary,
    // toggles, statistics and banner. That makes 9 rows, and row 4 is the first post.
    return int(_headerKinds.size() + qsizetype(_rows.size()));
}

QString BoardView::rowId(int row) const
{
    const QList<int> &header = _headerKinds;
    if (row < header.size()) {
        // Indexed by the row kind, so the names must keep the order of the enum. "#banner" is also
        // used by name to invalidate that row.
        static const char *names[] = {"#summary", "#toggles", "#filters",
                                      "#stats",   "#banner",  "#empty"};
        return QString::fromLatin1(names[header[row]]);
    }
    // Two steps: with 4 header rows, row 6 is _rows[2]; if that holds 17, the id is the one of
    // post 17 in the unfiltered list.
    return _postIds[_rows[size_t(row - header.size())]];
}

int BoardView::rowKind(int row) const
{
    const QList<int> &header = _headerKinds;
    if (row < header.size()) {
        return header[row];
    }
    return _shownKind;
}

// Header widgets exist once and are lent to the list, while each card is a new widget. The flag
// given to LoadCard selects its compact form.
QWidget *BoardView::createRow(int kind, QWidget *parent)
{
    QWidget *w = nullptr;
    switch (kind) {
    case summary:
        w = _summary;
        break;
    case toggles:
        w = _toggles;
        break;
    case filters:
        w = _filters;
        break;
    case stats:
        w = _stats;
        break;
    case bannerSlot:
        w = _bannerSlot;
        break;
    case empty:
        w = _emptyBand;
        break;
    case loadWide:
        w = new LoadCard(false, parent);
        break;
    case loadCompact:
        w = new LoadCard(true, parent);
        break;
    default:
        w = new VehicleCard(parent);
        break;
    }
    if (kind >= loadWide) {
        // A card moved within the view may come into sight.
        w->installEventFilter(this);
        return w;
    }
    // Changing the parent hides a widget, so it has to be shown again.
    w->setParent(parent);
    w->show();
    return w;
}

void BoardView::bindRow(QWidget *widget, int row)
{
    const int headers = int(_headerKinds.size());
    // Header widgets are kept current by the sync methods and need no binding; only the banner has
    // to know that it is seen anew.
    if (row < headers) {
        // The compact board's banner came back into view: a new banner view.
        if (_headerKinds[row] == bannerSlot && _bannerLeftView) {
            _bannerLeftView = false;
            if (_banner) {
                _banner->restartView();
            }
        }
        return;
    }
    const int index = _rows[size_t(row - headers)];
    // Guards against a contact action that outlives this view: the pointer is then null instead of
    // dangling.
    QPointer<QWidget> context(this);
    BoardState *state = &_state;
    const QColor primary = colors().primary;
    if (auto *card = qobject_cast<LoadCard *>(widget)) {
        const FreightLoad &load = _loads.at(index);
        CardBinding binding;
        binding.own = _state.isOwn(load.company());
        binding.busy = _state.isContacting(BoardState::loadKey(load.id));
        binding.highlight =
            PostFormat::sponsoredHighlightColor(load.advertisementHighlightColor, primary);
        // The load is captured by value, because the next reload replaces _loads while the card
        // may still hold this action.
        binding.onContact = [state, load, context] { state->contactLoad(load, context); };
        // Combines the posts' revision with the look: revision 3 and epoch 2 give 3 * 65536 =
        // 196608, then 196610. A change in either one gives the card another number.
        binding.revision = (_shownRevision.value_or(0) << 16) ^ _lookEpoch;
        card->bind(load, binding);
        _trackImpression(card, BoardState::loadKey(load.id), load.activeAdvertisementId);
    } else if (auto *vcard = qobject_cast<VehicleCard *>(widget)) {
        const VehiclePost &v = _vehicles.at(index);
        CardBinding binding;
        binding.own = _state.isOwn(v.company());
        binding.busy = _state.isContacting(BoardState::vehicleKey(v.id));
        binding.highlight =
            PostFormat::sponsoredHighlightColor(v.advertisementHighlightColor, primary);
        binding.onContact = [state, v, context] { state->contactVehicle(v, context); };
        binding.revision = (_shownRevision.value_or(0) << 16) ^ _lookEpoch;
        vcard->bind(v, binding);
        _trackImpression(vcard, BoardState::vehicleKey(v.id), v.activeAdvertisementId);
    }
}

// Called when a row leaves the list's built range. With its marks cleared, a card bound again
// later counts as a new showing. Other header rows pass through here too, but carry no marks.
void BoardView::unbindRow(QWidget *widget)
{
    if (widget == _bannerSlot) {
        _bannerLeftView = true;
    } else {
        // The card's tracker ends with its row in view.
        widget->setProperty(kImpressionProperty, QVariant());
        widget->setProperty(kImpressionDueProperty, QVariant());
    }
}

void BoardView::_trackImpression(QWidget *card, const QString &postKey,
                                 std::optional<qint64> advertisementId)
{
    // One impression per card built: a row bound again while in view (a busy button, another
    // theme, a refreshed list) keeps what it recorded unless its advertisement changed.
    const QString key = advertisementId
                            ? postKey + QLatin1Char('#') + QString::number(*advertisementId)
                            : QString();
    // A card without an advertisement has a null key, equal to what an unset property gives, so
    // ordinary posts end here.
    if (card->property(kImpressionProperty).toString() == key) {
        return;
    }
    card->setProperty(kImpressionProperty, key);
    // Drops a mark left by the previous advertisement, which must not be recorded for the new one.
    card->setProperty(kImpressionDueProperty, QVariant());
    if (!advertisementId) {
        return;
    }
    // Bound during a layout that has not placed it yet: recorded once it is seen in place.
    card->setProperty(kImpressionDueProperty, *advertisementId);
    _queueShownImpressions();
}

// Many cards may be bound or moved in one pass; the flag turns them into a single check, which
// runs once control is back in the event loop and the layout is done.
void BoardView::_queueShownImpressions()
{
    if (_impressionCheckQueued) {
        return;
    }
    _impressionCheckQueued = true;
    QMetaObject::invokeMethod(this, &BoardView::_recordShownImpressions, Qt::QueuedConnection);
}

void BoardView::_recordShownImpressions()
{
    // Cleared before the work, so that a change during the check can queue another one.
    _impressionCheckQueued = false;
    // The due marks stay on the cards. Showing the page or the list queues a new check, which
    // finds them.
    if (!_pageShown || !_list->isVisible()) {
        return;
    }
    // The list also builds the cards of a band below its view, so that a small step binds
    // nothing: those are not seen yet.
    const int viewHeight = _list->viewportHeight();
    for (int row = _list->firstVisibleRow(); row >= 0 && row <= _list->lastVisibleRow(); ++row) {
        QWidget *card = rowKind(row) >= loadWide ? _list->rowWidget(row) : nullptr;
        const QVariant due = card ? card->property(kImpressionDueProperty) : QVariant();
        const qint64 top = _list->rowTop(row);
        // One visible pixel is enough. In a view 600 high, a card at 599 counts and one at 600
        // does not; a card 150 high at -150 has just left the top.
        if (due.isValid() && top < viewHeight && top + card->height() > 0) {
            // Cleared as it is recorded, so later checks do not send the same impression again.
            card->setProperty(kImpressionDueProperty, QVariant());
            BoardState::recordAdEvent(_state.store().api(), due.toLongLong(),
                                      QStringLiteral("impression"));
        }
    }
}

// Installed on the list and on each post card. It only watches: the events go on to their widgets,
// and the queued check does the work.
bool BoardView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        _queueShownImpressions();
        break;
    default:
        break;
    }
    return ThemedWidget::eventFilter(watched, event);
}

// Stands in for a height by kind alone, without a widget to measure. The empty row's 180 is the
// height the constructor fixes for its band and must change with it; the default covers the
// remaining header rows.
int BoardView::estimatedRowHeight(int kind) const
{
    switch (kind) {
    case loadWide:
        return 150;
    case loadCompact:
        return 190;
    case vehicle:
        return 120;
    case empty:
        return 180;
    default:
        return 56;
    }
}

#include "moc_board_view.cpp"
