#pragma once

// A Material menu: rows with optional icons, dividers, disabled rows, a checked row
// (the current choice of a dropdown) and a minimum width (112 px by default, at most
// 280 px unless the minimum asks for more). Shown through the window's OverlayHost: a
// press outside closes it with no answer. A menu is shown once; the overlay deletes it
// when it closes.
//
//   auto *menu = new PopupMenu;
//   menu->addItem("pin", tr("Pin chat"), "push_pin");
//   menu->addDivider();
//   menu->addItem("delete", tr("Delete chat"), "delete", canDelete);
//   const QString chosen = co_await menu->exec(button);   // empty: dismissed

#include "ui/themed_widget.h"

#include <QCoro/QCoroTask>
#include <QList>

class OverlayEntry;

class PopupMenu : public ThemedWidget
{
    Q_OBJECT
public:
    struct Item
    {
        QString id;
        QString label;
        QString icon;
        bool enabled = true;
        bool divider = false;
        bool destructive = false;
    };

    explicit PopupMenu(QWidget *parent = nullptr);

    void addItem(const QString &id, const QString &label, const QString &icon = {},
                 bool enabled = true);
    void addDivider();
    void setItems(const QList<Item> &items);
    const QList<Item> &items() const { return _items; }
    void setMinimumMenuWidth(int px);
    // The row shown as chosen (tinted, with a check when it has no icon).
    void setCheckedId(const QString &id);

    // Shows the menu under anchor (above it when there is no room below), its left edge
    // at the anchor's. The entry's answer is the chosen id.
    OverlayEntry *popup(QWidget *anchor);
    // Shows the menu with its top-left at a point of anchor's window.
    OverlayEntry *popupAt(QWidget *context, QPoint windowPos);
    // popup() and wait: the chosen id, or empty when dismissed.
    QCoro::Task<QString> exec(QWidget *anchor);

    // Chooses a row as a click would (for keyboard use and tests).
    bool trigger(const QString &id);

    QSize sizeHint() const override;

signals:
    void triggered(const QString &id);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int _rowAt(const QPoint &pos) const;
    QRect _rowRect(int index) const;
    bool _selectable(int index) const;
    void _moveHighlight(int direction);

    QList<Item> _items;
    QString _checked;
    int _minWidth = 112;
    int _highlight = -1;
};
