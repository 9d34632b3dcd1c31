#pragma once

// The console's payments: a list tab (search by company or payment intent, a status filter,
// refresh) whose cards show a payment's amount, company, status, intent, refunded sum and
// date, with a Refund button while something is left to refund through an intent.
//
// The refund dialog keeps the typed amount and reason until the server accepted the refund:
// the amount is read into whole cents from its decimal text (halves away from zero), a text
// that does not read, is not finite or is out of range shows why under the field and Refund
// stays disabled, and a refused request shows its error in the dialog, which stays open.
// After an accepted refund the list reloads and "Refund submitted to Stripe." is shown.

#include "features/admin/admin_cards.h"
#include "features/admin/admin_list_tab.h"
#include "features/admin/admin_payment_rules.h"

class AdminScreen;
class Avatar;
class Button;

class AdminPaymentCard : public AdminCardOf<AdminPayment, AdminRecordCard>
{
    Q_OBJECT
public:
    explicit AdminPaymentCard(QWidget *parent = nullptr);
    void bind(const AdminPayment &p) override;
    Button *refundButton() const { return _refund; }

private:
    Avatar *_avatar;
    Button *_refund;
};

AdminListTab *makePaymentsTab(AdminScreen &screen);

// The refund dialog for a payment; sends the refund itself and completes with true once the
// server accepted it, false when it was cancelled.
QCoro::Task<bool> runRefundDialog(QWidget *context, ApiClient &api, AdminPayment payment);
