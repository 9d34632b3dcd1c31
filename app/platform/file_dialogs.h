#pragma once

// Choosing files to open and places to save, and writing the saved bytes. The dialogs
// themselves are widgets (SystemFileDialogs in the widget kit); this side holds the
// interface, the file access both share, and an in-memory fake for tests.
//
// Saving goes through QSaveFile: the old file stays untouched until the new content is
// complete, and a failed write is reported as an error, never as "saved".

#include "base/errors.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// A file that could not be read or written.
class FileDialogError : public VarnelError
{
public:
    using VarnelError::VarnelError;
};

// One entry of a dialog's type list: "PDF documents" with {"*.pdf"}.
struct FileFilter
{
    QString label;
    QStringList patterns;
};

struct PickedFile
{
    QString path;
    QString name; // the file name without its folder
    QByteArray bytes;
};

class FileDialogs
{
public:
    virtual ~FileDialogs() = default;

    // The chosen file with its content; none when the user cancels.
    virtual QCoro::Task<std::optional<PickedFile>> openFile(QString title,
                                                            QList<FileFilter> filters) = 0;
    // Asks where to save `bytes` (starting from `suggestedName`) and writes them there.
    // The path written; none when the user cancels. Throws FileDialogError when writing
    // fails.
    virtual QCoro::Task<std::optional<QString>>
    saveFile(QString title, QString suggestedName, QByteArray bytes, QList<FileFilter> filters) = 0;

    // The filters in QFileDialog's form: "PDF documents (*.pdf);;Images (*.png *.jpg)".
    static QString filterText(const QList<FileFilter> &filters);
};

namespace FileAccess {
// The whole file; throws FileDialogError.
QByteArray read(const QString &path);
// Writes through QSaveFile; throws FileDialogError (the previous file is kept).
void write(const QString &path, const QByteArray &bytes);
} // namespace FileAccess

// In memory, for tests: the dialogs answer with the next paths set here (none = the user
// cancels), files are kept in `files`, and every request is logged.
class MemoryFileDialogs : public FileDialogs
{
public:
    struct Request
    {
        QString kind; // "open" or "save"
        QString title;
        QString suggestedName;
        QString filter;
    };

    QCoro::Task<std::optional<PickedFile>> openFile(QString title,
                                                    QList<FileFilter> filters) override;
    QCoro::Task<std::optional<QString>> saveFile(QString title, QString suggestedName,
                                                 QByteArray bytes,
                                                 QList<FileFilter> filters) override;

    QHash<QString, QByteArray> files;
    std::optional<QString> nextOpenPath;
    std::optional<QString> nextSavePath;
    bool failWrites = false;
    QList<Request> requests;
};
