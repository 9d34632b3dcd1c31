#pragma once

// What the two-pane chat screen shows beside the list while no conversation is open: the
// product's name for the web, an invitation to pick a chat, and the privacy note.

#include "ui/surface.h"

class TextLabel;

class ChatEmptyState : public Surface
{
    Q_OBJECT
public:
    explicit ChatEmptyState(QWidget *parent = nullptr);
    void retranslate();

    QString titleText() const;
    QString messageText() const;
    QString privacyText() const;

private:
    TextLabel *_title;
    TextLabel *_message;
    TextLabel *_privacy;
};
