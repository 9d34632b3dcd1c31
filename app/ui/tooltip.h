#pragma once

// The kit's tooltip: a small plain-text label on the inverse surface below its widget.
// Tooltip::install() (done once at start) makes every widget's toolTip() show this way,
// so tooltips never interpret server or user text as rich text.

#include "ui/themed_widget.h"

#include <QPointer>

class Tooltip : public ThemedWidget
{
    Q_OBJECT
public:
    static void install();
    static void showText(QWidget *anchor, const QString &text);
    static void hideText();
    // The tooltip on screen, or null.
    static Tooltip *current();

    QString text() const { return _text; }
    QWidget *anchor() const { return _anchor; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Tooltip(QWidget *anchor, const QString &text);
    void _place();

    QString _text;
    QPointer<QWidget> _anchor;
};
