/*
 * Encodes bytes into a square grid of modules and paints that grid as an image. encode copies
 * libqrencode's result into the object's own byte array, isDark reads it with bounds checks, and
 * paintModules draws it in merged horizontal runs. render chains these steps for a text payload,
 * then draws the logo on top, which must come last to cover the modules.
 */
#include "features/auth/qr_code.h"

#include "shared/brand.h"

#include <QPainter>
#include <cmath>
#include <qrencode.h>

namespace {

QRecLevel toQrencode(QrCode::Level level)
{
    switch (level) {
    case QrCode::Level::L:
        return QR_ECLEVEL_L;
    case QrCode::Level::M:
        return QR_ECLEVEL_M;
    case QrCode::Level::Q:
        return QR_ECLEVEL_Q;
    case QrCode::Level::H:
        return QR_ECLEVEL_H;
    }
    return QR_ECLEVEL_Q;
}

} // namespace

std::optional<QrCode> QrCode::encode(const QByteArray &data, Level level)
{
    // encodeData takes the bytes as they are (a text may hold any character, even NUL).
    QRcode *code = QRcode_encodeData(int(data.size()),
                                     reinterpret_cast<const unsigned char *>(data.constData()), 0,
                                     toQrencode(level));
    // libqrencode returns null for empty data as well as for data that is too long.
    if (!code) {
        return std::nullopt;
    }
    QrCode out;
    out._size = code->width;
    out._version = code->version;
    out._level = level;
    out._modules.resize(qsizetype(code->width) * code->width);
    for (int i = 0; i < code->width * code->width; ++i) {
        // Only the lowest bit holds the colour; libqrencode uses the others to mark what the
        // module is for.
        out._modules[i] = char(code->data[i] & 1);
    }
    QRcode_free(code);
    return out;
}

bool QrCode::isDark(int x, int y) const
{
    // Anything outside the grid counts as light, so callers may probe past the edges.
    if (x < 0 || y < 0 || x >= _size || y >= _size) {
        return false;
    }
    return _modules.at(qsizetype(y) * _size + x) != 0;
}

void QrCode::paintModules(QPainter &painter, const QRectF &area, const QColor &color) const
{
    if (_size == 0) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // Module edges rounded to device pixels: every module keeps its place and the next
    // one starts where it ends.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const qreal step = area.width() / _size;
    // Both sides of a module come from the same rounding, so widths vary but no gap opens. With a
    // 210 px area from 10, 33 modules and ratio 1, the step is about 6.36 and the edges fall at
    // 10, 16 and 23: one module is 6 px wide, the next 7.
    const auto edge = [&](qreal origin, int index) {
        return std::round((origin + index * step) * dpr) / dpr;
    };
    for (int y = 0; y < _size; ++y) {
        const qreal top = edge(area.top(), y);
        const qreal bottom = edge(area.top(), y + 1);
        for (int x = 0; x < _size; ++x) {
            if (!isDark(x, y)) {
                continue;
            }
            int run = 1;
            while (x + run < _size && isDark(x + run, y)) {
                ++run;
            }
            const qreal left = edge(area.left(), x);
            const qreal right = edge(area.left(), x + run);
            painter.drawRect(QRectF(left, top, right - left, bottom - top));
            // Jumps to the last module of the run; the loop's own increment then moves past it.
            x += run - 1;
        }
    }
    painter.restore();
}

QImage QrCode::render(const QString &payload, int side, qreal devicePixelRatio, Level level,
                      bool withLogo)
{
    const std::optional<QrCode> code = encode(payload.toUtf8(), level);
    // A side of 20 or less leaves no room between the two margins of 10.
    if (!code || side <= 2 * kMargin) {
        return {};
    }
    // The buffer is in device pixels: side 230 at ratio 1.25 is 287.5, rounded to 288.
    const int pixels = int(std::round(side * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter starts, so that all drawing below uses logical coordinates.
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage has undefined contents, so it must be cleared first.
    image.fill(Qt::transparent);

    QPainter painter(&image);
    const QRectF area(kMargin, kMargin, side - 2 * kMargin, side - 2 * kMargin);
    code->paintModules(painter, area, QColor::fromRgba(kColor));
    if (withLogo) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF logo((side - kLogoSize) / 2.0, (side - kLogoSize) / 2.0, kLogoSize, kLogoSize);
        if (!VarnelLogo::asset().isNull()) {
            painter.drawImage(logo, VarnelLogo::asset());
        } else {
            VarnelLogo::paintMark(painter, logo);
        }
    }
    return image;
}
