#pragma once

// The two small parts of My posts that move: the pager that holds the two lists side by
// side (a swipe or selectPage moves it; a pull down at a list's top asks for a refresh)
// and the narrow layout's floating Loads/Vehicles switch.

#include "ui/control.h"
#include "ui/themed_widget.h"

#include <QPointer>

class ClockAnimation;
class VirtualList;

class PostsPager : public ThemedWidget
{
    Q_OBJECT
public:
    static constexpr int kSlideMs = 260;
    static constexpr int kPullDistance = 80;

    explicit PostsPager(QWidget *parent = nullptr);
    ~PostsPager() override;

    // The pages, in order; the pager owns them. `lists` are where a pull may start.
    void setPages(QWidget *first, QWidget *second, VirtualList *firstList, VirtualList *secondList);
    int currentPage() const { return _current; }
    // Moves to a page (sliding when animated); emits nothing.
    void selectPage(int index, bool animated = true);
    bool isSliding() const;

signals:
    // A swipe ended on another page.
    void pageChanged(int index);
    void pullRefreshRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _place();
    VirtualList *_currentList() const;

    QWidget *_pages[2] = {nullptr, nullptr};
    VirtualList *_lists[2] = {nullptr, nullptr};
    int _current = 0;
    double _offset = 0; // in pages
    // The offset runs from _slideFrom to _slideTo along the slide.
    ClockAnimation *_slide;
    double _slideFrom = 0;
    double _slideTo = 0;
    enum class Gesture { none, pending, swipe, pull };
    Gesture _gesture = Gesture::none;
    QPointF _pressGlobal;
    double _pressOffset = 0;
    int _wheelPull = 0;
};

// One item of the switch, a choice of two named by its label: what the keyboard and
// assistive technologies reach.
class PostsKindPillItem : public Control
{
    Q_OBJECT
    Q_PROPERTY(bool checked READ isChecked)
public:
    PostsKindPillItem(const QString &icon, QWidget *parent);
    bool isChecked() const { return _current; }
    void setLabel(const QString &label);
    void setCurrent(bool current);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _icon;
    QString _label;
    bool _current = false;
};

class PostsKindPill : public ThemedWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 42;
    static constexpr int kHighlightMs = 180;

    explicit PostsKindPill(QWidget *parent = nullptr);

    void setLabels(const QString &loads, const QString &vehicles);
    void setCurrent(int index);
    int current() const { return _current; }
    PostsKindPillItem *item(int index) const { return _items[index]; }

    QSize sizeHint() const override;

signals:
    void selected(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _layoutItems();

    PostsKindPillItem *_items[2];
    QString _labels[2];
    int _current = 0;
    double _highlight = 0; // 0 on the first item … 1 on the second
    // The highlight runs from _from to _to along the animation.
    ClockAnimation *_animation;
    double _from = 0;
    double _to = 0;
};
