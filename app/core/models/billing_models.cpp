/*
 * Reads the billing page's records from JSON objects, each fromJson() filling a fresh record field
 * by field. Fields with a fallback stay optional at reading, and date() and url() pick between the
 * two candidates only when asked.
 */
#include "core/models/billing_models.h"

BillingSubscription BillingSubscription::fromJson(const Json::Object &json)
{
    BillingSubscription s;
    if (const Json::Object *plan = Json::nestedObject(json, "plan")) {
        s.planName = Json::textOf(*plan, "name");
    }
    // Read from the subscription itself, not from the nested plan, so an id can be present while
    // planName is empty.
    s.planId = Json::parsedInt(json, "plan_id");
    s.status = Json::textOf(json, "status");
    s.currentPeriodEndsAt = Json::textOf(json, "current_period_ends_at");
    s.cancelAt = Json::textOf(json, "cancel_at");
    return s;
}

TeamUsage TeamUsage::fromJson(const Json::Object &json)
{
    TeamUsage u;
    u.members = Json::parsedInt(json, "members").value_or(0);
    // Left without value_or(0): a missing limit means unlimited, and 0 would turn it into a limit
    // of no members.
    u.memberLimit = Json::parsedInt(json, "member_limit");
    return u;
}

BillingPayment BillingPayment::fromJson(const Json::Object &json)
{
    BillingPayment p;
    p.amountCents = Json::parsedInt(json, "amount_cents").value_or(0);
    p.currency = Json::textOf(json, "currency");
    p.status = Json::textOf(json, "status");
    p.paidAt = Json::textForm(json, "paid_at");
    p.createdAt = Json::textOf(json, "created_at");
    return p;
}

QString BillingPayment::date() const
{
    return paidAt.value_or(createdAt);
}

BillingInvoice BillingInvoice::fromJson(const Json::Object &json)
{
    BillingInvoice i;
    i.number = Json::textOf(json, "number");
    i.amountPaidCents = Json::parsedInt(json, "amount_paid_cents").value_or(0);
    i.currency = Json::textOf(json, "currency");
    i.status = Json::textOf(json, "status");
    i.paidAt = Json::textForm(json, "paid_at");
    i.createdAt = Json::textOf(json, "created_at");
    i.hostedUrl = Json::textForm(json, "hosted_invoice_url");
    i.pdfUrl = Json::textOf(json, "invoice_pdf_url");
    return i;
}

QString BillingInvoice::date() const
{
    return paidAt.value_or(createdAt);
}

QString BillingInvoice::url() const
{
    // value_or tests presence, not content, so pdfUrl is used only when hostedUrl holds no value.
    return hostedUrl.value_or(pdfUrl);
}
