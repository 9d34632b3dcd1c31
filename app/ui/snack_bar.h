#pragma once

// A snack bar: a short message on the inverse surface with an optional action. Shown and
// queued by OverlayHost::showSnackBar(); the text is plain. A bar with an action is a Tab
// stop; Space or Return presses the action.

#include "ui/themed_widget.h"

#include <functional>

class SnackBar : public ThemedWidget
{
    Q_OBJECT
public:
    SnackBar(const QString &text, const QString &actionLabel, QWidget *parent = nullptr);

    QString text() const { return _text; }
    QString actionLabel() const { return _actionLabel; }
    // Presses the action (as a click on its label would).
    void triggerAction();

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void actionTriggered();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    friend class KitAccessibility;
    QRect _actionRect() const;
    QRect _textRect(int width, int height) const;
    int _actionWidth() const;

    QString _text;
    QString _actionLabel;
};
