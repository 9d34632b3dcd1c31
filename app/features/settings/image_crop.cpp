/*
 * Turns the bytes of a picture into a JPEG of a chosen cut and size. crop runs decode and then
 * cropDecoded; code that already holds a decoded picture can call the second step alone. Failures
 * detected here are thrown as ImageCropError.
 */
#include "features/settings/image_crop.h"

#include "features/settings/account_rules.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

namespace ImageCrop {

QImage decode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    // The size is asked before read(), so an oversized picture is refused before its pixels are
    // decoded. The product is 64-bit: 50000 x 50000 is 2,500,000,000, too much for a 32-bit int.
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > kMaxPixels) {
        // To the user it is a picture that cannot be read, like any other.
        throw ImageCropError(QStringLiteral("Bad state: Unsupported image file."));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        throw ImageCropError(QStringLiteral("Bad state: Unsupported image file."));
    }
    return image;
}

QByteArray cropDecoded(const QImage &picture, const Settings &settings)
{
    // The cut is scaled to exactly the output size, so a cut of other proportions would come out
    // stretched. RGB32 drops transparency, which JPEG cannot store.
    const QRect cut = Account::cropRect(picture.size(), settings.aspectRatio, settings.zoom,
                                        settings.offsetX, settings.offsetY);
    // Averaging when shrinking, smooth when enlarging.
    const QImage scaled = picture.copy(cut)
                              .convertToFormat(QImage::Format_RGB32)
                              .scaled(settings.outputWidth, settings.outputHeight,
                                      Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.setOptimizedWrite(false);
    writer.setProgressiveScanWrite(false);
    if (!writer.write(scaled)) {
        throw ImageCropError(QStringLiteral("Bad state: ") + writer.errorString());
    }
    return out;
}

QByteArray crop(const QByteArray &bytes, const Settings &settings)
{
    return cropDecoded(decode(bytes), settings);
}

} // namespace ImageCrop
