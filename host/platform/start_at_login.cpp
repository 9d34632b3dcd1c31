/*
 * Switches start at login on or off through a RunKey, with AutostartFolder as the one that keeps
 * an entry file per name. The two free functions hold the policy and first ask whether the list
 * can be opened; the class does the file work and leaves the entry format to DesktopEntry.
 */
#include "host/platform/start_at_login.h"

#include "host/platform/desktop_entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

AutostartFolder::AutostartFolder(QString folder) : _folder(std::move(folder)) {}

QString AutostartFolder::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart");
}

QString AutostartFolder::entryPath(const QString &name) const
{
    return _folder + QLatin1Char('/') + name + QStringLiteral(".desktop");
}

bool AutostartFolder::openForReading() const
{
    return QFileInfo(_folder).isDir();
}

// False both for a missing file and for one that is switched off; switchedOff tells the two apart,
// as it is true only for the latter.
bool AutostartFolder::contains(const QString &name) const
{
    QFile file(entryPath(name));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    return !DesktopEntry::isDisabled(file.readAll());
}

bool AutostartFolder::switchedOff(const QString &name) const
{
    QFile file(entryPath(name));
    return file.open(QIODevice::ReadOnly) && DesktopEntry::isDisabled(file.readAll());
}

bool AutostartFolder::createForWriting()
{
    // mkpath also succeeds when the folder already exists, so writability is tested separately,
    // and only after the folder is there.
    return QDir().mkpath(_folder) && QFileInfo(_folder).isWritable();
}

void AutostartFolder::setProgram(const QString &name, const QString &programPath)
{
    // Both values go into one arg() call, which replaces them in a single pass: a "%2" inside the
    // name stays as it is.
    const QString text =
        QStringLiteral("[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=%1\n"
                       "Exec=%2\n"
                       "Terminal=false\n"
                       "X-GNOME-Autostart-enabled=true\n")
            .arg(DesktopEntry::escapeValue(name), DesktopEntry::quotedExec(programPath));
    DesktopEntry::writeIfChanged(entryPath(name), text.toUtf8());
}

void AutostartFolder::remove(const QString &name)
{
    QFile::remove(entryPath(name));
}

bool isStartAtLoginEnabled(const RunKey &key)
{
    if (!key.openForReading()) {
        return false;
    }
    return key.contains(QString::fromLatin1(kStartAtLoginName));
}

void applyStartAtLogin(RunKey &key, bool enable, const QString &programPath)
{
    if (!key.createForWriting()) {
        return;
    }
    const QString name = QString::fromLatin1(kStartAtLoginName);
    if (enable) {
        // The app applies its stored preference at every start; that must not undo the
        // desktop's own switch-off.
        if (!key.switchedOff(name)) {
            key.setProgram(name, programPath);
        }
    } else {
        key.remove(name);
    }
    // Runs for on and off alike, so an entry under the earlier name cannot start the program
    // beside the current one or after switching off.
    key.remove(QString::fromLatin1(kLegacyStartAtLoginName));
}
