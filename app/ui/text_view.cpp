#include "ui/text_view.h"

#include "ui/theme.h"

#include <QFontDatabase>
#include <QScrollBar>
#include <QTimer>

namespace {
// About a screenful of lines many times over, and a few milliseconds of building each.
constexpr qsizetype kPieceChars = 64 * 1024;

// The end of a piece: just after the first line break at or after `from` + kPieceChars.
qsizetype pieceEnd(const QString &text, qsizetype from)
{
    if (text.size() - from <= kPieceChars) {
        return text.size();
    }
    const qsizetype cut = text.indexOf(QLatin1Char('\n'), from + kPieceChars);
    return cut < 0 ? text.size() : cut + 1;
}
} // namespace

TextView::TextView(QWidget *parent) : QPlainTextEdit(parent), _filler(new QTimer(this))
{
    _filler->setSingleShot(true);
    _filler->setInterval(0);
    connect(_filler, &QTimer::timeout, this, [this] { _appendPiece(); });
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setUndoRedoEnabled(false);
    // No blinking cursor in a read-only view: at rest it does no work.
    setCursorWidth(0);
    _applyTheme();
    connect(&Theme::instance(), &Theme::changed, this, [this] { _applyTheme(); });
}

void TextView::setText(const QString &text)
{
    _filler->stop();
    const qsizetype end = pieceEnd(text, 0);
    if (end >= text.size()) {
        _pending.clear();
        _next = 0;
        setPlainText(text);
    } else {
        _pending = text;
        _next = end;
        // Without its last line break: each appended piece starts a new line of its own.
        setPlainText(text.left(end - 1));
        _filler->start();
    }
    verticalScrollBar()->setValue(0);
}

void TextView::_appendPiece()
{
    if (!isFilling()) {
        return;
    }
    const qsizetype end = pieceEnd(_pending, _next);
    const bool last = end >= _pending.size();
    const qsizetype length = end - _next - (last ? 0 : 1);
    // Appending keeps the scroll position and the selection the user may have made.
    QScrollBar *bar = verticalScrollBar();
    const int at = bar->value();
    appendPlainText(_pending.mid(_next, length));
    bar->setValue(at);
    _next = end;
    if (last) {
        _pending.clear();
        _next = 0;
    } else {
        _filler->start();
    }
}

void TextView::_applyTheme()
{
    const ColorScheme &c = Theme::instance().colors();
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFont body = Theme::instance().font(TextRole::bodySmall);
    if (body.pixelSize() > 0) {
        font.setPixelSize(body.pixelSize());
    } else if (body.pointSizeF() > 0) {
        font.setPointSizeF(body.pointSizeF());
    }
    // Only a new size lays the text out again, not each frame of a colour animation.
    if (QPlainTextEdit::font() != font) {
        setFont(font);
    }
    QPalette pal = palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Base, Qt::transparent);
        pal.setColor(group, QPalette::Window, Qt::transparent);
        pal.setColor(group, QPalette::Text, c.onSurface);
        pal.setColor(group, QPalette::Highlight, withOpacity(c.primary, 0.3));
        pal.setColor(group, QPalette::HighlightedText, c.onSurface);
    }
    setPalette(pal);
    viewport()->setPalette(pal);
}
