#pragma once

// Small pieces the billing and advertising pages share: the page bar, a card tinted by an
// accent colour, the balance tile and the campaign card.

#include "base/json.h"
#include "base/tasks.h"
#include "features/billing/billing_rules.h"
#include "ui/themed_widget.h"

#include <QCoro/QCoroTask>
#include <QLoggingCategory>
#include <functional>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcBilling)

struct AdvertiserCampaign;
class Button;
class IconButton;
class QHBoxLayout;
class TextLabel;

namespace Billing {

// The text form a snack bar shows for the failure being handled.
QString currentFailureText();

// A page's body while it loads: a centred spinner named `name`.
QWidget *loadingBody(const QString &name);
// A page's body when its load failed: the error centred (named "<prefix>-error") and, when
// `onRetry` is given, a Retry button ("<prefix>-retry") under it.
QWidget *errorBody(const QString &error, const QString &prefix, int margin,
                   std::function<void()> onRetry);

} // namespace Billing

// The bar of a page: an optional back arrow, the title and actions at the end.
class BillingPageBar : public ThemedWidget
{
    Q_OBJECT
public:
    BillingPageBar(const QString &title, std::function<void()> onBack, QWidget *parent = nullptr);
    IconButton *backButton() const { return _back; }
    TextLabel *titleLabel() const { return _title; }
    void addAction(QWidget *action);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    IconButton *_back = nullptr;
    TextLabel *_title;
    QHBoxLayout *_row;
};

// A card whose colour is an accent laid over the theme's card colour, with a border in the
// accent; without an accent, the theme's card and border colours.
class TintedCard : public ThemedWidget
{
    Q_OBJECT
public:
    explicit TintedCard(QWidget *parent = nullptr);
    void setAccent(std::optional<QColor> accent, double fillOpacity, double borderOpacity);
    void setClickable(bool clickable);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::optional<QColor> _accent;
    double _fill = 0;
    double _border = 0;
    bool _clickable = false;
};

// A figure with its label: 98 px high, highlighted in the primary container colour.
class BalanceTile : public ThemedWidget
{
    Q_OBJECT
public:
    BalanceTile(const QString &label, const QString &value, bool highlighted,
                QWidget *parent = nullptr);
    QString label() const { return _label; }
    QString value() const { return _value; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _label;
    QString _value;
    bool _highlighted;
};

// One campaign: status icon, title with its status chip, its lines and the buttons whose
// callbacks are set. The buttons are named campaign-<action>-<id>.
class AdvertisementCard : public TintedCard
{
    Q_OBJECT
public:
    struct Callbacks
    {
        std::function<void()> onTap;
        std::function<void()> onPay;
        std::function<void()> onPause;
        std::function<void()> onResume;
        std::function<void()> onEnd;
    };
    AdvertisementCard(const AdvertiserCampaign &campaign, Callbacks callbacks,
                      QWidget *parent = nullptr);
    // The button of an action ("pay", "pause", "resume", "end"), or null.
    Button *button(const QString &action) const;
    TextLabel *linesLabel() const { return _lines; }

private:
    Callbacks _callbacks;
    QHash<QString, Button *> _buttons;
    TextLabel *_lines;
};
