/*
 * Draws a picture at a scale and offset that the wheel, keys, mouse and corner buttons change. Two
 * values describe the view: _zoom and _centre, from which imageRect() derives the rectangle to
 * paint. Zoom and pan input goes through setZoom(), fitToView() or panBy(), which keep these
 * values within their limits and request a repaint. _fitted decides whether a resize refits the
 * picture or only clamps the current view. Button states and the cursor are derived from the same
 * state, so they are refreshed after zoom changes.
 */
#include "ui/image_viewer.h"

#include "ui/icon.h"
#include "ui/icon_button.h"
#include "ui/kit_texts.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>

namespace {
constexpr int kPanStep = 48;
constexpr int kControlsMargin = 12;
} // namespace

ImageViewer::ImageViewer(QWidget *parent) : ThemedWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    _controls = new QWidget(this);
    _controls->setObjectName(QStringLiteral("imageViewerControls"));
    auto *row = new QHBoxLayout(_controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Spacing::xs);
    _zoomOutButton = new IconButton(QStringLiteral("zoom_out"), IconButton::Kind::tonal);
    _zoomOutButton->setObjectName(QStringLiteral("zoomOut"));
    _zoomInButton = new IconButton(QStringLiteral("zoom_in"), IconButton::Kind::tonal);
    _zoomInButton->setObjectName(QStringLiteral("zoomIn"));
    _fitButton = new IconButton(QStringLiteral("fit_screen"), IconButton::Kind::tonal);
    _fitButton->setObjectName(QStringLiteral("zoomFit"));
    setControlTooltips(KitTexts::zoomIn(), KitTexts::zoomOut(), KitTexts::fitToWindow());
    row->addWidget(_zoomOutButton);
    row->addWidget(_zoomInButton);
    row->addWidget(_fitButton);
    // The lambdas let the default anchor apply, so the buttons zoom about the centre of the view.
    connect(_zoomOutButton, &IconButton::clicked, this, [this] { zoomOut(); });
    connect(_zoomInButton, &IconButton::clicked, this, [this] { zoomIn(); });
    connect(_fitButton, &IconButton::clicked, this, &ImageViewer::fitToView);
    _updateControls();
}

void ImageViewer::setControlTooltips(const QString &zoomIn, const QString &zoomOut,
                                     const QString &fit)
{
    _zoomOutButton->setToolTip(zoomOut);
    _zoomInButton->setToolTip(zoomIn);
    _fitButton->setToolTip(fit);
}

void ImageViewer::setControlsVisible(bool visible)
{
    _controlsWanted = visible;
    _updateControls();
}

void ImageViewer::setImage(const QImage &image)
{
    _image = image;
    _pixmap = QPixmap::fromImage(image);
    _centre = QPointF(image.width() / 2.0, image.height() / 2.0);
    fitToView();
}

// The tighter axis decides: 1000x800 in a 400x300 view gives min(0.4, 0.375, 1) = 0.375, while
// 200x100 stays at 1. The fallback of 1 keeps the zoom above zero, since other methods divide by
// it.
double ImageViewer::fitZoom() const
{
    if (_image.isNull() || width() <= 0 || height() <= 0) {
        return 1.0;
    }
    return std::min({double(width()) / _image.width(), double(height()) / _image.height(), 1.0});
}

void ImageViewer::setZoomRange(double minScale, double maxScale)
{
    // Forcing the range to include 1 keeps the fitted size reachable and the clamp bounds in
    // setZoom() ordered.
    _minScale = std::min(minScale, 1.0);
    _maxScale = std::max(maxScale, 1.0);
    if (!_fitted) {
        setZoom(_zoom);
    } else {
        _updateControls();
    }
}

QRectF ImageViewer::imageRect() const
{
    const QSizeF size = QSizeF(_image.size()) * _zoom;
    const QPointF viewCentre(width() / 2.0, height() / 2.0);
    // With a view 400 wide, zoom 1 and _centre.x 600, the left edge lies at 200 - 600 = -400.
    return QRectF(viewCentre - _centre * _zoom, size);
}

void ImageViewer::setZoom(double zoom, QPointF anchor)
{
    if (_image.isNull()) {
        return;
    }
    const double next = std::clamp(zoom, minimumZoom(), maximumZoom());
    if (anchor.x() < 0 || anchor.y() < 0) {
        anchor = QPointF(width() / 2.0, height() / 2.0);
    }
    // The picture point under the anchor stays under it.
    const QPointF viewCentre(width() / 2.0, height() / 2.0);
    // This must use the old zoom and the next line but one the new. With _centre.x 500 and an
    // anchor 100 px right of the middle, going from 0.5 to 1 finds point 700 and moves the centre
    // to 600.
    const QPointF picturePoint = _centre + (anchor - viewCentre) / _zoom;
    _zoom = next;
    _centre = picturePoint - (anchor - viewCentre) / _zoom;
    _fitted = std::abs(_zoom - fitZoom()) < 1e-9;
    // Near an edge the limits win over the anchor, so the point under it may shift.
    _clampCentre();
    _updateControls();
    _updateCursor();
    update();
    emit zoomChanged(_zoom);
}

void ImageViewer::zoomIn(QPointF anchor)
{
    setZoom(_zoom * kZoomStep, anchor);
}

void ImageViewer::zoomOut(QPointF anchor)
{
    setZoom(_zoom / kZoomStep, anchor);
}

void ImageViewer::fitToView()
{
    _zoom = fitZoom();
    _fitted = true;
    _centre = QPointF(_image.width() / 2.0, _image.height() / 2.0);
    _updateControls();
    _updateCursor();
    update();
    emit zoomChanged(_zoom);
}

void ImageViewer::panBy(QPointF delta)
{
    // The centre moves against the drag, in picture units: 50 px to the right at zoom 2 lowers
    // _centre.x by 25.
    _centre -= delta / _zoom;
    _clampCentre();
    update();
}

void ImageViewer::_clampCentre()
{
    // Per axis: a picture side that fits is centred; a larger one covers the view.
    const double halfW = width() / 2.0 / _zoom;
    const double halfH = height() / 2.0 / _zoom;
    const double w = _image.width();
    const double h = _image.height();
    // For a side of 1000 in a view of 400 at zoom 1, the centre stays within 200 to 800. Testing
    // for a fitting side first also keeps std::clamp from getting a lower bound above its upper
    // one.
    _centre.setX(w <= 2 * halfW ? w / 2 : std::clamp(_centre.x(), halfW, w - halfW));
    _centre.setY(h <= 2 * halfH ? h / 2 : std::clamp(_centre.y(), halfH, h - halfH));
}

void ImageViewer::_updateControls()
{
    const bool has = !_image.isNull();
    // The tolerance disables a button at its limit despite floating-point rounding.
    _zoomInButton->setEnabled(has && _zoom < maximumZoom() - 1e-9);
    _zoomOutButton->setEnabled(has && _zoom > minimumZoom() + 1e-9);
    _fitButton->setEnabled(has && !_fitted);
    _controls->setVisible(has && _controlsWanted);
    // The size must be settled before placing, because the position is measured back from the
    // bottom-right corner.
    _controls->adjustSize();
    _placeControls();
}

void ImageViewer::_placeControls()
{
    _controls->move(width() - _controls->width() - kControlsMargin,
                    height() - _controls->height() - kControlsMargin);
}

void ImageViewer::_updateCursor()
{
    const QRectF r = imageRect();
    const bool pannable = r.width() > width() + 0.5 || r.height() > height() + 0.5;
    setCursor(_panning ? Qt::ClosedHandCursor : pannable ? Qt::OpenHandCursor : Qt::ArrowCursor);
}

void ImageViewer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), colors().surfaceContainerLowest);
    if (_image.isNull()) {
        const int size = std::min(64, std::min(width(), height()) / 2);
        Icon::paint(p, QRectF((width() - size) / 2.0, (height() - size) / 2.0, size, size),
                    QStringLiteral("broken_image"), theme().data().mutedText);
        return;
    }
    // From zoom 3 on, smoothing is off and picture pixels show as sharp blocks.
    p.setRenderHint(QPainter::SmoothPixmapTransform, _zoom < 3.0);
    p.drawPixmap(imageRect(), _pixmap, QRectF(_pixmap.rect()));
}

void ImageViewer::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    if (_fitted) {
        _zoom = fitZoom();
        _centre = QPointF(_image.width() / 2.0, _image.height() / 2.0);
    } else {
        _zoom = std::clamp(_zoom, minimumZoom(), maximumZoom());
        _clampCentre();
    }
    _updateControls();
}

void ImageViewer::wheelEvent(QWheelEvent *event)
{
    const int steps = event->angleDelta().y();
    if (steps == 0 || _image.isNull()) {
        event->ignore();
        return;
    }
    // One wheel notch is 120 units and multiplies the zoom by 1.25; a delta of 60 gives about
    // 1.118, so two halves equal one notch.
    setZoom(_zoom * std::pow(kZoomStep, steps / 120.0), event->position());
    event->accept();
}

void ImageViewer::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        _panning = true;
        _lastPos = event->position();
        _updateCursor();
    }
}

void ImageViewer::mouseMoveEvent(QMouseEvent *event)
{
    if (_panning) {
        panBy(event->position() - _lastPos);
        // Updated even when the pan was clamped, so reversing a drag at an edge moves the picture
        // at once.
        _lastPos = event->position();
    }
}

void ImageViewer::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        _panning = false;
        _updateCursor();
    }
}

void ImageViewer::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Fitted: zoom in on the point (at least to the picture's own size); else back to fit.
    if (_fitted) {
        // setZoom() still applies the maximum: a fit of 0.3 asks for 1.0 but stops at 0.75 with
        // the default range.
        setZoom(std::max(1.0, fitZoom() * 2.0), event->position());
    } else {
        fitToView();
    }
}

void ImageViewer::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomIn();
        break;
    case Qt::Key_Minus:
        zoomOut();
        break;
    case Qt::Key_0:
        fitToView();
        break;
    case Qt::Key_Left:
        // The arrows move the view, so the picture shifts the opposite way: Left pushes it to the
        // right.
        panBy(QPointF(kPanStep, 0));
        break;
    case Qt::Key_Right:
        panBy(QPointF(-kPanStep, 0));
        break;
    case Qt::Key_Up:
        panBy(QPointF(0, kPanStep));
        break;
    case Qt::Key_Down:
        panBy(QPointF(0, -kPanStep));
        break;
    default:
        ThemedWidget::keyPressEvent(event);
    }
}

#include "moc_image_viewer.cpp"
