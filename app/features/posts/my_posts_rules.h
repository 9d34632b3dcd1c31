#pragma once

// The rules of the My posts screen that need no widgets: the status filter entries of
// each tab, the selected entry, the card menu of a post, the card texts and the hint of an
// empty narrow list.

#include "core/models/board_models.h"

#include <QList>
#include <QString>
#include <optional>

enum class PostKind { load, vehicle };

// One entry of the status filter: "" (all), a status, or "scope:mine" / "scope:company".
struct StatusFilterOption
{
    QString value;
    QString label;
};

// One entry of a card's menu.
struct PostAction
{
    QString value;
    QString label;
    QString icon;
};

namespace MyPostsRules {

inline const QString kCompanyPermission = QStringLiteral("company.posts.manage_all");

// The entries of a tab; with the company permission, "All posts" gives way to the two
// scope entries.
QList<StatusFilterOption> filterOptions(PostKind kind, bool companyPermission);
// The current tab's status when set; else "scope:" + scope with the permission; else "".
QString selectedFilterValue(const QString &status, const QString &scope, bool companyPermission);
// The menu of a post by its kind, status and whether it is deleted.
QList<PostAction> actions(PostKind kind, const QString &status, bool deleted);
// The request a card action sends after the menu (not edit, reopen or delete): the status
// it sets, or empty for duplicate and restore.
std::optional<QString> transitionStatus(PostKind kind, const QString &action);

// Card texts (English in every language).
QString loadTitle(const FreightLoad &load);
QString loadSubtitle(const FreightLoad &load);
QString vehicleTitle(const VehiclePost &vehicle);
QString vehicleSubtitle(const VehiclePost &vehicle);
// The post's expiry as "d MMM yyyy", or "not set".
QString expiryText(const std::optional<QString> &expiresAt);
// Whether the status shows the post on offer (the lorry square).
bool onOffer(const QString &status);
// The status as the filter names it, in the app's language ("Deleted" for a deleted post);
// a status the filter does not know shows as it is.
QString statusLabel(PostKind kind, const QString &status, bool deleted);

QString mobileEmptyHint(const QString &status, const QString &scope, bool companyPermission);

} // namespace MyPostsRules
