/*
 * Answers questions about a section from fixed tables and switches, with no widgets and no
 * changing state. Order, key, title and narrow-bar item are each a separate mapping, so a new
 * section has to be entered in each of them by hand. The slide direction is derived from the
 * navigation order alone.
 */
#include "shared/shell_section.h"

#include "l10n/app_localizations.h"

#include <array>

namespace ShellSections {

const QList<ShellSection> &all()
{
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid.
    static const QList<ShellSection> sections = {
        ShellSection::diruzada,      ShellSection::chats,    ShellSection::myPosts,
        ShellSection::notifications, ShellSection::profile,  ShellSection::advertisements,
        ShellSection::billing,       ShellSection::feedback, ShellSection::admin,
        ShellSection::settings,
    };
    return sections;
}

// This order differs from the declaration order: settings is declared last but ranks 4, ahead of
// profile at 5.
int navigationOrder(ShellSection section)
{
    switch (section) {
    case ShellSection::diruzada:
        return 0;
    case ShellSection::chats:
        return 1;
    case ShellSection::myPosts:
        return 2;
    case ShellSection::notifications:
        return 3;
    case ShellSection::settings:
        return 4;
    case ShellSection::profile:
        return 5;
    case ShellSection::advertisements:
        return 6;
    case ShellSection::billing:
        return 7;
    case ShellSection::feedback:
        return 8;
    case ShellSection::admin:
        return 9;
    }
    // Reached only by a value outside the enumerators. The switch has no default label, so a
    // compiler can warn when a new section is not handled.
    return 0;
}

int direction(ShellSection from, ShellSection to)
{
    // From chats (1) to settings (4) gives 1, from profile (5) to settings (4) gives -1. The same
    // section twice gives 1.
    return navigationOrder(to) < navigationOrder(from) ? -1 : 1;
}

QString key(ShellSection section)
{
    switch (section) {
    case ShellSection::diruzada:
        return QStringLiteral("diruzada");
    case ShellSection::chats:
        return QStringLiteral("chats");
    case ShellSection::myPosts:
        return QStringLiteral("my-posts");
    case ShellSection::notifications:
        return QStringLiteral("notifications");
    case ShellSection::profile:
        return QStringLiteral("profile");
    case ShellSection::advertisements:
        return QStringLiteral("advertisements");
    case ShellSection::billing:
        return QStringLiteral("billing");
    case ShellSection::feedback:
        return QStringLiteral("feedback");
    case ShellSection::admin:
        return QStringLiteral("admin");
    case ShellSection::settings:
        return QStringLiteral("settings");
    }
    return {};
}

QString title(ShellSection section, const AppLocalizations &texts)
{
    switch (section) {
    case ShellSection::diruzada:
        return texts.diruzada();
    case ShellSection::chats:
        return texts.chats();
    case ShellSection::myPosts:
        return texts.myPosts();
    case ShellSection::notifications:
        return texts.notifications();
    case ShellSection::profile:
        return texts.profile();
    case ShellSection::advertisements:
        return texts.advertising();
    case ShellSection::billing:
        return texts.plansAndBilling();
    case ShellSection::feedback:
        return texts.feedback();
    case ShellSection::admin:
        return texts.admin();
    case ShellSection::settings:
        return texts.settings();
    }
    return {};
}

// Compares only the start of the link, with case, and ignores the rest: "/chats/42" opens chats,
// while "chats" without the slash matches nothing. No prefix here begins another, so their order
// in the table does not affect the result.
std::optional<ShellSection> forDeepLink(const QString &link)
{
    struct Prefix
    {
        const char *text;
        ShellSection section;
    };
    static constexpr std::array<Prefix, 5> prefixes = {{
        {"/chats", ShellSection::chats},
        {"/my-posts", ShellSection::myPosts},
        {"/profile", ShellSection::profile},
        {"/billing", ShellSection::billing},
        {"/advertisements", ShellSection::advertisements},
    }};
    for (const Prefix &prefix : prefixes) {
        if (link.startsWith(QLatin1String(prefix.text))) {
            return prefix.section;
        }
    }
    return std::nullopt;
}

ShellSection narrowBarSection(ShellSection section)
{
    switch (section) {
    case ShellSection::diruzada:
    case ShellSection::chats:
    case ShellSection::myPosts:
    case ShellSection::notifications:
        return section;
    // Settings itself also lands here, as do the sections that have no item on the bar.
    default:
        return ShellSection::settings;
    }
}

bool isAdminUserType(const QString &userType)
{
    // The comparison respects case, so "Admin" does not count.
    return userType == QLatin1String("admin");
}

} // namespace ShellSections
