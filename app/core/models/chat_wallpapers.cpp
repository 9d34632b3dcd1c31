/*
 * Builds the table of background colours once and looks entries up by key. Both functions return
 * references into one static list that is not changed after it is built, so callers need not copy
 * an entry. The lookup falls back to the first row, which makes the order of the rows matter
 * beyond how they are displayed.
 */
#include "core/models/chat_wallpapers.h"

const QList<ChatWallpaperOption> &chatWallpaperOptions()
{
    // The lambda runs on the first call only, and the language guarantees that simultaneous first
    // calls still build a single list.
    static const QList<ChatWallpaperOption> options = [] {
        struct Row
        {
            const char *key;
            const char *label;
            QRgb light;
            QRgb dark;
        };
        // Colours are 0xAARRGGBB: 0xFFB9E4E1 is opaque with red B9, green E4 and blue E1. Keys are
        // what the preferences store, so renaming one sends users who chose it back to the first
        // row.
        static constexpr Row rows[] = {
            {"default", "Default", 0xFFF8F4EC, 0xFF101816},
            {"aqua", "Aqua", 0xFFB9E4E1, 0xFF0E302E},
            {"sage", "Sage", 0xFFAED7C5, 0xFF103326},
            {"green", "Green", 0xFF7BC9A0, 0xFF0D2B1D},
            {"sky", "Sky", 0xFFC4D4E6, 0xFF0D222C},
            {"teal", "Teal", 0xFF62C9C9, 0xFF0D302F},
            {"blue", "Blue", 0xFF62B8C9, 0xFF0C2D31},
            {"lavender", "Lavender", 0xFFCFC8E8, 0xFF272232},
            {"gray", "Gray", 0xFFCCCCCC, 0xFF202020},
            {"olive", "Olive", 0xFFD0D9BA, 0xFF1E241A},
            {"sand", "Sand", 0xFFE7E3AA, 0xFF29291C},
            {"yellow", "Yellow", 0xFFFFEEAA, 0xFF2D2A1A},
            {"peach", "Peach", 0xFFFFD29A, 0xFF2D2118},
            {"coral", "Coral", 0xFFF58D93, 0xFF321C1D},
            {"rose", "Rose", 0xFFFF6067, 0xFF351416},
            {"pink", "Pink", 0xFFF54070, 0xFF3A101A},
            {"wine", "Wine", 0xFFA32046, 0xFF2B0612},
            {"clay", "Clay", 0xFFD86C4D, 0xFF2D120C},
            {"mauve", "Mauve", 0xFF72595E, 0xFF161011},
            {"slate", "Slate", 0xFF5A6A76, 0xFF101418},
            {"ocean", "Ocean", 0xFF3896BA, 0xFF072530},
            {"navy", "Navy", 0xFF3D5E96, 0xFF101929},
            {"charcoal", "Charcoal", 0xFF1D272A, 0xFF111717},
            {"black", "Black", 0xFF111514, 0xFF0A0F0E},
        };
        QList<ChatWallpaperOption> list;
        list.reserve(std::size(rows));
        for (const Row &row : rows) {
            list.append({QString::fromLatin1(row.key), QString::fromLatin1(row.label),
                         QColor::fromRgba(row.light), QColor::fromRgba(row.dark)});
        }
        return list;
    }();
    return options;
}

const ChatWallpaperOption &chatWallpaperByKey(const std::optional<QString> &key)
{
    const QList<ChatWallpaperOption> &options = chatWallpaperOptions();
    if (key) {
        for (const ChatWallpaperOption &option : options) {
            if (option.key == *key) {
                return option;
            }
        }
    }
    // Reached without a key or with an unknown one: "aqua" returns above, while "Aqua" ends here.
    // The table has fixed rows, so there is a first entry.
    return options.first();
}
