#pragma once

// The rules of the settings pages that need no widgets: the sections and sub-pages with
// their titles, the search over them, the date texts, the saved-filter summary, the team's
// initials, menu states and invitation merge, and the wallpaper swatch looks.

#include "base/json.h"
#include "core/models/account_models.h"
#include "core/models/chat_wallpapers.h"
#include "ui/theme.h"

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

class AppLocalizations;

namespace Settings {

// Windows at least this wide show the list and the detail area side by side.
constexpr int kWideBreakpoint = 820;
constexpr int kListWidth = 392;
// The narrow list collapses its header once scrolled further than this.
constexpr double kCollapseOffset = 34;
// The highlight of the selected section tile and the team's member chip.
constexpr QRgb kAccent = AppColors::kBrand;
constexpr QRgb kLogOutColor = AppColors::kLogOutRed;

inline bool isWide(double windowWidth)
{
    return windowWidth >= kWideBreakpoint;
}
inline bool headerCollapsed(double scrollOffset)
{
    return scrollOffset > kCollapseOffset;
}

enum class Section { businessTools, general, account, privacy, chats, notifications, help };
enum class Subpage {
    profile,
    activity,
    companyTeam,
    verificationDocuments,
    advertisements,
    billing,
    support,
    feedback,
};

const QList<Section> &allSections();
// A stable key for object names ("business-tools", "general", ...).
QString sectionKey(Section section);
QString subpageKey(Subpage subpage);

struct SectionMeta
{
    QString icon;
    QString title;
    QString subtitle;
};
SectionMeta sectionMeta(Section section, const AppLocalizations &texts);
QString subpageTitle(Subpage subpage, const AppLocalizations &texts);

// The search: the query trimmed and lower-cased; empty matches everything, otherwise the
// lower-cased "title subtitle" must contain it.
bool sectionMatches(const SectionMeta &meta, const QString &query);

// "d MMM yyyy, HH:mm" in local time (English month names) when the text reads as an
// ISO-8601 date and time, else the text as it came (empty for none).
QString settingsDate(const std::optional<QString> &text);
// The activity log's two lines "d MMM yyyy\nHH:mm", or none when the time cannot be read.
std::optional<QString> activityTime(const QString &text);
// An activity action as a title: every "." becomes a space.
QString activityTitle(const QString &action);
// Device, IP address and location (those not empty), joined with " | ".
QString activitySubtitle(const ActivityItem &item);

// A saved filter's one line: "No filters", or "key with spaces: value" per entry in the
// map's order, joined with " - ".
QString filterSummary(const Json::Object &filters);
// The text form the summary shows for a value: lists and maps in their bracketed form.
QString filterValueText(const Json::Value &value);

// --- Company team ---
struct RoleOption
{
    QString value;
    QString label;
};
// The roles that can be given, in the order offered ("owner" is never offered).
const QList<RoleOption> &teamRoles();
// The first letters of the first two words, upper-cased; "?" without a word.
QString teamInitials(const QString &name);
QString memberTitle(const CompanyMember &member);
QString memberSubtitle(const CompanyMember &member);
QString invitationTitle(const CompanyInvitation &invitation);
QString invitationSubtitle(const CompanyInvitation &invitation);
// "3 / 5 members" or "3 members".
QString memberCountText(qsizetype members, std::optional<qint64> limit);
// The user's invitations, then the company's, keeping the first of each id.
QList<CompanyInvitation> mergeInvitations(const QList<CompanyInvitation> &first,
                                          const QList<CompanyInvitation> &second);
// The whole number of usage "member_limit" read from its text form, else none.
std::optional<qint64> memberLimitOf(const Json::Value *usage);

struct MemberMenuState
{
    bool changeRole = false;
    bool transferOwnership = false;
    bool removeMember = false;
};
MemberMenuState memberMenuState(const CompanyMember &member, std::optional<qint64> currentUserId,
                                bool isOwner);

// --- Chat wallpaper ---
struct SwatchLook
{
    QColor fill;
    bool selected = false;
    bool showsLabel = false;
    bool showsCheck = false;
    // Of the label or the check mark.
    QColor content;
};
SwatchLook swatchLook(const ChatWallpaperOption &option, const QString &storedKey, bool dark);
// The preview's sample bubble.
QColor previewBubbleColor(bool dark);
QColor doodleStrokeColor(bool dark);

} // namespace Settings
