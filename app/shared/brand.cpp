#include "shared/brand.h"

#include "shared/asset_folder.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

namespace {
// The accent of the mark (the brand's amber).
constexpr QRgb kMarkAmber = AppColors::kBrandAmber;
} // namespace

namespace Brand {

QString initials(const QString &name)
{
    QString result;
    int words = 0;
    qsizetype i = 0;
    const qsizetype n = name.size();
    while (i < n && words < 2) {
        while (i < n && name.at(i).isSpace()) {
            ++i;
        }
        if (i >= n) {
            break;
        }
        // The whole first code point: both halves of a surrogate pair.
        const qsizetype len =
            (name.at(i).isHighSurrogate() && i + 1 < n && name.at(i + 1).isLowSurrogate()) ? 2 : 1;
        result += name.mid(i, len).toUpper();
        ++words;
        while (i < n && !name.at(i).isSpace()) {
            ++i;
        }
    }
    return words == 0 ? QStringLiteral("VX") : result;
}

QColor seedColor(const QString &name)
{
    quint64 sum = 0;
    for (const QChar c : name) {
        sum += c.unicode();
    }
    return QColor::fromRgba(kSeedColors[sum % kSeedColors.size()]);
}

} // namespace Brand

VarnelLogo::VarnelLogo(bool compact, QWidget *parent) : ThemedWidget(parent), _compact(compact)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

const QImage &VarnelLogo::asset()
{
    static const QImage image = [] {
        // Read as the PNG it is: a reader left to find the format itself loads every
        // image plugin of the system first, which took a large part of the first frame.
        QImageReader reader(AssetFolder::path(kAssetName), "png");
        reader.setAutoDetectImageFormat(false);
        return reader.read();
    }();
    return image;
}

bool VarnelLogo::assetAvailable()
{
    return !asset().isNull();
}

void VarnelLogo::paintMark(QPainter &painter, const QRectF &rect)
{
    const double s = std::min(rect.width(), rect.height());
    const QRectF box(rect.center().x() - s / 2, rect.center().y() - s / 2, s, s);
    auto at = [&](double x, double y) { return QPointF(box.left() + x * s, box.top() + y * s); };

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // Tile: the brand green with a lighter band rising to the right, like a road ahead.
    QPainterPath tile;
    tile.addRoundedRect(box, s * 0.24, s * 0.24);
    painter.fillPath(tile, QColor::fromRgba(Brand::kGreen));
    painter.setClipPath(tile);
    QPainterPath band;
    band.moveTo(at(0.0, 0.80));
    band.lineTo(at(1.0, 0.42));
    band.lineTo(at(1.0, 0.62));
    band.lineTo(at(0.0, 1.00));
    band.closeSubpath();
    painter.fillPath(band, QColor::fromRgba(Brand::kSeedColors[0]));

    // The V: two strokes of unequal weight meeting low in the tile.
    QPainterPath v;
    v.moveTo(at(0.20, 0.22));
    v.lineTo(at(0.37, 0.22));
    v.lineTo(at(0.51, 0.60));
    v.lineTo(at(0.65, 0.22));
    v.lineTo(at(0.80, 0.22));
    v.lineTo(at(0.59, 0.78));
    v.lineTo(at(0.43, 0.78));
    v.closeSubpath();
    painter.fillPath(v, Qt::white);

    // The amber dot above the right arm: the load on its way.
    const double r = s * 0.068;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(kMarkAmber));
    painter.drawEllipse(at(0.745, 0.125), r, r);
    painter.restore();
}

void VarnelLogo::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box((width() - kSize) / 2.0, (height() - kSize) / 2.0, kSize, kSize);
    const QImage &image = asset();
    if (image.isNull()) {
        paintMark(p, box);
        return;
    }
    // Contain: the whole picture inside the box, proportions kept.
    QSizeF size = image.size();
    size.scale(box.size(), Qt::KeepAspectRatio);
    const QRectF target(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2,
                        size.width(), size.height());
    p.drawImage(target, image);
}

#include "moc_brand.cpp"
