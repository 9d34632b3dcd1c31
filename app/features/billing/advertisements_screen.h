#pragma once

// The company's advertising: the balance with its top-up, the campaigns with their status,
// money and counters and the actions each status allows (pay, pause, resume, end), the
// new-campaign dialog, and each campaign's statistics page, pushed over the list.

#include "core/models/board_models.h"
#include "core/models/campaign_models.h"
#include "features/billing/billing_rules.h"
#include "shared/settings_adaptive.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class AppState;
class BillingPageBar;
class Button;
class FileDialogs;
class IconButton;
class PageStack;
class QVBoxLayout;
class UrlLauncher;
class AdvertisementDetailPage;

class AdvertisementsScreen : public QWidget, public SettingsAdaptive
{
    Q_OBJECT
public:
    // The launcher and the file dialogs are not owned; none means the desktop's.
    AdvertisementsScreen(AppState &state, std::function<void()> onBack = {}, bool compact = false,
                         UrlLauncher *launcher = nullptr, FileDialogs *files = nullptr,
                         QWidget *parent = nullptr);
    ~AdvertisementsScreen() override;

    bool isLoading() const { return _loading; }
    const std::optional<QString> &error() const { return _error; }
    const QList<AdvertiserCampaign> &campaigns() const { return _campaigns; }
    PageStack *pages() const { return _pages; }
    // The statistics page on top, or null.
    AdvertisementDetailPage *detailPage() const;
    // Where the statistics page is pushed: compact, the nearest page stack around the screen
    // (a settings sub-page's), else the screen's own.
    PageStack *detailPages() const;

    QCoro::Task<void> load();
    // Opens the campaign's statistics page; false (and nothing opens) without a whole-number
    // id.
    bool openDetails(const AdvertiserCampaign &campaign);
    // Compact: no bar of its own (the page around it has the header), the new-campaign
    // button floats, and the statistics go on the settings page stack.
    void setCompact(bool compact) override;
    bool isCompact() const { return _compact; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _buildControls();
    void _placeFab();
    void _render();
    QWidget *_buildList();
    QWidget *_balanceCard();
    QCoro::Task<void> _campaignAction(AdvertiserCampaign campaign, QString action);
    QCoro::Task<void> _checkout(AdvertiserCampaign campaign);
    QCoro::Task<void> _openCheckout(QString url);
    QCoro::Task<void> _addBalance();
    QCoro::Task<void> _create();
    QCoro::Task<void> _sendCampaign(Billing::CampaignDraft draft);
    void _showSnack(const QString &text);
    // The card's buttons rest while one of its requests runs.
    void _setCardBusy(const QString &id, const QString &action, bool busy);

    AppState &_state;
    std::function<void()> _onBack;
    bool _compact;
    UrlLauncher *_launcher;
    std::unique_ptr<UrlLauncher> _ownedLauncher;
    FileDialogs *_files;
    std::unique_ptr<FileDialogs> _ownedFiles;

    QList<AdvertiserCampaign> _campaigns;
    AdvertisingBalance _balance;
    QList<FreightLoad> _loads;
    QList<VehiclePost> _vehicles;
    bool _loading = true;
    std::optional<QString> _error;
    quint64 _loadCount = 0;
    // Campaign ids whose request runs.
    QSet<QString> _busy;

    PageStack *_pages;
    QPointer<AdvertisementDetailPage> _detail;
    QPointer<PageStack> _watchedPages;
    QWidget *_root;
    QPointer<BillingPageBar> _bar;
    IconButton *_refresh = nullptr;
    Button *_newCampaign = nullptr;
    QPointer<IconButton> _fab;
    QVBoxLayout *_layout;
    QWidget *_body = nullptr;
};
