#include "root/shell_screens.h"

#include "features/board/diruzada_screen.h"
#include "features/settings/settings_screen.h"
#include "features/chat/chat_screen.h"

// The one place where the shell's sections meet their screens. A section whose screen is
// not built yet shows its placeholder; the screen replaces that line, taking the context's
// callbacks as the comment of ShellSectionContext lists them.
namespace {

QWidget *buildSectionScreen(ShellSection section, const ShellSectionContext &context)
{
    switch (section) {
    case ShellSection::diruzada:
        return new DiruzadaScreen(context.state, context.shellRequest, context.onOpenChats,
                                  context.onCreatePost);
    case ShellSection::chats:
        return new ChatScreen(context.state);
    case ShellSection::myPosts:
        return makeSectionPlaceholder(section);
    case ShellSection::notifications:
        return makeSectionPlaceholder(section);
    case ShellSection::profile:
        return makeSectionPlaceholder(section);
    case ShellSection::advertisements:
        return makeSectionPlaceholder(section);
    case ShellSection::billing:
        return makeSectionPlaceholder(section);
    case ShellSection::feedback:
        return makeSectionPlaceholder(section);
    case ShellSection::admin:
        return makeSectionPlaceholder(section);
    case ShellSection::settings:
        return new SettingsScreen(context.state, context.onOpenProfile, context.onOpenAdmin);
    }
    return makeSectionPlaceholder(section);
}

} // namespace

ShellScreens varnelShellScreens()
{
    ShellScreens screens;
    screens.build = &buildSectionScreen;
    // The posting dialogs hook in here (showPostLoadDialog, showPostVehicleDialog); until
    // they exist the rail's and the sheet's posting entries open nothing.
    return screens;
}
