#pragma once

// The brand: its colours, the name-derived initials and seed colour of companies, and the
// product logo `VarnelLogo`.

#include "ui/themed_widget.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <array>

class QPainter;

namespace Brand {

inline constexpr QRgb kGreen = AppColors::kBrandDeep;
// The five seed colours that company names are mapped onto, in their fixed order.
inline constexpr std::array<QRgb, 5> kSeedColors = AppColors::kCompanySeeds;

// The first letters of the first two words of the name, upper-cased, without separator;
// "VX" when the name has no word. A letter outside the basic plane is taken whole.
QString initials(const QString &name);

// The seed colour of a name: the sum of its UTF-16 code units, modulo 5.
QColor seedColor(const QString &name);

} // namespace Brand

// The product logo: the asset "assets/brand/favicon.png" in a 38 × 38 box, scaled to fit
// with its proportions kept. When the asset cannot be read, the same mark is drawn.
class VarnelLogo : public ThemedWidget
{
    Q_OBJECT
public:
    static constexpr int kSize = 38;
    static inline const QString kAssetName = QStringLiteral("assets/brand/favicon.png");

    // `compact` is accepted for the callers' sake; the logo looks the same either way.
    explicit VarnelLogo(bool compact = true, QWidget *parent = nullptr);

    bool isCompact() const { return _compact; }
    // Whether the asset picture was found (else the drawn mark shows).
    static bool assetAvailable();
    // The asset picture, read once; a null image when it cannot be read.
    static const QImage &asset();

    // Draws the logo mark into `rect` (a square works best); the favicon asset is this
    // drawing at 256 × 256.
    static void paintMark(QPainter &painter, const QRectF &rect);

    QSize sizeHint() const override { return {kSize, kSize}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _compact;
};
