/*
 * Paints a company's cover from whatever state the picture loader is in at that moment.
 * setCompany() hands the loader a URL, the loader's changed signal asks for a repaint, and
 * paintEvent() then draws the loaded picture, the generated one or nothing. The widget keeps no
 * copy of the loading state, so the two can't drift apart. The static helpers work out rectangles
 * and draw without needing a widget.
 */
#include "shared/generated_cover.h"

#include "shared/brand.h"
#include "shared/network_image.h"
#include "ui/icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr double kGradientStartOpacity = 0.85;
constexpr double kLorrySize = 68;
} // namespace

GeneratedCover::GeneratedCover(const Company &company, QWidget *parent)
    : ThemedWidget(parent), _picture(new NetworkImage(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Presses on the cover go to the widget beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(_picture, &NetworkImage::changed, this, qOverload<>(&QWidget::update));
    setCompany(company);
}

void GeneratedCover::setCompany(const Company &company)
{
    _company = company;
    _picture->setUrl(pictureUrl());
    // The generated picture depends on the name as well, so a new company repaints even when the
    // URL stays the same.
    update();
}

bool GeneratedCover::showsGenerated() const
{
    return _picture->showsFallback();
}

bool GeneratedCover::showsPicture() const
{
    return _picture->status() == NetworkImage::Status::loaded;
}

QRectF GeneratedCover::pictureRect(const QSizeF &picture, const QRectF &rect)
{
    QSizeF size = picture;
    // One side being too large is enough to shrink both: 800 × 400 in 390 × 180 becomes 360 × 180,
    // placed at x = 15. A smaller picture keeps its size.
    if (size.width() > rect.width() || size.height() > rect.height()) {
        size.scale(rect.size(), Qt::KeepAspectRatio);
    }
    return {rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2,
            size.width(), size.height()};
}

QRectF GeneratedCover::filledRect(const QSizeF &picture, const QRectF &rect)
{
    // An empty size has no proportions to keep.
    if (picture.isEmpty()) {
        return rect;
    }
    // The result can reach outside the rect: 800 × 400 over 390 × 180 becomes 390 × 195 from y =
    // -7.5, so the caller has to clip.
    const QSizeF size = picture.scaled(rect.size(), Qt::KeepAspectRatioByExpanding);
    return {rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2,
            size.width(), size.height()};
}

void GeneratedCover::setFillsSpace(bool fills)
{
    _fills = fills;
    update();
}

void GeneratedCover::paintGenerated(QPainter &painter, const QRectF &rect, const QString &name)
{
    // The painter belongs to the caller; its clip, pen and brush come back at restore().
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(rect);

    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0, withOpacity(Brand::seedColor(name), kGradientStartOpacity));
    gradient.setColorAt(1, QColor::fromRgba(Brand::kGreen));
    painter.fillRect(rect, gradient);

    painter.setPen(Qt::NoPen);
    // A light circle reaching out over the top right corner...
    painter.setBrush(withOpacity(Qt::white, 0.10));
    painter.drawEllipse(QRectF(rect.right() + 38 - 132, rect.top() - 28, 132, 132));
    // ...and a dark one over the bottom left corner.
    painter.setBrush(withOpacity(Qt::black, 0.12));
    painter.drawEllipse(QRectF(rect.left() - 24, rect.bottom() + 42 - 150, 150, 150));

    // The lorry in outline: the glyph's own edge, stroked inside the glyph.
    const QRectF lorry(rect.right() - 22 - kLorrySize, rect.bottom() - 18 - kLorrySize, kLorrySize,
                       kLorrySize);
    const QFont font = Icon::font(int(kLorrySize));
    QPainterPath glyph;
    // The text's baseline is at the origin, so the ink lies off centre until it is moved by its
    // bounds.
    glyph.addText(0, 0, font, QStringLiteral("local_shipping"));
    const QRectF bounds = glyph.boundingRect();
    if (!bounds.isEmpty()) {
        // The glyph's em box is kLorrySize high; centre its ink in the icon box.
        glyph.translate(lorry.center() - bounds.center());
        // Intersecting keeps the clip to the rect in force as well.
        painter.setClipPath(glyph, Qt::IntersectClip);
        painter.setBrush(Qt::NoBrush);
        // The clip cuts off the outer half of the stroke, hence the last doubling: a pen of about
        // 11.3 leaves about 5.7 visible.
        painter.setPen(QPen(withOpacity(Qt::white, 0.50), kLorrySize / 24.0 * 2 * 2));
        painter.drawPath(glyph);
    }
    painter.restore();
}

void GeneratedCover::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRectF area(rect());
    if (showsPicture()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QImage &image = _picture->image();
        p.setClipRect(area);
        p.drawImage(_fills ? filledRect(image.size(), area) : pictureRect(image.size(), area),
                    image);
    } else if (showsGenerated()) {
        paintGenerated(p, area, _company.companyName);
    }
    // While the picture loads nothing shows.
}

#include "moc_generated_cover.cpp"
