#pragma once

// Cutting a picked picture to the frame chosen in the crop dialog: decoded by its content
// with its stored orientation applied, cut to Account::cropRect, scaled to the output size
// by averaging, and written as a baseline JPEG of quality 90.

#include "base/errors.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

class QObject;

// A picture that cannot be decoded or is too large to decode; shown as its text.
class ImageCropError : public VarnelError
{
public:
    using VarnelError::VarnelError;
};

namespace ImageCrop {

// Pictures with more pixels than this are refused before they are decoded, so a small
// file that claims a huge size cannot take the memory.
constexpr qint64 kMaxPixels = 50'000'000;

struct Settings
{
    int outputWidth = 640;
    int outputHeight = 640;
    double aspectRatio = 1;
    double offsetX = 0;
    double offsetY = 0;
    double zoom = 1;
};

// The picture upright (its orientation applied); throws ImageCropError.
QImage decode(const QByteArray &bytes);
// The JPEG bytes; throws ImageCropError.
QByteArray crop(const QByteArray &bytes, const Settings &settings);
// The same from a decoded picture.
QByteArray cropDecoded(const QImage &picture, const Settings &settings);

} // namespace ImageCrop
