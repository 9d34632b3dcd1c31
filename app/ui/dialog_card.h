#pragma once

// The content of a standard dialog: optional icon, a title, a plain-text message or any
// body widget, and a row of actions at the end. When the window is too low for it all,
// the message and the body scroll between the title and the actions. Show it with
// OverlayHost::showDialog(card); a tap outside answers nothing, like Cancel.
//
//   auto *card = new DialogCard(tr("Delete chat?"));
//   card->setMessage(tr("This removes the chat for you."));
//   card->addCancelAction(tr("Cancel"));
//   card->addAction(tr("Delete"), Button::Kind::filled, true)->setDestructive(true);
//   const QVariant answer = co_await OverlayHost::of(this)->showDialog(card)->result();
//
// or simply: if (co_await DialogCard::confirm(this, title, text, tr("Delete"), tr("Cancel"), true))

#include "ui/button.h"
#include "ui/themed_widget.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariant>

class QHBoxLayout;
class QVBoxLayout;
class TextLabel;
class Icon;
class DialogBodyScroll;

class DialogCard : public ThemedWidget
{
    Q_OBJECT
public:
    explicit DialogCard(const QString &title = {}, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setIcon(const QString &name);
    void setMessage(const QString &message);
    // A body widget below the message (form fields, a list); the card owns it.
    void setBody(QWidget *body);
    QWidget *body() const { return _body; }
    // A widget under the body that stays when the body is replaced (an error line).
    void addBelowBody(QWidget *widget);
    // Scrolls the body so that this widget of it shows whole (as far as the view is tall).
    void revealInBody(QWidget *widget);

    // An action that closes the dialog with `answer` when pressed.
    Button *addAction(const QString &label, Button::Kind kind, const QVariant &answer);
    // An action that closes the dialog with no answer.
    Button *addCancelAction(const QString &label);
    // A button in the action row that does not close the dialog (the caller handles it,
    // e.g. a Save that first sends a request).
    Button *addButton(const QString &label, Button::Kind kind = Button::Kind::filled);

    // Closes the dialog this card is shown in.
    void close(const QVariant &answer = {});
    // What Return in one of its single-line fields does: presses the primary action (the
    // last filled button that is enabled), if there is one.
    virtual void pressPrimaryAction();

    // A card this wide (the window permitting) instead of the width its content asks for,
    // which the card keeps within 312 … 560 px.
    void setPreferredWidth(int width);
    int preferredWidth() const { return _width; }
    // A card whose body is this wide, its padding added.
    void setContentWidth(int width);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    static QCoro::Task<bool> confirm(QWidget *context, const QString &title, const QString &message,
                                     const QString &confirmLabel, const QString &cancelLabel,
                                     bool destructive = false);
    static QCoro::Task<void> inform(QWidget *context, const QString &title, const QString &message,
                                    const QString &okLabel);

private:
    friend class KitAccessibility;
    QVBoxLayout *_layout;
    Icon *_icon;
    TextLabel *_title;
    TextLabel *_message;
    QWidget *_body = nullptr;
    DialogBodyScroll *_scroll;
    QVBoxLayout *_bodyLayout;
    QHBoxLayout *_actions;
    QList<QPointer<Button>> _buttons;
    int _width = 0;
};
