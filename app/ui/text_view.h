#pragma once

// A read-only, selectable view of a long plain text (a downloaded document). It lays out only
// the lines in view, so a text of megabytes is set once and scrolls at the cost of a screen
// of lines, where a label lays out the whole text on every size change.

#include <QPlainTextEdit>
#include <QString>

class QTimer;

class TextView : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TextView(QWidget *parent = nullptr);

    // Replaces the text; the view starts at its top. A long text shows its first part at
    // once and takes the rest in pieces on the next turns of the event loop, so that the
    // view appears without waiting for the whole document to be built.
    void setText(const QString &text);
    // Pieces of the last text are still to come.
    bool isFilling() const { return _next < _pending.size(); }

private:
    void _applyTheme();
    void _appendPiece();

    QString _pending;
    qsizetype _next = 0;
    QTimer *_filler;
};
