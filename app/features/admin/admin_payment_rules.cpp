#include "features/admin/admin_payment_rules.h"

#include "base/errors.h"
#include "base/money_text.h"
#include "features/admin/admin_rules.h"

namespace Admin {

QString paymentTitle(const PaymentRow &payment)
{
    return MoneyText::centsText(payment.amountCents) + QLatin1Char(' ') + payment.currency;
}

QStringList paymentLines(const PaymentRow &payment)
{
    QStringList lines{payment.companyName + QStringLiteral(" - ") + codeAsSentence(payment.status)};
    if (!payment.intentId.isEmpty()) {
        lines.append(payment.intentId);
    }
    lines.append(QStringLiteral("Refunded ") + MoneyText::centsText(payment.refundedCents) +
                 QLatin1Char(' ') + payment.currency);
    if (payment.paidAt) {
        lines.append(QStringLiteral("Paid ") + shortDate(payment.paidAt));
    }
    return lines;
}

QStringList paymentStatuses()
{
    return {QStringLiteral("all"),
            QStringLiteral("succeeded"),
            QStringLiteral("processing"),
            QStringLiteral("failed"),
            QStringLiteral("partially_refunded"),
            QStringLiteral("refunded")};
}

ApiQuery paymentsQuery(const QString &search, const QString &status)
{
    ApiQuery query{{QStringLiteral("per_page"), QStringLiteral("100")}};
    if (!search.trimmed().isEmpty()) {
        query.append({QStringLiteral("search"), search.trimmed()});
    }
    if (!status.isEmpty() && status != QLatin1String("all")) {
        query.append({QStringLiteral("status"), status});
    }
    return query;
}

QList<Json::Object> paymentRows(const Json::Object &reply)
{
    const Json::Value *data = Json::find(reply, "data");
    if (!data || data->is_null()) {
        return {};
    }
    if (!data->is_object()) {
        throw TypeError(QStringLiteral("The answer's data is not an object."));
    }
    return objectList(data->get_object(), "data");
}

RefundCheck checkRefund(const QString &amountText, const QString &reason, qint64 remainingCents,
                        const QString &currency)
{
    RefundCheck check;
    const QString text = amountText.trimmed();
    const QString available = MoneyText::centsText(remainingCents) + QLatin1Char(' ') + currency;
    const QString atLeast = QStringLiteral("The refund must be at least 0.01 ") + currency + '.';
    if (!text.isEmpty()) {
        // Amounts are written with a point, as the server and the prefilled text write them.
        const MoneyText::Cents read =
            text.contains(QLatin1Char(','))
                ? MoneyText::Cents{std::nullopt, 0, false, MoneyText::Refusal::notANumber}
                : MoneyText::fromDecimalText(text);
        if (read.ok()) {
            check.cents = *read.cents;
            if (check.cents < 1) {
                check.amountError = atLeast;
            } else if (check.cents > remainingCents) {
                check.amountError =
                    QStringLiteral("At most ") + available + QStringLiteral(" can be refunded.");
            }
        } else {
            switch (read.refusal) {
            case MoneyText::Refusal::notFinite:
                check.amountError = QStringLiteral("The amount must be a finite number.");
                break;
            case MoneyText::Refusal::negative:
                check.amountError = atLeast;
                break;
            case MoneyText::Refusal::tooLarge:
                check.amountError =
                    QStringLiteral("At most ") + available + QStringLiteral(" can be refunded.");
                break;
            default:
                check.amountError = QStringLiteral("Enter the amount as a number, such as 7.50.");
                break;
            }
        }
    }
    check.valid = check.amountError.isEmpty() && check.cents >= 1 &&
                  check.cents <= remainingCents && reason.trimmed().size() >= 5;
    return check;
}

Json::Object refundBody(qint64 cents, const QString &reason)
{
    Json::Object body;
    body["amount_cents"] = cents;
    body["reason"] = Json::fromQString(reason.trimmed());
    return body;
}

} // namespace Admin
