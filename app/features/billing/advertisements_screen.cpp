/*
 * Shows the advertising balance and the campaigns, and runs what the user does with them: pay,
 * pause, resume, end, top up and create. load() fetches the data and _render() swaps the body
 * between loading, error and list, while the bar or the floating button stays. Buttons start
 * detached coroutines, which check that the screen still exists before they use it after a wait.
 * `_busy` holds the ids with a request under way, so a second click on the same campaign is
 * ignored. Statistics pages open on the stack that detailPages() picks, and closing one loads the
 * list again.
 */
#include "features/billing/advertisements_screen.h"

#include "base/errors.h"
#include "base/money_text.h"
#include "core/state/app_state.h"
#include "features/billing/advertisement_detail_page.h"
#include "features/billing/advertisement_dialog.h"
#include "features/billing/billing_requests.h"
#include "features/billing/billing_rules.h"
#include "features/billing/billing_widgets.h"
#include "l10n/app_localizations.h"
#include "platform/file_dialogs.h"
#include "platform/url_launcher.h"
#include "shared/collapsing_mobile_header.h"
#include "ui/button.h"
#include "ui/circular_progress.h"
#include "ui/corner_placement.h"
#include "ui/dialog_card.h"
#include "ui/floating_nav_bar.h"
#include "ui/flow_layout.h"
#include "ui/form_dialog.h"
#include "ui/icon.h"
#include "ui/icon_button.h"
#include "ui/overlay_host.h"
#include "ui/page_stack.h"
#include "ui/pull_to_refresh.h"
#include "ui/scroll_area.h"
#include "ui/system_file_dialogs.h"
#include "ui/text_field.h"
#include "ui/text_label.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>

namespace {

// The balance tiles at their width for the space inside the card: 180 from 560 px, else
// two to a row.
class BalanceTiles : public QWidget
{
public:
    // Takes the tiles over as children, so they are deleted with this widget. No layout is
    // involved: resizeEvent() places them by hand.
    explicit BalanceTiles(QList<QWidget *> tiles) : _tiles(std::move(tiles))
    {
        for (QWidget *tile : std::as_const(_tiles)) {
            tile->setParent(this);
        }
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // Rows are rounded up. Four tiles at 600 px stand three to a row, which makes 2 rows and 2 *
    // 98 + 10 = 206 px; at 750 px all four fit in one row of 98 px.
    int heightForWidth(int width) const override
    {
        const int perRow = std::max(1, columns(width));
        const int rows = int((_tiles.size() + perRow - 1) / perRow);
        return rows * 98 + std::max(0, rows - 1) * 10;
    }
    QSize sizeHint() const override
    {
        const int w = width() > 0 ? width() : 600;
        return {w, heightForWidth(w)};
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        const int tile = int(Billing::balanceTileWidth(width()));
        const int perRow = std::max(1, columns(width()));
        // Each step is the tile plus a 10 px gap, and 98 + 10 = 108 downwards. With three to a
        // row, the tile at index 3 lands at x 0, y 108.
        for (qsizetype i = 0; i < _tiles.size(); ++i) {
            _tiles.at(i)->setGeometry(int(i % perRow) * (tile + 10), int(i / perRow) * 108, tile,
                                      98);
        }
        // The height follows the width: fixed to it, so the page's layout and scroll range
        // take it as it is.
        if (height() != heightForWidth(width())) {
            // This resizes the widget once more at the same width. The nested pass finds the
            // height already right and stops there, which is why the comparison above is needed.
            setFixedHeight(heightForWidth(width()));
            // A scroll area sizes its page on its own layout requests only.
            for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
                if (auto *area = qobject_cast<QScrollArea *>(w)) {
                    // Posted, not sent, so the area lays itself out after this resize has
                    // finished. The event queue owns the event. Only the nearest scroll area is
                    // told.
                    QCoreApplication::postEvent(area, new QEvent(QEvent::LayoutRequest));
                    break;
                }
            }
        }
    }

private:
    // n tiles take n * tile + (n - 1) * 10 px, so adding one gap to the width makes the division
    // exact: (560 + 10) / (180 + 10) = 3. Without it, 560 px would hold only two.
    static int columns(int width)
    {
        const double tile = Billing::balanceTileWidth(width);
        return int((width + 10) / (tile + 10));
    }
    QList<QWidget *> _tiles;
};

} // namespace

// `launcher` and `files` are borrowed when given and must outlive the screen; for a null one the
// screen makes and owns a desktop version.
AdvertisementsScreen::AdvertisementsScreen(AppState &state, std::function<void()> onBack,
                                           bool compact, UrlLauncher *launcher, FileDialogs *files,
                                           QWidget *parent)
    : QWidget(parent), _state(state), _onBack(std::move(onBack)), _compact(compact),
      _launcher(launcher), _files(files)
{
    setObjectName(QStringLiteral("advertisements-screen"));
    if (!_launcher) {
        _ownedLauncher = std::make_unique<DesktopUrlLauncher>();
        _launcher = _ownedLauncher.get();
    }
    if (!_files) {
        _ownedFiles = std::make_unique<SystemFileDialogs>(this);
        _files = _ownedFiles.get();
    }
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _pages = new PageStack;
    _pages->setObjectName(QStringLiteral("advertisements-pages"));
    outer->addWidget(_pages);
    _root = new QWidget;
    _layout = new QVBoxLayout(_root);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    _buildControls();
    // The floating button is in no layout, so it has to be moved by hand whenever `_root` changes
    // size.
    _root->installEventFilter(this);
    _pages->push(_root, false);
    // The task runs at once up to its first wait, so the loading body is already in place when the
    // constructor returns. `_layout` and the controls must therefore exist before this line.
    runDetached(load(), QStringLiteral("Advertising load"), lcBilling());
}

AdvertisementsScreen::~AdvertisementsScreen() = default;

// Replaces the controls for the form in `_compact`. The refresh and new-campaign buttons sit in
// the bar and go with it, so only their pointers are reset.
void AdvertisementsScreen::_buildControls()
{
    // Only the controls of the current form exist, so that each name is found once.
    delete _bar;
    delete _fab;
    _bar = nullptr;
    _refresh = nullptr;
    _newCampaign = nullptr;
    _fab = nullptr;
    const AppLocalizations &l10n = AppLocalizations::current();
    if (!_compact) {
        _bar = new BillingPageBar(l10n.advertising(), _onBack);
        if (_bar->backButton()) {
            _bar->backButton()->setObjectName(QStringLiteral("advertisements-back"));
        }
        _refresh = new IconButton(QStringLiteral("refresh"));
        _refresh->setObjectName(QStringLiteral("advertisements-refresh"));
        _refresh->setToolTip(l10n.refresh());
        connect(_refresh, &IconButton::clicked, this, [this] {
            runDetached(load(), QStringLiteral("Advertising refresh"), lcBilling());
        });
        _bar->addAction(_refresh);
        _newCampaign = new Button(l10n.newCampaign(), Button::Kind::filled);
        _newCampaign->setObjectName(QStringLiteral("advertisements-new"));
        _newCampaign->setIcon(QStringLiteral("add"));
        connect(_newCampaign, &Button::clicked, this,
                [this] { runDetached(_create(), QStringLiteral("New campaign"), lcBilling()); });
        _bar->addAction(_newCampaign);
        // Inserted at the top, not appended: when the form changes, the body is already in this
        // layout and would otherwise end up above the bar.
        _layout->insertWidget(0, _bar);
    } else {
        _fab = new IconButton(QStringLiteral("add"), IconButton::Kind::filled, _root);
        _fab->setObjectName(QStringLiteral("advertisements-new"));
        _fab->setButtonSize(IconButton::Size::large);
        _fab->setToolTip(l10n.newCampaign());
        connect(_fab, &IconButton::clicked, this,
                [this] { runDetached(_create(), QStringLiteral("New campaign"), lcBilling()); });
        _fab->show();
        _fab->raise();
    }
}

// Changes form without a new request: the controls are rebuilt and the body is drawn again from
// the data already held.
void AdvertisementsScreen::setCompact(bool compact)
{
    if (compact == _compact) {
        return;
    }
    // A statistics page open on the screen's own stack moves to the stack of the new
    // width, opened again there (it holds nothing typed).
    std::optional<AdvertiserCampaign> shown;
    if (_detail && _pages->currentPage() == _detail) {
        shown = _detail->campaign();
        // The page may not have loaded its campaign yet. Its id is enough to open it again, since
        // openDetails() reads only `wholeId`.
        if (!shown) {
            AdvertiserCampaign idOnly;
            idOnly.id = QString::number(_detail->advertisementId());
            idOnly.wholeId = _detail->advertisementId();
            shown = idOnly;
        }
        _pages->popToRoot(false);
    }
    // Set before the calls below, because _buildControls(), _render() and the later detailPages()
    // all read it.
    _compact = compact;
    _buildControls();
    if (_body) {
        _render();
    }
    if (shown) {
        QPointer<AdvertisementsScreen> self(this);
        // Once the page around the screen has taken its place on the settings stack.
        QTimer::singleShot(0, this, [this, campaign = *shown] { openDetails(campaign); });
    }
}

// Gives null when the page has been destroyed, and also when it is no longer the top page of the
// stack in use.
AdvertisementDetailPage *AdvertisementsScreen::detailPage() const
{
    return _detail && detailPages()->currentPage() == _detail ? _detail.data() : nullptr;
}

// The compact form borrows the nearest stack among its parents, so a statistics page covers what
// surrounds the screen too. With no such parent, and in the wide form, the screen's own stack is
// used. The answer depends on the current parents, so it is looked up each time.
PageStack *AdvertisementsScreen::detailPages() const
{
    if (_compact) {
        for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
            if (auto *stack = qobject_cast<PageStack *>(w)) {
                return stack;
            }
        }
    }
    return _pages;
}

// Every call takes the next ticket. If load 2 starts while load 1 is waiting, the answer to 1
// finds 1 != 2 and is dropped, and the loading body stays until 2 is done.
QCoro::Task<void> AdvertisementsScreen::load()
{
    const quint64 ticket = ++_loadCount;
    _loading = true;
    _error.reset();
    _render();

    QCoro::Task<BillingRequests::Advertising> request = BillingRequests::advertising(_state.api());
    Outcome<BillingRequests::Advertising> loaded = co_await attempt(this, std::move(request));
    // Only the latest load applies its answer.
    if (loaded.gone() || ticket != _loadCount) {
        co_return;
    }
    // A failed load leaves the earlier campaigns, balance, loads and vehicles in place. The error
    // body hides the list, but the new-campaign form still works from them.
    if (loaded) {
        _campaigns = std::move(loaded->campaigns);
        _balance = std::move(loaded->balance);
        _loads = std::move(loaded->loads);
        _vehicles = std::move(loaded->vehicles);
    }
    _loading = false;
    if (!loaded) {
        _error = loaded.error();
    }
    _busy.clear();
    _render();
}

// The old body is hidden now and deleted later, since the call may come from a signal of a widget
// inside it, such as the retry button or a pull on the list. Loading wins over an error, and an
// error over the list.
void AdvertisementsScreen::_render()
{
    if (_body) {
        _body->hide();
        _body->deleteLater();
        _body = nullptr;
    }
    if (_loading) {
        _body = Billing::loadingBody(QStringLiteral("advertisements-loading"));
    } else if (_error) {
        // The compact form has no refresh control of its own.
        std::function<void()> retry;
        if (_compact) {
            retry = [this] {
                runDetached(load(), QStringLiteral("Advertising retry"), lcBilling());
            };
        }
        _body = Billing::errorBody(*_error, QStringLiteral("advertisements"), 16, std::move(retry));
    } else {
        _body = _buildList();
    }
    _body->setParent(_root);
    _layout->addWidget(_body, 1);
    _body->show();
    _placeFab();
}

// Runs after each new body and each resize of `_root`. The compact form keeps the button further
// from the bottom by the clearance of the floating navigation bar.
void AdvertisementsScreen::_placeFab()
{
    placeInCorner(_fab, _root->size(), 24, _compact ? FloatingNavBar::clearance() : 24);
}

// Only watches: the resize is passed on, so `_root` still handles it itself.
bool AdvertisementsScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _root && event->type() == QEvent::Resize) {
        _placeFab();
    }
    return QWidget::eventFilter(watched, event);
}

// Builds the list from the fields alone and asks the server for nothing. The caller places the
// returned widget, and the next _render() discards it.
QWidget *AdvertisementsScreen::_buildList()
{
    auto *scroll = new ScrollArea;
    scroll->setObjectName(QStringLiteral("advertisements-list"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    const int top = _compact ? CollapsingMobileHeader::compactContentTopPaddingFor(this) + 12 : 16;
    column->setContentsMargins(16, top, 16, _compact ? FloatingNavBar::clearance() + 8 : 16);
    column->setSpacing(10);
    column->addWidget(_balanceCard());

    auto *header = new QHBoxLayout;
    auto *title = new TextLabel(QStringLiteral("Your campaigns"));
    title->setFontSpec(18, QFont::Bold);
    header->addWidget(title, 1);
    auto *total = new TextLabel(QStringLiteral("%1 total").arg(_campaigns.size()),
                                TextRole::bodyMedium, ColorRole::mutedText);
    total->setObjectName(QStringLiteral("advertisements-total"));
    header->addWidget(total);
    column->addLayout(header);

    if (_campaigns.isEmpty()) {
        auto *empty = new TintedCard;
        empty->setObjectName(QStringLiteral("advertisements-empty"));
        auto *line = new QVBoxLayout(empty);
        line->setContentsMargins(16, 18, 16, 18);
        line->addWidget(
            new TextLabel(QStringLiteral("No campaigns yet. Create a sponsored listing or banner."),
                          TextRole::bodyMedium, ColorRole::mutedText));
        column->addWidget(empty);
    }
    for (const AdvertiserCampaign &campaign : std::as_const(_campaigns)) {
        // The status decides which callbacks are set; the others stay empty. Only opening the
        // details is offered for every campaign.
        const Billing::CampaignActions actions = Billing::listActions(campaign.status);
        AdvertisementCard::Callbacks callbacks;
        callbacks.onTap = [this, campaign] { openDetails(campaign); };
        // Makes the handler for one action. The campaign is captured by value, because a load
        // replaces `_campaigns` and a reference into it would dangle.
        const auto act = [this, campaign](const QString &action) {
            return [this, campaign, action] {
                runDetached(_campaignAction(campaign, action), QStringLiteral("Campaign action"),
                            lcBilling());
            };
        };
        if (actions.pay) {
            callbacks.onPay = [this, campaign] {
                runDetached(_checkout(campaign), QStringLiteral("Campaign checkout"), lcBilling());
            };
        }
        if (actions.pause) {
            callbacks.onPause = act(QStringLiteral("pause"));
        }
        if (actions.resume) {
            callbacks.onResume = act(QStringLiteral("resume"));
        }
        if (actions.end) {
            callbacks.onEnd = act(QStringLiteral("complete"));
        }
        column->addWidget(new AdvertisementCard(campaign, callbacks));
    }
    // Takes up the spare height, so that a short list stays at the top and its cards are not
    // stretched.
    column->addStretch(1);
    scroll->setContent(content);
    connect(PullToRefresh::attach(scroll), &PullToRefresh::refreshRequested, this,
            [this] { runDetached(load(), QStringLiteral("Advertising pull"), lcBilling()); });
    return scroll;
}

// Shows `_balance` as of the last successful load; a top-up appears here only after another load.
QWidget *AdvertisementsScreen::_balanceCard()
{
    auto *card = new TintedCard;
    card->setObjectName(QStringLiteral("advertisements-balance"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(new Icon(QStringLiteral("account_balance_wallet"), 26, ColorRole::primary));
    auto *title = new TextLabel(QStringLiteral("Advertising balance"));
    title->setFontSpec(18, QFont::Bold);
    row->addWidget(title, 1);
    auto *add = new Button(QStringLiteral("Add balance"), Button::Kind::filled);
    add->setObjectName(QStringLiteral("advertisements-add-balance"));
    add->setIcon(QStringLiteral("add"));
    connect(add, &Button::clicked, this,
            [this] { runDetached(_addBalance(), QStringLiteral("Add balance"), lcBilling()); });
    row->addWidget(add);
    column->addLayout(row);
    column->addSpacing(14);
    QList<QWidget *> tiles{
        new BalanceTile(QStringLiteral("Available"), Billing::adMoney(_balance.availableCents),
                        true),
        new BalanceTile(QStringLiteral("Reserved for running ads"),
                        Billing::adMoney(_balance.lockedCents), false),
        new BalanceTile(QStringLiteral("Spent"), Billing::adMoney(_balance.spentCents), false),
        new BalanceTile(QStringLiteral("Total added"), Billing::adMoney(_balance.paidCents),
                        false)};
    tiles.at(0)->setObjectName(QStringLiteral("advertisements-available"));
    column->addWidget(new BalanceTiles(tiles));
    column->addSpacing(10);
    auto *note = new TextLabel(
        QStringLiteral("Running campaigns reserve their remaining budget. When you end a campaign, "
                       "only the money already spent stays charged and the unused balance becomes "
                       "available again."),
        TextRole::bodyMedium, ColorRole::mutedText);
    note->setWordWrap(true);
    column->addWidget(note);
    return card;
}

// Returns false, with a message and no page, for a campaign without a whole-number id, as the
// statistics page is asked for by that number.
bool AdvertisementsScreen::openDetails(const AdvertiserCampaign &campaign)
{
    const std::optional<qint64> &id = campaign.wholeId;
    if (!id) {
        _showSnack(AppLocalizations::current().campaignHasNoStatisticsYet());
        return false;
    }
    PageStack *pages = detailPages();
    QPointer<PageStack> stack(pages);
    // The back action holds a guarded pointer to the stack, not this screen: in the compact form
    // the stack belongs to a parent and may have gone by then.
    auto *page = new AdvertisementDetailPage(_state, *id, _compact, [stack] {
        if (stack) {
            stack->pop();
        }
    });
    // One stack is watched at a time. Connecting at every opening would start several loads for
    // one closed page, and after a change of form the old stack must no longer count.
    if (_watchedPages != pages) {
        if (_watchedPages) {
            disconnect(_watchedPages, &PageStack::popped, this, nullptr);
        }
        _watchedPages = pages;
        // Closing the statistics page loads the list again, whatever happened there.
        connect(pages, &PageStack::popped, this, [this](QWidget *popped) {
            // The stack may be shared with other pages, and closing one of those must not reload
            // the list.
            if (popped && popped == _detail) {
                runDetached(load(), QStringLiteral("Advertising reload"), lcBilling());
            }
        });
    }
    _detail = page;
    pages->push(page);
    return true;
}

// Looks the buttons up by name each time, because a render may have replaced the cards since the
// request began; a button that does not exist is skipped. For id 7 and action "end",
// "campaign-end-7" shows the progress and "campaign-pause-7" is disabled until the call with
// `busy` false.
void AdvertisementsScreen::_setCardBusy(const QString &id, const QString &action, bool busy)
{
    if (busy) {
        _busy.insert(id);
    } else {
        _busy.remove(id);
    }
    for (const QString &name : {QStringLiteral("pay"), QStringLiteral("pause"),
                                QStringLiteral("resume"), QStringLiteral("end")}) {
        if (auto *button =
                _root->findChild<Button *>(QStringLiteral("campaign-%1-%2").arg(name, id))) {
            if (name == action) {
                button->setBusy(busy);
            } else {
                button->setEnabled(!busy);
            }
        }
    }
}

// Sends one status change and loads the list again if it succeeds. The arguments are taken by
// value, since they must last through the waits.
QCoro::Task<void> AdvertisementsScreen::_campaignAction(AdvertiserCampaign campaign, QString action)
{
    QPointer<AdvertisementsScreen> self(this);
    const QString id = campaign.id;
    if (_busy.contains(id)) {
        co_return;
    }
    if (action == QLatin1String("complete")) {
        QCoro::Task<bool> asking =
            DialogCard::confirm(this, AppLocalizations::current().endCampaignQuestion(),
                                AppLocalizations::current().endCampaignExplanation(),
                                AppLocalizations::current().endCampaign(),
                                AppLocalizations::current().keepRunning(), true);
        const bool confirmed = co_await std::move(asking);
        // `_busy` is tested again because the question was open for a while, and another action on
        // this campaign may have started meanwhile.
        if (!confirmed || !self || _busy.contains(id)) {
            co_return;
        }
    }
    // The server's word is "complete", but the button is named "end". Without this mapping no
    // button would show the progress.
    const QString key = action == QLatin1String("complete") ? QStringLiteral("end") : action;
    _setCardBusy(id, key, true);
    QCoro::Task<void> request = BillingRequests::campaignAction(_state.api(), id, action);
    const Outcome<void> sent = co_await attempt(this, std::move(request));
    if (sent.gone()) {
        co_return;
    }
    if (sent.failed()) {
        _showSnack(sent.error());
    }
    // Needed after a failure above all: no load follows then, and the same card must be usable
    // again.
    _setCardBusy(id, key, false);
    if (!sent.failed()) {
        QCoro::Task<void> reload = load();
        co_await std::move(reload);
    }
}

// A launch that fails is thrown, not shown, so callers have to await this inside a try block and
// show the text themselves.
QCoro::Task<void> AdvertisementsScreen::_openCheckout(QString url)
{
    QPointer<AdvertisementsScreen> self(this);
    QCoro::Task<bool> opening = _launcher->open(url);
    const bool opened = co_await std::move(opening);
    if (!opened) {
        throw AppException(QStringLiteral("Could not open Stripe Checkout."));
    }
    if (self) {
        _showSnack(QStringLiteral("Stripe Checkout opened."));
    }
}

// Asks for the payment address and opens it. No load follows, so the card keeps its status until
// the list is next loaded.
QCoro::Task<void> AdvertisementsScreen::_checkout(AdvertiserCampaign campaign)
{
    QPointer<AdvertisementsScreen> self(this);
    const QString id = campaign.id;
    if (_busy.contains(id)) {
        co_return;
    }
    _setCardBusy(id, QStringLiteral("pay"), true);
    try {
        QCoro::Task<QString> request = BillingRequests::campaignCheckout(_state.api(), id);
        const QString url = co_await std::move(request);
        // If the screen went away while the address was fetched, nothing is opened.
        if (self) {
            QCoro::Task<void> opening = _openCheckout(url);
            co_await std::move(opening);
        }
    } catch (...) {
        if (self) {
            _showSnack(Billing::currentFailureText());
        }
    }
    // Reached after success and failure alike, since the catch block swallows the exception;
    // otherwise the card would stay locked.
    if (self) {
        _setCardBusy(id, QStringLiteral("pay"), false);
    }
}

// Runs in two steps: the dialog asks the server for a checkout address and keeps it as its answer,
// then the screen opens that address.
QCoro::Task<void> AdvertisementsScreen::_addBalance()
{
    QPointer<AdvertisementsScreen> self(this);
    auto *card = new FormDialog(QStringLiteral("Add advertising balance"));
    card->setObjectName(QStringLiteral("topup-dialog"));
    auto *body = new QWidget;
    body->setMinimumWidth(340);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 4, 0, 0);
    auto *amount = new TextField(QStringLiteral("Amount (EUR)"));
    amount->setObjectName(QStringLiteral("topup-amount"));
    amount->setHelperText(QStringLiteral("Balance is used only as campaigns spend it."));
    amount->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    amount->setText(QStringLiteral("50.00"));
    column->addWidget(amount);
    card->setBody(body);
    card->watch(amount);
    connect(amount, &TextField::textChanged, card, [amount] { amount->setErrorText({}); });
    card->addCancelAction(QStringLiteral("Cancel"));
    // A text that is no amount says why on the field; below one euro the dialog stays as it is.
    card->setCheck([amount]() -> std::optional<QString> {
        // An empty QString blocks sending without a message of its own, while nullopt lets it
        // through. "0.50" is an amount but under one unit, so it is held back; "50.00" passes as
        // 5000 cents.
        const MoneyText::Cents typed = MoneyText::fromDecimalText(amount->text());
        if (!typed.ok()) {
            amount->setErrorText(Billing::amountRefusal(typed.refusal));
            return QString();
        }
        if (!typed.atLeastUnits(1)) {
            return QString();
        }
        return std::nullopt;
    });
    // Taken as a reference so that the submit handler needs neither this screen nor its `_state`
    // member.
    ApiClient &api = _state.api();
    Button *go = card->addSubmitAction(QStringLiteral("Continue"), Button::Kind::filled, {},
                                       [card, amount, &api]() -> QCoro::Task<void> {
                                           QPointer<FormDialog> dialog(card);
                                           // Dereferenced without a test because the check above
                                           // has already refused any text that is no amount. That
                                           // check must stay in place for this to hold.
                                           const qint64 cents =
                                               *MoneyText::fromDecimalText(amount->text()).cents;
                                           QCoro::Task<QString> request =
                                               BillingRequests::balanceCheckout(api, cents);
                                           const QString url = co_await std::move(request);
                                           if (dialog) {
                                               dialog->setAnswer(url);
                                           }
                                       });
    go->setObjectName(QStringLiteral("topup-continue"));
    // exec() starts running here although its result is awaited further down. The overlay entry
    // and the focus both need the card to be shown first.
    QCoro::Task<QVariant> answering = card->exec(this);
    // It goes with this screen.
    if (OverlayEntry *entry = OverlayEntry::of(card)) {
        entry->closeWith(this);
    }
    amount->focusEditor();
    const QVariant answer = co_await std::move(answering);
    // The checkout opens only for a top-up the server took while the dialog was open.
    if (!self || !answer.isValid()) {
        co_return;
    }
    // The dialog has given its answer by now, so a failure to open the page can only be shown on
    // the screen itself.
    try {
        QCoro::Task<void> opening = _openCheckout(answer.toString());
        co_await std::move(opening);
    } catch (...) {
        if (self) {
            _showSnack(Billing::currentFailureText());
        }
    }
}

// Called by the dialog as its send step. A refused request leaves through the exception, so the
// dialog sees it and the list is not loaded. After success the load runs detached, and the dialog
// need not wait for it to close.
QCoro::Task<void> AdvertisementsScreen::_sendCampaign(Billing::CampaignDraft draft)
{
    QPointer<AdvertisementsScreen> self(this);
    QCoro::Task<void> request = BillingRequests::createCampaign(_state.api(), std::move(draft));
    co_await std::move(request);
    if (self) {
        // The server took the campaign; the reload shows its own failure.
        runDetached(load(), QStringLiteral("Advertising reload"), lcBilling());
    }
}

// Offers the loads, vehicles and balance of the last successful load, copied at opening; a load
// that ends while the dialog is open does not change them.
QCoro::Task<void> AdvertisementsScreen::_create()
{
    QPointer<AdvertisementsScreen> self(this);
    const qint64 available = _balance.availableCents;
    auto *dialog = new AdvertisementDialog(
        _loads, _vehicles, available, _files,
        [this](Billing::CampaignDraft draft) { return _sendCampaign(std::move(draft)); });
    QCoro::Task<QVariant> answering = dialog->exec(this, AdvertisementDialog::cardWidth());
    // It sends through this screen and picks files with its dialogs.
    if (OverlayEntry *entry = OverlayEntry::of(dialog)) {
        entry->closeWith(this);
    }
    // The answer is not used: _sendCampaign() has already started the load if a campaign was
    // created.
    co_await std::move(answering);
}

// Uses the screen to find its overlay host, so a coroutine must know that the screen still exists
// before calling this.
void AdvertisementsScreen::_showSnack(const QString &text)
{
    OverlayHost::of(this)->showSnackBar(text, {}, {}, 4000);
}

#include "moc_advertisements_screen.cpp"
