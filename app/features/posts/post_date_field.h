#pragma once

// A read-only date (or date and time) field of the post forms: it shows the chosen value's
// label, and a press on it or on its calendar button asks the owner to pick a value. With a
// clear button (the load's delivery), the button shows while the label is not empty.

#include "ui/themed_widget.h"

class IconButton;
class TextField;

class PostDateField : public ThemedWidget
{
    Q_OBJECT
public:
    PostDateField(const QString &label, const QString &pickTooltip, QWidget *parent = nullptr);

    void setClearable(const QString &clearTooltip);
    void setLabelText(const QString &text);
    QString labelText() const;
    TextField *textField() const { return _field; }
    IconButton *pickButton() const { return _pick; }
    IconButton *clearButton() const { return _clear; }

signals:
    void pickRequested();
    void clearRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TextField *_field;
    IconButton *_pick;
    IconButton *_clear = nullptr;
};
