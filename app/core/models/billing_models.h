#pragma once

// What the company's billing page reads besides the plans: its subscription with the team's
// seat usage, and the payment and invoice history. Nothing here fails to read: a value of
// another kind reads by its text form, and the texts read empty where absent or null.

#include "base/json.h"

#include <QString>
#include <optional>

struct BillingSubscription
{
    QString planName;             // the name of the plan inside, empty when there is none
    std::optional<qint64> planId; // when its text form is a whole number
    QString status;
    QString currentPeriodEndsAt; // as the server wrote it
    QString cancelAt;            // as the server wrote it; empty: no cancellation scheduled

    static BillingSubscription fromJson(const Json::Object &json);
};

struct TeamUsage
{
    qint64 members = 0;                // 0 when its text form is no whole number
    std::optional<qint64> memberLimit; // none: no limit

    static TeamUsage fromJson(const Json::Object &json);
};

struct BillingPayment
{
    qint64 amountCents = 0; // 0 when its text form is no whole number
    QString currency;
    QString status;
    std::optional<QString> paidAt; // none when absent or null
    QString createdAt;

    static BillingPayment fromJson(const Json::Object &json);
    // When it happened: paidAt, or createdAt without one.
    QString date() const;
};

struct BillingInvoice
{
    QString number;
    qint64 amountPaidCents = 0; // 0 when its text form is no whole number
    QString currency;
    QString status;
    std::optional<QString> paidAt; // none when absent or null
    QString createdAt;
    std::optional<QString> hostedUrl; // none when absent or null
    QString pdfUrl;

    static BillingInvoice fromJson(const Json::Object &json);
    // When it happened: paidAt, or createdAt without one.
    QString date() const;
    // The address to open: the hosted page first (an empty one hides the PDF), then the PDF;
    // empty when neither.
    QString url() const;
};
