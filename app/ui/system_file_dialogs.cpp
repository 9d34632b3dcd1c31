#include "ui/system_file_dialogs.h"

#include "core/lifetime.h"
#include "l10n/app_localizations.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <memory>

namespace {

// Resumes once the dialog finished, with what was chosen, or once it was destroyed without
// finishing (its window went): a wait for `finished` alone would never end then.
class DialogEnd
{
public:
    explicit DialogEnd(QFileDialog *dialog) : _dialog(dialog), _state(std::make_shared<State>()) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        const std::shared_ptr<State> state = _state;
        state->handle = handle;
        QFileDialog *dialog = _dialog;
        QObject::connect(dialog, &QDialog::finished, dialog, [state, dialog](int result) {
            if (result == QDialog::Accepted) {
                state->chosen = dialog->selectedFiles();
            }
            state->wake();
        });
        QObject::connect(dialog, &QObject::destroyed, [state] { state->wake(); });
        dialog->open();
    }
    QStringList await_resume() const { return _state->chosen; }

private:
    struct State
    {
        std::coroutine_handle<> handle;
        bool woken = false;
        QStringList chosen;

        void wake()
        {
            if (!woken) {
                woken = true;
                resumeLater(handle);
            }
        }
    };

    QFileDialog *_dialog;
    std::shared_ptr<State> _state;
};

// Runs the dialog and returns the chosen path, or none when it was cancelled or its
// window went away meanwhile.
QCoro::Task<std::optional<QString>> run(QFileDialog *raw)
{
    QPointer<QFileDialog> dialog(raw);
    raw->setAttribute(Qt::WA_DeleteOnClose, false);
    raw->setWindowModality(Qt::WindowModal);
    const QStringList chosen = co_await DialogEnd(raw);
    if (dialog) {
        dialog->deleteLater();
    }
    if (chosen.isEmpty()) {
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

QString startFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents;
}

} // namespace

QCoro::Task<std::optional<PickedFile>> SystemFileDialogs::openFile(QString title,
                                                                   QList<FileFilter> filters)
{
    // The folder is set on its own: given with the title, its name would stand in the file
    // name field as if it were the file to open.
    auto *dialog = new QFileDialog(_parent ? _parent->window() : nullptr, title, QString(),
                                   filterText(filters));
    dialog->setDirectory(startFolder());
    dialog->setObjectName(QStringLiteral("openFileDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    labelInAppLanguage(dialog, false);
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
    labelInAppLanguage(dialog, true);
    dialog->selectFile(suggestedName);
    const std::optional<QString> path = co_await run(dialog);
    if (!path) {
        co_return std::nullopt;
    }
    FileAccess::write(*path, bytes);
    co_return path;
}
