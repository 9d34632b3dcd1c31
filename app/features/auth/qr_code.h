#pragma once

// A QR code of a text, encoded with libqrencode (automatic version, 8-bit data), and the
// picture of it that the sign-in screen shows: square modules in the brand green on a
// transparent ground, a quiet margin inside the square and the product logo over the
// centre. The logo hides modules, so the code carries enough error correction to be read
// with it in place.

#include "ui/theme.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <optional>

class QPainter;
class QRectF;

class QrCode
{
public:
    enum class Level { L, M, Q, H };

    // The lowest level at which the code with the logo still reads at both sizes of the
    // sign-in screen.
    static constexpr Level kLevel = Level::Q;
    static constexpr int kMargin = 10;
    static constexpr int kLogoSize = 42;
    static constexpr QRgb kColor = AppColors::kBrandDeep;

    // None when the data does not fit into a QR code at that level.
    static std::optional<QrCode> encode(const QByteArray &data, Level level = kLevel);

    int size() const { return _size; }
    int version() const { return _version; }
    Level level() const { return _level; }
    bool isDark(int x, int y) const;

    // Draws the modules into `area` (no margin), each module on whole device pixels so that
    // neighbours meet without seams.
    void paintModules(QPainter &painter, const QRectF &area, const QColor &color) const;

    // The picture as shown: side × side logical pixels at the device pixel ratio, the
    // margin inside, transparent where no module is, the logo over the centre. A null
    // image when the payload cannot be encoded.
    static QImage render(const QString &payload, int side, qreal devicePixelRatio = 1.0,
                         Level level = kLevel, bool withLogo = true);

private:
    QrCode() = default;

    int _size = 0;
    int _version = 0;
    Level _level = kLevel;
    QByteArray _modules; // size × size, row by row, 1 = dark
};
