#pragma once

// A thin themed scroll bar (8 px): a rounded handle on a clear track that darkens while
// hovered or dragged. Behaves as a QScrollBar in every other way.

#include <QScrollBar>

class ScrollBar : public QScrollBar
{
    Q_OBJECT
public:
    explicit ScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool _hover = false;
};
