#pragma once

// The rules of the account, security, document and profile pages that need no widgets:
// the two-step request bodies and replies, the session and passkey texts, the document
// types and their texts, the profile form's numbers and the picture crop's frame.

#include "base/json.h"
#include "core/models/account_models.h"
#include "core/models/user_models.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

namespace Account {

// --- Two-step verification ---
// The body of the disable request: "code" for exactly six ASCII digits (after trimming),
// else "recovery_code".
Json::Object disableBody(const QString &entry);
// What the code prompt answers: the trimmed text, or none when it is empty.
std::optional<QString> promptAnswer(const QString &text);
// The reply's "recovery_codes" as texts; absent or null gives an empty list.
QStringList recoveryCodesOf(const Json::Object &reply);
// The text form of the reply's key, "" when absent or null.
QString replyText(const Json::Object &reply, std::string_view key);
QString twoStepSubtitle(bool enabled);

// --- Sessions and passkeys ---
// Platform, IP address, city, country (the non-empty ones), then "This device" for the
// current one, joined with " | ".
QString sessionSubtitle(const DeviceSession &session);
// "dd/MM/yyyy" in local time for an ISO-8601 date and time; other text unchanged.
QString passkeyShortDate(const QString &text);
QString passkeyTitle(const Passkey &passkey);
QString passkeySubtitle(const Passkey &passkey);
QString passkeyDeleteQuestion(const Passkey &passkey);

// --- Verification documents ---
struct DocumentType
{
    QString label;
    QString icon;
};
const QList<DocumentType> &documentTypes();
// Whether a type text needs an expiry date ("license" or "insurance" in any case).
bool documentTypeNeedsExpiry(const QString &type);
// The settings page's rule: rejected, or expired.
bool canResubmit(const CompanyDocument &document);
// The profile's rule: rejected only.
bool profileCanResubmit(const CompanyDocument &document);
// Newest first by the upload time text (a missing one counts as "").
QList<CompanyDocument> sortedDocuments(QList<CompanyDocument> documents);
// "d MMM yyyy" in local time for an ISO-8601 text, else the text as it came.
QString expiryDate(const QString &text);
QString expiryLabel(const CompanyDocument &document);
QString documentTitle(const CompanyDocument &document);
// The settings panel's lines: file name, "Uploaded …", "Reviewed …", "Reason: …".
QString panelSubtitle(const CompanyDocument &document);
// The profile row's lines: status, "Expires: …", file name, "Reason: …".
QString tileSubtitle(const CompanyDocument &document);
QString reviewText(const CompanyDocument &document);
bool isExpired(const CompanyDocument &document);
// The download path or URL of a document.
QString downloadPathOf(const CompanyDocument &document);
// The preview sheet's title: the uploaded file name, else the type.
QString previewTitle(const CompanyDocument &document);
// Which view previews a document.
enum class PreviewKind { pdf, image, none };
PreviewKind previewKind(const CompanyDocument &document);
// The lines of the "no preview" row.
QString noPreviewSubtitle(const CompanyDocument &document);
// "Verification level · status" under the company name.
QString verificationLine(const Company &company);

// --- Profile ---
// A whole number with an optional sign, blanks around it allowed; none otherwise.
std::optional<qint64> wholeNumber(const QString &text);

// --- Picture crop ---
// The rectangle of the picture that is cut, in picture pixels, for the frame of ratio r
// zoomed by z and moved by the offsets dx, dy in [-1, 1].
QRect cropRect(QSize picture, double aspectRatio, double zoom, double dx, double dy);
// Rounds halves away from zero.
int roundHalfAway(double value);

} // namespace Account
