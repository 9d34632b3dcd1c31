/*
 * Composes the application's launcher entry and keeps one copy of it in a folder.
 * refreshStartMenuShortcut drives the rest: it deletes the file at the legacy path, then has
 * text() written to path() if the content differs.
 */
#include "host/platform/launcher_entry.h"

#include "host/platform/desktop_entry.h"

#include <QFile>
#include <QStandardPaths>

QString LauncherEntry::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/applications");
}

QString LauncherEntry::path() const
{
    return folder + QLatin1Char('/') + QString::fromLatin1(kDesktopFileName) +
           QStringLiteral(".desktop");
}

QString LauncherEntry::legacyPath() const
{
    return folder + QStringLiteral("/Varnel Freight Diruzada.desktop");
}

QString LauncherEntry::text() const
{
    // Each arg() call fills only its own literal before it is appended, so a percent sign in the
    // program path is never taken for a placeholder of a later piece.
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=Varnel\n"
                                  "Exec=%1\n")
                       .arg(DesktopEntry::quotedExec(programPath));
    if (!iconPath.isEmpty()) {
        text += QStringLiteral("Icon=%1\n").arg(DesktopEntry::escapeValue(iconPath));
    }
    text += QStringLiteral("Terminal=false\n"
                           "Categories=Office;Network;\n"
                           "StartupWMClass=varnel_diruzada\n"
                           "X-Varnel-AppUserModelId=%1\n")
                .arg(QString::fromLatin1(kAppUserModelId));
    return text;
}

bool refreshStartMenuShortcut(const LauncherEntry &entry)
{
    // Without a folder the path would start at the file system root, and without a program the
    // Exec line would hold only empty quotes.
    if (entry.folder.isEmpty() || entry.programPath.isEmpty()) {
        return false;
    }
    QFile::remove(entry.legacyPath());
    return DesktopEntry::writeIfChanged(entry.path(), entry.text().toUtf8());
}
