#pragma once

// What the shell needs from the screens it shows: how to build the screen of a section,
// with the callbacks that screen takes, and how to open the two posting dialogs. The app
// fills it in once (root/section_screens.cpp); tests pass their own.

#include "shared/shell_section.h"

#include <functional>

class AppState;
class QWidget;

// The arguments the shell hands a section's screen. Each screen uses the ones it takes:
//   diruzada        shellRequest, onOpenChats, onCreatePost
//   chats           (embedded false, no close action)
//   myPosts         onCreatePost
//   notifications   onOpenLink (the shell's deep-link handler)
//   profile, advertisements, billing, feedback   (compact false, no back action)
//   admin           (nothing)
//   settings        onOpenProfile, onOpenAdmin
struct ShellSectionContext
{
    AppState &state;
    int shellRequest = 0;
    std::function<void()> onOpenChats;
    std::function<void()> onCreatePost;
    std::function<void(const QString &)> onOpenLink;
    std::function<void()> onOpenProfile;
    std::function<void()> onOpenAdmin;
};

struct ShellScreens
{
    // A new screen for the section, owned by the caller. Required.
    std::function<QWidget *(ShellSection, const ShellSectionContext &)> build;
    // The posting dialogs, shown over `context`'s window; `onOpenBilling` switches the
    // shell to billing. Empty until the dialogs exist: the shell then opens nothing.
    std::function<void(QWidget *context, std::function<void()> onOpenBilling)> showPostLoadDialog;
    std::function<void(QWidget *context, std::function<void()> onOpenBilling)>
        showPostVehicleDialog;
};
