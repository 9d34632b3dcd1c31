/*
 * Builds the billing page as one body widget that is replaced whenever its state changes. load()
 * fetches the data, keeps it in the members, and _render() then shows a loading, error or content
 * body made from those members. Choosing a plan and cancelling the subscription run as coroutines
 * that set a busy flag, call the server and reload on success, or hand a checkout address to the
 * browser. Because a rebuild discards the widgets, state that must outlast it, such as the open
 * history tab, the busy plans and the load counter, is kept in the screen and applied again.
 */
#include "features/billing/billing_screen.h"

#include "base/errors.h"
#include "core/state/app_state.h"
#include "features/billing/billing_requests.h"
#include "features/billing/billing_rules.h"
#include "features/billing/billing_widgets.h"
#include "l10n/app_localizations.h"
#include "platform/url_launcher.h"
#include "shared/collapsing_mobile_header.h"
#include "ui/button.h"
#include "ui/chip.h"
#include "ui/circular_progress.h"
#include "ui/dialog_card.h"
#include "ui/divider.h"
#include "ui/floating_nav_bar.h"
#include "ui/flow_layout.h"
#include "ui/icon.h"
#include "ui/icon_button.h"
#include "ui/list_tile.h"
#include "ui/overlay_host.h"
#include "ui/pull_to_refresh.h"
#include "ui/scroll_area.h"
#include "ui/tab_bar.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QGridLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>

namespace {

// The plan cards in a grid of a fixed number of columns, 12 px apart, all of one height; the
// screen builds it again when the width calls for another number of columns.
QWidget *planGrid(const QList<QWidget *> &cards, int columns)
{
    // The cards fill the grid row by row, so columns must be at least 1 because it divides the
    // index. With 3 columns, card 4 lands in row 4 / 3 = 1, column 4 % 3 = 1.
    auto *grid = new QWidget;
    grid->setObjectName(QStringLiteral("billing-plan-grid"));
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(12);
    layout->setVerticalSpacing(12);
    for (qsizetype i = 0; i < cards.size(); ++i) {
        layout->addWidget(cards.at(i), int(i / columns), int(i % columns));
    }
    // Equal stretch on all columns, including ones without a card, keeps a short last row or a
    // single plan from growing to the full width.
    for (int c = 0; c < columns; ++c) {
        layout->setColumnStretch(c, 1);
    }
    return grid;
}

// Plan names, descriptions and statuses come from the server, so the label is fixed to plain text:
// markup in them shows as typed characters instead of being rendered.
TextLabel *plainLabel(const QString &text, TextRole role = TextRole::bodyMedium,
                      ColorRole color = ColorRole::onSurface)
{
    auto *label = new TextLabel(text, role, color);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The first load starts here. A QCoro task runs at once up to its first suspension, so load()
// already calls _render() inside the constructor; the layout, the bar and the refresh button must
// therefore exist before that last line. The state is held by reference and has to outlive the
// screen.
BillingScreen::BillingScreen(AppState &state, std::function<void()> onBack, bool compact,
                             UrlLauncher *launcher, QWidget *parent)
    : QWidget(parent), _state(state), _onBack(std::move(onBack)), _compact(compact),
      _launcher(launcher)
{
    setObjectName(QStringLiteral("billing-screen"));
    // Without a launcher from the caller the screen creates and owns one; _launcher is the pointer
    // used from here on in both cases.
    if (!_launcher) {
        _ownedLauncher = std::make_unique<DesktopUrlLauncher>();
        _launcher = _ownedLauncher.get();
    }
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    const AppLocalizations &l10n = AppLocalizations::current();
    _bar = new BillingPageBar(l10n.plansAndBilling(), _onBack);
    if (_bar->backButton()) {
        _bar->backButton()->setObjectName(QStringLiteral("billing-back"));
    }
    _refresh = new IconButton(QStringLiteral("refresh"));
    _refresh->setObjectName(QStringLiteral("billing-refresh"));
    _refresh->setToolTip(l10n.refresh());
    connect(_refresh, &IconButton::clicked, this,
            [this] { runDetached(load(), QStringLiteral("Billing refresh"), lcBilling()); });
    _bar->addAction(_refresh);
    _layout->addWidget(_bar);
    // The bar is created in compact mode too and only hidden, so setCompact() can switch modes
    // later without building it again.
    _bar->setVisible(!_compact);
    runDetached(load(), QStringLiteral("Billing load"), lcBilling());
}

// Defined here and not in the header, where UrlLauncher is only forward-declared: destroying the
// unique_ptr needs the complete type.
BillingScreen::~BillingScreen() = default;

// The insets of the content depend on the mode, so a real change rebuilds the body as well as
// toggling the bar. Setting the same mode again does nothing and keeps the scroll position.
void BillingScreen::setCompact(bool compact)
{
    if (compact == _compact) {
        return;
    }
    _compact = compact;
    _bar->setVisible(!_compact);
    _render();
}

// Loads may overlap, for example a pull during the reload after a cancellation, and only the
// newest may write its result. With tickets 1 and 2 running, a late answer to 1 finds _loads at 2
// and is dropped, leaving _loading for load 2 to clear.
QCoro::Task<void> BillingScreen::load()
{
    const quint64 ticket = ++_loads;
    _loading = true;
    _error.reset();
    _render();

    QCoro::Task<BillingRequests::BillingOverview> request =
        BillingRequests::billingOverview(_state.api());
    Outcome<BillingRequests::BillingOverview> loaded = co_await attempt(this, std::move(request));
    // gone() has to be tested first: when it is true the screen's members, _loads included, must
    // not be read.
    if (loaded.gone() || ticket != _loads) {
        co_return;
    }
    // The five results are replaced together, and only on success; after a failure the members
    // still hold the previous data while the error body is shown.
    if (loaded) {
        _plans = std::move(loaded->plans);
        _subscription = std::move(loaded->subscription);
        _teamUsage = std::move(loaded->teamUsage);
        _payments = std::move(loaded->payments);
        _invoices = std::move(loaded->invoices);
    }
    _loading = false;
    if (!loaded) {
        _error = loaded.error();
    }
    _render();
}

// The 36 px are the left and right margins of 18 px that _buildContent() sets, so the two must
// change together. A page 1000 px wide leaves 1000 - 36 - 12 = 952 px for the grid.
int BillingScreen::_gridWidth() const
{
    // The page's width less its insets and the scroll bar's lane.
    return width() - 36 - 12;
}

void BillingScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Rebuilding only when the column count changes keeps the scroll position during an ordinary
    // resize; the cards stretch by themselves in between. The loading and error bodies have no
    // grid, and _columns is set when the content is built.
    if (!_loading && !_error && Billing::planColumns(_gridWidth()) != _columns) {
        _render();
    }
}

// Replaces the body according to the state: loading wins over an error, and an error over the
// content. Call it after changing the members the body is built from, since the widgets hold no
// link back to them.
void BillingScreen::_render()
{
    // The old body may hold the very button whose click led here, such as Retry, so it is deleted
    // later from the event loop and not while its signal is still being handled. Hiding it takes
    // it out of the layout at once.
    if (_body) {
        _body->hide();
        _body->deleteLater();
        _body = nullptr;
    }
    // These pointers refer to buttons inside the old body. They are cleared before the new body is
    // built, which fills them again, so _showBusy() does not reach a deleted button.
    _chooseButtons.clear();
    _cancelButton = nullptr;
    if (_refresh) {
        _refresh->setEnabled(!_loading);
    }
    if (_loading) {
        _body = Billing::loadingBody(QStringLiteral("billing-loading"));
    } else if (_error) {
        _body = Billing::errorBody(*_error, QStringLiteral("billing"), 18, [this] {
            runDetached(load(), QStringLiteral("Billing retry"), lcBilling());
        });
    } else {
        _body = _buildContent();
    }
    _body->setParent(this);
    _layout->addWidget(_body, 1);
    // A widget added to a parent that is already visible does not appear until it is shown.
    _body->show();
}

QWidget *BillingScreen::_buildContent()
{
    auto *scroll = new ScrollArea;
    scroll->setObjectName(QStringLiteral("billing-content"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    // In compact mode the page's header and the floating navigation bar take part of the screen,
    // so the top and bottom insets come from their sizes; otherwise the margin is 18 px on all
    // sides.
    const int top = _compact ? CollapsingMobileHeader::compactContentTopPaddingFor(this) + 12 : 18;
    column->setContentsMargins(18, top, 18, _compact ? FloatingNavBar::clearance() : 18);
    column->setSpacing(0);
    column->addWidget(_subscriptionCard());
    column->addSpacing(22);
    auto *heading = plainLabel(QStringLiteral("Available plans"), TextRole::titleLarge);
    heading->setWeight(QFont::Bold);
    column->addWidget(heading);
    column->addSpacing(12);
    // One height is worked out from all the plans and given to each card, so the rows of the grid
    // line up.
    const int height = Billing::availablePlanCardHeight(_plans);
    QList<QWidget *> cards;
    for (const SubscriptionPlan &plan : std::as_const(_plans)) {
        cards.append(_planCard(plan, height));
    }
    // Remembers the count this grid was built with; resizeEvent() compares against it to decide on
    // a rebuild.
    _columns = Billing::planColumns(_gridWidth());
    column->addWidget(planGrid(cards, _columns));
    column->addSpacing(26);
    column->addWidget(_history());
    column->addStretch(1);
    scroll->setContent(content);
    connect(PullToRefresh::attach(scroll), &PullToRefresh::refreshRequested, this,
            [this] { runDetached(load(), QStringLiteral("Billing pull"), lcBilling()); });
    return scroll;
}

QWidget *BillingScreen::_subscriptionCard()
{
    auto *card = new TintedCard;
    card->setObjectName(QStringLiteral("billing-subscription"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(18, 18, 18, 18);
    row->setSpacing(18);
    row->addWidget(new Icon(QStringLiteral("workspace_premium"), 34, ColorRole::primary), 0,
                   Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    row->addLayout(texts, 1);

    // A null sub means there is no subscription, and the rest of the card chooses its texts by it.
    // A subscription whose plan name is empty still gets the title "No active plan", but with its
    // status below.
    const BillingSubscription *sub = _subscription ? &*_subscription : nullptr;
    QString title = QStringLiteral("No active plan");
    if (sub && !sub->planName.isEmpty()) {
        title = sub->planName;
    }
    auto *titleLabel = plainLabel(title, TextRole::titleLarge);
    titleLabel->setWeight(QFont::Bold);
    titleLabel->setObjectName(QStringLiteral("billing-subscription-title"));
    texts->addWidget(titleLabel);
    auto *subtitle = plainLabel(
        sub ? QStringLiteral("Status: ") + codeAsTitle(sub->status) + Billing::period(*sub)
            : QStringLiteral("Choose a plan to configure company limits and billing."),
        TextRole::bodyMedium, ColorRole::mutedText);
    subtitle->setObjectName(QStringLiteral("billing-subscription-subtitle"));
    texts->addWidget(subtitle);
    if (sub && !sub->cancelAt.isEmpty()) {
        auto *cancelLine = plainLabel(QStringLiteral("Cancellation scheduled for ") +
                                      Billing::cancelDate(sub->cancelAt) + QStringLiteral("."));
        cancelLine->setWeight(QFont::Bold);
        cancelLine->setObjectName(QStringLiteral("billing-cancel-scheduled"));
        texts->addWidget(cancelLine);
    }
    if (_teamUsage) {
        texts->addSpacing(8);
        auto *usageRow = new QWidget;
        auto *flow = new FlowLayout(usageRow, 8, 8);
        flow->setContentsMargins(0, 0, 0, 0);
        const qint64 members = _teamUsage->members;
        const std::optional<qint64> limit = _teamUsage->memberLimit;
        // With 3 members and a limit of 5 the chip reads "3 / 5 operators"; without a limit it
        // reads "3 operators".
        auto *chip = new Chip(limit ? QStringLiteral("%1 / %2 operators").arg(members).arg(*limit)
                                    : QStringLiteral("%1 operators").arg(members));
        chip->setIcon(QStringLiteral("group"));
        // The chip only displays a figure, so it takes neither keyboard focus nor mouse events.
        chip->setFocusPolicy(Qt::NoFocus);
        chip->setAttribute(Qt::WA_TransparentForMouseEvents);
        chip->setObjectName(QStringLiteral("billing-team-usage"));
        flow->addWidget(chip);
        // An absent limit does not compare equal to 1, so the note appears only for a limit of
        // exactly one member.
        if (limit == 1) {
            auto *note = plainLabel(QStringLiteral("Free plan includes only the owner account."),
                                    TextRole::bodyMedium, ColorRole::mutedText);
            note->setWordWrap(false);
            note->setObjectName(QStringLiteral("billing-owner-only"));
            flow->addWidget(note);
        }
        texts->addWidget(usageRow);
    }
    if (Billing::canCancel(sub)) {
        texts->addSpacing(14);
        auto *cancel = new Button(QStringLiteral("Cancel subscription"), Button::Kind::outlined);
        cancel->setObjectName(QStringLiteral("billing-cancel"));
        cancel->setIcon(QStringLiteral("cancel"));
        // The flag comes from the screen, so a card rebuilt while a cancellation is running, for
        // example by a resize, still shows its button as busy.
        cancel->setBusy(_cancelling);
        _cancelButton = cancel;
        connect(cancel, &Button::clicked, this, [this] {
            runDetached(_cancelSubscription(), QStringLiteral("Cancel subscription"), lcBilling());
        });
        texts->addWidget(cancel, 0, Qt::AlignLeft);
    }
    return card;
}

// Builds one plan's card. A plan without a numeric id is still shown, but its button is not
// registered for busy updates and _choosePlan() returns at once for it.
QWidget *BillingScreen::_planCard(const SubscriptionPlan &plan, int height)
{
    const std::optional<qint64> id = plan.numericId();
    const bool sponsored = Billing::planIsSponsored(plan);
    const QColor fallback = sponsored ? Theme::instance().color(ColorRole::primary)
                                      : Theme::instance().data().app.planAccent;
    // The plan's own highlight colour is used when it can be read, otherwise the fallback picked
    // above. The result colours the card, the accented features and the button alike.
    const QColor shown = Billing::highlightColor(plan.highlightColor.value_or(QString()), QString())
                             .value_or(fallback);
    auto *card = new TintedCard;
    card->setObjectName(QStringLiteral("billing-plan-") +
                        (id ? QString::number(*id) : QStringLiteral("none")));
    card->setAccent(shown, sponsored ? 0.07 : 0.035, sponsored ? 0.55 : 0.28);
    card->setFixedHeight(height);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    auto *nameLabel =
        plainLabel(plan.name.isEmpty() ? QStringLiteral("Plan") : plan.name, TextRole::titleLarge);
    nameLabel->setWeight(QFont::Bold);
    column->addWidget(nameLabel);
    column->addSpacing(6);
    auto *price = plainLabel(Billing::planPriceText(plan), TextRole::headlineSmall);
    price->setObjectName(card->objectName() + QStringLiteral("-price"));
    column->addWidget(price);
    if (!plan.description.isEmpty()) {
        column->addSpacing(8);
        column->addWidget(plainLabel(plan.description, TextRole::bodyMedium, ColorRole::mutedText));
    }
    column->addSpacing(12);
    // Adds one ticked line to the card. It captures the local variables by reference, so it may
    // only be used within this call and must not be stored or connected to a signal.
    const auto feature = [&](const QString &label, bool accented) {
        auto *line = new QHBoxLayout;
        line->setSpacing(7);
        auto *tick = new Icon(QStringLiteral("check"), 17, ColorRole::onSurface);
        auto *text = plainLabel(label);
        if (accented) {
            tick->setColor(shown);
            text->setColor(shown);
        }
        line->addWidget(tick, 0, Qt::AlignTop);
        line->addWidget(text, 1);
        column->addLayout(line);
        column->addSpacing(5);
    };
    for (const PlanLimit &limit : plan.limits) {
        feature(Billing::planLimitLabel(limit.key, limit.value),
                limit.key == QLatin1String("active_campaigns") ||
                    limit.key == QLatin1String("members"));
    }
    for (const QString &key : plan.entitlements) {
        feature(Billing::planEntitlementLabel(key), key == QLatin1String("sponsored_posts"));
    }
    // The card's height is fixed, so the spare space goes here and the buttons sit at the bottom
    // edge whatever the number of features.
    column->addStretch(1);
    const std::optional<qint64> current = _subscription ? _subscription->planId : std::nullopt;
    // Both ids must be present: comparing the optionals directly would make two missing ids equal
    // and mark a plan without an id as the current one.
    const bool isCurrent = id && current && *id == *current;
    auto *choose =
        new Button(isCurrent ? QStringLiteral("Current plan") : QStringLiteral("Choose plan"),
                   Button::Kind::filled);
    choose->setObjectName(card->objectName() + QStringLiteral("-choose"));
    choose->setCustomColors(shown, QColor(Qt::white));
    const bool busy = id && _choosingPlanIds.contains(*id);
    choose->setEnabled(!isCurrent);
    choose->setBusy(busy);
    // Only a button that can be pressed is registered. The hash keeps one button per id, so if two
    // plans shared an id only the later card would be updated in place.
    if (id && !isCurrent) {
        _chooseButtons.insert(*id, choose);
    }
    // The plan is captured by copy because a later load replaces _plans, which would leave a
    // reference to the list's element dangling.
    connect(choose, &Button::clicked, this, [this, plan] {
        runDetached(_choosePlan(plan), QStringLiteral("Choose plan"), lcBilling());
    });
    column->addWidget(choose);
    return card;
}

QWidget *BillingScreen::_history()
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("billing-history"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *heading = plainLabel(QStringLiteral("Billing history"), TextRole::titleLarge);
    heading->setWeight(QFont::Bold);
    column->addWidget(heading);
    column->addSpacing(8);
    auto *tabs = new TabBar;
    tabs->setObjectName(QStringLiteral("billing-history-tabs"));
    tabs->setAccessibleName(heading->fullText());
    tabs->setScrollable(true);
    tabs->addTab(QStringLiteral("Invoices"));
    tabs->addTab(QStringLiteral("Payments"));
    column->addWidget(tabs);
    auto *pages = new QStackedWidget;
    // The pages have a fixed height and their lists scroll inside it, so a long history does not
    // stretch the page around it.
    pages->setFixedHeight(320);
    column->addWidget(pages);

    // Makes one history page: a centred text when there are no rows, else a scrolling column with
    // a divider between neighbours, so 3 rows get 2 dividers.
    const auto list = [](const QString &name, const QString &emptyText,
                         const QList<QWidget *> &rows) -> QWidget * {
        if (rows.isEmpty()) {
            auto *empty = plainLabel(emptyText, TextRole::bodyMedium, ColorRole::mutedText);
            empty->setAlignment(Qt::AlignCenter);
            empty->setObjectName(name + QStringLiteral("-empty"));
            return empty;
        }
        auto *scroll = new ScrollArea;
        scroll->setObjectName(name);
        auto *content = new QWidget;
        auto *rowsColumn = new QVBoxLayout(content);
        rowsColumn->setContentsMargins(0, 8, 0, 8);
        rowsColumn->setSpacing(0);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (i > 0) {
                rowsColumn->addWidget(new Divider);
            }
            rowsColumn->addWidget(rows.at(i));
        }
        rowsColumn->addStretch(1);
        scroll->setContent(content);
        return scroll;
    };

    QList<QWidget *> invoiceRows;
    for (qsizetype i = 0; i < _invoices.size(); ++i) {
        const BillingInvoice &invoice = _invoices.at(i);
        auto *tile = new ListTile(
            invoice.number.isEmpty() ? QStringLiteral("Invoice") : invoice.number,
            Billing::money(invoice.amountPaidCents, invoice.currency) + QStringLiteral(" - ") +
                codeAsTitle(invoice.status) + Billing::dateSuffix(invoice.date()));
        tile->setObjectName(QStringLiteral("billing-invoice-%1").arg(i));
        tile->setClickable(false);
        tile->titleLabel()->setWeight(QFont::Black);
        tile->setLeadingIcon(QStringLiteral("receipt_long"));
        auto *actions = new QWidget;
        auto *actionRow = new QHBoxLayout(actions);
        actionRow->setContentsMargins(0, 0, 0, 0);
        actionRow->setSpacing(0);
        const QString url = invoice.url();
        // An invoice without an address gets no open button; its trailing widget is then simply
        // empty. The address is copied into the click handler, as the invoice list may be replaced
        // by a load.
        if (!url.isEmpty()) {
            auto *open = new IconButton(QStringLiteral("open_in_new"));
            open->setObjectName(QStringLiteral("billing-invoice-open-%1").arg(i));
            open->setToolTip(QStringLiteral("Open invoice"));
            connect(open, &IconButton::clicked, this, [this, url] {
                runDetached(_openInvoice(url), QStringLiteral("Open invoice"), lcBilling());
            });
            actionRow->addWidget(open);
        }
        tile->setTrailing(actions);
        invoiceRows.append(tile);
    }
    QList<QWidget *> paymentRows;
    for (qsizetype i = 0; i < _payments.size(); ++i) {
        const BillingPayment &payment = _payments.at(i);
        auto *tile =
            new ListTile(Billing::money(payment.amountCents, payment.currency),
                         codeAsTitle(payment.status) + Billing::dateSuffix(payment.date()));
        tile->setObjectName(QStringLiteral("billing-payment-%1").arg(i));
        tile->setClickable(false);
        tile->titleLabel()->setWeight(QFont::Black);
        tile->setLeadingIcon(QStringLiteral("payments"));
        paymentRows.append(tile);
    }
    // The pages are added in the order of the tabs above, invoices then payments, because the
    // tab's index is used directly as the page's index.
    pages->addWidget(
        list(QStringLiteral("billing-invoices"), QStringLiteral("No invoices yet."), invoiceRows));
    pages->addWidget(
        list(QStringLiteral("billing-payments"), QStringLiteral("No payments yet."), paymentRows));
    // Restores the tab that was open before the rebuild. This happens before the signal is
    // connected, so the handler runs only for later changes.
    tabs->setCurrentIndex(_historyTab);
    pages->setCurrentIndex(_historyTab);
    connect(tabs, &TabBar::currentChanged, this, [this, pages](int index) {
        _historyTab = index;
        pages->setCurrentIndex(index);
    });
    return box;
}

// The address is taken by value since the coroutine may outlive the caller's string. A refusal by
// the launcher becomes an exception, which _choosePlan() catches itself and _openInvoice()
// receives through attempt().
QCoro::Task<void> BillingScreen::_openUrl(QString url)
{
    QCoro::Task<bool> opening = _launcher->open(url);
    if (!co_await std::move(opening)) {
        throw AppException(QStringLiteral("Could not open the billing link."));
    }
}

// Asks the server for a checkout address and opens it; an empty address means the plan needs no
// payment and the page reloads instead. Different plans may be in progress at once, while a second
// click on the same one is ignored.
QCoro::Task<void> BillingScreen::_choosePlan(SubscriptionPlan plan)
{
    // The screen can be destroyed during any co_await below. The pointer then turns null, so it is
    // checked after each wait before a member is used.
    QPointer<BillingScreen> self(this);
    const std::optional<qint64> id = plan.numericId();
    if (!id || _choosingPlanIds.contains(*id)) {
        co_return;
    }
    _choosingPlanIds.insert(*id);
    _showBusy();
    try {
        QCoro::Task<QString> request = BillingRequests::planCheckout(_state.api(), *id);
        const QString url = co_await std::move(request);
        if (!self) {
            co_return;
        }
        if (!url.isEmpty()) {
            QCoro::Task<void> opening = _openUrl(url);
            co_await std::move(opening);
            if (!self) {
                co_return;
            }
            _showSnack(QStringLiteral(
                "Stripe Checkout opened. Billing updates after payment is confirmed."));
        } else {
            // The plan is active without a payment: the choice clears before the load shows it.
            _choosingPlanIds.remove(*id);
            QCoro::Task<void> reload = load();
            co_await std::move(reload);
            if (!self) {
                co_return;
            }
            _showSnack(QStringLiteral("Plan activated."));
        }
    } catch (...) {
        // The failure may arrive after the screen has gone; there is then nowhere to show it, and
        // it ends here.
        if (self) {
            _showSnack(Billing::currentFailureText());
        }
    }
    if (self) {
        // Reached after success and failure alike, so the card does not stay busy. For a plan
        // activated without payment the id was already removed, and removing it again has no
        // effect.
        _choosingPlanIds.remove(*id);
        _showBusy();
    }
}

// Asks for confirmation, sends the cancellation, then reloads so that the card shows what the
// server now says about the subscription.
QCoro::Task<void> BillingScreen::_cancelSubscription()
{
    QPointer<BillingScreen> self(this);
    if (_cancelling) {
        co_return;
    }
    QCoro::Task<bool> asking = DialogCard::confirm(
        this, QStringLiteral("Cancel subscription?"),
        QStringLiteral("Paid access remains available until the end of the current billing "
                       "period. Free plans end immediately."),
        QStringLiteral("Cancel subscription"), QStringLiteral("Keep plan"));
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self) {
        co_return;
    }
    // Set only after the confirmation, so choosing "Keep plan" leaves nothing to undo. From here
    // the button shows as busy until the request ends.
    _cancelling = true;
    _showBusy();
    QCoro::Task<void> request = BillingRequests::cancelSubscription(_state.api());
    const Outcome<void> deleted = co_await attempt(this, std::move(request));
    if (deleted.gone()) {
        co_return;
    }
    if (deleted.failed()) {
        _showSnack(deleted.error());
    }
    // Cleared before load(), because the content it builds reads this flag and would otherwise
    // show a new cancel button as busy.
    _cancelling = false;
    if (!deleted.failed()) {
        // The cancellation is done once the server took it; the load shows its own failure.
        QCoro::Task<void> reload = load();
        co_await std::move(reload);
        if (self) {
            _showSnack(QStringLiteral("Subscription cancellation updated."));
        }
    } else {
        // Without a reload the existing button stays on the page, so its busy state has to be
        // taken off in place.
        _showBusy();
    }
}

QCoro::Task<void> BillingScreen::_openInvoice(QString url)
{
    QCoro::Task<void> opening = _openUrl(url);
    const Outcome<void> opened = co_await attempt(this, std::move(opening));
    // gone() is tested before the error is shown, because the snack bar needs a screen that still
    // exists.
    if (!opened.gone() && opened.failed()) {
        _showSnack(opened.error());
    }
}

// Copies the busy flags to the buttons of the current body. While the loading or error body is
// shown there are no registered buttons and nothing happens; the next content build reads the same
// flags.
void BillingScreen::_showBusy()
{
    for (auto it = _chooseButtons.cbegin(); it != _chooseButtons.cend(); ++it) {
        it.value()->setBusy(_choosingPlanIds.contains(it.key()));
    }
    if (_cancelButton) {
        _cancelButton->setBusy(_cancelling);
    }
}

// The host is looked up from this widget, so after a co_await callers must first make sure that
// the screen still exists.
void BillingScreen::_showSnack(const QString &text)
{
    OverlayHost::of(this)->showSnackBar(text, {}, {}, 4000);
}

#include "moc_billing_screen.cpp"
