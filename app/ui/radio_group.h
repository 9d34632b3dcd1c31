#pragma once

// A group of radio buttons with labels, stacked vertically (or in a row). One value is
// chosen; arrows move the choice. valueChanged() is emitted for user changes only.
//
//   auto *theme = new RadioGroup;
//   theme->setOptions({{"system", tr("Automatic")}, {"light", tr("Light")}, {"dark", tr("Dark")}});
//   theme->setValue("system");

#include "ui/themed_widget.h"

#include <QList>

class RadioGroup : public ThemedWidget
{
    Q_OBJECT
public:
    struct Option
    {
        QString value;
        QString label;
        bool enabled = true;
    };

    explicit RadioGroup(QWidget *parent = nullptr);

    void setOptions(const QList<Option> &options);
    const QList<Option> &options() const { return _options; }
    void setValue(const QString &value);
    QString value() const { return _value; }
    void setOrientation(Qt::Orientation orientation);

    QSize sizeHint() const override;

signals:
    void valueChanged(const QString &value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class KitAccessibility;
    QRectF _optionRect(int index) const;
    int _optionAt(const QPointF &pos) const;
    int _optionWidth(int index) const;
    void _choose(int index);

    QList<Option> _options;
    QString _value;
    Qt::Orientation _orientation = Qt::Vertical;
    int _hover = -1;
    int _pressed = -1;
};
