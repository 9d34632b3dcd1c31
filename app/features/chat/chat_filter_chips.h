#pragma once

// The horizontally scrolling strip of filter chips above the conversation list: one choice
// chip per filter key, a scroll bar along the bottom edge, and, while the pointer is over
// the strip, round buttons at the edges that scroll it by 140 px when there is more to see
// on that side.

#include "ui/control.h"

#include <QList>
#include <QPointer>

class KitClock;
class Chip;
class ClockAnimation;
class ScrollArea;

// A round 28 px button in the primary colour with a soft shadow and a chevron.
class ChatFilterScrollButton : public Control
{
    Q_OBJECT
public:
    static constexpr int kDiameter = 28;
    static constexpr int kShadowMargin = 4;

    explicit ChatFilterScrollButton(const QString &icon, QWidget *parent = nullptr);
    QString icon() const { return _icon; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _icon;
};

class ChatFilterChips : public ThemedWidget
{
    Q_OBJECT
public:
    static constexpr int kScrollStep = 140;
    static constexpr int kScrollMs = 220;
    static constexpr int kButtonSize = 28;

    explicit ChatFilterChips(QWidget *parent = nullptr);

    void setSelectedKey(const QString &key);
    QString selectedKey() const { return _selectedKey; }
    // The clock of the scroll animation (tests pass a manual one).
    void setAnimationClock(KitClock *clock);

    Chip *chip(const QString &key) const;
    ChatFilterScrollButton *backButton() const { return _back; }
    ChatFilterScrollButton *forwardButton() const { return _forward; }
    bool isHovering() const { return _hovering; }
    bool canScrollBack() const { return _canScrollBack; }
    bool canScrollForward() const { return _canScrollForward; }
    int scrollOffset() const;
    int maximumScrollOffset() const;
    // Scrolls by a step (negative: back), animated, clamped to the range.
    void scrollBy(int delta);

    QSize sizeHint() const override;

signals:
    // A chip was tapped (also the one already selected).
    void selected(const QString &key);

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _retranslate();
    void _updateScrollButtons();
    void _placeButtons();

    QString _selectedKey = QStringLiteral("all");
    ScrollArea *_area;
    QList<Chip *> _chips;
    ChatFilterScrollButton *_back;
    ChatFilterScrollButton *_forward;
    ClockAnimation *_animation;
    int _animationFrom = 0;
    int _animationTo = 0;
    bool _hovering = false;
    bool _canScrollBack = false;
    bool _canScrollForward = false;
};
