#pragma once

// The console's pure rules: reading the server's loosely typed figures, the texts its cards
// and dialogs show, the enable rules of the menus and the requests the tabs send. No widgets;
// every card and dialog of the console takes its strings and flags from here, so the tests
// drive these as tables.

#include "base/json.h"
#include "core/api/api_client.h"
#include "core/models/admin_models.h"
#include "core/models/user_models.h"
#include "ui/theme.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace Admin {

// The value's text form read as a whole decimal number (sign and blanks allowed); anything
// else, fractions included (12.0), gives 0. Null and absence give 0.
qint64 number(const Json::Value *value);
qint64 number(const Json::Object &object, std::string_view key);
// Cents as "1234.56 EUR".
QString formatCents(const Json::Value *value);
// A code as a sentence: "_" becomes a blank and only the first character is upper-cased
// ("payment_failed" reads "Payment failed").
QString codeAsSentence(const QString &code);
// The date part of an ISO-8601 time; "-" for none or empty.
QString shortDate(const std::optional<QString> &text);
// An object as it is; any other value as {"value": value}.
Json::Object asMap(const Json::Value *value);
QString initials(const QString &name);
// The colour a six-digit hex text names; the brand green (the same in both themes) for any
// other text.
QColor hexColor(const std::optional<QString> &text);
std::optional<QString> normalizedHex(const QString &text);
// Name, company and contact (phone, else e-mail), the non-blank ones joined by " / ".
QString userSummary(const std::optional<UserProfile> &user);
// The console's status colour (ColorRole::console...) of the current theme.
QColor statusColor(const QString &status);
qint64 sum(const QList<Json::Object> &rows, std::string_view key);

// A reply's "data" object, or the whole reply when "data" is missing or null; any other
// "data" fails (TypeError).
Json::Object dataObject(const Json::Object &reply);
// A reply's list under key (absent or null: empty); it must be a list of objects.
QList<Json::Object> objectList(const Json::Object &reply, std::string_view key = "data");

// --- Users -------------------------------------------------------------------------

// One entry of a record's action menu.
struct MenuEntry
{
    QString id;
    QString label;
    QString icon;
    bool enabled = true;
};

struct UserCardModel
{
    QString id;
    QString name;
    QString initials;
    QString company;
    QStringList chips; // type, role, verification, banned
    QStringList chipIcons;
    bool banned = false;
    // Search text: name, e-mail, phone and company, lower-cased.
    QString haystack;
};
UserCardModel userCard(const UserProfile &user);

// The user menu for the signed-in staff member (none: nobody signed in). A record without a
// usable id (0) offers nothing.
QList<MenuEntry> userMenu(const UserProfile &user, const std::optional<UserProfile> &staff);

// The instant a ban of that many days ends, as ISO-8601 UTC text with milliseconds (and
// microseconds only when they are not zero).
QString banUntil(const QDateTime &now, int days);

// The reasoned user actions: path segment, title.
struct ReasonedAction
{
    QString segment;
    QString title;
};
ReasonedAction reasonedAction(const QString &menuId);

// --- Reports and audit ---------------------------------------------------------------

struct ReportCounts
{
    int pending = 0;
    int reviewing = 0;
    int resolved = 0;
};
ReportCounts reportCounts(const QList<AdminReport> &reports);
struct StatusLook
{
    QString icon;
    QColor color;
};
StatusLook reportStatusLook(const QString &status);
// Chips of a report row: reporter, date, status.
QStringList reportChips(const AdminReport &report);
// The review dialog's status strip.
QStringList reportStrip(const AdminReport &report);
// Label and value lines of a detail section, in order.
using DetailLines = QList<std::pair<QString, QString>>;
DetailLines reportLines(const AdminReport &report);
DetailLines peopleLines(const AdminReport &report);
DetailLines postEvidenceLines(const ReportPostEvidence &post);
QString messageSender(const ReportMessageEvidence &message);

QStringList auditChips(const AuditEntry &entry);
QString auditTarget(const AuditEntry &entry);
QString metadataText(const Json::Object &metadata);
struct AuditSections
{
    DetailLines user;
    DetailLines event;
    DetailLines device;
    DetailLines metadata;
};
AuditSections auditSections(const AuditEntry &entry);

// --- Companies -----------------------------------------------------------------------

QStringList verificationStatuses();
QStringList verificationLevels();
struct CompanyMemberChip
{
    QString label;
    AdminCompanyMember member;
};
struct CompanyCardModel
{
    QString id;
    QString title;
    QString initials;
    QString details;
    QStringList chips;
    QList<CompanyMemberChip> members; // the first six
    int moreMembers = 0;
};
CompanyCardModel companyCard(const AdminCompany &company);
ApiQuery companiesQuery(const QString &search, const QString &status);
// The member menu: all disabled for the owner or without a usable user id.
QList<MenuEntry> memberMenu(const AdminCompanyMember &member);
QString memberTitle(const AdminCompanyMember &member);
// The verification dialog's Save: disabled while "rejected" has a reason under 5 characters.
bool companyVerificationSavable(const QString &status, const QString &reason);

// --- Verification documents ----------------------------------------------------------

ApiQuery documentsQuery(const QString &status);
enum class PreviewKind { pdf, image, none };
PreviewKind previewKind(const QString &mimeType);

// --- Documentation -------------------------------------------------------------------

// The interactive documentation's address beside the API base URL.
QString documentationUrl(const QString &apiBaseUrl);
// The downloaded text: UTF-8, or Latin-1 where the bytes are not valid UTF-8.
QString documentationText(const QByteArray &bytes);

} // namespace Admin
