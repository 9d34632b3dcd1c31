#pragma once

// A message's attachment: the tile inside the bubble (kind glyph, name, size and kind, and
// for a file the server holds an eye mark and a Download button), the body of the preview
// sheet (a PDF, a zoomable picture or a note that no preview exists, above a Download
// button), and the two flows that fetch the bytes: preview and download.

#include "core/models/chat_models.h"
#include "features/chat/painted_text.h"
#include "ui/control.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>

class AppState;
class FileDialogs;
class IconButton;
class Button;

// The tile's eye mark: pressing the tile opens the preview, and assistive technologies are
// shown that as a "View" button beside "Download". The pointer passes through it to the tile,
// which shows the press; the keyboard stops at the tile.
class AttachmentViewMark : public Control
{
    Q_OBJECT
public:
    explicit AttachmentViewMark(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

class AttachmentTile : public Control
{
    Q_OBJECT
public:
    static constexpr int kHeight = 58;

    explicit AttachmentTile(QWidget *parent = nullptr);

    void setMessage(const ChatMessage &message);
    const ChatMessage &message() const { return _message; }
    // True when the tile opens the preview and shows the Download button.
    bool opens() const { return _opens; }
    IconButton *downloadButton() const { return _download; }
    AttachmentViewMark *viewMark() const { return _view; }
    QString title() const { return _title; }
    QString metaLine() const { return _meta; }

    QSize sizeHint() const override;

signals:
    void previewRequested(const ChatMessage &message);
    void downloadRequested(const ChatMessage &message);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void activate() override;

private:
    ChatMessage _message;
    QString _title;
    QString _meta;
    QString _icon;
    bool _opens = false;
    IconButton *_download;
    AttachmentViewMark *_view;
    PaintedTexts _texts; // laid out once, painted on every scroll step
};

// What the preview sheet holds: the preview chosen by the attachment's type, filling the
// sheet above a filled Download button.
class AttachmentPreviewBody : public QWidget
{
    Q_OBJECT
public:
    AttachmentPreviewBody(const ChatMessage &message, QByteArray bytes, FileDialogs &dialogs,
                          QWidget *parent = nullptr);

    QWidget *preview() const { return _preview; }
    Button *downloadButton() const { return _download; }

private:
    QCoro::Task<void> _save();

    ChatMessage _message;
    QByteArray _bytes;
    FileDialogs &_dialogs;
    QWidget *_preview = nullptr;
    Button *_download = nullptr;
};

namespace AttachmentFlows {
// Fetches the bytes and shows them in the preview sheet over `place`; a failure shows its
// text in a snack bar. Nothing happens once `place` is gone.
QCoro::Task<void> preview(QPointer<QWidget> place, AppState *state, FileDialogs *dialogs,
                          ChatMessage message);
// Fetches the bytes and saves them; "File saved." once written, the error's text when the
// fetch or the write fails, nothing when the user cancels.
QCoro::Task<void> download(QPointer<QWidget> place, AppState *state, FileDialogs *dialogs,
                           ChatMessage message);
} // namespace AttachmentFlows
