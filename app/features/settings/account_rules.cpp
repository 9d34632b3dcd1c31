#include "features/settings/account_rules.h"

#include "base/english_dates.h"
#include "features/settings/settings_rules.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace Account {

namespace {

QString joined(const QStringList &parts, const QString &separator)
{
    QStringList kept;
    for (const QString &part : parts) {
        if (!part.isEmpty()) {
            kept.append(part);
        }
    }
    return kept.join(separator);
}

QString orEmpty(const std::optional<QString> &text)
{
    return text.value_or(QString());
}

std::optional<QDateTime> isoDateTime(const QString &text)
{
    QDateTime parsed = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        parsed = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    }
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    return parsed.toLocalTime();
}

} // namespace

Json::Object disableBody(const QString &entry)
{
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    const QString text = entry.trimmed();
    Json::Object body;
    body[sixDigits.match(text).hasMatch() ? "code" : "recovery_code"] = Json::fromQString(text);
    return body;
}

std::optional<QString> promptAnswer(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return trimmed;
}

QStringList recoveryCodesOf(const Json::Object &reply)
{
    return Json::textFormList(Json::field(reply, "recovery_codes"));
}

QString replyText(const Json::Object &reply, std::string_view key)
{
    return Json::textForm(Json::field(reply, key)).value_or(QString());
}

QString twoStepSubtitle(bool enabled)
{
    return enabled ? QStringLiteral("Enabled · recovery and disable options")
                   : QStringLiteral("Set up an authenticator app code");
}

QString sessionSubtitle(const DeviceSession &session)
{
    QStringList parts{orEmpty(session.platform), orEmpty(session.ipAddress), orEmpty(session.city),
                      orEmpty(session.country)};
    if (session.isCurrent) {
        parts.append(QStringLiteral("This device"));
    }
    return joined(parts, QStringLiteral(" | "));
}

QString passkeyShortDate(const QString &text)
{
    const std::optional<QDateTime> time = isoDateTime(text);
    if (!time) {
        return text;
    }
    return time->toString(QStringLiteral("dd/MM/yyyy"));
}

QString passkeyTitle(const Passkey &passkey)
{
    return passkey.name.value_or(QStringLiteral("Passkey"));
}

QString passkeySubtitle(const Passkey &passkey)
{
    const QString used = passkey.lastUsedAt.isEmpty()
                             ? QStringLiteral("Not used yet")
                             : QStringLiteral("Last used ") + passkeyShortDate(passkey.lastUsedAt);
    return joined({passkey.authenticator, used}, QStringLiteral(" | "));
}

QString passkeyDeleteQuestion(const Passkey &passkey)
{
    return QStringLiteral("You will no longer be able to sign in with ") +
           (passkey.name ? QLatin1Char('"') + *passkey.name + QLatin1Char('"')
                         : QStringLiteral("this passkey")) +
           QLatin1Char('.');
}

const QList<DocumentType> &documentTypes()
{
    static const QList<DocumentType> types{
        {QStringLiteral("VAT certificate"), QStringLiteral("receipt_long")},
        {QStringLiteral("EORI document"), QStringLiteral("badge")},
        {QStringLiteral("Transport license"), QStringLiteral("local_shipping")},
        {QStringLiteral("Insurance"), QStringLiteral("health_and_safety")},
    };
    return types;
}

bool documentTypeNeedsExpiry(const QString &type)
{
    const QString lower = type.toLower();
    return lower.contains(QLatin1String("license")) || lower.contains(QLatin1String("insurance"));
}

bool isExpired(const CompanyDocument &document)
{
    return document.expiryStatus == QStringLiteral("expired");
}

bool canResubmit(const CompanyDocument &document)
{
    return document.status == QStringLiteral("rejected") || isExpired(document);
}

bool profileCanResubmit(const CompanyDocument &document)
{
    return document.status == QStringLiteral("rejected");
}

QList<CompanyDocument> sortedDocuments(QList<CompanyDocument> documents)
{
    std::stable_sort(documents.begin(), documents.end(),
                     [](const CompanyDocument &a, const CompanyDocument &b) {
                         return orEmpty(a.createdAt) > orEmpty(b.createdAt);
                     });
    return documents;
}

QString expiryDate(const QString &text)
{
    QDateTime parsed = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        const QDate day = QDate::fromString(text.trimmed(), Qt::ISODate);
        if (!day.isValid()) {
            return text;
        }
        return EnglishDates::format(day, QStringLiteral("d MMM yyyy"));
    }
    return EnglishDates::format(parsed.toLocalTime().date(), QStringLiteral("d MMM yyyy"));
}

QString expiryLabel(const CompanyDocument &document)
{
    const QString expires = orEmpty(document.expiresAt);
    if (expires.isEmpty()) {
        return QStringLiteral("Expiry: not required");
    }
    return (isExpired(document) ? QStringLiteral("Expired: ") : QStringLiteral("Expires: ")) +
           expiryDate(expires);
}

QString documentTitle(const CompanyDocument &document)
{
    return document.documentType + QStringLiteral(" · v") + QString::number(document.version);
}

QString panelSubtitle(const CompanyDocument &document)
{
    const QString uploaded = Settings::settingsDate(document.createdAt);
    const QString reviewed = Settings::settingsDate(document.reviewedAt);
    const QString reason = orEmpty(document.rejectionReason);
    return joined({orEmpty(document.originalName),
                   uploaded.isEmpty() ? QString() : QStringLiteral("Uploaded ") + uploaded,
                   reviewed.isEmpty() ? QString() : QStringLiteral("Reviewed ") + reviewed,
                   reason.isEmpty() ? QString() : QStringLiteral("Reason: ") + reason},
                  QStringLiteral("\n"));
}

QString tileSubtitle(const CompanyDocument &document)
{
    const QString expires = orEmpty(document.expiresAt);
    const QString reason = orEmpty(document.rejectionReason);
    QString status = document.status;
    status.replace(QLatin1Char('_'), QLatin1Char(' '));
    return joined({status,
                   expires.isEmpty()
                       ? QString()
                       : QStringLiteral("Expires: ") + expires +
                             (isExpired(document) ? QStringLiteral(" (expired)") : QString()),
                   orEmpty(document.originalName),
                   reason.isEmpty() ? QString() : QStringLiteral("Reason: ") + reason},
                  QStringLiteral("\n"));
}

QString reviewText(const CompanyDocument &document)
{
    QString status = document.status;
    return QStringLiteral("Review: ") + status.replace(QLatin1Char('_'), QLatin1Char(' '));
}

QString downloadPathOf(const CompanyDocument &document)
{
    if (document.downloadUrl) {
        return *document.downloadUrl;
    }
    return QStringLiteral("/company/documents/") + QString::number(document.id) +
           QStringLiteral("/download");
}

QString previewTitle(const CompanyDocument &document)
{
    const QString name = orEmpty(document.originalName);
    return name.isEmpty() ? document.documentType : name;
}

PreviewKind previewKind(const CompanyDocument &document)
{
    const QString mime = orEmpty(document.mimeType);
    if (mime == QStringLiteral("application/pdf")) {
        return PreviewKind::pdf;
    }
    if (mime.startsWith(QStringLiteral("image/"))) {
        return PreviewKind::image;
    }
    return PreviewKind::none;
}

QString noPreviewSubtitle(const CompanyDocument &document)
{
    return joined({orEmpty(document.mimeType),
                   document.sizeBytes
                       ? QString::number(*document.sizeBytes) + QStringLiteral(" bytes")
                       : QString(),
                   QStringLiteral("Preview is not available for this file type.")},
                  QStringLiteral("\n"));
}

QString verificationLine(const Company &company)
{
    QString status = company.verificationStatus;
    return company.verificationLevel.toUpper() + QStringLiteral(" · ") +
           status.replace(QLatin1Char('_'), QLatin1Char(' '));
}

std::optional<qint64> wholeNumber(const QString &text)
{
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!whole.match(trimmed).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

int roundHalfAway(double value)
{
    return int(std::round(value));
}

QRect cropRect(QSize picture, double r, double z, double dx, double dy)
{
    const double W = picture.width();
    const double H = picture.height();
    double w0 = W;
    double h0 = W / r;
    if (h0 > H) {
        h0 = H;
        w0 = r * H;
    }
    const double cw = std::clamp(w0 / z, 1.0, std::max(1.0, W));
    const double ch = std::clamp(h0 / z, 1.0, std::max(1.0, H));
    const double left = std::clamp((W - cw) / 2 + dx * (W - cw) / 2, 0.0, std::max(0.0, W - cw));
    const double top = std::clamp((H - ch) / 2 + dy * (H - ch) / 2, 0.0, std::max(0.0, H - ch));
    const int x = roundHalfAway(left);
    const int y = roundHalfAway(top);
    // Rounding may reach past the right or bottom edge; the cut ends there instead.
    const int width = std::min(roundHalfAway(cw), picture.width() - x);
    const int height = std::min(roundHalfAway(ch), picture.height() - y);
    return QRect(x, y, std::max(1, width), std::max(1, height));
}

} // namespace Account
