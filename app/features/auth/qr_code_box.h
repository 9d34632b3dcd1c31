#pragma once

// The white box of the QR card (white in both themes): a 1 px outline-variant border,
// radius 8 and 12 px padding around a square that holds the QR code of the payload, or a
// spinner while there is none.

#include "ui/themed_widget.h"

#include <QImage>
#include <optional>

class CircularProgress;

class QrCodeBox : public ThemedWidget
{
    Q_OBJECT
public:
    static constexpr int kWideSide = 230;
    static constexpr int kNarrowSide = 190;
    static constexpr int kPadding = 12;

    explicit QrCodeBox(QWidget *parent = nullptr);

    void setPayload(const std::optional<QString> &payload);
    const std::optional<QString> &payload() const { return _payload; }
    // The side of the code's square (230 wide, 190 narrow).
    void setSide(int side);
    int side() const { return _side; }
    // The square's picture as painted now (null while the spinner shows).
    QImage codeImage() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRect _squareRect() const;
    void _update();

    std::optional<QString> _payload;
    int _side = kWideSide;
    CircularProgress *_spinner;
    mutable QImage _cache;
    mutable QString _cachePayload;
    mutable int _cacheSide = 0;
    mutable qreal _cacheRatio = 0;
};
