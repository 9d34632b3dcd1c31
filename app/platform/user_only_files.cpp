/*
 * Creates folders and narrows permissions to the owner, reporting failure through the return
 * value.
 */
#include "platform/user_only_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace UserOnlyFiles {

bool makeFolder(const QString &folder, int ownLevels)
{
    if (!QDir().mkpath(folder)) {
        return false;
    }
    bool restricted = true;
    QDir own(QFileInfo(folder).absoluteFilePath());
    for (int level = 0; level < ownLevels; ++level) {
        // The call stands before && so that one failure does not keep the folders above from being
        // restricted. With ownLevels 2, a/b/c restricts c, then b. A failure here also makes the
        // result false, though the folder exists.
        restricted = QFile::setPermissions(own.absolutePath(), QFileDevice::ReadOwner |
                                                                   QFileDevice::WriteOwner |
                                                                   QFileDevice::ExeOwner) &&
                     restricted;
        if (!own.cdUp()) {
            break;
        }
    }
    return restricted;
}

bool restrictFile(const QString &path)
{
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace UserOnlyFiles
