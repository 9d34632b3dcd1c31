#pragma once

// Material badge: a small error-coloured dot, or a count / short text in a pill
// ("99+" above 99). attach() pins a badge to the top-right corner of another widget
// (a navigation icon) and keeps it there when that widget moves or resizes.

#include "ui/themed_widget.h"

class Badge : public ThemedWidget
{
    Q_OBJECT
public:
    explicit Badge(QWidget *parent = nullptr);

    // The text of a count: "99+" above max, the number otherwise.
    static QString countText(int count, int max = 99);

    // A count shows as countText(count); 0 or less hides the badge unless it is a dot.
    void setCount(int count);
    int count() const { return _count; }
    void setText(const QString &text);
    QString text() const { return _text; }
    // A 6 px dot without text.
    void setDot(bool dot);
    bool isDot() const { return _dot; }

    // Creates a badge on target's top-right corner (offset into the corner).
    static Badge *attach(QWidget *target, QPoint offset = {0, 0});

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _refresh();
    void _reposition();

    int _count = 0;
    QString _text;
    bool _dot = false;
    QWidget *_target = nullptr;
    QPoint _offset;
};
