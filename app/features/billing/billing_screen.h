#pragma once

// The company's plans and billing: the current subscription with its seat usage and a way
// to cancel it, the plans as cards (choosing one opens its checkout in the browser), and
// the billing history with its invoices, which open in the browser.
// Everything comes from three reads each time the screen loads.

#include "core/models/billing_models.h"
#include "core/models/plan_models.h"
#include "shared/settings_adaptive.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class AppState;
class Button;
class IconButton;
class QVBoxLayout;
class UrlLauncher;
class BillingPageBar;

class BillingScreen : public QWidget, public SettingsAdaptive
{
    Q_OBJECT
public:
    // The launcher is not owned; none means the desktop's.
    BillingScreen(AppState &state, std::function<void()> onBack = {}, bool compact = false,
                  UrlLauncher *launcher = nullptr, QWidget *parent = nullptr);
    ~BillingScreen() override;

    bool isLoading() const { return _loading; }
    const std::optional<QString> &error() const { return _error; }
    const QList<SubscriptionPlan> &plans() const { return _plans; }
    // The plans whose checkout is being prepared (each card waits for its own).
    const QSet<qint64> &choosingPlanIds() const { return _choosingPlanIds; }
    bool isCancelling() const { return _cancelling; }

    QCoro::Task<void> load();
    // Compact: no bar of its own (the page around it has the header) and the narrow insets.
    void setCompact(bool compact) override;
    bool isCompact() const { return _compact; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int _gridWidth() const;
    void _render();
    QWidget *_buildContent();
    QWidget *_subscriptionCard();
    QWidget *_planCard(const SubscriptionPlan &plan, int height);
    QWidget *_history();
    QCoro::Task<void> _choosePlan(SubscriptionPlan plan);
    QCoro::Task<void> _cancelSubscription();
    QCoro::Task<void> _openInvoice(QString url);
    // Opens the address in the browser; throws the "could not open" error.
    QCoro::Task<void> _openUrl(QString url);
    void _showSnack(const QString &text);
    // Shows the busy flags on the buttons in place, so the page keeps its scroll position.
    void _showBusy();

    AppState &_state;
    std::function<void()> _onBack;
    bool _compact;
    UrlLauncher *_launcher;
    std::unique_ptr<UrlLauncher> _ownedLauncher;

    QList<SubscriptionPlan> _plans;
    std::optional<BillingSubscription> _subscription;
    std::optional<TeamUsage> _teamUsage;
    QList<BillingPayment> _payments;
    QList<BillingInvoice> _invoices;
    bool _loading = true;
    bool _cancelling = false;
    QSet<qint64> _choosingPlanIds;
    std::optional<QString> _error;
    int _historyTab = 0;
    int _columns = 0;
    quint64 _loads = 0;

    BillingPageBar *_bar = nullptr;
    IconButton *_refresh = nullptr;
    QVBoxLayout *_layout;
    QWidget *_body = nullptr;
    QHash<qint64, Button *> _chooseButtons;
    Button *_cancelButton = nullptr;
};
