/*
 * Slides a live page in while pictures of earlier pages move out and fade. One animation drives
 * the incoming page, and each picture has its own, running from 1 down to 0. Every tick goes
 * through _step(), which drops finished pictures, moves the page and asks for a repaint. Offsets
 * and opacities are worked out from the animations' current values when needed, so a resize during
 * a switch needs no extra bookkeeping.
 */
#include "shared/mobile_page_transition.h"

#include "ui/backdrop_blur.h"
#include "ui/clock_animation.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

MobilePageTransition::MobilePageTransition(QWidget *parent)
    : ThemedWidget(parent),
      _incoming(new ClockAnimation(nullptr, kInMs, Easing::easeOutCubic, this))
{
    // At 1 the page rests in place, so a first page appears without a slide.
    _incoming->jumpTo(1);
    connect(_incoming, &ClockAnimation::valueChanged, this, &MobilePageTransition::_step);
}

MobilePageTransition::~MobilePageTransition() = default;

void MobilePageTransition::setAnimationClock(KitClock *clock)
{
    // Kept for the pictures of later switches; those already leaving change clock below.
    _clock = clock;
    _incoming->setClock(clock);
    for (Leaving &leaving : _leaving) {
        leaving.animation->setClock(clock);
    }
}

void MobilePageTransition::setTimings(int inMs, int outMs)
{
    _inMs = inMs;
    // Applies to pages that leave from now on; pictures already on their way keep their duration.
    _outMs = outMs;
    _incoming->setDuration(inMs);
}

void MobilePageTransition::setPage(QWidget *page, int direction, bool animated)
{
    // Zero counts as +1, so the offsets always have a side to go to.
    _direction = direction < 0 ? -1 : 1;
    QWidget *old = _page;
    if (old && animated && width() > 0) {
        // The page on screen leaves as a picture, from the value it has reached; a
        // reverse runs backwards from there at the pace of the full way out.
        Leaving leaving;
        // The picture has to be taken before the old page is deleted below.
        leaving.picture = old->grab();
        leaving.animation = new ClockAnimation(_clock, _outMs, Easing::easeInCubic, this);
        leaving.animation->jumpTo(_incoming->progress());
        connect(leaving.animation, &ClockAnimation::valueChanged, this,
                &MobilePageTransition::_step);
        leaving.animation->animateTo(0);
        _leaving.push_back(std::move(leaving));
    }
    delete old;
    _page = page;
    if (page) {
        page->setParent(this);
        page->show();
        page->raise();
    }
    if (old && animated && width() > 0) {
        _incoming->start();
    } else {
        _incoming->jumpTo(1);
        _clearLeaving();
    }
    // Gives the new page its size and starting place without waiting for the first tick.
    _placePage();
    update();
}

QWidget *MobilePageTransition::takePage()
{
    QWidget *page = _page;
    // Cleared first, so that no step can move the page while it is being handed over.
    _page = nullptr;
    _clearLeaving();
    _incoming->jumpTo(1);
    if (page) {
        page->hide();
        // Without a parent the page belongs to the caller, who must place or delete it.
        page->setParent(nullptr);
    }
    update();
    return page;
}

bool MobilePageTransition::isAnimating() const
{
    // Either side can end last, depending on the timings set.
    return _incoming->isRunning() || !_leaving.empty();
}

double MobilePageTransition::incomingValue() const
{
    return _incoming->value();
}

double MobilePageTransition::leavingOffset(int index) const
{
    const double v = _leaving.at(size_t(index)).animation->value();
    // At width 400 and direction +1 the picture goes from 0 (v = 1) to -88 (v = 0). The index must
    // be below leavingCount().
    return -kOutShift * _direction * width() * (1 - v);
}

double MobilePageTransition::leavingOpacity(int index) const
{
    const double v = _leaving.at(size_t(index)).animation->value();
    // Falls from 1 to 0.82; halfway, at v = 0.5, it is 0.91.
    return kOutOpacity + (1 - kOutOpacity) * v;
}

void MobilePageTransition::_clearLeaving()
{
    for (Leaving &leaving : _leaving) {
        leaving.animation->deleteLater();
    }
    _leaving.clear();
}

void MobilePageTransition::_step()
{
    // Pictures whose way out has ended are dropped; their animation may be the one
    // emitting now, so it goes later.
    for (auto it = _leaving.begin(); it != _leaving.end();) {
        if (it->animation->isRunning()) {
            ++it;
            continue;
        }
        // Disconnected because the animation lives on until the event loop deletes it.
        it->animation->disconnect(this);
        it->animation->deleteLater();
        it = _leaving.erase(it);
    }
    _placePage();
    update();
}

void MobilePageTransition::_placePage()
{
    if (!_page) {
        return;
    }
    // At width 400, direction +1 and value 0.875 the page stands at x = 50; with -1 it stands at
    // -50.
    const int dx = int(std::lround(_direction * width() * (1 - _incoming->value())));
    _page->setGeometry(dx, 0, width(), height());
}

void MobilePageTransition::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    _placePage();
}

void MobilePageTransition::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setClipRegion(event->region());
    // The background goes first, since the dimmed pictures let it show through.
    p.fillRect(rect(), theme().data().scaffoldBackground);
    // Oldest first, so later pages lie on top. The live page is a child widget and paints itself
    // above them all.
    for (int i = 0; i < int(_leaving.size()); ++i) {
        p.setOpacity(leavingOpacity(i));
        p.drawPixmap(QPointF(leavingOffset(i), 0), _leaving[size_t(i)].picture);
    }
    p.setOpacity(1);
    if (_page && _incoming->isRunning()) {
        // The incoming page's shadow shows only beside it; the page covers the rest.
        const QRect pageRect = _page->geometry();
        p.setClipRegion(event->region() - QRegion(pageRect));
        BackdropBlur::paintShadow(p, QRectF(pageRect), 0, withOpacity(Qt::black, kShadowOpacity),
                                  QPointF(-kShadowDx * _direction, 0), kShadowBlur);
    }
}

#include "moc_mobile_page_transition.cpp"
