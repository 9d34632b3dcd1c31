#pragma once

// The desktop's file dialogs (QFileDialog) for the FileDialogs layer. They live in the
// widget kit because they are widgets; the layer's interface, file access and fake are in
// platform/, which has no widgets. Each dialog is window-modal over `parent`'s window and
// is shown without a nested event loop, so the caller's coroutine simply waits.

#include "platform/file_dialogs.h"

#include <QPointer>
#include <QWidget>

class SystemFileDialogs : public FileDialogs
{
public:
    explicit SystemFileDialogs(QWidget *parent) : _parent(parent) {}

    QCoro::Task<std::optional<PickedFile>> openFile(QString title,
                                                    QList<FileFilter> filters) override;
    QCoro::Task<std::optional<QString>> saveFile(QString title, QString suggestedName,
                                                 QByteArray bytes,
                                                 QList<FileFilter> filters) override;

private:
    QPointer<QWidget> _parent;
};
