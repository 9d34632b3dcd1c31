#pragma once

// The launcher entry, this desktop's start-menu shortcut: "Varnel.desktop" in the user's
// applications folder, pointing at the running program and carrying the application id
// under which its notifications and badge are shown. It is rewritten only when its text
// changes; an entry under an earlier name is removed.

#include <QString>

inline constexpr const char *kAppUserModelId = "Varnel.DaruvevIdozavud";
inline constexpr const char *kDesktopFileName = "Varnel";

struct LauncherEntry
{
    QString folder = defaultFolder();
    QString programPath;
    QString iconPath;

    static QString defaultFolder();
    QString path() const;
    QString legacyPath() const;
    QString text() const;
};

// True when the entry holds the current text afterwards.
bool refreshStartMenuShortcut(const LauncherEntry &entry);
