#pragma once

// The narrow screen's status wheel: the filter entries on a wheel 260 px high with rows of
// 56 px, the centred row magnified on a rounded band. The wheel commits as soon as its
// centred entry is another than the one it opened on (a wheel notch, an arrow key, a drag
// past half a row, a click on a row): the panel closes with that entry's value.
//
// It lies on a panel over a barrier of black at 34 %, centred 28 px from the window's
// sides, with rounded corners and a blurred, translucent background; the panel fades in
// while growing from 96 % to its full size. A press outside it closes it with nothing.
//
//   const std::optional<QString> chosen = co_await StatusWheel::pick(this, options, value);
//
// Assistive technologies read it as a list named for what it chooses, an entry per option,
// the centred one selected; pressing an entry centres it.

#include "features/posts/my_posts_rules.h"
#include "ui/kit_accessibility.h"
#include "ui/themed_widget.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <optional>

class KitClock;
class ClockAnimation;

class StatusWheel : public ThemedWidget, public AccessibleParts
{
    Q_OBJECT
public:
    static constexpr int kHeight = 260;
    static constexpr int kRowHeight = 56;

    StatusWheel(QList<StatusFilterOption> options, const QString &selected,
                QWidget *parent = nullptr);

    // The entry in the centre now.
    int centredIndex() const;
    QString centredValue() const;
    // Moves the wheel by whole rows (a wheel notch, an arrow key).
    void turn(int rows);
    // Puts a row in the centre (a click on it).
    void chooseRow(int index);

    // Shows the wheel over context's window; the chosen value, or none when dismissed. The
    // panel's opening runs on `clock` (the system's when null).
    static QCoro::Task<std::optional<QString>> pick(QWidget *context,
                                                    QList<StatusFilterOption> options,
                                                    QString selected, KitClock *clock = nullptr);

    QSize sizeHint() const override;

    QAccessible::Role partsRole() const override { return QAccessible::List; }
    int partCount() const override { return int(_options.size()); }
    QString partName(int index) const override { return _options.at(index).label; }
    QAccessible::Role partRole(int) const override { return QAccessible::ListItem; }
    QAccessible::State partState(int index) const override;
    QRect partRect(int index) const override;
    void activatePart(int index) override { chooseRow(index); }

signals:
    // Once, for the first entry other than the one it opened on.
    void changed(const QString &value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void _setOffset(double rows);
    // Where the row lies while the wheel stands at its offset now.
    QRectF _rowRect(int index) const;

    QList<StatusFilterOption> _options;
    int _initial = 0;
    int _announced = 0; // the centred entry assistive technologies were last told of
    double _offset = 0; // the centred row, in rows (fractional while dragged)
    bool _committed = false;
    bool _dragging = false;
    bool _moved = false;
    double _pressY = 0;
    double _pressOffset = 0;
    int _wheelRemainder = 0;
};

// What the wheel lies on: the whole window, the barrier drawn over it and the panel in
// its middle.
class StatusWheelPanel : public ThemedWidget
{
    Q_OBJECT
public:
    static constexpr double kBarrierOpacity = 0.34;
    static constexpr int kSideMargin = 28;
    static constexpr int kRadius = 28;
    static constexpr int kPadding = 12;
    static constexpr double kStartScale = 0.96;
    static constexpr int kOpenMs = 220;

    // `backdrop`: the window as it looked when the panel opened, blurred behind the panel.
    StatusWheelPanel(StatusWheel *wheel, QImage backdrop, KitClock *clock = nullptr,
                     QWidget *parent = nullptr);

    StatusWheel *wheel() const { return _wheel; }
    // Where the panel lies at full size, and its size now (0.96 … 1 while it opens).
    QRect panelRect() const;
    double scale() const;
    double opacity() const;
    bool isOpening() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void _place();
    void _blurBackdrop();

    StatusWheel *_wheel;
    ClockAnimation *_open;
    QImage _backdrop;
    QImage _blurred; // the backdrop under the panel, blurred, at the panel's full size
};
