#pragma once

// The app's fonts, loaded from the system's font folders at start: Roboto for text, the
// Material Icons font for icons (drawn by ligature name) and Noto Color Emoji for flags
// and reactions. Fonts::load() is cheap after the first call.

#include <QString>

class Fonts
{
public:
    // Loads the font files; true when Roboto and the icon font are available.
    static bool load();

    static QString textFamily();  // "Roboto"
    static QString iconFamily();  // "Material Icons"
    static QString emojiFamily(); // "Noto Color Emoji"
    static bool iconsAvailable();
};
