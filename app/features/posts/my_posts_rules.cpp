/*
 * Decides from plain values which filter entries, menu actions and texts a post gets. Two sets of
 * words run through it: statuses such as "reserved", and actions such as "reserve", which
 * transitionStatus maps to the status they request. A load on offer is "open" and a vehicle on
 * offer is "available", so code that handles both kinds has to pick the right word. Nothing is
 * stored here, but the status labels follow the current language.
 */
#include "features/posts/my_posts_rules.h"

#include "features/posts/post_forms.h"
#include "l10n/localization_scope.h"

namespace MyPostsRules {

// The values are what selectedFilterValue returns and MyPostsScreen::setFilter takes back, so a
// change to one of them must be made in all three. statusLabel searches this same list, which
// gives a status added here its label there too.
QList<StatusFilterOption> filterOptions(PostKind kind, bool companyPermission)
{
    const AppLocalizations &l10n = LocalizationScope::instance().localizations();
    QList<StatusFilterOption> out;
    if (companyPermission) {
        // These two labels are English in every language.
        out.append({QStringLiteral("scope:mine"), QStringLiteral("All posts - Mine")});
        out.append({QStringLiteral("scope:company"), QStringLiteral("All posts - Company")});
    } else {
        out.append({QString(), l10n.allPosts()});
    }
    if (kind == PostKind::load) {
        out.append({QStringLiteral("open"), l10n.statusOpen()});
        out.append({QStringLiteral("reserved"), l10n.statusReserved()});
        out.append({QStringLiteral("completed"), l10n.statusCompleted()});
        out.append({QStringLiteral("expired"), l10n.statusExpired()});
        out.append({QStringLiteral("cancelled"), l10n.statusCancelled()});
        out.append({QStringLiteral("deleted"), l10n.statusDeleted()});
    } else {
        out.append({QStringLiteral("available"), l10n.statusAvailable()});
        out.append({QStringLiteral("reserved"), l10n.statusReserved()});
        out.append({QStringLiteral("unavailable"), l10n.statusUnavailable()});
        out.append({QStringLiteral("expired"), l10n.statusExpired()});
        out.append({QStringLiteral("deleted"), l10n.statusDeleted()});
    }
    return out;
}

// A deleted post is looked up as "deleted" whatever its status says. Asking for the options
// without the company permission keeps the scope entries out of the search. The remaining "all"
// entry has an empty value and is skipped, so an empty status comes back empty and does not read
// as all posts.
QString statusLabel(PostKind kind, const QString &status, bool deleted)
{
    const QString value = deleted ? QStringLiteral("deleted") : status;
    for (const StatusFilterOption &option : filterOptions(kind, false)) {
        if (!option.value.isEmpty() && option.value == value) {
            return option.label;
        }
    }
    return status;
}

// A status hides the scope: "open" with scope "company" gives "open", and only without a status
// does it give "scope:company".
QString selectedFilterValue(const QString &status, const QString &scope, bool companyPermission)
{
    if (!status.isEmpty()) {
        return status;
    }
    return companyPermission ? QStringLiteral("scope:") + scope : QString();
}

// A deleted post offers Restore alone. Otherwise Edit and Duplicate come first, Delete comes last,
// and the status decides what lies between: an open load gets reserve, complete, expire and
// cancel, an expired load only reopen.
QList<PostAction> actions(PostKind kind, const QString &status, bool deleted)
{
    if (deleted) {
        return {{QStringLiteral("restore"), QStringLiteral("Restore"), QStringLiteral("restore")}};
    }
    const bool load = kind == PostKind::load;
    const bool open = status == QLatin1String(load ? "open" : "available");
    const bool reserved = status == QLatin1String("reserved");
    const bool expired = status == QLatin1String("expired");
    QList<PostAction> out;
    out.append({QStringLiteral("edit"), QStringLiteral("Edit"), QStringLiteral("edit")});
    out.append(
        {QStringLiteral("duplicate"), QStringLiteral("Duplicate"), QStringLiteral("content_copy")});
    if (open) {
        out.append({QStringLiteral("reserve"), QStringLiteral("Mark reserved"),
                    QStringLiteral("bookmark_added")});
    }
    if (reserved) {
        out.append({QStringLiteral("unreserve"),
                    load ? QStringLiteral("Set open") : QStringLiteral("Set available"),
                    QStringLiteral("bookmark_remove")});
    }
    if (load && (open || reserved)) {
        out.append(
            {QStringLiteral("complete"), QStringLiteral("Complete"), QStringLiteral("task_alt")});
    }
    if (!load && !expired) {
        out.append({QStringLiteral("unavailable"), QStringLiteral("Set unavailable"),
                    QStringLiteral("block")});
    }
    // A load can expire only while open or reserved. A vehicle can do so from any status but
    // expired, so an unavailable one still gets this entry.
    if (load ? (open || reserved) : !expired) {
        out.append(
            {QStringLiteral("expire"), QStringLiteral("Expire now"), QStringLiteral("timer_off")});
    }
    if (expired) {
        out.append({QStringLiteral("reopen"), QStringLiteral("Reopen"), QStringLiteral("replay")});
    }
    if (load && (open || reserved)) {
        out.append({QStringLiteral("cancel"), QStringLiteral("Cancel"), QStringLiteral("cancel")});
    }
    out.append({QStringLiteral("delete"), QStringLiteral("Delete"), QStringLiteral("delete")});
    return out;
}

// An action that does not fit the kind, such as "complete" for a vehicle, gives nullopt just as an
// unknown one does, and MyPostsScreen::_postAction then sends nothing.
std::optional<QString> transitionStatus(PostKind kind, const QString &action)
{
    const bool load = kind == PostKind::load;
    if (action == QLatin1String("reserve")) {
        return QStringLiteral("reserved");
    }
    if (action == QLatin1String("unreserve")) {
        return load ? QStringLiteral("open") : QStringLiteral("available");
    }
    if (action == QLatin1String("complete") && load) {
        return QStringLiteral("completed");
    }
    if (action == QLatin1String("unavailable") && !load) {
        return QStringLiteral("unavailable");
    }
    if (action == QLatin1String("expire")) {
        return QStringLiteral("expired");
    }
    if (action == QLatin1String("cancel") && load) {
        return QStringLiteral("cancelled");
    }
    if (action == QLatin1String("reopen")) {
        return load ? QStringLiteral("open") : QStringLiteral("available");
    }
    return std::nullopt;
}

// A missing expiry is parsed as empty text, so it takes the same path as any text that yields no
// set date.
QString expiryText(const std::optional<QString> &expiresAt)
{
    const PostDateTime at = PostForms::parseStoredDateTime(expiresAt.value_or(QString()));
    return at.isSet() ? PostForms::dateLabel(at.date) : QStringLiteral("not set");
}

QString loadTitle(const FreightLoad &load)
{
    return load.originCity + QStringLiteral(" to ") + load.destinationCity;
}

QString loadSubtitle(const FreightLoad &load)
{
    return load.referenceNumber + QStringLiteral(" | ") + load.equipmentType +
           QStringLiteral(" | Expires ") + expiryText(load.expiresAt);
}

QString vehicleTitle(const VehiclePost &vehicle)
{
    return vehicle.truckType + QStringLiteral(" in ") + vehicle.currentCity;
}

QString vehicleSubtitle(const VehiclePost &vehicle)
{
    return vehicle.destinationPreference.value_or(QStringLiteral("Any destination")) +
           QStringLiteral(" | Expires ") + expiryText(vehicle.expiresAt);
}

bool onOffer(const QString &status)
{
    return status == QLatin1String("open") || status == QLatin1String("available");
}

// The status is checked first because it is the narrower filter: "reserved" with scope "mine"
// gives the status hint. The scope hint goes only to users with the permission, as others have no
// scope entries to switch between.
QString mobileEmptyHint(const QString &status, const QString &scope, bool companyPermission)
{
    if (!status.isEmpty()) {
        return QStringLiteral("Try another status filter or clear the filter.");
    }
    if (companyPermission && scope == QLatin1String("mine")) {
        return QStringLiteral("Use the filter button to switch between your posts and company "
                              "posts.");
    }
    return QStringLiteral("Create a new post or pull down to refresh.");
}

} // namespace MyPostsRules
