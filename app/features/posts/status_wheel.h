#pragma once

// The narrow screen's status wheel: the filter entries on a wheel 260 px high with rows of
// 56 px, the centred row magnified on a rounded band. The wheel commits the entry it
// settles on: after a wheel turn, a drag or the arrow keys it rests for kSettleMs and then
// closes with that entry's value when it differs from the one it opened on. A click on a
// row moves there and settles at once.
//
//   const QString chosen = co_await StatusWheel::pick(this, options, selectedValue);

#include "features/posts/my_posts_rules.h"
#include "ui/kit_clock.h"
#include "ui/themed_widget.h"

#include <QCoro/QCoroTask>

class StatusWheel : public ThemedWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 260;
    static constexpr int kRowHeight = 56;
    static constexpr int kSettleMs = 350;

    StatusWheel(QList<StatusFilterOption> options, const QString &selected,
                QWidget *parent = nullptr);

    void setClock(KitClock *clock) { _settle.setClock(clock); }
    // The entry in the centre now.
    int centredIndex() const;
    QString centredValue() const;
    // Moves the wheel by whole rows (a wheel notch, an arrow key) and waits to settle.
    void turn(int rows);
    // Puts a row in the centre and settles at once (a click on it).
    void chooseRow(int index);

    // Shows the wheel over context's window; the chosen value, or none when dismissed or
    // when it settled where it started.
    static QCoro::Task<std::optional<QString>> pick(QWidget *context,
                                                    QList<StatusFilterOption> options,
                                                    QString selected, KitClock *clock = nullptr);

    QSize sizeHint() const override;

signals:
    void settled(const QString &value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void _setOffset(double rows);
    void _waitToSettle();
    void _settleNow();

    QList<StatusFilterOption> _options;
    int _initial = 0;
    double _offset = 0; // the centred row, in rows (fractional while dragged)
    KitTimer _settle{this};
    bool _dragging = false;
    bool _moved = false;
    double _pressY = 0;
    double _pressOffset = 0;
    int _wheelRemainder = 0;
};
