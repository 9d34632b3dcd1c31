#pragma once

// The full-height modal sheet of the document and attachment previews: a panel in the
// surface colour with rounded top corners, rising from the bottom over a dimmed window,
// with a header (close button, centred title, actions) and the caller's content below.
//
//   QCoro::Task<QVariant> sheet = showPreviewSheet(preview, this, name, {download});
//   const Outcome<QVariant> closed = co_await attempt(this, std::move(sheet));
//   if (closed.gone()) co_return;
//
// The sheet completes with the value it was closed with: none (an invalid QVariant) for
// its close button, a press on the dimmed area, a drag downwards or Escape; content closes
// it with a value through PreviewSheet::of(widget)->close(value).

#include "ui/control.h"
#include "ui/kit_clock.h"
#include "ui/themed_widget.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QVariant>

class OverlayEntry;
class ClockAnimation;
class PreviewSheetPanel;

// The round close button of the sheet's header: 44 × 44, on the highest surface container
// with a 1 px divider-coloured border and the standard "Close" tooltip.
class SheetCloseButton : public Control
{
    Q_OBJECT
public:
    static constexpr int kSize = 44;
    static constexpr int kIconPx = 24;

    explicit SheetCloseButton(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

class PreviewSheet : public ThemedWidget
{
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 76;
    static constexpr int kRadius = 30;
    static constexpr int kMinTopGap = 58;
    static constexpr int kInsetGap = 18;
    static constexpr double kScrimOpacity = 0.48;
    static constexpr double kTitlePx = 18;
    static constexpr int kCloseLeft = 24;
    static constexpr int kTitleSide = 84;
    static constexpr int kActionSlot = 40;
    static constexpr int kActionsRight = 16;
    // Sheets keep to the design system's sheet width on wide windows.
    static constexpr int kMaxWidth = 640;
    static constexpr int kEnterMs = 250;
    static constexpr int kExitMs = 200;
    // A drag further than this share of the panel, or faster than kFlingSpeed, closes.
    static constexpr double kDragCloseShare = 0.5;
    static constexpr double kFlingSpeed = 700; // px/s

    PreviewSheet(QWidget *child, const QString &title, const QList<QWidget *> &actions,
                 QWidget *parent = nullptr);

    // The sheet that shows widget (or one of its ancestors), if any.
    static PreviewSheet *of(const QWidget *widget);

    // --- Rules, in logical pixels ---
    // Distance of the panel from the window's top for a top system inset.
    static int topGapFor(int topInset) { return std::max(topInset + kInsetGap, kMinTopGap); }
    // The title's box in a header of the given width.
    static QRectF titleRect(double panelWidth, int actionCount);
    // The panel inside a window of the given size.
    static QRect panelRectFor(const QSize &window, int topInset);

    // Closes the sheet with the value (after its closing slide). Later calls do nothing.
    void close(const QVariant &value = {});
    bool isClosing() const { return _closing; }

    QString title() const { return _title; }
    QWidget *child() const { return _child; }
    QList<QWidget *> actions() const;
    QWidget *closeButton() const;
    // Where the panel rests (not moved by a drag or the slide).
    QRect panelRect() const;

    QSize sizeHint() const override;

    void attach(OverlayEntry *entry);

    // The clock the slide runs on and the drag reads to tell a fling from a pull (tests set
    // a ManualKitClock).
    void setClock(KitClock *clock);
    KitClock *clock() const { return _clock; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class PreviewSheetPanel;
    void _place();
    void _dragBy(double dy);
    void _endDrag(double velocity);
    // Slides from where the panel stands to `to` over `ms`.
    void _slideTo(double to, int ms);

    QString _title;
    QPointer<QWidget> _child;
    PreviewSheetPanel *_panel;
    QPointer<OverlayEntry> _entry;
    // The progress runs from _from to _to along the slide.
    ClockAnimation *_slide;
    double _progress = 0; // 0 hidden … 1 shown
    double _from = 0;
    double _to = 0;
    double _dragOffset = 0;
    bool _closing = false;
    bool _pressOutside = false;
    QVariant _value;
    KitClock *_clock = KitClock::system();
};

// Shows the sheet over the context's window and completes with the value it is closed
// with (see PreviewSheet). The sheet takes ownership of child and actions.
QCoro::Task<QVariant> showPreviewSheet(QWidget *child, QWidget *context, const QString &title,
                                       const QList<QWidget *> &actions = {});
