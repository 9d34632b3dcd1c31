#pragma once

// One row of the message list: the bubble (reply quote, text or the deleted mark, the
// attachment tile, the message type for a message with nothing else, "Edited", the local
// star and note chips), the reaction chips under it, the react and actions buttons beside
// it, and in selection mode a check box at the start. Own messages sit on the right with
// their buttons on the left; other messages on the left with their buttons on the right.
//
// The row is bound again for every message it shows (the list recycles rows); what the
// user picks goes out through the signals, bound to the row's message.

#include "core/models/chat_models.h"
#include "features/chat/message_rules.h"
#include "ui/themed_widget.h"

class AttachmentTile;
class Checkbox;
class IconButton;
class QBoxLayout;
class QHBoxLayout;
class TextLabel;
class BubbleBox;
class ChipRow;
class QuoteView;

// What a row is bound with besides the message.
struct BubbleState
{
    bool isMine = false;
    bool isStarred = false;
    bool isSelected = false;
    bool selectionMode = false;
    QString note;
    bool canEdit = false;   // the own message may still be edited
    bool canReport = false; // the list reports, and the message is another user's
};

class MessageBubble : public ThemedWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxBubbleWidth = 310;
    static constexpr int kButtonSize = 28;
    static constexpr int kSelectionColumn = 38;

    explicit MessageBubble(QWidget *parent = nullptr);

    void bind(const ChatMessage &message, const BubbleState &state);

    const ChatMessage &message() const { return _message; }
    const BubbleState &state() const { return _state; }
    const MessageRules::BubbleContent &content() const { return _content; }
    AttachmentTile *attachmentTile() const { return _tile; }
    IconButton *reactButton() const;
    IconButton *actionsButton() const;
    Checkbox *selectBox() const { return _check; }
    // The bubble's box, in row coordinates.
    QRect bubbleGeometry() const;

    // The menu of the actions button and the reaction picker, opened as a press does.
    void openActions();
    void openReactionPicker();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    // "reply", "copy", "forward", "pin", "star", "edit", "note", "select", "report",
    // "delete".
    void actionChosen(const QString &action, const ChatMessage &message);
    void reactionChosen(const ChatMessage &message, const QString &reaction);
    void selectToggled(const ChatMessage &message);
    void previewRequested(const ChatMessage &message);
    void downloadRequested(const ChatMessage &message);

protected:
    void themeChanged() override;

private:
    void _applyColors();

    ChatMessage _message;
    BubbleState _state;
    MessageRules::BubbleContent _content;

    QHBoxLayout *_row;
    QWidget *_checkColumn;
    Checkbox *_check;
    QWidget *_leftButtons;
    QWidget *_rightButtons;
    IconButton *_reactLeft;
    IconButton *_actionsLeft;
    IconButton *_reactRight;
    IconButton *_actionsRight;
    QWidget *_column;
    BubbleBox *_box;
    QuoteView *_quote;
    QWidget *_deletedRow;
    TextLabel *_deleted;
    TextLabel *_text;
    QWidget *_tileGap;
    AttachmentTile *_tile;
    TextLabel *_type;
    TextLabel *_edited;
    ChipRow *_marks;
    ChipRow *_reactions;
};

// The reaction picker's one entry: the five reactions and a plus button in one row. A tap
// on a reaction closes the popup with it; the plus button closes it with nothing.
class ReactionPicker : public ThemedWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 54;
    explicit ReactionPicker(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _choose(const QString &reaction);
};
