#include "ui/multi_line_edit.h"

#include <QMimeData>

MultiLineEdit::MultiLineEdit(QWidget *parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
}

// Every way text comes in from outside ends here: the paste keys, the selection's middle
// click, the menu and a drop.
void MultiLineEdit::insertFromMimeData(const QMimeData *source)
{
    if (!source || isReadOnly() || !source->hasText()) {
        return;
    }
    const QString text = source->text();
    if (text.isEmpty()) {
        return;
    }
    insertPlainText(text);
    ensureCursorVisible();
}
