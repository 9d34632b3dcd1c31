#pragma once

// A QScrollArea without a frame, with a clear viewport (the page behind shows) and the
// kit's scroll bars; the content widget is resized to the width.
//
// Tab only moves the focus: FocusTraversal scrolls to it, clear of what floats over the
// view. Where a floating widget (the narrow window's bar) lies over the area's bottom, the
// content keeps room below its end, so that its last control can be scrolled above it.

#include <QScrollArea>

class ScrollArea : public QScrollArea
{
    Q_OBJECT
public:
    explicit ScrollArea(QWidget *parent = nullptr);

    // setWidget() for a clear content widget (QScrollArea turns its background filling
    // on; this turns it off again).
    void setContent(QWidget *content);

    // Measures again what floats over the view's bottom and keeps room for it below the
    // content (at least as much as the content's own bottom margin leaves).
    void updateBottomRoom();

protected:
    // QScrollArea's own scrolling stops at the view's edge, under a floating bar.
    bool focusNextPrevChild(bool next) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    int _room = 0; // the bottom contents margin this area gave its content
};
