#pragma once

// Material segmented button: a row of two to five segments, single choice by default
// (setMultiSelect for several). A selected segment shows a check mark in place of its
// icon. It takes the focus as one control (the arrows move between the segments, Space
// chooses): screens name it (setAccessibleName), and screen readers hear the segment the
// focus is on and whether it is chosen.
//
//   auto *mode = new SegmentedButton;
//   mode->setSegments({{"loads", tr("Loads"), "inventory_2"}, {"vehicles", tr("Vehicles"),
//   "local_shipping"}}); mode->setValue("loads"); connect(mode, &SegmentedButton::valueChanged,
//   this, &Board::setMode);

#include "ui/themed_widget.h"

#include <QList>
#include <QStringList>

class SegmentedButton : public ThemedWidget
{
    Q_OBJECT
public:
    struct Segment
    {
        QString value;
        QString label;
        QString icon;
        bool enabled = true;
    };

    explicit SegmentedButton(QWidget *parent = nullptr);

    void setSegments(const QList<Segment> &segments);
    const QList<Segment> &segments() const { return _segments; }
    void setMultiSelect(bool multi);
    // Whether the last selected segment may be deselected (default: no).
    void setEmptySelectionAllowed(bool allowed);
    void setShowSelectedIcon(bool show);

    // Single choice: the selected value (empty when none).
    void setValue(const QString &value);
    QString value() const;
    void setSelection(const QStringList &values);
    QStringList selection() const { return _selected; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // Emitted for user changes only.
    void selectionChanged(const QStringList &values);
    void valueChanged(const QString &value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    friend class KitAccessibility;
    int _segmentAt(const QPoint &pos) const;
    QRectF _segmentRect(int index) const;
    void _toggle(int index);

    QList<Segment> _segments;
    QStringList _selected;
    bool _multi = false;
    bool _emptyAllowed = false;
    bool _showSelectedIcon = true;
    int _hover = -1;
    int _pressed = -1;
    int _focus = 0;
    // Focus that came by the keyboard shows a ring around the segment it is on.
};
