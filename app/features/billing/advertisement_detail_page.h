#pragma once

// One campaign as the server knows it: its card with the actions its status allows, the
// counters and the money spent and reserved or returned, a place for the daily chart, and
// one row per day of figures.

#include "core/models/campaign_models.h"
#include "features/billing/billing_rules.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>

class AppState;
class BillingPageBar;
class CollapsingMobileHeader;
class IconButton;
class QVBoxLayout;

class AdvertisementDetailPage : public QWidget
{
    Q_OBJECT
public:
    AdvertisementDetailPage(AppState &state, qint64 advertisementId, bool compact,
                            std::function<void()> onBack, QWidget *parent = nullptr);

    qint64 advertisementId() const { return _id; }
    bool isLoading() const { return _loading; }
    const std::optional<QString> &error() const { return _error; }
    const std::optional<AdvertiserCampaign> &campaign() const { return _campaign; }
    const QList<CampaignDay> &metrics() const { return _metrics; }
    // The figures of the daily chart, in the rows' order.
    const Billing::DailySeries &series() const { return _series; }
    // Where the chart goes: an empty box above the daily rows, replaced with each render.
    QVBoxLayout *chartSlot() const { return _chartSlot; }

    QCoro::Task<void> load();

signals:
    // Each render after a load; the chart slot is new then.
    void rendered();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _render();
    QWidget *_buildContent();
    QCoro::Task<void> _action(QString action);

    AppState &_state;
    qint64 _id;
    bool _compact;
    std::function<void()> _onBack;
    std::optional<AdvertiserCampaign> _campaign;
    QList<CampaignDay> _metrics;
    Billing::DailySeries _series;
    bool _loading = true;
    std::optional<QString> _error;
    bool _acting = false;
    quint64 _loads = 0;

    BillingPageBar *_bar = nullptr;
    CollapsingMobileHeader *_header = nullptr;
    QVBoxLayout *_layout;
    QWidget *_body = nullptr;
    QVBoxLayout *_chartSlot = nullptr;
};
