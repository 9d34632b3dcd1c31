#pragma once

// What the attachment sheet shows: a PDF viewer, a zoomable picture, or the name and type of
// any other file, and below it "Download", which saves the bytes through the file dialogs.

#include "core/models/support_models.h"
#include "ui/themed_widget.h"

#include <QCoro/QCoroTask>

class Button;
class FileDialogs;

class SupportAttachmentPreview : public ThemedWidget
{
    Q_OBJECT
public:
    SupportAttachmentPreview(SupportMessage message, QByteArray bytes, FileDialogs &files,
                             QWidget *parent = nullptr);

private:
    QWidget *_preview();
    QCoro::Task<void> _download();

    SupportMessage _message;
    QByteArray _bytes;
    FileDialogs &_files;
    Button *_downloadButton;
};
