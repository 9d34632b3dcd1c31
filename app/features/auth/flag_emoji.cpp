/*
 * Paints one emoji string centred in a fixed-size widget that lets mouse events through to its
 * parent.
 */
#include "features/auth/flag_emoji.h"

#include "ui/fonts.h"

#include <QPainter>

FlagEmoji::FlagEmoji(int pixelSize, QWidget *parent) : QWidget(parent), _pixelSize(pixelSize)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FlagEmoji::setFlag(const QString &emoji)
{
    if (emoji == _flag) {
        return;
    }
    _flag = emoji;
    setAccessibleName(emoji);
    update();
}

QFont FlagEmoji::_font() const
{
    QFont font(Fonts::emojiFamily());
    font.setPixelSize(_pixelSize);
    return font;
}

// A size of 18 gives 23 by 22, as 23.4 and 22.5 are cut down. The flag text plays no part, so
// setFlag() needs a repaint but no updateGeometry().
QSize FlagEmoji::sizeHint() const
{
    // Flags are a little wider than high; the emoji font draws them in a square cell.
    return QSize(int(_pixelSize * 1.3), int(_pixelSize * 1.25));
}

void FlagEmoji::paintEvent(QPaintEvent *)
{
    if (_flag.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setFont(_font());
    painter.drawText(rect(), Qt::AlignCenter, _flag);
}

#include "moc_flag_emoji.cpp"
