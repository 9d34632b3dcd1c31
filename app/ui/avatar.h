#pragma once

// A round avatar of a given radius: a picture (cropped to the circle), else initials or
// an icon on a background colour. Colours default to primary container / on-primary
// container; a screen whose design fixes the colours sets them.

#include "ui/themed_widget.h"

#include <QPixmap>
#include <optional>

class Avatar : public ThemedWidget
{
    Q_OBJECT
public:
    explicit Avatar(int radius = 20, QWidget *parent = nullptr);

    void setRadius(int radius);
    int radius() const { return _radius; }
    void setInitials(const QString &initials);
    QString initials() const { return _initials; }
    void setIcon(const QString &name);
    // A null pixmap shows the initials or icon again.
    void setImage(const QPixmap &image);
    bool hasImage() const { return !_image.isNull(); }
    const QPixmap &image() const { return _image; }
    void setBackground(const QColor &color);
    void setForeground(const QColor &color);
    // Initials font size as a share of the radius (default 0.8) and weight.
    void setInitialsStyle(double sizeOfRadius, int weight);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int _radius;
    QString _initials;
    QString _icon;
    QPixmap _image;
    // The circle with initials or icon, as last painted, and what it was painted from.
    struct RenderedKey
    {
        double diameter = 0;
        qreal dpr = 0;
        QRgb background = 0;
        QRgb foreground = 0;
        QString initials;
        QString icon;
        double initialsScale = 0;
        int initialsWeight = 0;
        bool operator==(const RenderedKey &) const = default;
    };
    QPixmap _rendered;
    RenderedKey _renderedKey;
    std::optional<QColor> _background;
    std::optional<QColor> _foreground;
    double _initialsScale = 0.8;
    int _initialsWeight = QFont::DemiBold;
};
