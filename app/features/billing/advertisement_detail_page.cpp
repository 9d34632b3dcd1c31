/*
 * Loads one advertising campaign and shows its card, figures, daily chart and day list, with
 * controls to pause, resume or end it. load() fetches the data into members, and _render()
 * replaces the whole body with a loading, error or content view built from them. _action() sends a
 * change to the server and then reloads, or rebuilds the old content if that failed. Both are
 * coroutines, so after each wait they must check that the page still exists before touching it.
 * Compact and wide layouts differ in their header: _header floats over the body, while _bar sits
 * in the layout.
 */
#include "features/billing/advertisement_detail_page.h"

#include "base/errors.h"
#include "core/state/app_state.h"
#include "features/billing/billing_requests.h"
#include "features/billing/billing_widgets.h"
#include "l10n/app_localizations.h"
#include "shared/collapsing_mobile_header.h"
#include "ui/bar_chart.h"
#include "ui/button.h"
#include "ui/circular_progress.h"
#include "ui/dialog_card.h"
#include "ui/floating_nav_bar.h"
#include "ui/flow_layout.h"
#include "ui/icon_button.h"
#include "ui/list_tile.h"
#include "ui/overlay_host.h"
#include "ui/scroll_area.h"
#include "ui/text_label.h"

#include <QBoxLayout>
#include <QPointer>
#include <QResizeEvent>

namespace {

// The days' impressions, clicks and chats side by side, under the figures.
QWidget *dailyChart(const Billing::DailySeries &series)
{
    const auto values = [](const QList<qint64> &counts) {
        QList<double> out;
        out.reserve(counts.size());
        for (qint64 count : counts) {
            out.append(double(count));
        }
        return out;
    };
    QStringList days;
    for (const QString &day : series.days) {
        // Only the first ten characters are parsed, so a timestamp works too:
        // "2024-03-05T00:00:00Z" becomes "05.03". Text that is no date is shown as it came.
        const QDate date = QDate::fromString(day.left(10), Qt::ISODate);
        days.append(date.isValid() ? date.toString(QStringLiteral("dd.MM")) : day);
    }
    auto *card = new TintedCard;
    card->setObjectName(QStringLiteral("campaign-chart-card"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    auto *chart = new BarChart;
    chart->setObjectName(QStringLiteral("campaign-chart"));
    chart->setCategories(days);
    chart->setSeries({{QStringLiteral("Impressions"), values(series.impressions), std::nullopt},
                      {QStringLiteral("Clicks"), values(series.clicks), std::nullopt},
                      {QStringLiteral("Chats started"), values(series.chats), std::nullopt}});
    chart->setCategoryLabelsVisible(true);
    chart->setChartHeight(180);
    column->addWidget(chart);
    return card;
}

} // namespace

AdvertisementDetailPage::AdvertisementDetailPage(AppState &state, qint64 advertisementId,
                                                 bool compact, std::function<void()> onBack,
                                                 QWidget *parent)
    : QWidget(parent), _state(state), _id(advertisementId), _compact(compact),
      _onBack(std::move(onBack))
{
    setObjectName(QStringLiteral("campaign-detail"));
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    if (_compact) {
        // The header is not added to _layout; resizeEvent places it over the body, and the
        // content's top padding makes room for it.
        _header = new CollapsingMobileHeader(QStringLiteral("Campaign stats"), this);
        _header->setCollapsed(true);
        auto *back = new IconButton(QStringLiteral("chevron_left"));
        back->setObjectName(QStringLiteral("campaign-detail-back"));
        back->setToolTip(AppLocalizations::current().back());
        connect(back, &IconButton::clicked, this, [this] {
            // Calling an empty std::function would throw, so a page made without a back handler
            // ignores the click.
            if (_onBack) {
                _onBack();
            }
        });
        _header->setLeading({back});
    } else {
        _bar = new BillingPageBar(QStringLiteral("Campaign stats"), [this] {
            if (_onBack) {
                _onBack();
            }
        });
        _bar->backButton()->setObjectName(QStringLiteral("campaign-detail-back"));
        auto *refresh = new IconButton(QStringLiteral("refresh"));
        refresh->setObjectName(QStringLiteral("campaign-detail-refresh"));
        // No tooltip over it, yet screen readers need to know what it does.
        refresh->setAccessibleName(AppLocalizations::current().refresh());
        connect(refresh, &IconButton::clicked, this,
                [this] { runDetached(load(), QStringLiteral("Campaign reload"), lcBilling()); });
        _bar->addAction(refresh);
        _layout->addWidget(_bar);
    }
    runDetached(load(), QStringLiteral("Campaign load"), lcBilling());
}

void AdvertisementDetailPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (_header) {
        // Nothing else sizes the floating header, so its width must follow the page here.
        _header->setGeometry(0, 0, width(), _header->sizeHint().height());
        _header->raise();
    }
}

QCoro::Task<void> AdvertisementDetailPage::load()
{
    // Numbers each load so that only the newest may store its result. If a refresh raises _loads
    // to 2 while load 1 is waiting, load 1 comes back with ticket 1 and leaves quietly.
    const quint64 ticket = ++_loads;
    _loading = true;
    // The old campaign and metrics stay in place, so the wide bar keeps the campaign's title
    // during a reload and after a failed one.
    _error.reset();
    _render();
    QCoro::Task<BillingRequests::CampaignStats> request =
        BillingRequests::campaignStats(_state.api(), _id);
    Outcome<BillingRequests::CampaignStats> loaded = co_await attempt(this, std::move(request));
    // gone() is tested first because _loads is a member and must not be read once the page is
    // destroyed. An overtaken load also leaves _loading alone, as the newer one still needs it.
    if (loaded.gone() || ticket != _loads) {
        co_return;
    }
    _loading = false;
    if (!loaded) {
        _error = loaded.error();
    } else {
        _campaign = std::move(loaded->campaign);
        _metrics = std::move(loaded->metrics);
        // Derived from _metrics, so it has to follow the assignment above.
        _series = Billing::dailySeries(_metrics);
    }
    _render();
}

// Rebuilds the body from the current members, so callers set _loading, _error and the data first.
// No child of the old body may be kept across a call.
void AdvertisementDetailPage::_render()
{
    if (_body) {
        _body->hide();
        // Deletion is deferred because the click that led here may come from a button inside this
        // body, which must outlive its own signal.
        _body->deleteLater();
        _body = nullptr;
    }
    // It pointed into the body just discarded; only _buildContent sets it again.
    _chartSlot = nullptr;
    if (_bar) {
        // Before the first successful load, or with an empty title, the general heading is used.
        const QString title = _campaign ? _campaign->title : QString();
        _bar->titleLabel()->setText(title.isEmpty() ? QStringLiteral("Campaign stats") : title);
    }
    // Loading comes before error, and error before content, so data from an earlier load is not
    // shown beside a failure.
    if (_loading) {
        _body = Billing::loadingBody(QStringLiteral("campaign-detail-loading"));
    } else if (_error) {
        // The compact page has no refresh control of its own.
        std::function<void()> retry;
        if (_compact) {
            retry = [this] { runDetached(load(), QStringLiteral("Campaign retry"), lcBilling()); };
        }
        _body =
            Billing::errorBody(*_error, QStringLiteral("campaign-detail"), 16, std::move(retry));
    } else {
        _body = _buildContent();
    }
    _body->setParent(this);
    _layout->addWidget(_body, 1);
    _body->show();
    if (_header) {
        // A newly added child is stacked on top, so without this the body would cover the floating
        // header.
        _header->raise();
    }
    // Sent for content and for errors alike, but not for the loading view.
    if (!_loading) {
        emit rendered();
    }
}

QWidget *AdvertisementDetailPage::_buildContent()
{
    const AdvertiserCampaign campaign = _campaign.value_or(AdvertiserCampaign());
    const QString &status = campaign.status;
    auto *scroll = new ScrollArea;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    // The compact page scrolls beneath the floating header and above it the navigation bar, so
    // both ends get extra padding; the wide page uses a plain 16.
    const int top = _compact ? CollapsingMobileHeader::compactContentTopPaddingFor(this) + 12 : 16;
    column->setContentsMargins(16, top, 16, _compact ? FloatingNavBar::clearance() : 16);
    column->setSpacing(12);

    const Billing::CampaignActions actions = Billing::detailActions(status);
    AdvertisementCard::Callbacks callbacks;
    // Makes a click handler for one action. The name is captured by value because the handler runs
    // long after this function has returned.
    const auto act = [this](const QString &action) {
        return [this, action] {
            runDetached(_action(action), QStringLiteral("Campaign action"), lcBilling());
        };
    };
    // Only the actions allowed for this status get a handler; the others stay empty.
    if (actions.pause) {
        callbacks.onPause = act(QStringLiteral("pause"));
    }
    if (actions.resume) {
        callbacks.onResume = act(QStringLiteral("resume"));
    }
    if (actions.end) {
        // The button says end, but the server's name for the action is "complete".
        callbacks.onEnd = act(QStringLiteral("complete"));
    }
    auto *card = new AdvertisementCard(campaign, callbacks);
    column->addWidget(card);

    auto *figures = new TintedCard;
    figures->setObjectName(QStringLiteral("campaign-figures"));
    auto *flow = new FlowLayout(figures, 10, 10);
    flow->setContentsMargins(16, 16, 16, 16);
    flow->addWidget(
        new BalanceTile(QStringLiteral("Impressions"), campaign.impressions.text, false));
    flow->addWidget(new BalanceTile(QStringLiteral("Clicks"), campaign.clicks.text, false));
    flow->addWidget(
        new BalanceTile(QStringLiteral("Chats started"), campaign.chatsStarted.text, false));
    flow->addWidget(
        new BalanceTile(QStringLiteral("Spent"), Billing::adMoney(campaign.spentCents), false));
    // One of two tiles is shown: the amount still reserved while the status holds a reservation,
    // otherwise the amount returned.
    if (Billing::holdsReservation(status)) {
        flow->addWidget(new BalanceTile(QStringLiteral("Remaining reserved"),
                                        Billing::adMoney(campaign.remainingCents), false));
    } else {
        flow->addWidget(new BalanceTile(QStringLiteral("Unspent returned"),
                                        Billing::adMoney(campaign.unspentCents), false));
    }
    column->addWidget(figures);

    // The daily chart goes here, fed from series().
    auto *chartBox = new QWidget;
    chartBox->setObjectName(QStringLiteral("campaign-chart-slot"));
    _chartSlot = new QVBoxLayout(chartBox);
    _chartSlot->setContentsMargins(0, 0, 0, 0);
    _chartSlot->setSpacing(0);
    // The slot is added to the column even without days, so _chartSlot is set whenever content is
    // shown.
    if (!_series.days.isEmpty()) {
        _chartSlot->addWidget(dailyChart(_series));
    }
    column->addWidget(chartBox);

    auto *daily = new TintedCard;
    daily->setObjectName(QStringLiteral("campaign-daily"));
    auto *dailyColumn = new QVBoxLayout(daily);
    dailyColumn->setContentsMargins(16, 16, 16, 16);
    dailyColumn->setSpacing(0);
    auto *heading = new TextLabel(QStringLiteral("Daily metrics"), TextRole::titleMedium);
    heading->setWeight(QFont::Bold);
    dailyColumn->addWidget(heading);
    dailyColumn->addSpacing(8);
    if (_metrics.isEmpty()) {
        auto *empty = new TextLabel(QStringLiteral("No impressions or clicks yet."),
                                    TextRole::bodyMedium, ColorRole::mutedText);
        empty->setObjectName(QStringLiteral("campaign-daily-empty"));
        dailyColumn->addWidget(empty);
    }
    for (qsizetype i = 0; i < _metrics.size(); ++i) {
        const CampaignDay &day = _metrics.at(i);
        auto *row =
            new ListTile(day.date, day.impressions.text + QStringLiteral(" impressions - ") +
                                       day.clicks.text + QStringLiteral(" clicks - ") +
                                       day.chatsStarted.text + QStringLiteral(" chats started"));
        // Named by position from 0, not by date, so a name can refer to another day after a
        // reload.
        row->setObjectName(QStringLiteral("campaign-day-%1").arg(i));
        row->setClickable(false);
        row->setContentPadding(0, 0);
        row->setLeadingIcon(QStringLiteral("insights"));
        dailyColumn->addWidget(row);
    }
    column->addWidget(daily);
    // Takes up spare height so that the cards stay at the top when the content is short.
    column->addStretch(1);
    scroll->setContent(content);
    return scroll;
}

// The action is taken by value: the coroutine keeps its own copy across the waits, where a
// reference to the caller's string could dangle.
QCoro::Task<void> AdvertisementDetailPage::_action(QString action)
{
    // The question can stay open while the page is destroyed, and this pointer then turns null.
    QPointer<AdvertisementDetailPage> self(this);
    if (_acting) {
        co_return;
    }
    // Only ending asks first; pause and resume are sent at once.
    if (action == QLatin1String("complete")) {
        QCoro::Task<bool> asking =
            DialogCard::confirm(this, AppLocalizations::current().endCampaignQuestion(),
                                AppLocalizations::current().endCampaignExplanation(),
                                AppLocalizations::current().endCampaign(),
                                AppLocalizations::current().keepRunning(), true);
        const bool confirmed = co_await std::move(asking);
        // Returns before _acting is set or a button is disabled, so a declined question leaves
        // nothing to undo.
        if (!confirmed || !self) {
            co_return;
        }
    }
    _acting = true;
    // Button names use "end" where the request uses "complete": for campaign 42 the button looked
    // up below is "campaign-end-42".
    const QString key = action == QLatin1String("complete") ? QStringLiteral("end") : action;
    // Blocks the campaign's buttons while the request runs. Nothing enables them again one by one;
    // the rebuild at the end replaces them with new ones.
    for (Button *button : findChildren<Button *>()) {
        if (button->objectName().startsWith(QStringLiteral("campaign-"))) {
            button->setEnabled(false);
        }
    }
    if (auto *pressed = findChild<Button *>(QStringLiteral("campaign-%1-%2").arg(key).arg(_id))) {
        pressed->setBusy(true);
    }
    QCoro::Task<void> request =
        BillingRequests::campaignAction(_state.api(), QString::number(_id), action);
    const Outcome<void> sent = co_await attempt(this, std::move(request));
    // Checked before anything else, since the lines below use the page.
    if (sent.gone()) {
        co_return;
    }
    if (sent.failed()) {
        OverlayHost::of(this)->showSnackBar(sent.error());
    }
    // Cleared before the reload, so the buttons of the rebuilt content work as soon as they
    // appear.
    _acting = false;
    if (!sent.failed()) {
        // The new status and amounts are read back from the server instead of being worked out
        // here.
        QCoro::Task<void> reload = load();
        co_await std::move(reload);
    } else {
        // The stored data has not changed; this rebuild brings back enabled buttons and removes
        // the busy mark.
        _render();
    }
}

#include "moc_advertisement_detail_page.cpp"
