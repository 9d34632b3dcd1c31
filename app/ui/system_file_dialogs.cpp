#include "ui/system_file_dialogs.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <memory>

namespace {

// Runs the dialog and returns the chosen path, or none when it was cancelled or its
// window went away meanwhile.
QCoro::Task<std::optional<QString>> run(QFileDialog *raw)
{
    QPointer<QFileDialog> dialog(raw);
    raw->setAttribute(Qt::WA_DeleteOnClose, false);
    raw->setWindowModality(Qt::WindowModal);
    auto finished = qCoro(raw, &QFileDialog::finished);
    raw->open();
    const int result = co_await std::move(finished);
    if (!dialog) {
        co_return std::nullopt;
    }
    const QStringList chosen = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted || chosen.isEmpty()) {
        co_return std::nullopt;
    }
    co_return chosen.first();
}

QString startFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents;
}

} // namespace

QCoro::Task<std::optional<PickedFile>> SystemFileDialogs::openFile(QString title,
                                                                   QList<FileFilter> filters)
{
    auto *dialog = new QFileDialog(_parent ? _parent->window() : nullptr, title, startFolder(),
                                   filterText(filters));
    dialog->setObjectName(QStringLiteral("openFileDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    const std::optional<QString> path = co_await run(dialog);
    if (!path) {
        co_return std::nullopt;
    }
    co_return PickedFile{*path, QFileInfo(*path).fileName(), FileAccess::read(*path)};
}

QCoro::Task<std::optional<QString>> SystemFileDialogs::saveFile(QString title,
                                                                QString suggestedName,
                                                                QByteArray bytes,
                                                                QList<FileFilter> filters)
{
    auto *dialog =
        new QFileDialog(_parent ? _parent->window() : nullptr, title,
                        QDir(startFolder()).filePath(suggestedName), filterText(filters));
    dialog->setObjectName(QStringLiteral("saveFileDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(suggestedName);
    const std::optional<QString> path = co_await run(dialog);
    if (!path) {
        co_return std::nullopt;
    }
    FileAccess::write(*path, bytes);
    co_return path;
}
