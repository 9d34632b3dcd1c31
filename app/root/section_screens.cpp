/*
 * Gives the shell three callables: one builds the widget for a section, two open the posting
 * dialogs. The builder finds the state and callbacks in the context it is passed. The dialog
 * callables get only a widget, so they climb from it to the enclosing AppShell and take the state
 * there.
 */
#include "root/section_screens.h"

#include "features/admin/admin_screen.h"
#include "features/billing/advertisements_screen.h"
#include "features/billing/billing_screen.h"
#include "features/board/diruzada_screen.h"
#include "features/chat/chat_screen.h"
#include "features/feedback/feedback_screen.h"
#include "features/notifications/notification_inbox_screen.h"
#include "features/posts/my_posts_screen.h"
#include "features/posts/post_load_dialog.h"
#include "features/posts/post_vehicle_dialog.h"
#include "features/settings/profile_screen.h"
#include "features/settings/settings_screen.h"
#include "shared/app_shell.h"

// The one place where the shell's sections meet their screens, each taking the context's
// callbacks as the comment of ShellSectionContext lists them.
namespace {

// The search starts at the context itself, so the shell may pass itself. It gives null for a null
// context or a widget outside a shell, and callers must check for that.
AppShell *shellOf(QWidget *context)
{
    for (QWidget *w = context; w; w = w->parentWidget()) {
        if (auto *shell = qobject_cast<AppShell *>(w)) {
            return shell;
        }
    }
    return nullptr;
}

// Each call makes a new screen and passes it no parent, so placing and owning it is up to the
// caller.
QWidget *buildSectionScreen(ShellSection section, const ShellSectionContext &context)
{
    switch (section) {
    case ShellSection::diruzada:
        return new DiruzadaScreen(context.state, context.shellRequest, context.onOpenChats,
                                  context.onCreatePost);
    case ShellSection::chats:
        return new ChatScreen(context.state);
    case ShellSection::myPosts:
        return new MyPostsScreen(context.state, context.onCreatePost);
    case ShellSection::notifications:
        return new NotificationInboxScreen(context.state, context.onOpenLink);
    case ShellSection::profile:
        return new ProfileScreen(context.state, false);
    case ShellSection::advertisements:
        return new AdvertisementsScreen(context.state);
    case ShellSection::billing:
        return new BillingScreen(context.state);
    case ShellSection::feedback:
        return new FeedbackScreen(context.state, {}, false);
    case ShellSection::admin:
        return new AdminScreen(context.state);
    case ShellSection::settings:
        return new SettingsScreen(context.state, context.onOpenProfile, context.onOpenAdmin);
    }
    // This promises the compiler that no other value arrives; reaching it is undefined behaviour,
    // and the return below is no fallback. A new section needs its own case above.
    Q_UNREACHABLE();
    return nullptr;
}

} // namespace

ShellScreens varnelShellScreens()
{
    ShellScreens screens;
    screens.build = &buildSectionScreen;
    // The rail's and the create sheet's posting entries, over the shell that asks.
    screens.showPostLoadDialog = [](QWidget *context, std::function<void()> onOpenBilling) {
        // The shell is looked up at each call and not captured, since this table is made before
        // the shell that receives it. With no shell above the context nothing opens, and
        // onOpenBilling is dropped uncalled.
        if (AppShell *shell = shellOf(context)) {
            showPostLoadDialog(context, shell->state(), std::nullopt, std::move(onOpenBilling));
        }
    };
    screens.showPostVehicleDialog = [](QWidget *context, std::function<void()> onOpenBilling) {
        // The same lookup and the same silent end as for the load dialog.
        if (AppShell *shell = shellOf(context)) {
            showPostVehicleDialog(context, shell->state(), std::nullopt, std::move(onOpenBilling));
        }
    };
    return screens;
}
