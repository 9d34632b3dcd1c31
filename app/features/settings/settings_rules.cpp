/*
 * Holds the decisions behind the settings pages as functions that take records and give back
 * texts, colors and flags, without widgets or requests. Dates from the server pass through
 * readMoment, which settingsDate and activityTime format in their own ways, and the member and
 * invitation subtitles build on settingsDate. Most functions depend on their arguments alone; the
 * swatch and wallpaper colors also read the Theme singleton. Missing or unreadable input leads to
 * a fallback text or an empty optional instead of an exception thrown here.
 */
#include "features/settings/settings_rules.h"

#include "base/english_dates.h"
#include "l10n/app_localizations.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

namespace Settings {

// The list is built once and its order is part of the result. A new Section has to be added here
// as well as in sectionKey and sectionMeta.
const QList<Section> &allSections()
{
    static const QList<Section> sections = {
        Section::businessTools, Section::general,       Section::account, Section::privacy,
        Section::chats,         Section::notifications, Section::help};
    return sections;
}

QString sectionKey(Section section)
{
    // There is no default case, so a compiler with switch warnings on can point out a Section
    // added later. The empty key below is for values without a case.
    switch (section) {
    case Section::businessTools:
        return QStringLiteral("business-tools");
    case Section::general:
        return QStringLiteral("general");
    case Section::account:
        return QStringLiteral("account");
    case Section::privacy:
        return QStringLiteral("privacy");
    case Section::chats:
        return QStringLiteral("chats");
    case Section::notifications:
        return QStringLiteral("notifications");
    case Section::help:
        return QStringLiteral("help");
    }
    return {};
}

QString subpageKey(Subpage subpage)
{
    switch (subpage) {
    case Subpage::profile:
        return QStringLiteral("profile");
    case Subpage::activity:
        return QStringLiteral("activity");
    case Subpage::companyTeam:
        return QStringLiteral("company-team");
    case Subpage::verificationDocuments:
        return QStringLiteral("verification-documents");
    case Subpage::advertisements:
        return QStringLiteral("advertisements");
    case Subpage::billing:
        return QStringLiteral("billing");
    case Subpage::support:
        return QStringLiteral("support");
    case Subpage::feedback:
        return QStringLiteral("feedback");
    }
    return {};
}

// Gives the icon name, title and subtitle in that order. sectionMatches searches the last two, so
// the search follows the language of t.
SectionMeta sectionMeta(Section section, const AppLocalizations &t)
{
    switch (section) {
    case Section::businessTools:
        return {QStringLiteral("storefront"), t.businessTools(),
                t.savedFiltersQuickActionsCatalog()};
    case Section::general:
        return {QStringLiteral("computer"), t.general(), t.themeLanguageFontSize()};
    case Section::account:
        return {QStringLiteral("key"), t.account(), t.phoneSecurityAccountInfo()};
    case Section::privacy:
        return {QStringLiteral("lock"), t.privacy(), t.blockedContactsAndSafety()};
    case Section::chats:
        return {QStringLiteral("chat_bubble_outline"), t.chats(),
                t.wallpaperMessageDisplayChatSettings()};
    case Section::notifications:
        return {QStringLiteral("notifications_none"), t.notifications(),
                t.messagesLoadsAndSounds()};
    case Section::help:
        return {QStringLiteral("help_outline"), t.helpAndFeedback(),
                t.supportDocumentationAppVersion()};
    }
    return {};
}

QString subpageTitle(Subpage subpage, const AppLocalizations &t)
{
    switch (subpage) {
    case Subpage::profile:
        return t.profile();
    case Subpage::activity:
        return t.activityLog();
    case Subpage::companyTeam:
        // This title and the next two are fixed English and do not change with the language of t.
        return QStringLiteral("Company team");
    case Subpage::verificationDocuments:
        return QStringLiteral("Verification documents");
    case Subpage::advertisements:
        return QStringLiteral("Advertisements");
    case Subpage::billing:
        return t.plansAndBilling();
    case Subpage::support:
        return t.support();
    case Subpage::feedback:
        return t.feedback();
    }
    return {};
}

bool sectionMatches(const SectionMeta &meta, const QString &query)
{
    const QString q = query.trimmed().toLower();
    // An empty or blank query matches every section, so clearing the search brings the whole list
    // back.
    if (q.isEmpty()) {
        return true;
    }
    // Title and subtitle are searched as one text, so a match may cross from one to the other: "cy
    // bl" finds "Privacy" followed by "Blocked contacts".
    return (meta.title + QLatin1Char(' ') + meta.subtitle).toLower().contains(q);
}

namespace {

// An ISO-8601 date and time (or a date alone), as the server writes them; a text without
// an offset is local time.
std::optional<QDateTime> readMoment(const QString &raw)
{
    const QString text = raw.trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    QString iso = text;
    // Index 10 is the place right after "yyyy-MM-dd". "2024-05-01 09:30:00" becomes
    // "2024-05-01T09:30:00", the ISO form; a date alone is too short and stays as it is.
    if (iso.size() > 10 && iso.at(10) == QLatin1Char(' ')) {
        iso[10] = QLatin1Char('T');
    }
    QDateTime moment = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!moment.isValid()) {
        moment = QDateTime::fromString(iso, Qt::ISODate);
    }
    if (!moment.isValid()) {
        // The last try reads a date alone and takes the start of that day in local time.
        const QDate day = QDate::fromString(iso, Qt::ISODate);
        if (day.isValid()) {
            moment = day.startOfDay();
        }
    }
    if (!moment.isValid()) {
        return std::nullopt;
    }
    // A moment with an offset is moved to the user's zone: 09:30 UTC becomes 11:30 at UTC+2.
    return moment.toLocalTime();
}

} // namespace

// "2024-05-01 09:30:00" gives "1 May 2024, 09:30". A text that can't be read is shown as it came,
// and a missing one gives an empty string.
QString settingsDate(const std::optional<QString> &text)
{
    const QString raw = text.value_or(QString());
    const std::optional<QDateTime> moment = readMoment(raw);
    if (!moment) {
        return raw;
    }
    return EnglishDates::locale().toString(*moment, QStringLiteral("d MMM yyyy, HH:mm"));
}

// Unlike settingsDate, an unreadable text gives nothing, which leaves the choice of a fallback to
// the caller. The line break puts the time under the date.
std::optional<QString> activityTime(const QString &text)
{
    const std::optional<QDateTime> moment = readMoment(text);
    if (!moment) {
        return std::nullopt;
    }
    return EnglishDates::locale().toString(*moment, QStringLiteral("d MMM yyyy\nHH:mm"));
}

// "auth.login" becomes "auth login".
QString activityTitle(const QString &action)
{
    QString title = action;
    title.replace(QLatin1Char('.'), QLatin1Char(' '));
    return title;
}

// The device comes first in any case. A missing or empty address or location is skipped, so no
// separator is left without a text beside it: "Laptop | Oslo".
QString activitySubtitle(const ActivityItem &item)
{
    QStringList parts{item.device};
    if (item.ipAddress && !item.ipAddress->isEmpty()) {
        parts.append(*item.ipAddress);
    }
    if (item.location && !item.location->isEmpty()) {
        parts.append(*item.location);
    }
    return parts.join(QStringLiteral(" | "));
}

// Writes nested values by calling itself for each element, down to the plain ones: {"a": [1,
// null]} gives "{a: [1, null]}".
QString filterValueText(const Json::Value &value)
{
    if (value.is_array()) {
        QStringList items;
        for (const Json::Value &item : value.get_array()) {
            items.append(filterValueText(item));
        }
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    if (value.is_object()) {
        QStringList entries;
        for (const auto &entry : value.get_object()) {
            entries.append(Json::toQString(entry.key()) + QStringLiteral(": ") +
                           filterValueText(entry.value()));
        }
        return QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    // Handled before textFormOf, so that null shows as a word inside lists and objects.
    if (value.is_null()) {
        return QStringLiteral("null");
    }
    return Json::textFormOf(value);
}

QString filterSummary(const Json::Object &filters)
{
    if (filters.empty()) {
        return QStringLiteral("No filters");
    }
    QStringList entries;
    for (const auto &entry : filters) {
        QString key = Json::toQString(entry.key());
        // Only the outer keys lose their underscores; those of nested objects are written by
        // filterValueText and keep them. {"min_load": 5, "years": [1, 2]} gives "min load: 5 -
        // years: [1, 2]".
        key.replace(QLatin1Char('_'), QLatin1Char(' '));
        entries.append(key + QStringLiteral(": ") + filterValueText(entry.value()));
    }
    return entries.join(QStringLiteral(" - "));
}

// Pairs each role's key with its label. "owner" is not among them: memberMenuState offers no role
// change on an owner's row and treats a transfer of ownership as an action of its own.
const QList<RoleOption> &teamRoles()
{
    static const QList<RoleOption> roles = {
        {QStringLiteral("company_admin"), QStringLiteral("Company admin")},
        {QStringLiteral("dispatcher"), QStringLiteral("Dispatcher")},
        {QStringLiteral("billing_manager"), QStringLiteral("Billing manager")},
        {QStringLiteral("viewer"), QStringLiteral("Viewer")},
    };
    return roles;
}

// Takes the first letters of the first two words: " north sea freight" gives "NS", a single word
// gives one letter, and a blank name gives "?".
QString teamInitials(const QString &name)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = name.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        return QStringLiteral("?");
    }
    QString initials;
    for (qsizetype i = 0; i < std::min<qsizetype>(2, words.size()); ++i) {
        // The first code point, never half of a surrogate pair.
        const QString &word = words.at(i);
        // A character outside the basic plane takes two QChars, so both are taken. The size check
        // covers a word that is nothing but a lone high surrogate.
        const qsizetype length = word.at(0).isHighSurrogate() && word.size() > 1 ? 2 : 1;
        initials += word.left(length).toUpper();
    }
    return initials;
}

// Falls back from the name to the phone and then to "Member". A member without a user record has
// neither and ends at the last.
QString memberTitle(const CompanyMember &member)
{
    if (member.user && !member.user->name.isEmpty()) {
        return member.user->name;
    }
    const QString phone = member.user ? member.user->phone.value_or(QString()) : QString();
    return phone.isEmpty() ? QStringLiteral("Member") : phone;
}

QString memberSubtitle(const CompanyMember &member)
{
    // The role's key stands in when the server gave no label, so the first part is there even for
    // a member without a user.
    QStringList parts{member.roleLabel.value_or(member.role)};
    const QString phone = member.user ? member.user->phone.value_or(QString()) : QString();
    if (!phone.isEmpty()) {
        parts.append(phone);
    }
    if (member.lastActiveAt && !member.lastActiveAt->isEmpty()) {
        // settingsDate passes an unreadable time through, so the part then shows the server's own
        // text.
        parts.append(QStringLiteral("last active ") + settingsDate(member.lastActiveAt));
    }
    return parts.join(QStringLiteral(" · "));
}

QString invitationTitle(const CompanyInvitation &invitation)
{
    const QString name = invitation.name.value_or(QString());
    return name.isEmpty() ? invitation.phone : name;
}

QString invitationSubtitle(const CompanyInvitation &invitation)
{
    QStringList parts{invitation.roleLabel.value_or(invitation.role), invitation.phone};
    if (invitation.expiresAt && !invitation.expiresAt->isEmpty()) {
        parts.append(QStringLiteral("expires ") + settingsDate(invitation.expiresAt));
    }
    return parts.join(QStringLiteral(" · "));
}

// 3 members with a limit of 10 give "3 / 10 members", and without a limit "3 members".
QString memberCountText(qsizetype members, std::optional<qint64> limit)
{
    QString text = QString::number(members);
    if (limit) {
        text += QStringLiteral(" / ") + QString::number(*limit);
    }
    return text + QStringLiteral(" members");
}

// Joins both lists in order and keeps the first invitation of each id. Ids 1, 2 and 2, 3 give 1,
// 2, 3, where 2 is the copy from the first list, so the list whose details should win goes first.
// Repeats within one list are dropped too.
QList<CompanyInvitation> mergeInvitations(const QList<CompanyInvitation> &first,
                                          const QList<CompanyInvitation> &second)
{
    QList<CompanyInvitation> merged;
    QList<qint64> seen;
    // Loops over pointers, so neither list is copied.
    for (const QList<CompanyInvitation> *list : {&first, &second}) {
        for (const CompanyInvitation &invitation : *list) {
            if (seen.contains(invitation.id)) {
                continue;
            }
            seen.append(invitation.id);
            merged.append(invitation);
        }
    }
    return merged;
}

// Gives no limit when usage is missing, is no object or lacks "member_limit".
std::optional<qint64> memberLimitOf(const Json::Value *usage)
{
    if (!usage || !usage->is_object()) {
        return std::nullopt;
    }
    const Json::Value *limit = Json::find(usage->get_object(), "member_limit");
    if (!limit) {
        return std::nullopt;
    }
    return Json::parseInteger(Json::textFormUtf8(*limit));
}

// isOwner is about the person looking, ownerRow about the member shown. An owner gets all three
// actions on a dispatcher's row and none on their own; a dispatcher's own row allows only the role
// change.
MemberMenuState memberMenuState(const CompanyMember &member, std::optional<qint64> currentUserId,
                                bool isOwner)
{
    const bool ownerRow = member.role == QStringLiteral("owner");
    // With no known current user, no row counts as the user's own.
    const bool ownRow = currentUserId && member.userId == *currentUserId;
    MemberMenuState state;
    state.changeRole = !ownerRow;
    state.transferOwnership = isOwner && !ownRow;
    state.removeMember = !ownerRow && !ownRow;
    return state;
}

// The dark argument picks the theme to read, so a swatch can be drawn for either brightness
// whichever one is in use.
SwatchLook swatchLook(const ChatWallpaperOption &option, const QString &storedKey, bool dark)
{
    SwatchLook look;
    look.fill = option.colorFor(dark);
    look.selected = option.key == storedKey;
    const bool isDefault = option.key == QStringLiteral("default");
    look.showsLabel = isDefault;
    // The default swatch has its label where the others have the check, so its selection shows
    // only through look.selected.
    look.showsCheck = !isDefault && look.selected;
    if (isDefault) {
        look.content = (dark ? Theme::instance().darkTheme() : Theme::instance().lightTheme())
                           .app.swatchDefaultText;
    } else {
        look.content =
            (dark ? Theme::instance().darkTheme() : Theme::instance().lightTheme()).app.swatchText;
    }
    return look;
}

QColor previewBubbleColor(bool dark)
{
    return (dark ? Theme::instance().darkTheme() : Theme::instance().lightTheme())
        .app.wallpaperBubble;
}

QColor doodleStrokeColor(bool dark)
{
    if (dark) {
        return Theme::instance().darkTheme().app.wallpaperDoodle;
    }
    QColor color = Theme::instance().lightTheme().app.wallpaperDoodle;
    // In the light theme this alpha replaces whatever the theme color carries, so changing the
    // alpha there has no effect on the doodle. color is a copy, and the theme itself stays
    // unchanged.
    color.setAlphaF(0.07f);
    return color;
}

} // namespace Settings
