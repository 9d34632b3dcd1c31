#pragma once

// The Material buttons: filled, tonal, outlined, text and elevated, with an optional
// leading icon and a busy state. While busy the button shows a spinner in place of its
// icon and is disabled, so a request it started cannot be sent twice; setBusy(false)
// restores the enabled state it had before.
//
//   auto *save = new Button(tr("Save"), Button::Kind::filled);
//   save->setIcon("save");
//   connect(save, &Button::clicked, this, [=] { save->setBusy(true); ... });

#include "ui/control.h"

class CircularProgress;

class Button : public Control
{
    Q_OBJECT
public:
    enum class Kind { filled, tonal, outlined, text, elevated };

    explicit Button(const QString &text = {}, Kind kind = Kind::filled, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return _text; }
    // A Material icon name shown before the text; empty for none.
    void setIcon(const QString &name);
    QString icon() const { return _icon; }
    void setKind(Kind kind);
    Kind kind() const { return _kind; }
    // Uses the error colours (destructive actions).
    void setDestructive(bool destructive);
    // 32 px high instead of 40.
    void setDense(bool dense);
    // A fill and a content colour of the caller's instead of the theme's (a filled button
    // in a campaign's colour); an invalid colour keeps the theme's. Disabled looks stay.
    void setCustomColors(const QColor &container, const QColor &content);

    void setBusy(bool busy);
    bool isBusy() const { return _busy; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void themeChanged() override;

private:
    struct Colors
    {
        QColor container;
        QColor content;
        QColor border;
    };
    Colors _colors() const;
    int _padStart() const;
    int _padEnd() const;
    bool _hasLeading() const { return !_icon.isEmpty() || _busy; }
    void _placeSpinner();

    QString _text;
    QString _icon;
    Kind _kind;
    bool _destructive = false;
    bool _dense = false;
    bool _busy = false;
    QColor _customContainer;
    QColor _customContent;
    bool _enabledBeforeBusy = true;
    CircularProgress *_spinner = nullptr;
};
