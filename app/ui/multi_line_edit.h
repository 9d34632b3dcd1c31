#pragma once

// The editor of the kit's multi-line fields: a QTextEdit that takes plain text only, and from
// a paste only the plain text it offers, if any.
//
// Under X, a clipboard that nobody owns (nothing copied yet, or the program that copied has
// quit) still answers with mime data, only with no format at all, and Qt 6.4's text edit
// reads the first format of that empty list: Ctrl+V, Shift+Insert, a middle click or the
// menu's Paste ended the program. It also pastes a markdown form offered first as formatted
// text, dropping its marks.
//
// Without Q_OBJECT on purpose: to Qt and to assistive technology it is a QTextEdit.

#include <QTextEdit>

class MultiLineEdit : public QTextEdit
{
public:
    explicit MultiLineEdit(QWidget *parent = nullptr);

protected:
    void insertFromMimeData(const QMimeData *source) override;
};
