/*
 * Shows a support message's attachment from bytes already in memory and lets the user save them.
 * The MIME type picks the view once, during construction, and the same _bytes serve the view and
 * any later download, so nothing is fetched again. The download is a coroutine that reports its
 * end in a snack bar, provided the widget still exists.
 */
#include "features/support/support_attachment_preview.h"

#include "base/errors.h"
#include "base/tasks.h"
#include "features/support/support_rules.h"
#include "platform/downloaded_file.h"
#include "platform/file_dialogs.h"
#include "ui/button.h"
#include "ui/icon.h"
#include "ui/image_viewer.h"
#include "ui/overlay_host.h"
#include "ui/pdf_viewer.h"
#include "ui/text_label.h"

#include <QBoxLayout>
#include <QImage>
#include <QPdfDocument>
#include <QPointer>

// _message and _bytes are filled in the initialiser list because _preview() reads both from the
// body. files is kept by reference and must outlive the widget.
SupportAttachmentPreview::SupportAttachmentPreview(SupportMessage message, QByteArray bytes,
                                                   FileDialogs &files, QWidget *parent)
    : ThemedWidget(parent), _message(std::move(message)), _bytes(std::move(bytes)), _files(files)
{
    setObjectName(QStringLiteral("support-attachment-preview"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(12);
    column->addWidget(_preview(), 1);
    _downloadButton = new Button(QStringLiteral("Download"), Button::Kind::filled);
    _downloadButton->setObjectName(QStringLiteral("support-attachment-download"));
    _downloadButton->setIcon(QStringLiteral("download"));
    connect(_downloadButton, &Button::clicked, this, [this] { _download(); });
    column->addWidget(_downloadButton, 0, Qt::AlignHCenter);
}

// Returns a widget without a parent, which the constructor's layout then adopts. A missing MIME
// type is handled as an empty one. The pdf and image cases return their viewer; the other kind
// leaves the switch and gets the box with icon, name and type.
QWidget *SupportAttachmentPreview::_preview()
{
    const QString mime = _message.attachmentMime.value_or(QString());
    switch (Support::previewKind(mime)) {
    case Support::PreviewKind::pdf: {
        auto *viewer = new PdfViewer;
        viewer->setObjectName(QStringLiteral("support-preview-pdf"));
        viewer->load(_bytes);
        viewer->document()->setProperty("documentName", Support::pdfDocumentName(_message));
        viewer->setProperty("documentName", Support::pdfDocumentName(_message));
        return viewer;
    }
    case Support::PreviewKind::image: {
        auto *viewer = new ImageViewer;
        viewer->setObjectName(QStringLiteral("support-preview-image"));
        // Bytes that cannot be decoded give a null QImage and no exception, so the viewer is
        // returned in that case too.
        viewer->setImage(QImage::fromData(_bytes));
        return viewer;
    }
    case Support::PreviewKind::other:
        break;
    }
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("support-preview-other"));
    auto *column = new QVBoxLayout(box);
    column->addStretch(1);
    column->addWidget(new Icon(QStringLiteral("description"), 44, ColorRole::onSurfaceVariant), 0,
                      Qt::AlignHCenter);
    // hasAttachment() is asked before the optional name is dereferenced; without one a general
    // word takes its place.
    auto *name = new TextLabel(_message.hasAttachment() ? *_message.attachmentName
                                                        : QStringLiteral("Attachment"),
                               TextRole::titleMedium);
    name->setObjectName(QStringLiteral("support-preview-name"));
    name->setAlignment(Qt::AlignCenter);
    name->setWordWrap(true);
    auto *type = new TextLabel(mime.isEmpty() ? QStringLiteral("Preview unavailable") : mime,
                               TextRole::bodyMedium, ColorRole::mutedText);
    type->setObjectName(QStringLiteral("support-preview-type"));
    type->setAlignment(Qt::AlignCenter);
    column->addWidget(name);
    column->addWidget(type);
    column->addStretch(1);
    return box;
}

// The button is busy from the click until the outcome is known, and is released before a success
// or a failure is reported.
QCoro::Task<void> SupportAttachmentPreview::_download()
{
    _downloadButton->setBusy(true);
    QCoro::Task<bool> saving =
        saveDownloadedFile(_files, _bytes, Support::attachmentSaveName(_message));
    const Outcome<bool> saved = co_await attempt(this, std::move(saving));
    // Once the widget is gone its button is gone with it, so this test comes before
    // setBusy(false).
    if (saved.gone()) {
        co_return;
    }
    _downloadButton->setBusy(false);
    // A failed write is an error, never "saved"; a cancelled dialog shows nothing.
    if (saved.failed()) {
        OverlayHost::of(this)->showSnackBar(saved.error());
    } else if (*saved) {
        OverlayHost::of(this)->showSnackBar(QStringLiteral("File saved."), {}, {}, 4000);
    }
}

#include "moc_support_attachment_preview.cpp"
