/*
 * Blurs images by repeated box averaging and uses that to paint soft shadows. blurred shrinks the
 * image for larger blurs, runs three horizontal and vertical pass pairs, and scales the result
 * back. paintShadow converts its blur radius to a sigma, draws the shape with room for the blur
 * around it, and keeps the blurred image in a cache shared by its callers.
 */
#include "ui/backdrop_blur.h"

#include "ui/paint.h"

#include <QCache>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <vector>

namespace BackdropBlur {

namespace {

// One box pass of width 2r+1 along rows (horizontal) or columns, edges clamped, on
// premultiplied ARGB32.
void boxPass(QImage &img, int r, bool horizontal)
{
    if (r <= 0) {
        return;
    }
    const int w = img.width();
    const int h = img.height();
    const int lines = horizontal ? h : w;
    const int len = horizontal ? w : h;
    const int div = 2 * r + 1;
    // The pass writes in place, so it reads from this copy; otherwise the window would pick up
    // pixels already averaged.
    std::vector<quint32> line(static_cast<size_t>(len));
    const qsizetype stride = img.bytesPerLine() / 4;
    auto *base = reinterpret_cast<quint32 *>(img.bits());
    for (int l = 0; l < lines; ++l) {
        quint32 *p = horizontal ? base + l * stride : base + l;
        const qsizetype step = horizontal ? 1 : stride;
        for (int i = 0; i < len; ++i) {
            line[size_t(i)] = p[i * step];
        }
        quint32 sa = 0, sr = 0, sg = 0, sb = 0;
        // A sign of -1 becomes the largest quint32, and the wrapping multiply and add then amount
        // to a subtraction.
        auto add = [&](quint32 c, int sign) {
            sa += quint32(sign) * (c >> 24);
            sr += quint32(sign) * ((c >> 16) & 0xff);
            sg += quint32(sign) * ((c >> 8) & 0xff);
            sb += quint32(sign) * (c & 0xff);
        };
        auto at = [&](int i) { return line[size_t(std::clamp(i, 0, len - 1))]; };
        for (int i = -r; i <= r; ++i) {
            add(at(i), 1);
        }
        // The sums slide by one pixel per step, so the cost does not grow with r. For r = 1 and
        // values 0, 30, 60 the sums are 30, 90, 150, giving 10, 30, 50.
        for (int i = 0; i < len; ++i) {
            p[i * step] = ((sa / div) << 24) | ((sr / div) << 16) | ((sg / div) << 8) | (sb / div);
            add(at(i - r), -1);
            add(at(i + r + 1), 1);
        }
    }
}

} // namespace

double sigmaForBlurRadius(double blurRadius)
{
    return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0;
}

QImage blurred(const QImage &source, double sigma)
{
    if (source.isNull() || sigma <= 0.3) {
        return source;
    }
    // Work on a copy reduced so that the remaining blur is about three pixels.
    const int scale = std::clamp(int(sigma / 3), 1, 8);
    const QSize small(std::max(1, (source.width() + scale - 1) / scale),
                      std::max(1, (source.height() + scale - 1) / scale));
    // boxPass needs this 32-bit format. When the source already has it, the data is shared until
    // bits() detaches it, so the source stays unchanged.
    QImage work =
        (scale == 1 ? source
                    : source.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation))
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const double s = sigma / scale;
    // Three box passes of this width have the Gaussian's variance.
    const int r = std::max(1, int(std::lround((std::sqrt(4 * s * s + 1) - 1) / 2)));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(work, r, true);
        boxPass(work, r, false);
    }
    if (scale == 1) {
        return work;
    }
    QImage out = work.scaled(source.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    out.setDevicePixelRatio(source.devicePixelRatio());
    return out;
}

void paintShadow(QPainter &painter, const QRectF &rect, double radius, const QColor &color,
                 QPointF offset, double blurRadius)
{
    if (rect.isEmpty() || color.alpha() == 0) {
        return;
    }
    const double sigma = sigmaForBlurRadius(blurRadius);
    // Three sigmas on each side leave the blur room to fade out: blur 28 gives sigma 16.67 and a
    // margin of 50.
    const int margin = int(std::ceil(sigma * 3));
    const QSize size(int(std::ceil(rect.width())), int(std::ceil(rect.height())));
    // Position and offset are left out, so a shadow that merely moves reuses its image.
    const QString key = QStringLiteral("%1x%2/%3/%4/%5")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(radius)
                            .arg(blurRadius)
                            .arg(color.rgba(), 0, 16);
    static QCache<QString, QImage> cache(16);
    QImage *shape = cache.object(key);
    if (!shape) {
        QImage img(size + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            // The inner scope ends the painter before blurred reads the image.
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.fillPath(
                Paint::roundedRect(QRectF(margin, margin, size.width(), size.height()), radius),
                color);
        }
        shape = new QImage(blurred(img, sigma));
        // The cache takes ownership and drops the least recently used of its 16 entries when full,
        // so the pointer must not be kept beyond this call.
        cache.insert(key, shape);
    }
    painter.drawImage(rect.topLeft() + offset - QPointF(margin, margin), *shape);
}

} // namespace BackdropBlur
