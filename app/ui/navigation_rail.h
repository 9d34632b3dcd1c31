#pragma once

// A slim vertical navigation rail: icon buttons whose labels are their tooltips, thin
// dividers, a flexible space, and any widget of the caller's (a logo, an avatar), on a
// fixed background with white content. The caller sets the selected button; a button
// reports its press through clicked().
//
//   auto *rail = new NavigationRail(72);
//   rail->setColors(light, dark);
//   auto *chats = rail->addButton("chats", "chat_bubble", tr("Chats"));
//   rail->addDivider();
//   rail->addStretch();
//   chats->setSelected(true);

#include "ui/control.h"

#include <QColor>

class Badge;
class QVBoxLayout;

// 44 × 36 with corner radius 8 and 2 px above and below; a 22 px icon, white when
// selected (on white at 16 %), white at 70 % otherwise.
class NavigationRailButton : public Control
{
    Q_OBJECT
public:
    static constexpr int kWidth = 44;
    static constexpr int kHeight = 36;
    static constexpr int kPadding = 2;
    static constexpr int kIconPx = 22;

    NavigationRailButton(const QString &icon, const QString &label, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    // Whether the button shows a page (and so can be the selected one) or only acts, as a
    // button that opens a dialog does. True unless set.
    void setShowsPage(bool showsPage) { _showsPage = showsPage; }
    bool showsPage() const { return _showsPage; }
    QString icon() const { return _icon; }
    QString label() const { return toolTip(); }
    // The tooltip, and the name a screen reader says.
    void setLabel(const QString &label)
    {
        setToolTip(label);
        setAccessibleName(label);
    }

    // A count badge on the button's corner, the count in decimal; 0 or less hides it.
    void setBadgeCount(int count);
    Badge *badge() const { return _badge; }

    QSize sizeHint() const override { return {kWidth, kHeight + 2 * kPadding}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _icon;
    bool _selected = false;
    bool _showsPage = true;
    Badge *_badge = nullptr;
};

class NavigationRail : public ThemedWidget
{
    Q_OBJECT
public:
    explicit NavigationRail(int width = 72, QWidget *parent = nullptr);

    // The background in the light and in the dark theme.
    void setColors(const QColor &light, const QColor &dark);

    // Adds a button whose objectName is `key`.
    NavigationRailButton *addButton(const QString &key, const QString &icon, const QString &label);
    // White at 24 %, 14 px in from each side, 4 px above and below.
    void addDivider();
    void addStretch();
    void addSpacing(int px);
    // A widget of the caller's, centred.
    void addWidget(QWidget *widget);

    QList<NavigationRailButton *> buttons() const;
    NavigationRailButton *button(const QString &key) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *_layout;
    QColor _light = Theme::instance().lightTheme().app.rail;
    QColor _dark = Theme::instance().darkTheme().app.rail;
};
