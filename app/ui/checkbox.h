#pragma once

// Material checkbox (18 px box in a 40 px target) with an optional label to its right;
// the label is plain text and part of the click target. toggled() is for user changes.

#include "ui/control.h"

class Checkbox : public Control
{
    Q_OBJECT
public:
    explicit Checkbox(const QString &label = {}, QWidget *parent = nullptr);

    void setChecked(bool checked);
    bool isChecked() const { return _checked; }
    void setLabel(const QString &label);
    QString label() const { return _label; }
    // Error colours (an unmet required box).
    void setError(bool error);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return !_label.isEmpty(); }
    int heightForWidth(int width) const override;

signals:
    void toggled(bool checked);

protected:
    void activate() override;
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF _labelRect(int width) const;

    bool _checked = false;
    bool _error = false;
    QString _label;
};
