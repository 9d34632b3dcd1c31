#pragma once

// Pull to refresh over a scrolling list: a drag downwards that starts while the list shows
// its top and is let go at least kPullDistance further down, or the mouse wheel turned
// up three notches at the top (the desktop's way to pull), asks for a refresh. The list
// itself does not move; the screen shows its own loading state.
//
//   auto *pull = PullToRefresh::attach(scrollArea);
//   connect(pull, &PullToRefresh::refreshRequested, this, [this] { load(); });

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <functional>

class QAbstractScrollArea;
class QWidget;
class VirtualList;

class PullToRefresh : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPullDistance = 80;
    // A move shorter than this is still a click.
    static constexpr int kSlop = 16;
    static constexpr int kWheelNotches = 3;

    // Watches presses over `area` and everything in it, and the wheel events that reach
    // `wheelTarget` (the area itself by default; a scroll area's viewport); `atTop` tells
    // whether the list shows its first line. Owned by `area`.
    PullToRefresh(QWidget *area, std::function<bool()> atTop, QWidget *wheelTarget = nullptr);
    ~PullToRefresh() override;

    static PullToRefresh *attach(QAbstractScrollArea *list);
    static PullToRefresh *attach(VirtualList *list);

    // A drag that has passed the slop downwards from the top, until it is let go.
    bool isPulling() const { return _gesture == Gesture::pull; }

signals:
    void refreshRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Gesture { none, pending, pull };

    QPointer<QWidget> _area;
    QPointer<QWidget> _wheelTarget;
    std::function<bool()> _atTop;
    Gesture _gesture = Gesture::none;
    QPointF _pressGlobal;
    int _wheelPull = 0;
};
