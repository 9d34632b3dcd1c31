#pragma once

// Rounds the corners of the chat screen's frame: a layer over the whole screen, letting
// every input through, that paints the page background outside the rounded outline (so
// the columns beneath look clipped to it) and, for the board's side panel, the card's
// 1 px border.

#include "ui/themed_widget.h"

#include <QPainterPath>

class ChatFrameCorners : public ThemedWidget
{
    Q_OBJECT
public:
    // Follows `frame`'s size and stays on top of its children.
    ChatFrameCorners(QWidget *frame, int radius, bool outlined);

    void setOutlined(bool outlined);
    bool isOutlined() const { return _outlined; }
    int radius() const { return _radius; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void _applyMask();

    int _radius;
    bool _outlined;
    QPainterPath _outside; // the frame outside the rounded outline, for _outsideSize
    QSize _outsideSize;
};
