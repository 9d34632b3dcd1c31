#pragma once

// The sections of the signed-in app and the rules about them that need no widgets: the
// navigation order that decides the slide direction, the deep-link prefixes, and which
// item of the narrow bar stands for a section.

#include <QList>
#include <QString>
#include <optional>

class AppLocalizations;

enum class ShellSection {
    diruzada,
    chats,
    myPosts,
    notifications,
    profile,
    advertisements,
    billing,
    feedback,
    admin,
    settings,
};

namespace ShellSections {

// Every section in declaration order.
const QList<ShellSection> &all();

// The narrow bar's order (exchange, chats, my posts, notifications, settings), then the
// sections only the rail, settings or a deep link open.
int navigationOrder(ShellSection section);
// +1 when `to` comes later in the navigation order than `from`, else -1.
int direction(ShellSection from, ShellSection to);

// A stable key for object names and logs ("diruzada", "my-posts", ...).
QString key(ShellSection section);
// The section's title in the given catalogue.
QString title(ShellSection section, const AppLocalizations &texts);

// The section of the first prefix the link starts with: "/chats", "/my-posts",
// "/profile", "/billing", "/advertisements"; none for any other link.
std::optional<ShellSection> forDeepLink(const QString &link);

// The section whose narrow-bar item is selected while `section` is shown: the five bar
// sections stand for themselves, every other section selects Settings.
ShellSection narrowBarSection(ShellSection section);

// Only a user whose user type is exactly "admin" is offered the admin section.
bool isAdminUserType(const QString &userType);

} // namespace ShellSections
