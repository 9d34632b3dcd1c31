#pragma once

// The narrow window's page switch: the new page slides in from the side over the old one
// (direction +1 from the right, -1 from the left) with a soft shadow on its leading edge,
// while the old page moves a little the other way and dims.
//
// The incoming page is the live widget, moved a step on every tick of the animation
// clock. A page that leaves is kept as a picture of itself until its way out has ended;
// the widget itself is deleted at once, so that its state is gone as the section's is.
// A switch during a switch starts the next one at once: the page that was coming in leaves
// from where it stood, and earlier pictures finish leaving.

#include "ui/themed_widget.h"

#include <QPixmap>
#include <QPointer>
#include <vector>

class KitClock;
class ClockAnimation;

class MobilePageTransition : public ThemedWidget
{
    Q_OBJECT
public:
    static constexpr int kInMs = 320;
    static constexpr int kOutMs = 260;
    static constexpr double kOutShift = 0.22;
    static constexpr double kOutOpacity = 0.82;
    static constexpr double kShadowOpacity = 0.20;
    static constexpr int kShadowDx = 14;
    static constexpr int kShadowBlur = 28;

    explicit MobilePageTransition(QWidget *parent = nullptr);
    ~MobilePageTransition() override;

    void setAnimationClock(KitClock *clock);
    void setTimings(int inMs, int outMs);

    // Shows `page` (taking ownership). With `animated` and a page already shown, the
    // switch slides in `direction`; otherwise the page simply replaces the old one.
    void setPage(QWidget *page, int direction, bool animated = true);
    // Gives the current page back without deleting it (it moves to another layout), and
    // drops every running switch.
    QWidget *takePage();
    QWidget *page() const { return _page; }

    bool isAnimating() const;
    int direction() const { return _direction; }
    // The eased value of the incoming page (1 when it rests) and how many old pages are
    // still on their way out.
    double incomingValue() const;
    int leavingCount() const { return int(_leaving.size()); }
    // Where the leaving page of index i (0 = oldest) is drawn and with which opacity.
    double leavingOffset(int index) const;
    double leavingOpacity(int index) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Leaving
    {
        QPixmap picture;
        ClockAnimation *animation; // a child of the transition
    };
    void _clearLeaving();
    void _placePage();
    void _step();

    KitClock *_clock = nullptr;
    int _inMs = kInMs;
    int _outMs = kOutMs;
    QPointer<QWidget> _page;
    ClockAnimation *_incoming;
    std::vector<Leaving> _leaving;
    int _direction = 1;
};
