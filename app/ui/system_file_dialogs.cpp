#include "ui/system_file_dialogs.h"

#include "base/lifetime.h"
#include "l10n/app_localizations.h"
#include "platform/user_only_files.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <memory>

namespace {

// QFileDialog keeps its history and last folder in Qt's own settings file, which QSettings
// would make readable by others. The file is made, or kept, the user's only before a dialog
// opens: QSettings keeps the mode of a file that exists when it writes it.
void keepDialogHistoryPrivate()
{
    const QString path = QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName();
    if (!QFile::exists(path) && QDir().mkpath(QFileInfo(path).absolutePath())) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            file.close();
        }
    }
    UserOnlyFiles::restrictFile(path);
}

// Runs the dialog and returns the chosen path, or none when it was cancelled or its
// window went away meanwhile.
QCoro::Task<std::optional<QString>> run(QFileDialog *raw)
{
    QPointer<QFileDialog> dialog(raw);
    raw->setAttribute(Qt::WA_DeleteOnClose, false);
    raw->setWindowModality(Qt::WindowModal);
    // Ends with nothing when the dialog goes with its window instead of finishing.
    auto finishing = signalOrEnd(raw, &QDialog::finished);
    raw->open();
    const auto finished = co_await std::move(finishing);
    if (!finished || !dialog) {
        co_return std::nullopt;
    }
    const QStringList chosen = dialog->selectedFiles();
    dialog->deleteLater();
    if (std::get<0>(*finished) != QDialog::Accepted || chosen.isEmpty()) {
        co_return std::nullopt;
    }
    co_return chosen.first();
}

// The dialog's own labels in the app's language: Qt's translations have no Albanian, and
// follow the system's language rather than the app's.
void labelInAppLanguage(QFileDialog *dialog, bool save)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    dialog->setLabelText(QFileDialog::LookIn, l10n.fileDialogLookIn());
    dialog->setLabelText(QFileDialog::FileName, l10n.fileDialogFileName());
    dialog->setLabelText(QFileDialog::FileType, l10n.fileDialogFileType());
    dialog->setLabelText(QFileDialog::Accept, save ? l10n.save() : l10n.fileDialogOpen());
    dialog->setLabelText(QFileDialog::Reject, l10n.cancel());
}

// The folder of the last file opened or saved in this run.
QString g_lastFolder;

void rememberFolder(const QString &path)
{
    g_lastFolder = QFileInfo(path).absolutePath();
}

// Where a dialog starts: the last folder used while it still exists, else the given one.
// QFileDialog shows the program's working folder for a folder that does not exist (a
// desktop without a Documents folder), so each is checked.
QString startFolder(const QString &otherwise)
{
    if (!g_lastFolder.isEmpty() && QFileInfo(g_lastFolder).isDir()) {
        return g_lastFolder;
    }
    return !otherwise.isEmpty() && QFileInfo(otherwise).isDir() ? otherwise : QDir::homePath();
}

QString saveFolder()
{
    return startFolder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

} // namespace

QCoro::Task<std::optional<PickedFile>> SystemFileDialogs::openFile(QString title,
                                                                   QList<FileFilter> filters)
{
    keepDialogHistoryPrivate();
    // The folder is set on its own: given with the title, its name would stand in the file
    // name field as if it were the file to open.
    auto *dialog = new QFileDialog(_parent ? _parent->window() : nullptr, title, QString(),
                                   filterText(filters));
    dialog->setDirectory(startFolder(QDir::homePath()));
    dialog->setObjectName(QStringLiteral("openFileDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    labelInAppLanguage(dialog, false);
    const std::optional<QString> path = co_await run(dialog);
    if (!path) {
        co_return std::nullopt;
    }
    rememberFolder(*path);
    co_return PickedFile{*path, QFileInfo(*path).fileName(), FileAccess::read(*path)};
}

QCoro::Task<std::optional<QString>> SystemFileDialogs::saveFile(QString title,
                                                                QString suggestedName,
                                                                QByteArray bytes,
                                                                QList<FileFilter> filters)
{
    keepDialogHistoryPrivate();
    auto *dialog = new QFileDialog(_parent ? _parent->window() : nullptr, title,
                                   QDir(saveFolder()).filePath(suggestedName), filterText(filters));
    dialog->setObjectName(QStringLiteral("saveFileDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    labelInAppLanguage(dialog, true);
    dialog->selectFile(suggestedName);
    const std::optional<QString> path = co_await run(dialog);
    if (!path) {
        co_return std::nullopt;
    }
    rememberFolder(*path);
    FileAccess::write(*path, bytes);
    co_return path;
}
