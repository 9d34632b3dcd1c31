#pragma once

// The payments tab's rules: the texts of its card, the list's query and reply, and the refund
// dialog's check of what was typed. No widgets.

#include "base/json.h"
#include "core/api/api_client.h"
#include "core/models/admin_payment_models.h"
#include "features/admin/admin_rules.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace Admin {

// A payment row as the tab shows it.
using PaymentRow = AdminPayment;

// "12.50 EUR".
QString paymentTitle(const PaymentRow &payment);
// The card's subtitle lines: company and status, the intent (when there is one), the
// refunded sum and the payment date (when there is one).
QStringList paymentLines(const PaymentRow &payment);

// The status filter's codes, "all" first.
QStringList paymentStatuses();
ApiQuery paymentsQuery(const QString &search, const QString &status);
// The reply's "data" object (missing: empty) and its own "data" list of objects (missing:
// empty). Any other shape fails with a TypeError.
QList<Json::Object> paymentRows(const Json::Object &reply);

// What the refund dialog makes of its fields.
struct RefundCheck
{
    qint64 cents = 0;    // the typed amount in cents (0 while it does not read)
    QString amountError; // why the amount cannot be sent; empty when it can, or when empty
    bool valid = false;  // 1 <= cents <= remaining and a reason of 5 characters
};
RefundCheck checkRefund(const QString &amountText, const QString &reason, qint64 remainingCents,
                        const QString &currency);
Json::Object refundBody(qint64 cents, const QString &reason);

} // namespace Admin
