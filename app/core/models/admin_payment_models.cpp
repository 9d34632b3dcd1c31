/*
 * Turns a payment row into a record and decides whether it can be refunded: fromJson() reads the
 * amounts and intent id, remainingCents() subtracts, and refundable() builds on both.
 */
#include "core/models/admin_payment_models.h"

namespace {

qint64 paymentCents(const Json::Object &row, std::string_view key)
{
    return Json::parsedInt(row, key).value_or(0);
}

} // namespace

AdminPayment AdminPayment::fromJson(const Json::Object &row)
{
    AdminPayment p;
    p.id = Json::textOf(row, "id");
    p.amountCents = paymentCents(row, "amount_cents");
    p.refundedCents = paymentCents(row, "refunded_cents");
    p.currency = Json::textForm(row, "currency").value_or(QStringLiteral("EUR"));
    p.status = Json::textForm(row, "status").value_or(QStringLiteral("unknown"));
    const Json::Object *company = Json::nestedObject(row, "company");
    p.companyName =
        company
            ? Json::textForm(*company, "company_name").value_or(QStringLiteral("Unknown company"))
            : QStringLiteral("Unknown company");
    p.intentId = Json::textForm(row, "stripe_payment_intent_id").value_or(QString());
    p.paidAt = Json::textForm(row, "paid_at");
    return p;
}

qint64 AdminPayment::remainingCents() const
{
    // Wide figures from the server must not wrap into a refundable sum.
    qint64 remaining = 0;
    // True when the exact difference does not fit in 64 bits, such as the largest qint64 less -1;
    // the 0 returned then makes refundable() false.
    if (__builtin_sub_overflow(amountCents, refundedCents, &remaining)) {
        return 0;
    }
    return remaining;
}

bool AdminPayment::refundable() const
{
    // Refunds above the amount leave a negative rest (5000 less 6000 is -1000), so the test is >
    // 0, not != 0.
    return remainingCents() > 0 && !intentId.isEmpty();
}
