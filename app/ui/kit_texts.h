#pragma once

// The kit's own texts (a password field's "Show password", a date picker's month arrows)
// and Qt's standard texts (the text fields' context menu, key names in shortcuts), in the
// app's current language. Qt's German comes from its own translations (qtbase_de.qm);
// Qt has no Albanian, so the context menu's Albanian texts are ours.

#include <QLocale>
#include <QString>

namespace KitTexts {

// The text of the app's current language.
QString pick(const char *de, const char *en, const char *sq);

QString showPassword();      // "Show password"
QString hidePassword();      // "Hide password"
QString previousMonth();     // "Previous month"
QString nextMonth();         // "Next month"
QString selectDate();        // "Select date"
QString selectTime();        // "Select time"
QString selectYear();        // "Select year"
QString hour();              // "Hour"
QString minute();            // "Minute"
QString ok();                // "OK"
QString cancel();            // "Cancel"
QString close();             // "Close"
QString search();            // "Search"
QString back();              // "Back"
QString previousPage();      // "Previous page"
QString nextPage();          // "Next page"
QString zoomIn();            // "Zoom in"
QString zoomOut();           // "Zoom out"
QString fitToWidth();        // "Fit to width"
QString fitToWindow();       // "Fit to window"
QString documentNotOpened(); // "This document could not be opened."

// The text a caller gave, or the kit's own when it gave none.
inline QString orOwn(const QString &given, QString (*own)())
{
    return given.isEmpty() ? own() : given;
}

// The locale of the app's current language, for what the kit formats itself (the date
// picker's month names, weekday letters and date line).
QLocale locale();
// A day as the date picker's headline shows it ("Thu, 17 Dec", "Do., 17. Dez.").
QString pickerDate(const QDate &day);

// Installs Qt's texts for the current language and follows every language change.
void followAppLanguage();

} // namespace KitTexts
