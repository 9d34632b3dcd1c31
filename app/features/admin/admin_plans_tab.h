#pragma once

// The console's plan catalogue: every plan with its price, limits, entitlements and Stripe
// price, a "New plan" button and the plan dialog, which sends the plan itself (POST for a
// new plan, PUT for a stored one) and stays open with what was typed when that fails.

#include "core/models/plan_models.h"
#include "features/admin/admin_cards.h"
#include "features/admin/admin_form_dialog.h"
#include "features/admin/admin_plan_rules.h"

class AdminScreen;
class DropdownField;
class Icon;
class Switch;
class TextField;

class AdminPlanCard : public AdminCardOf<SubscriptionPlan, AdminRecordCard>
{
    Q_OBJECT
public:
    explicit AdminPlanCard(QWidget *parent = nullptr);
    void bind(const SubscriptionPlan &plan) override;
    Icon *icon() const { return _icon; }

private:
    Icon *_icon;
};

class AdminPlanDialog : public AdminFormDialog
{
    Q_OBJECT
public:
    explicit AdminPlanDialog(const std::optional<SubscriptionPlan> &plan,
                             QWidget *parent = nullptr);
    Admin::PlanForm form() const;

protected:
    std::optional<Json::Object> body() override;

private:
    TextField *_code;
    TextField *_name;
    TextField *_description;
    TextField *_price;
    TextField *_currency;
    DropdownField *_interval;
    TextField *_stripe;
    TextField *_limits;
    TextField *_entitlements;
    AdminColorField *_color;
    TextField *_sort;
    Switch *_active;
};

AdminListTab *makePlansTab(AdminScreen &screen);
