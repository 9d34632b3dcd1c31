#include "features/admin/admin_plan_rules.h"

#include "base/money_text.h"
#include "core/models/campaign_models.h"
#include "core/models/plan_models.h"
#include "features/admin/admin_requests.h"

#include <QHash>

#include <charconv>

namespace Admin {

namespace {

// An integer of a limit line: decimal with an optional sign, or 0x and hexadecimal digits.
std::optional<qint64> limitInteger(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    if (text.isEmpty() || bytes.size() != text.size()) {
        return std::nullopt;
    }
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    qint64 value = 0;
    if (bytes.startsWith("0x")) {
        if (bytes.size() == 2) {
            return std::nullopt;
        }
        const auto [stop, ec] = std::from_chars(begin + 2, end, value, 16);
        if (ec != std::errc() || stop != end) {
            return std::nullopt;
        }
        return value;
    }
    const char *digits = begin;
    if (*digits == '+') {
        ++digits;
        if (digits == end || *digits == '-' || *digits == '+') {
            return std::nullopt;
        }
    }
    const auto [stop, ec] = std::from_chars(digits, end, value, 10);
    if (ec != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

// The price in cents: a decimal text with an optional minus sign (a negative price is sent
// as typed); the empty text is 0.
struct PriceRead
{
    std::optional<qint64> cents;
    QString error;
};
PriceRead priceCents(const QString &input)
{
    QString text = input.trimmed();
    if (text.isEmpty()) {
        return {0, {}};
    }
    const bool minus = text.startsWith(QLatin1Char('-'));
    if (minus) {
        text.remove(0, 1);
        if (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-')) ||
            text.trimmed() != text) {
            return {std::nullopt, QStringLiteral("Enter a price such as 49.90.")};
        }
    }
    const MoneyText::Cents read = MoneyText::fromDecimalText(text);
    if (!read.ok()) {
        // Short texts: the price field shares its row with two others.
        return {std::nullopt, read.refusal == MoneyText::Refusal::notFinite
                                  ? QStringLiteral("Enter a finite price.")
                              : read.refusal == MoneyText::Refusal::tooLarge
                                  ? QStringLiteral("The price is too large.")
                                  : QStringLiteral("Enter a price such as 49.90.")};
    }
    return {minus ? -*read.cents : *read.cents, {}};
}

// A whole number typed into a field (sort order, rates): none when it does not read.
std::optional<qint64> wholeNumber(const QString &text)
{
    const QByteArray utf8 = text.trimmed().toUtf8();
    return Json::parseInteger(std::string_view(utf8.constData(), size_t(utf8.size())));
}

} // namespace

// --- Plans ---------------------------------------------------------------------------

QString planLimitLabel(const QString &key, const QString &value)
{
    return PlanLabels::limit(key, value, codeAsSentence);
}

QString planEntitlementLabel(const QString &key)
{
    return PlanLabels::entitlement(key, codeAsSentence);
}

PlanCardModel planCard(const SubscriptionPlan &plan)
{
    PlanCardModel m;
    m.active = plan.isActive == true;
    m.title = plan.name + QStringLiteral("  - ") + MoneyText::centsText(plan.priceCents) +
              QLatin1Char(' ') + plan.currency.value_or(QString()) + QLatin1Char('/') +
              plan.billingInterval.value_or(QString());
    QStringList limits;
    for (const PlanLimit &limit : plan.limits) {
        limits.append(planLimitLabel(limit.key, limit.value));
    }
    QStringList entitlements;
    for (const QString &key : plan.entitlements) {
        entitlements.append(planEntitlementLabel(key));
    }
    const QString &stripe = plan.stripePriceId;
    QStringList lines{plan.description, limits.join(QStringLiteral("  - ")),
                      entitlements.join(QStringLiteral("  - ")),
                      stripe.isEmpty() ? QString() : QStringLiteral("Stripe: ") + stripe};
    lines.removeAll(QString());
    m.subtitle = lines.join(QLatin1Char('\n'));
    return m;
}

PlanForm planForm(const std::optional<SubscriptionPlan> &plan)
{
    const SubscriptionPlan p = plan.value_or(SubscriptionPlan());
    PlanForm f;
    f.code = p.code;
    f.name = p.name;
    f.description = p.description;
    f.price = MoneyText::centsText(p.priceCents);
    f.currency = p.currency.value_or(QStringLiteral("EUR"));
    f.interval = p.billingInterval.value_or(QStringLiteral("month"));
    f.stripePrice = p.stripePriceId;
    QStringList limits;
    for (const PlanLimit &limit : p.limits) {
        limits.append(limit.key + QLatin1Char('=') + limit.value);
    }
    f.limits = limits.join(QLatin1Char('\n'));
    f.entitlements = p.entitlements.join(QStringLiteral(", "));
    f.highlightColor = p.highlightColor.value_or(QStringLiteral("#14B8A6"));
    f.sortOrder = p.sortOrder.value_or(QStringLiteral("0"));
    f.active = p.isActive != false;
    return f;
}

Json::Object parsePlanLimits(const QString &text)
{
    Json::Object out;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const qsizetype at = line.indexOf(QLatin1Char('='));
        if (at <= 0) {
            continue;
        }
        const QString key = line.left(at).trimmed();
        const QString value = line.mid(at + 1).trimmed();
        if (key.isEmpty()) {
            continue;
        }
        const std::optional<qint64> integer = limitInteger(value);
        // Assigning to a key that is already there keeps its position.
        out[Json::fromQString(key)] = integer ? Json::Value(*integer) : Json::toValue(value);
    }
    return out;
}

QStringList parsePlanEntitlements(const QString &text)
{
    QStringList out;
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty()) {
            out.append(trimmed);
        }
    }
    return out;
}

PlanSave planSave(const PlanForm &form)
{
    PlanSave save;
    const PriceRead price = priceCents(form.price);
    save.priceError = price.error;
    const QString sortText = form.sortOrder.trimmed();
    const std::optional<qint64> sort = sortText.isEmpty() ? 0 : wholeNumber(sortText);
    if (!sort) {
        save.sortOrderError = QStringLiteral("Enter a whole number, such as 10.");
    }
    const std::optional<QString> color = normalizedHex(form.highlightColor);
    if (form.code.trimmed().isEmpty()) {
        save.problem = PlanSave::Problem::missingCode;
    } else if (form.name.trimmed().isEmpty()) {
        save.problem = PlanSave::Problem::missingName;
    } else if (!color) {
        save.problem = PlanSave::Problem::badColor;
    } else if (!price.cents || !sort) {
        save.problem = PlanSave::Problem::badNumber;
    }
    if (!save.ok()) {
        return save;
    }
    Json::Object &b = save.body;
    b["code"] = Json::toValue(form.code.trimmed());
    b["name"] = Json::toValue(form.name.trimmed());
    b["description"] = Json::toValue(form.description.trimmed());
    b["price_cents"] = *price.cents;
    b["currency"] = Json::toValue(form.currency.trimmed().toUpper());
    b["billing_interval"] = Json::toValue(form.interval);
    const QString stripe = form.stripePrice.trimmed();
    b["stripe_price_id"] = stripe.isEmpty() ? Json::Value(nullptr) : Json::toValue(stripe);
    b["limits"] = parsePlanLimits(form.limits);
    Json::Array entitlements;
    for (const QString &key : parsePlanEntitlements(form.entitlements)) {
        entitlements.push_back(Json::toValue(key));
    }
    b["entitlements"] = std::move(entitlements);
    b["highlight_color"] = Json::toValue(*color);
    b["is_active"] = form.active;
    b["sort_order"] = *sort;
    return save;
}

std::optional<PlanRequest> planRequest(const std::optional<SubscriptionPlan> &plan)
{
    if (!plan || !plan->id) {
        return PlanRequest{QStringLiteral("POST"), AdminRequests::plansPath()};
    }
    const QString &text = *plan->id;
    if (text.trimmed().isEmpty()) {
        return std::nullopt;
    }
    try {
        return PlanRequest{QStringLiteral("PUT"), AdminRequests::planPath(text)};
    } catch (const AppException &) {
        return std::nullopt; // "." and "..": no segment
    }
}

// --- Advertisements ----------------------------------------------------------------

QStringList advertisementStatuses()
{
    return {QStringLiteral("all"),
            QStringLiteral("draft"),
            QStringLiteral("pending_payment"),
            QStringLiteral("pending_review"),
            QStringLiteral("approved"),
            QStringLiteral("active"),
            QStringLiteral("paused"),
            QStringLiteral("rejected"),
            QStringLiteral("expired")};
}

ApiQuery advertisementsQuery(const QString &status)
{
    ApiQuery query{{QStringLiteral("per_page"), QStringLiteral("100")}};
    if (status != QLatin1String("all")) {
        query.append({QStringLiteral("status"), status});
    }
    return query;
}

QString advertisementStatusIcon(const QString &status)
{
    if (status == QLatin1String("active") || status == QLatin1String("approved")) {
        return QStringLiteral("campaign");
    }
    if (status == QLatin1String("paused")) {
        return QStringLiteral("pause_circle_outline");
    }
    if (status == QLatin1String("rejected")) {
        return QStringLiteral("highlight_off");
    }
    if (status == QLatin1String("expired")) {
        return QStringLiteral("event_busy");
    }
    if (status == QLatin1String("pending_payment")) {
        return QStringLiteral("payments");
    }
    if (status == QLatin1String("pending_review")) {
        return QStringLiteral("fact_check");
    }
    return QStringLiteral("campaign");
}

bool advertisementStatusLive(const QString &status)
{
    return status == QLatin1String("active") || status == QLatin1String("approved");
}

CampaignCardModel campaignCard(const AdminCampaign &campaign)
{
    CampaignCardModel m;
    m.id = campaign.id;
    m.title = campaign.title;
    m.status = campaign.status;
    m.icon = advertisementStatusIcon(m.status.isEmpty() ? QStringLiteral("draft") : m.status);
    m.lines.append(campaign.companyName + QStringLiteral("  - ") + campaign.creatorName);
    m.lines.append(codeAsSentence(campaign.type) + QStringLiteral("  - ") +
                   codeAsSentence(m.status));
    m.lines.append(QStringLiteral("Budget ") + MoneyText::centsText(campaign.budgetCents) +
                   QStringLiteral(" EUR  - spent ") + MoneyText::centsText(campaign.spentCents) +
                   QStringLiteral(" EUR"));
    m.lines.append(QString::number(campaign.impressions) + QStringLiteral(" impressions  - ") +
                   QString::number(campaign.clicks) + QStringLiteral(" clicks  - ") +
                   QString::number(campaign.chatsStarted) + QStringLiteral(" chats started"));
    // The times as the server wrote them, an empty side where one is missing.
    m.lines.append(campaign.startsAt + QStringLiteral(" -> ") + campaign.endsAt);
    if (!campaign.targetCountries.isEmpty()) {
        m.lines.append(QStringLiteral("Countries: ") +
                       campaign.targetCountries.join(QStringLiteral(", ")));
    }
    if (!campaign.rejectionReason.isEmpty()) {
        m.lines.append(QStringLiteral("Reason: ") + campaign.rejectionReason);
    }
    return m;
}

QList<MenuEntry> campaignMenu()
{
    return {{QStringLiteral("approved"), QStringLiteral("Approve"), QStringLiteral("check_circle"),
             true},
            {QStringLiteral("paused"), QStringLiteral("Pause"),
             QStringLiteral("pause_circle_outline"), true},
            {QStringLiteral("rejected"), QStringLiteral("Reject with reason"),
             QStringLiteral("cancel"), true}};
}

std::optional<QString> reviewPath(const AdminCampaign &campaign)
{
    const QString &id = campaign.id;
    if (id.trimmed().isEmpty()) {
        return std::nullopt;
    }
    try {
        return AdminRequests::advertisementReviewPath(id);
    } catch (const AppException &) {
        return std::nullopt; // "." and "..": no segment
    }
}

QString hexString(const QColor &color)
{
    return QStringLiteral("#%1%2%3")
        .arg(color.red(), 2, 16, QLatin1Char('0'))
        .arg(color.green(), 2, 16, QLatin1Char('0'))
        .arg(color.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

QColor rateHighlight(const AdvertisementRates &rates)
{
    return hexColor(rates.highlightColor);
}

QStringList ratePillTexts(const AdvertisementRates &rates)
{
    return {QStringLiteral("Impression: ") + QString::number(rates.impressionCents) +
                QStringLiteral(" cents"),
            QStringLiteral("Click: ") + QString::number(rates.clickCents) +
                QStringLiteral(" cents"),
            QStringLiteral("Chat started: ") + QString::number(rates.chatStartedCents) +
                QStringLiteral(" cents"),
            QStringLiteral("Highlight: ") + hexString(rateHighlight(rates))};
}

RatesForm ratesForm(const AdvertisementRates &rates)
{
    return {QString::number(rates.impressionCents), QString::number(rates.clickCents),
            QString::number(rates.chatStartedCents),
            rates.highlightColor.value_or(QStringLiteral("#31C48D"))};
}

RatesSave ratesSave(const RatesForm &form)
{
    RatesSave save;
    qint64 rates[3] = {0, 0, 0};
    bool bad = false;
    const QString texts[3] = {form.impression, form.click, form.chatStarted};
    for (int i = 0; i < 3; ++i) {
        const std::optional<qint64> value = wholeNumber(texts[i]);
        QString error;
        if (!value) {
            error = QStringLiteral("Enter whole cents, such as 12.");
        } else if (*value < 0) {
            error = QStringLiteral("Enter zero or more cents.");
        }
        bad = bad || !error.isEmpty();
        save.rateErrors.append(error);
        rates[i] = value.value_or(-1);
    }
    const std::optional<QString> color = normalizedHex(form.highlightColor);
    if (bad) {
        save.problem = RatesSave::Problem::badRate;
        return save;
    }
    if (!color) {
        save.problem = RatesSave::Problem::badColor;
        return save;
    }
    save.body["impression_cents"] = rates[0];
    save.body["click_cents"] = rates[1];
    save.body["chat_started_cents"] = rates[2];
    save.body["highlight_color"] = Json::toValue(*color);
    return save;
}

} // namespace Admin
