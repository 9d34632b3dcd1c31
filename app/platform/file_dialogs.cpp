/*
 * Turns filter lists into the text a file dialog expects, reads and writes whole files with
 * failures thrown as FileDialogError, and answers dialog requests from memory. The real file
 * access puts the file name and the system's reason into the error. The in-memory dialogs touch no
 * disk: a request is logged first and then uses up the path set for it.
 */
#include "platform/file_dialogs.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QString FileDialogs::filterText(const QList<FileFilter> &filters)
{
    QStringList parts;
    for (const FileFilter &filter : filters) {
        // Both texts go in through one arg() call, so a "%2" inside a label stays as it is.
        parts << QStringLiteral("%1 (%2)").arg(filter.label,
                                               filter.patterns.join(QLatin1Char(' ')));
    }
    return parts.join(QStringLiteral(";;"));
}

namespace FileAccess {

QByteArray read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileDialogError(QStringLiteral("Could not read %1: %2")
                                  .arg(QFileInfo(path).fileName(), file.errorString()));
    }
    return file.readAll();
}

void write(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // The flush first: on a full disk the buffered bytes fail only then, and QSaveFile would
    // still commit, replacing the user's file with a cut one.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() ||
        !file.commit()) {
        // Taken before cancelWriting(), so that the message tells why the save failed.
        const QString reason = file.errorString();
        file.cancelWriting();
        throw FileDialogError(
            QStringLiteral("Could not save %1: %2").arg(QFileInfo(path).fileName(), reason));
    }
}

} // namespace FileAccess

QCoro::Task<std::optional<PickedFile>> MemoryFileDialogs::openFile(QString title,
                                                                   QList<FileFilter> filters)
{
    requests.append({QStringLiteral("open"), title, {}, filterText(filters)});
    // Taking the path also clears it: one set path answers one request, and the next counts as
    // cancelled unless another is set.
    const std::optional<QString> path = std::exchange(nextOpenPath, std::nullopt);
    if (!path) {
        co_return std::nullopt;
    }
    if (!files.contains(*path)) {
        throw FileDialogError(QStringLiteral("Could not read %1").arg(QFileInfo(*path).fileName()));
    }
    co_return PickedFile{*path, QFileInfo(*path).fileName(), files.value(*path)};
}

QCoro::Task<std::optional<QString>> MemoryFileDialogs::saveFile(QString title,
                                                                QString suggestedName,
                                                                QByteArray bytes,
                                                                QList<FileFilter> filters)
{
    requests.append({QStringLiteral("save"), title, suggestedName, filterText(filters)});
    const std::optional<QString> path = std::exchange(nextSavePath, std::nullopt);
    if (!path) {
        co_return std::nullopt;
    }
    // Checked after the path is taken: a cancelled save never fails, and a failed one uses up its
    // path and leaves `files` as it was.
    if (failWrites) {
        throw FileDialogError(QStringLiteral("Could not save %1").arg(QFileInfo(*path).fileName()));
    }
    files.insert(*path, bytes);
    co_return *path;
}
