#include "ui/scroll_area.h"

#include "ui/focus_traversal.h"
#include "ui/scroll_bar.h"

#include <QLayout>

ScrollArea::ScrollArea(QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // Not a Tab stop of its own: it draws no focus, and the keys of a focused child that the
    // child leaves (Page Up, Page Down) still scroll it.
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBar(new ScrollBar(Qt::Vertical));
    setHorizontalScrollBar(new ScrollBar(Qt::Horizontal));
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::transparent);
    pal.setColor(QPalette::Base, Qt::transparent);
    setPalette(pal);
}

void ScrollArea::setContent(QWidget *content)
{
    setWidget(content);
    content->setAutoFillBackground(false);
    _room = 0;
    updateBottomRoom();
}

void ScrollArea::updateBottomRoom()
{
    QWidget *content = widget();
    if (!content) {
        return;
    }
    const int covered = FocusTraversal::coveredMargins(viewport()).bottom();
    const QMargins margins = content->contentsMargins();
    const int own = margins.bottom() - _room;
    // A page that keeps room of its own below its content (a layout margin) needs less.
    const int laidOut = content->layout() ? content->layout()->contentsMargins().bottom() : 0;
    const int room = covered > 0 ? std::max(0, covered + FocusTraversal::kGap - own - laidOut) : 0;
    if (room != _room) {
        _room = room;
        content->setContentsMargins(margins.left(), margins.top(), margins.right(), own + room);
    }
}

void ScrollArea::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    updateBottomRoom();
}

void ScrollArea::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    updateBottomRoom();
}

bool ScrollArea::focusNextPrevChild(bool next)
{
    return QWidget::focusNextPrevChild(next);
}

#include "moc_scroll_area.cpp"
