#pragma once

// The fixed table of chat background colours. The user's choice is stored by its key
// ("chat_wallpaper_key"); the message view paints the entry's colour for the current
// brightness behind the messages.

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

struct ChatWallpaperOption
{
    QString key;   // stored in the preferences
    QString label; // shown in the settings; English in every language
    QColor lightColor;
    QColor darkColor;

    QColor colorFor(bool dark) const { return dark ? darkColor : lightColor; }
};

// The 24 entries in the order the settings picker shows them, "default" first.
const QList<ChatWallpaperOption> &chatWallpaperOptions();

// The first entry whose key equals `key` exactly (case-sensitive, not trimmed); the
// "default" entry for any other key and for none.
const ChatWallpaperOption &chatWallpaperByKey(const std::optional<QString> &key);
