#pragma once

// Icons of the Material Icons font, named by ligature ("search", "arrow_back",
// "local_shipping"). The static helpers draw an icon anywhere; the Icon widget shows one
// in a layout and follows the theme.

#include "ui/themed_widget.h"

#include <QIcon>
#include <QPixmap>
#include <optional>

class QPainter;

class Icon : public ThemedWidget
{
    Q_OBJECT
public:
    explicit Icon(const QString &name = {}, int size = 24,
                  ColorRole role = ColorRole::onSurfaceVariant, QWidget *parent = nullptr);

    void setName(const QString &name);
    QString name() const { return _name; }
    void setIconSize(int size);
    int iconSize() const { return _size; }
    void setColorRole(ColorRole role);
    // A fixed colour instead of a role (for the places that give one).
    void setColor(const QColor &color);

    QSize sizeHint() const override;

    // The icon font at a pixel size (not text-scaled: icons keep their size).
    static QFont font(int pixelSize);
    // Draws the icon centred in rect, its glyph as large as the smaller side.
    static void paint(QPainter &painter, const QRectF &rect, const QString &name,
                      const QColor &color);
    static QPixmap pixmap(const QString &name, int size, const QColor &color,
                          qreal devicePixelRatio = 1.0);
    static QIcon icon(const QString &name, const QColor &color, int size = 24);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _name;
    int _size;
    ColorRole _role;
    std::optional<QColor> _color;
};
