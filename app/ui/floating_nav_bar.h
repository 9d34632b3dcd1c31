#pragma once

// A floating bottom navigation bar: items of equal width in a 68 px bar with round
// corners, laid over the page and drawn on a blur of the page behind it.
//
// The bar renders its backdrop widget (the page below it, a sibling) into a picture and
// blurs it. The picture is rendered and blurred again only when the page under the bar
// has repainted (or the bar moved or resized), never for the bar's own changes (its
// animations, hover, badges). Its shadow is a separate sibling just below it that takes no
// input, so the page around the bar stays usable.
//
//   auto *bar = new FloatingNavBar(page);
//   bar->setBackdrop(content);                   // content: a sibling below the bar
//   auto *chats = bar->addItem("mobile-nav-chats", "chat_bubble", tr("Chats"));
//   chats->setSelected(true);

#include "ui/control.h"

#include <QImage>
#include <QPointer>
#include <QRegion>

class KitClock;
class Badge;
class ClockAnimation;
class QHBoxLayout;
class QPainter;

class FloatingNavItem : public Control
{
    Q_OBJECT
public:
    static constexpr int kPillHeight = 30;
    static constexpr int kPillSelectedWidth = 44;
    static constexpr int kPillWidth = 34;
    static constexpr int kPillRadius = 18;
    static constexpr int kIconPx = 22;
    static constexpr int kLabelPx = 11;
    static constexpr int kLabelGap = 3;
    static constexpr int kPadV = 7;
    static constexpr int kPadH = 3;
    static constexpr int kTapRadius = 22;
    static constexpr int kPillMs = 220;
    static constexpr int kLabelMs = 180;

    FloatingNavItem(const QString &icon, const QString &label, KitClock *clock,
                    QWidget *parent = nullptr);

    QString icon() const { return _icon; }
    QString label() const { return _label; }
    void setLabel(const QString &label);

    // Animates the pill (over kPillMs) and the label style (over kLabelMs).
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    void setTimings(int pillMs, int labelMs);
    void setAnimationClock(KitClock *clock);

    // A count badge on the pill's corner, "99+" above 99; 0 or less hides it.
    void setBadgeCount(int count);
    int badgeCount() const { return _badgeCount; }
    Badge *badge() const { return _badge; }

    // The state of the two animations, 0 (not selected) … 1 (selected).
    double pillValue() const;
    double labelValue() const;
    // The pill's box in the item's coordinates, at its current width.
    QRectF pillRect() const;
    QColor labelColor() const;
    int labelWeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The item needs a repaint of its own (an animation step): not a backdrop change.
    void ownRepaint(const QRect &itemRect);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void _placeBadge();
    void _repaint();

    QString _icon;
    QString _label;
    bool _selected = false;
    int _badgeCount = 0;
    ClockAnimation *_pill;
    ClockAnimation *_labelStyle;
    Badge *_badge = nullptr;
};

class FloatingNavBar : public ThemedWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 68;
    static constexpr int kSideMargin = 12;
    static constexpr int kBottomMargin = 8;
    static constexpr int kRadius = 26;
    static constexpr double kBlurSigma = 22;
    static constexpr int kShadowOffsetY = 10;
    static constexpr int kShadowBlur = 26;

    explicit FloatingNavBar(QWidget *parent);

    // The sibling widget that lies under the bar (the page); not owned.
    void setBackdrop(QWidget *backdrop);
    QWidget *backdrop() const { return _backdrop; }
    void setAnimationClock(KitClock *clock);
    void setTimings(int pillMs, int labelMs);

    // Adds an item whose objectName is `key`.
    FloatingNavItem *addItem(const QString &key, const QString &icon, const QString &label);
    QList<FloatingNavItem *> items() const;
    FloatingNavItem *item(const QString &key) const;

    // The height the bar keeps free at the bottom of its parent.
    static int occupiedHeight() { return kHeight + kBottomMargin; }
    // The room a page in a narrow window keeps free below its lowest control (a floating
    // button, the end of a list), so that the bar never covers it.
    static int clearance() { return occupiedHeight() + 28; }

    // How often the backdrop was rendered and blurred (for tests and benchmarks).
    int backdropRenders() const { return _renders; }
    // Forgets the backdrop picture, so the next paint renders it again.
    void invalidateBackdrop();

    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void _place();
    void _renderBackdrop();
    void _ownUpdate(const QRect &rect);
    void _paintShadow(QPainter &painter, QPoint barOrigin) const;
    friend class FloatingNavShadow;

    QHBoxLayout *_row;
    QPointer<QWidget> _backdrop;
    KitClock *_clock = nullptr;
    int _pillMs = FloatingNavItem::kPillMs;
    int _labelMs = FloatingNavItem::kLabelMs;
    QImage _plain;
    QImage _blurred;
    QWidget *_shadow;
    bool _backdropValid = false;
    QRegion _ownDirty;
    int _renders = 0;
};
