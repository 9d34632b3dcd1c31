#pragma once

// A payment as the administration console lists it.

#include "base/json.h"

#include <QString>
#include <optional>

// Cents are whole numbers read from their text form (decimal text and anything else that is
// not a whole number count as 0).
struct AdminPayment
{
    QString id;
    qint64 amountCents = 0;
    qint64 refundedCents = 0;
    QString currency;    // "EUR" when missing
    QString status;      // "unknown" when missing
    QString companyName; // "Unknown company" when missing
    QString intentId;    // empty: no payment intent
    std::optional<QString> paidAt;

    static AdminPayment fromJson(const Json::Object &row);
    // Amount less what was refunded; 0 or below when nothing is left.
    qint64 remainingCents() const;
    // Something is left and there is a payment intent to refund through.
    bool refundable() const;
};
