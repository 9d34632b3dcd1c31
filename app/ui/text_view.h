#pragma once

// A read-only, selectable view of a long plain text (a downloaded document). It lays out only
// the lines in view, so a text of megabytes is set once and scrolls at the cost of a screen
// of lines, where a label lays out the whole text on every size change.

#include <QPlainTextEdit>

class TextView : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TextView(QWidget *parent = nullptr);

    // Replaces the text; the view starts at its top.
    void setText(const QString &text);

private:
    void _applyTheme();
};
