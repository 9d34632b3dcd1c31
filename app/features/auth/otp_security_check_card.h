#pragma once

// The notice that the server asks for a browser security check before it sends another
// code: a box tinted with the primary colour, a verified-user icon, the text and a button
// that opens the check's page ("Open"), or "Waiting..." while the page is open.

#include "ui/themed_widget.h"

class Button;
class TextLabel;

class OtpSecurityCheckCard : public ThemedWidget
{
    Q_OBJECT
public:
    explicit OtpSecurityCheckCard(QWidget *parent = nullptr);

    // `waiting`: the page was opened and the result is awaited; `busy`: a sign-in action
    // of the store runs (Open is disabled meanwhile).
    void setState(bool waiting, bool busy);
    Button *button() const { return _button; }

signals:
    void openRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TextLabel *_text;
    Button *_button;
};
