#pragma once

// Material icon buttons: standard, filled, tonal and outlined, in three sizes, optionally
// toggleable (selected state with its own icon). Give every icon button a tooltip with
// setToolTip(): it is shown by the kit's themed tooltip, as plain text.

#include "ui/control.h"

#include <optional>

class CircularProgress;

class IconButton : public Control
{
    Q_OBJECT
public:
    enum class Kind { standard, filled, tonal, outlined };
    // Box 32 / 40 / 48 px with an icon of 18 / 24 / 24 px.
    enum class Size { small, medium, large };

    explicit IconButton(const QString &icon = {}, Kind kind = Kind::standard,
                        QWidget *parent = nullptr);

    void setIcon(const QString &name);
    QString icon() const { return _icon; }
    // Icon shown while selected (defaults to the normal icon).
    void setSelectedIcon(const QString &name);
    void setKind(Kind kind);
    Kind kind() const { return _kind; }
    void setButtonSize(Size size);
    // A free icon size, the box staying 16 px larger.
    void setIconSize(int px);

    // Toggleable buttons flip `selected` on every click and emit toggled().
    void setCheckable(bool checkable);
    bool isCheckable() const { return _checkable; }
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }

    // Content colour of a standard button instead of on-surface-variant.
    void setColorRole(ColorRole role);
    void setColor(const QColor &color);

    // Spinner instead of the icon, disabled while busy.
    void setBusy(bool busy);
    bool isBusy() const { return _busy; }

    QSize sizeHint() const override;

signals:
    void toggled(bool selected);

protected:
    void activate() override;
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
    int _iconPx() const;
    int _boxPx() const;

    QString _icon;
    QString _selectedIcon;
    Kind _kind;
    Size _size = Size::medium;
    std::optional<int> _customIcon;
    bool _checkable = false;
    bool _selected = false;
    std::optional<ColorRole> _role;
    std::optional<QColor> _color;
    bool _busy = false;
    bool _enabledBeforeBusy = true;
    CircularProgress *_spinner = nullptr;
};
