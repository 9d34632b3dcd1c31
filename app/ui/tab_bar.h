#pragma once

// Material primary tabs: labels (with optional icons), the active one in primary with an
// indicator (3 px unless set) that slides on change. Fixed tabs share the width equally; scrollable
// tabs size to their labels and scroll horizontally (wheel, and the current tab is kept
// in view), for long tab rows such as a console's. The strip takes the focus as one control
// (the arrows change the tab): screens name it (setAccessibleName), and screen readers hear
// the current tab.

#include "ui/shaped_text.h"
#include "ui/themed_widget.h"

#include <QList>
#include <vector>

class ClockAnimation;

class TabBar : public ThemedWidget
{
    Q_OBJECT
public:
    struct Tab
    {
        QString label;
        QString icon;
    };

    explicit TabBar(QWidget *parent = nullptr);

    void setTabs(const QList<Tab> &tabs);
    void addTab(const QString &label, const QString &icon = {});
    int count() const { return int(_tabs.size()); }
    void setScrollable(bool scrollable);
    void setCurrentIndex(int index);
    int currentIndex() const { return _current; }
    QRect tabRect(int index) const;
    void setIndicatorThickness(int pixels);
    int indicatorThickness() const { return _indicatorThickness; }
    // Where the current tab's indicator was last drawn.
    QRectF indicatorRect() const { return _indicator; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // User changes and setCurrentIndex alike.
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    friend class KitAccessibility;
    int _labelAdvance(int index) const;
    int _naturalWidth(int index) const;
    int _contentWidth() const;
    int _tabAt(const QPoint &pos) const;
    void _ensureVisible(int index);
    void _setScroll(int offset);
    bool _hasIcons() const;

    QList<Tab> _tabs;
    // The labels' advances in _advancesFont (every paint and hit test reads the tabs'
    // widths), and their shaped texts.
    mutable QList<int> _advances;
    mutable QFont _advancesFont;
    std::vector<ShapedElidedText> _labelTexts;
    int _current = -1;
    bool _scrollable = false;
    int _scroll = 0;
    int _hover = -1;
    int _pressed = -1;
    int _indicatorThickness = 3;
    // Focus that came by the keyboard shows a ring around the current tab.
    QRectF _indicator;
    QRectF _indicatorFrom;
    ClockAnimation *_animation;
};
