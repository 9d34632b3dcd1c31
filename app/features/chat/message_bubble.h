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
#include "features/chat/painted_text.h"
#include "ui/themed_widget.h"

#include <memory>

class AttachmentTile;
class Checkbox;
class IconButton;
class WrappedLayout;
class WrappedText;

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

    bool operator==(const BubbleState &) const = default;
};

// The bubble lays out and paints its box, quote, texts and chips itself; only what takes
// input is a widget of its own: the two buttons, the check box and the attachment tile.
// The text becomes a selectable label once the pointer comes over the bubble.
class MessageBubble : public ThemedWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxBubbleWidth = 310;
    static constexpr int kButtonSize = 28;
    static constexpr int kSelectionColumn = 38;

    explicit MessageBubble(QWidget *parent = nullptr);

    void bind(const ChatMessage &message, const BubbleState &state);
    // As bind, with the record the list holds: binding the very record again with the same
    // state, language and fonts changes nothing and is skipped.
    void bind(const SharedRecord<ChatMessage> &message, const BubbleState &state);
    // How often a bind laid the row out again (for the benchmark's checks).
    quint64 bindCount() const { return _binds; }

    const ChatMessage &message() const { return *_message; }
    const BubbleState &state() const { return _state; }
    const MessageRules::BubbleContent &content() const { return _content; }
    // The tile of a message with an attachment, the check box in selection mode (null before
    // the row first showed one).
    AttachmentTile *attachmentTile() const { return _tile; }
    IconButton *reactButton() const { return _react; }
    IconButton *actionsButton() const { return _actions; }
    Checkbox *selectBox() const { return _check; }
    // The bubble's box, in row coordinates.
    QRect bubbleGeometry() const;

    // The menu of the actions button and the reaction picker, opened as a press does.
    void openActions();
    // Whether the own message may still be edited, asked when the menu opens.
    void setEditCheck(std::function<bool(const ChatMessage &)> check)
    {
        _editCheck = std::move(check);
    }
    void openReactionPicker();

    QSize sizeHint() const override;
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
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    bool event(QEvent *event) override;

private:
    // Where everything goes in a row of a given width.
    struct Geometry
    {
        int width = -1;
        int height = 0;
        QRect check;
        QRect box;
        QRect quote;
        QRect deletedIcon;
        QRect deletedText;
        QRect text;
        QRect tile;
        QRect type;
        QRect edited;
        QRect marks;
        QRect reactions;
        QRect react;
        QRect actions;
    };
    // The widths the contents ask for, worked out once per bind and font.
    struct Natural
    {
        bool valid = false;
        int boxWidth = 0;
        int deletedHeight = 0;
        int typeWidth = 0;
        int typeHeight = 0;
        int editedHeight = 0;
        int marksWidth = 0;
        int reactionsWidth = 0;
    };
    struct Chip
    {
        QString icon;
        QString text;
        int width = 0; // measured with the natural widths
    };
    enum class ChipStyle { reaction, meta };

    const Natural &_natural() const;
    const Geometry &_geometry(int width) const;
    void _placeChildren();
    void _makeCheck();
    void _makeTile();
    void _invalidate();
    void _showSelectableText();
    QColor _textColor() const;
    QFont _textFont() const;
    // The text laid out for a width (kept while it serves that width).
    const WrappedLayout &_textLayout(int width) const;
    QFont _italicFont() const;
    QFont _editedFont() const;
    QFont _chipFont(ChipStyle style) const;
    // Measures the chips (each one's width) and returns the width of the row of them.
    int _measureChips(QList<Chip> &chips, ChipStyle style) const;
    void _paintChips(QPainter &p, const QRect &r, const QList<Chip> &chips, ChipStyle style,
                     int rowWidth, bool alignRight);
    void _paintQuote(QPainter &p, const QRect &r);

    SharedRecord<ChatMessage> _message;
    BubbleState _state;
    std::function<bool(const ChatMessage &)> _editCheck;
    // What the last bind was made with besides the message and its state.
    const void *_boundLocalizations = nullptr;
    QFont _boundFont;
    quint64 _binds = 0;
    MessageRules::BubbleContent _content;
    mutable QList<Chip> _marks;
    mutable QList<Chip> _reactions;
    // The texts as last painted, laid out.
    PaintedTexts _texts;
    mutable Natural _naturalCache;
    mutable Geometry _geometryCache;

    Checkbox *_check = nullptr;
    IconButton *_react;
    IconButton *_actions;
    AttachmentTile *_tile = nullptr;
    mutable std::shared_ptr<const WrappedLayout> _laidOut;
    // Made when the pointer first comes over the bubble, so that its text can be selected.
    WrappedText *_selectable = nullptr;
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
