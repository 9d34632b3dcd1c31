#pragma once

// One numbered instruction of the QR card: the number in a primary-container circle,
// then the text filling the rest of the row.

#include "ui/themed_widget.h"

class TextLabel;

class LoginStep : public ThemedWidget
{
    Q_OBJECT
public:
    static constexpr int kRadius = 13;

    LoginStep(int number, const QString &text, QWidget *parent = nullptr);

    int number() const { return _number; }
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int _number;
    TextLabel *_text;
};
