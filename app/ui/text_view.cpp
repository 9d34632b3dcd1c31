#include "ui/text_view.h"

#include "ui/theme.h"

#include <QFontDatabase>
#include <QScrollBar>

TextView::TextView(QWidget *parent) : QPlainTextEdit(parent)
{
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
    setPlainText(text);
    verticalScrollBar()->setValue(0);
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
