#pragma once

// Material chips, 32 px high:
//  - assist: an action with a leading icon (clicked());
//  - filter: toggles on click, shows a check mark while selected (toggled());
//  - choice: one of a set; a click selects it (a selected choice stays selected);
//  - input: an entered value with a trailing remove button (removed()).

#include "ui/control.h"

class Chip : public Control
{
    Q_OBJECT
public:
    enum class Kind { assist, filter, choice, input };

    explicit Chip(const QString &label = {}, Kind kind = Kind::assist, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    QString label() const { return _label; }
    void setIcon(const QString &name);
    QString icon() const { return _icon; }
    Kind kind() const { return _kind; }
    // Whether a press does anything: an assist chip nobody listens to is a status label.
    bool acts() const;
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    // Input chips: whether the remove button shows (default true).
    void setRemovable(bool removable);

    QSize sizeHint() const override;

signals:
    void toggled(bool selected);
    void removed();

protected:
    void activate() override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRectF _removeRect() const;
    bool _showsLeading() const;

    QString _label;
    QString _icon;
    Kind _kind;
    bool _selected = false;
    bool _removable = true;
    bool _releaseOnRemove = false;
};
