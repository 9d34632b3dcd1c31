#pragma once

// The console's advertisement review: campaigns filtered by status, each with its company,
// creator, budget, spending, counters, dates, countries and rejection reason, and a menu to
// approve, pause or reject it (with a reason for the advertiser); above them the platform's
// billing rates, edited in the rates dialog, which sends the rates itself and stays open with
// what was typed when that fails.

#include "core/models/campaign_models.h"
#include "features/admin/admin_cards.h"
#include "features/admin/admin_form_dialog.h"
#include "features/admin/admin_plan_rules.h"

#include "ui/card.h"

class AdminScreen;
class Icon;
class TextLabel;

class AdminCampaignCard : public AdminCardOf<AdminCampaign, AdminRecordCard>
{
    Q_OBJECT
public:
    explicit AdminCampaignCard(QWidget *parent = nullptr);
    void bind(const AdminCampaign &campaign) override;
    Icon *icon() const { return _icon; }

private:
    Icon *_icon;
};

// The rates card: what impressions, clicks and started chats cost, the sponsored highlight
// colour, and "Edit rates".
class AdminRatesCard : public Card
{
    Q_OBJECT
public:
    explicit AdminRatesCard(QWidget *parent = nullptr);
    void setRates(AdvertisementRates rates);
    const AdvertisementRates &rates() const { return _rates; }
    QStringList texts() const;
    QColor highlight() const;

signals:
    void editRequested();

private:
    AdvertisementRates _rates;
    QList<TextLabel *> _texts;
    Icon *_dot;
};

class AdminRatesDialog : public AdminFormDialog
{
    Q_OBJECT
public:
    explicit AdminRatesDialog(const AdvertisementRates &rates, QWidget *parent = nullptr);
    Admin::RatesForm form() const;

protected:
    std::optional<Json::Object> body() override;

private:
    TextField *_impression;
    TextField *_click;
    TextField *_chatStarted;
    AdminColorField *_color;
};

AdminListTab *makeAdsTab(AdminScreen &screen);
