#pragma once

// A Material menu: rows with optional icons, dividers, disabled rows, a checked row
// (the current choice of a dropdown) and a minimum width (112 px by default, at most
// 280 px unless the minimum asks for more). Shown through the window's OverlayHost: a
// press outside closes it with no answer. A menu is shown once; the overlay deletes it
// when it closes. A menu taller than the window scrolls (wheel, arrows, Page Up/Down,
// Home/End); typing the start of a row's label moves to it.
//
//   auto *menu = new PopupMenu;
//   menu->addItem("pin", tr("Pin chat"), "push_pin");
//   menu->addDivider();
//   menu->addItem("delete", tr("Delete chat"), "delete", canDelete);
//   const QString chosen = co_await menu->exec(button);   // empty: dismissed

#include "ui/themed_widget.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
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
        // A second, smaller line under the label (a dense two-line row); none when empty.
        QString subtitle;
        bool enabled = true;
        bool divider = false;
        bool destructive = false;
    };

    explicit PopupMenu(QWidget *parent = nullptr);

    void addItem(const QString &id, const QString &label, const QString &icon = {},
                 bool enabled = true);
    // A row with a second line under its label.
    void addTwoLineItem(const QString &id, const QString &label, const QString &subtitle,
                        const QString &icon = {});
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
    // The same, the menu's surface at most maxHeight high (it scrolls when taller).
    OverlayEntry *popupAt(QWidget *context, QPoint windowPos, int maxHeight);
    // Under a rectangle of the window (above it when there is more room there).
    OverlayEntry *popupBelow(QWidget *context, const QRect &windowRect);
    // popup() and wait: the chosen id, or empty when dismissed.
    QCoro::Task<QString> exec(QWidget *anchor);

    // Chooses a row as a click would (for keyboard use and tests).
    bool trigger(const QString &id);

    // Where a row lies in the menu (scrolled), and the part of it that is in view.
    QRect itemRect(const QString &id) const;
    QRect visibleItemRect(const QString &id) const;
    QString highlightedId() const;
    int scrollOffset() const { return _scroll; }
    int maximumScroll() const;
    void setScrollOffset(int offset);

    // The menu's fill: a tone above the page it opens over, in both themes.
    static QColor menuSurfaceColor();

    QSize sizeHint() const override;

signals:
    void triggered(const QString &id);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    friend class KitAccessibility;
    static constexpr int kScreenMargin = 8;

    int _rowAt(const QPoint &pos) const;
    QRect _rowRect(int index) const;
    QRect _viewRect() const;
    int _contentHeight() const;
    bool _selectable(int index) const;
    void _moveHighlight(int direction);
    void _ensureVisible(int index);
    void _typeAhead(const QString &text);

    QList<Item> _items;
    QString _checked;
    int _minWidth = 112;
    int _highlight = -1;
    int _scroll = 0;
    QString _typed;
    QElapsedTimer _typedAt;
};
