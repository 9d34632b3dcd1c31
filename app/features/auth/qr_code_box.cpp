/*
 * Shows either a spinner or the rendered QR code in a fixed-size white box. Setters store the
 * payload and side and call _update, which places the spinner and asks for a repaint; painting
 * then takes its picture from codeImage, which renders again only when an input changed.
 */
#include "features/auth/qr_code_box.h"

#include "features/auth/qr_code.h"
#include "ui/circular_progress.h"
#include "ui/paint.h"

#include <QPainter>

QrCodeBox::QrCodeBox(QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("qrCodeBox"));
    _spinner = new CircularProgress(40, 4, this);
    _spinner->setObjectName(QStringLiteral("qrCodeSpinner"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _update();
}

void QrCodeBox::setPayload(const std::optional<QString> &payload)
{
    if (payload == _payload) {
        return;
    }
    _payload = payload;
    _update();
}

void QrCodeBox::setSide(int side)
{
    if (side == _side) {
        return;
    }
    _side = side;
    // The size policy is fixed, so the layout must be told of the new hint: side 230 with 12 px on
    // both sides asks for 254.
    updateGeometry();
    _update();
}

QSize QrCodeBox::sizeHint() const
{
    return {_side + 2 * kPadding, _side + 2 * kPadding};
}

QRect QrCodeBox::_squareRect() const
{
    return {(width() - _side) / 2, (height() - _side) / 2, _side, _side};
}

void QrCodeBox::_update()
{
    _spinner->setVisible(!_payload);
    const QSize spinner = _spinner->sizeHint();
    // No layout manages the spinner, so it is centred by hand here, and again on each resize.
    _spinner->setGeometry(
        QRect(_squareRect().center() - QPoint(spinner.width() / 2, spinner.height() / 2), spinner));
    update();
}

void QrCodeBox::resizeEvent(QResizeEvent *)
{
    _update();
}

QImage QrCodeBox::codeImage() const
{
    if (!_payload) {
        return {};
    }
    const qreal ratio = devicePixelRatioF();
    // The pixel ratio is part of the key because it can change when the window moves to another
    // screen. A null result is not remembered as a failure, so the next call tries again.
    if (_cache.isNull() || _cachePayload != *_payload || _cacheSide != _side ||
        _cacheRatio != ratio) {
        _cache = QrCode::render(*_payload, _side, ratio);
        _cachePayload = *_payload;
        _cacheSide = _side;
        _cacheRatio = ratio;
    }
    return _cache;
}

void QrCodeBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // White in both themes: the code needs its light ground to be read.
    painter.setPen(QPen(colors().outlineVariant, 1));
    painter.setBrush(Qt::white);
    painter.drawPath(Paint::roundedRect(box, 8));
    const QImage code = codeImage();
    if (!code.isNull()) {
        // The image carries its pixel ratio, so drawn at a point it covers _side logical pixels
        // without scaling.
        painter.drawImage(_squareRect().topLeft(), code);
    }
}

#include "moc_qr_code_box.cpp"
