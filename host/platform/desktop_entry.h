#pragma once

// Freedesktop desktop entries, as this desktop's stand-ins for the Run key and the
// start-menu shortcut write them.

#include <QByteArray>
#include <QString>

namespace DesktopEntry {

// A program path as one argument of an Exec key: always between double quotes, with the
// characters that are special inside them escaped, "%" doubled (field codes), and then
// escaped once more as a string value, as the desktop entry format requires.
QString quotedExec(const QString &programPath);
// A string value: backslash, line breaks and tabs escaped.
QString escapeValue(const QString &value);
// The value of key in the [Desktop Entry] group, unescaped; empty when missing.
QString value(const QByteArray &entry, const QString &key);
// Whether the desktop turned the entry off (Hidden=true or X-GNOME-Autostart-enabled=false).
bool isDisabled(const QByteArray &entry);

// Writes the bytes through QSaveFile unless the file already holds exactly them; true when
// the file holds them afterwards. Creates the folder.
bool writeIfChanged(const QString &path, const QByteArray &bytes);

} // namespace DesktopEntry
