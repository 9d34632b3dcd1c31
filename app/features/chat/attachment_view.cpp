/*
 * Draws a chat attachment as a tile, previews it in a sheet and saves it to a file. The tile works
 * out its texts and its openable state once per message and only emits signals for preview and
 * download. The flows fetch the bytes; preview hands them to a body that picks a viewer by type
 * and keeps them for its own Download button, while download saves them directly. Both flows are
 * coroutines that hold the calling widget by a guarded pointer and give up quietly when it has
 * gone.
 */
#include "features/chat/attachment_view.h"

#include "base/errors.h"
#include "base/tasks.h"
#include "core/api/api_client.h"
#include "core/state/app_state.h"
#include "features/chat/chat_helpers.h"
#include "features/chat/chat_requests.h"
#include "features/chat/message_rules.h"
#include "l10n/app_localizations.h"
#include "platform/downloaded_file.h"
#include "shared/preview_sheet.h"
#include "ui/button.h"
#include "ui/icon.h"
#include "ui/icon_button.h"
#include "ui/image_viewer.h"
#include "ui/overlay_host.h"
#include "ui/paint.h"
#include "ui/pdf_viewer.h"
#include "ui/text_label.h"

#include <QBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

void showSnack(QWidget *place, const QString &text)
{
    // A widget that has gone, or one without an overlay host, drops the message silently; the
    // flows rely on this when they report errors after a wait.
    if (OverlayHost *host = place ? OverlayHost::of(place) : nullptr) {
        host->showSnackBar(text);
    }
}

} // namespace

AttachmentViewMark::AttachmentViewMark(QWidget *parent) : Control(parent)
{
    setObjectName(QStringLiteral("attachment-view"));
    setAccessibleName(QStringLiteral("View"));
    // Mouse events fall through to the tile beneath, so pressing the eye is the same as pressing
    // the tile. With no focus either, the tile remains the one keyboard stop for the preview.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void AttachmentViewMark::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    Icon::paint(p, rect(), QStringLiteral("visibility"), theme().color(ColorRole::mutedText));
}

AttachmentTile::AttachmentTile(QWidget *parent) : Control(parent)
{
    setObjectName(QStringLiteral("attachment-tile"));
    _view = new AttachmentViewMark(this);
    // Mouse clicks never reach the mark, so this serves clicks raised in other ways, such as from
    // code.
    connect(_view, &Control::clicked, this, &Control::click);
    _download = new IconButton(QStringLiteral("download"), IconButton::Kind::standard, this);
    _download->setObjectName(QStringLiteral("attachment-download"));
    _download->setButtonSize(IconButton::Size::small);
    _download->setToolTip(QStringLiteral("Download"));
    // Reads _message at the time of the click, so a tile given another message sends the current
    // one.
    connect(_download, &IconButton::clicked, this, [this] { emit downloadRequested(_message); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Derives everything that painting and activation need, so both work from one consistent set.
// _opens governs the two marks, the cursor, the focus, the hover layer and activation together.
void AttachmentTile::setMessage(const ChatMessage &message)
{
    _message = message;
    _title = MessageRules::attachmentTitle(message);
    _meta = MessageRules::attachmentMetaLine(message);
    _icon = ChatHelpers::_attachmentIcon(message);
    _opens = MessageRules::attachmentOpens(message);
    _download->setVisible(_opens);
    _view->setVisible(_opens);
    setCursor(_opens ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(_opens ? Qt::StrongFocus : Qt::NoFocus);
    setAccessibleName(_title);
    update();
}

QSize AttachmentTile::sizeHint() const
{
    return {260, kHeight};
}

void AttachmentTile::activate()
{
    // Checked here as well, because hiding the marks and dropping the focus doesn't stop a click
    // on the tile itself.
    if (_opens) {
        emit previewRequested(_message);
    }
}

void AttachmentTile::resizeEvent(QResizeEvent *event)
{
    Control::resizeEvent(event);
    const QSize s = _download->sizeHint();
    // Placed from the right edge inwards, the download button first, as the eye's place depends on
    // it. In a tile 260 wide with hints of 32 and 20, the button starts at 260 - 32 - 6 = 222 and
    // the eye at 222 - 4 - 20 = 198.
    _download->setGeometry(width() - s.width() - 6, (height() - s.height()) / 2, s.width(),
                           s.height());
    const QSize eye = _view->sizeHint();
    _view->setGeometry(_download->x() - 4 - eye.width(), (height() - eye.height()) / 2, eye.width(),
                       eye.height());
}

void AttachmentTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 7, 7);
    p.fillPath(path, theme().data().app.attachmentFill);
    p.setPen(QPen(theme().color(ColorRole::divider), 1));
    p.drawPath(path);
    // Hover and press feedback appears only on tiles that react to a click.
    if (_opens) {
        Paint::stateLayer(p, path, theme().color(ColorRole::onSurface), stateOpacity());
    }

    const QRectF glyphBox(10, (height() - 38) / 2.0, 38, 38);
    QColor tint = theme().data().app.brand;
    tint.setAlphaF(0.12);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(glyphBox, 7, 7);
    const QColor primary = theme().color(ColorRole::primary);
    _texts.drawIcon(p, glyphBox.adjusted(8.5, 8.5, -8.5, -8.5), _icon, primary);

    // The glyph box ends at 10 + 38 = 48, so the texts start at 58.
    const int left = int(glyphBox.right()) + 10;
    int right = width() - 10;
    if (_opens) {
        // Stops the texts short of the eye, using the place set in resizeEvent. Without the marks
        // they run to 10 pixels from the edge.
        right = _view->x() - 6;
    }
    p.setFont(theme().font(14, QFont::Black));
    p.setPen(theme().data().app.bubbleText);
    // The title sits on the bottom of the upper half and the meta line on the top of the lower
    // half, so the two stay together around the middle at any height.
    const QRectF titleRect(left, 10, right - left, height() / 2.0 - 10);
    _texts.drawElided(p, titleRect, Qt::AlignLeft | Qt::AlignBottom, _title);
    p.setFont(theme().font(11));
    p.setPen(theme().data().app.brandGrey);
    const QRectF metaRect(left, height() / 2.0 + 2, right - left, height() / 2.0 - 12);
    _texts.drawElided(p, metaRect, Qt::AlignLeft | Qt::AlignTop, _meta);
}

AttachmentPreviewBody::AttachmentPreviewBody(const ChatMessage &message, QByteArray bytes,
                                             FileDialogs &dialogs, QWidget *parent)
    : QWidget(parent), _message(message), _bytes(std::move(bytes)), _dialogs(dialogs)
{
    setObjectName(QStringLiteral("attachment-preview-body"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 0, 12, 12);
    column->setSpacing(12);
    switch (MessageRules::previewKind(message.attachmentMime)) {
    case MessageRules::PreviewKind::pdf: {
        auto *pdf = new PdfViewer;
        pdf->setObjectName(QStringLiteral("attachment-preview-pdf"));
        pdf->setAccessibleName(MessageRules::pdfDocumentName(message));
        // Must use the member: the parameter of nearly the same name was moved from in the
        // initialiser list and no longer holds the file.
        pdf->load(_bytes);
        _preview = pdf;
        break;
    }
    case MessageRules::PreviewKind::image: {
        auto *image = new ImageViewer;
        image->setObjectName(QStringLiteral("attachment-preview-image"));
        image->setZoomRange(0.5, 5.0);
        // Bytes that can't be decoded give a null QImage, which is passed on without a message.
        image->setImage(QImage::fromData(_bytes));
        _preview = image;
        break;
    }
    case MessageRules::PreviewKind::other: {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("attachment-preview-other"));
        auto *inner = new QVBoxLayout(box);
        inner->addStretch(1);
        inner->addWidget(new Icon(ChatHelpers::_attachmentIcon(message), 44, ColorRole::primary), 0,
                         Qt::AlignHCenter);
        auto *title = new TextLabel(MessageRules::previewTitle(message), TextRole::titleMedium);
        title->setAlignment(Qt::AlignCenter);
        title->setObjectName(QStringLiteral("attachment-preview-title"));
        auto *subtitle = new TextLabel(MessageRules::fallbackSubtitle(message),
                                       TextRole::bodyMedium, ColorRole::mutedText);
        subtitle->setObjectName(QStringLiteral("attachment-preview-subtitle"));
        subtitle->setAlignment(Qt::AlignCenter);
        subtitle->setWordWrap(true);
        inner->addWidget(title);
        inner->addWidget(subtitle);
        inner->addStretch(1);
        _preview = box;
        break;
    }
    }
    // Applies to whichever viewer the switch created; each case must set _preview, or this line
    // would use an unset pointer.
    _preview->setMinimumHeight(320);
    column->addWidget(_preview, 1);
    _download = new Button(QStringLiteral("Download"), Button::Kind::filled);
    _download->setIcon(QStringLiteral("download"));
    _download->setObjectName(QStringLiteral("attachment-preview-download"));
    connect(_download, &Button::clicked, this, [this] { _save(); });
    column->addWidget(_download);
}

QCoro::Task<void> AttachmentPreviewBody::_save()
{
    // A cancelled dialog shows nothing; a failed write is not "saved".
    QCoro::Task<bool> saving =
        saveDownloadedFile(_dialogs, _bytes, MessageRules::downloadName(_message));
    const Outcome<bool> saved = co_await attempt(this, std::move(saving));
    // Has to be asked before anything else, since the code below uses this widget.
    if (saved.gone()) {
        co_return;
    }
    // Three outcomes: an error gives its text, true gives the confirmation, and false gives an
    // empty text that shows nothing.
    const QString outcome = saved.failed() ? saved.error()
                            : *saved       ? QStringLiteral("File saved.")
                                           : QString();
    if (!outcome.isEmpty()) {
        showSnack(this, outcome);
    }
}

namespace AttachmentFlows {

// The message is taken by value because the coroutine outlives the call; a reference could dangle
// after the first wait. The caller must pass a message that has an attachment URL, as it is
// dereferenced unchecked. The dialogs are a plain pointer and must live at least as long as the
// place does.
QCoro::Task<void> preview(QPointer<QWidget> place, AppState *state, FileDialogs *dialogs,
                          ChatMessage message)
{
    try {
        QCoro::Task<QByteArray> fetching =
            ChatRequests::attachment(state->api(), *message.attachmentUrl);
        QByteArray bytes = co_await std::move(fetching);
        // The user may have left while the bytes were loading; no sheet is built then, and the
        // dialogs are not touched.
        if (!place) {
            co_return;
        }
        auto *body = new AttachmentPreviewBody(message, std::move(bytes), *dialogs);
        // Calling this starts the sheet, and the wait comes only further down. The entry has to be
        // looked up in between, because after the wait the sheet is finished and tying it to the
        // place would be too late.
        QCoro::Task<QVariant> sheet =
            showPreviewSheet(body, place, MessageRules::previewTitle(message));
        // Its Save uses the conversation's file dialogs.
        if (OverlayEntry *entry = OverlayEntry::of(body)) {
            entry->closeWith(place);
        }
        co_await std::move(sheet);
    } catch (const std::exception &error) {
        showSnack(place, errorText(error));
    }
}

QCoro::Task<void> download(QPointer<QWidget> place, AppState *state, FileDialogs *dialogs,
                           ChatMessage message)
{
    try {
        QCoro::Task<QByteArray> fetching =
            ChatRequests::attachment(state->api(), *message.attachmentUrl);
        QByteArray bytes = co_await std::move(fetching);
        // Checked before the dialogs are used, so a conversation that was closed during the fetch
        // opens no save dialog.
        if (!place) {
            co_return;
        }
        QCoro::Task<bool> saving =
            saveDownloadedFile(*dialogs, std::move(bytes), MessageRules::downloadName(message));
        const bool saved = co_await std::move(saving);
        // False means nothing was saved and no error was thrown, so no message appears.
        if (saved) {
            showSnack(place, QStringLiteral("File saved."));
        }
    } catch (const std::exception &error) {
        showSnack(place, errorText(error));
    }
}

} // namespace AttachmentFlows

#include "moc_attachment_view.cpp"
