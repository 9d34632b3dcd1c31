#pragma once

// A QScrollArea without a frame, with a clear viewport (the page behind shows) and the
// kit's scroll bars; the content widget is resized to the width.

#include <QScrollArea>

class ScrollArea : public QScrollArea
{
    Q_OBJECT
public:
    explicit ScrollArea(QWidget *parent = nullptr);

    // setWidget() for a clear content widget (QScrollArea turns its background filling
    // on; this turns it off again).
    void setContent(QWidget *content);
};
