#pragma once

// The kit's own texts (a password field's "Show password", a date picker's month arrows)
// and Qt's standard texts (the text fields' context menu, key names in shortcuts), in the
// app's current language. Qt's German comes from its own translations (qtbase_de.qm);
// Qt has no Albanian, so the context menu's Albanian texts are ours.

#include <QString>

namespace KitTexts {

// The text of the app's current language.
QString pick(const char *de, const char *en, const char *sq);

QString showPassword();  // "Show password"
QString hidePassword();  // "Hide password"
QString previousMonth(); // "Previous month"
QString nextMonth();     // "Next month"

// Installs Qt's texts for the current language and follows every language change.
void followAppLanguage();

} // namespace KitTexts
