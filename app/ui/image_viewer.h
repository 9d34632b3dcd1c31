#pragma once

// A picture with zoom and pan (chat attachments, document previews). It opens fitted to
// the view (small pictures at their own size, never enlarged) and zooms between two scales
// of that fitted size (0.8 to 2.5 unless the caller sets its own range); the wheel, the +/-
// keys, the buttons in the corner and a double-click zoom about the pointer or the centre;
// a drag or the arrow keys pan a picture larger than the view. The picture never leaves the
// view: a side smaller than the view is centred, a larger one always covers it.
//
//   auto *viewer = new ImageViewer;
//   viewer->setZoomRange(0.5, 5);                // half to five times the fitted size
//   viewer->setImage(QImage::fromData(bytes));   // a null image shows the broken-picture icon

#include "ui/themed_widget.h"

#include <QImage>
#include <QPixmap>
#include <QPointF>

class IconButton;

class ImageViewer : public ThemedWidget
{
    Q_OBJECT
public:
    // The zoom limits, as scales of the fitted picture, unless a caller sets its own.
    static constexpr double kDefaultMinScale = 0.8;
    static constexpr double kDefaultMaxScale = 2.5;
    static constexpr double kZoomStep = 1.25;

    explicit ImageViewer(QWidget *parent = nullptr);

    void setImage(const QImage &image);
    QImage image() const { return _image; }

    // Screen pixels per picture pixel.
    double zoom() const { return _zoom; }
    double fitZoom() const;
    double minimumZoom() const { return fitZoom() * _minScale; }
    double maximumZoom() const { return fitZoom() * _maxScale; }
    // The zoom limits as scales of the fitted picture (1 = fitted).
    void setZoomRange(double minScale, double maxScale);
    double minimumScale() const { return _minScale; }
    double maximumScale() const { return _maxScale; }
    bool isFitted() const { return _fitted; }
    // Zooms keeping the picture point under `anchor` (view coordinates) in place; the
    // centre of the view without one.
    void setZoom(double zoom, QPointF anchor = QPointF(-1, -1));
    void zoomIn(QPointF anchor = QPointF(-1, -1));
    void zoomOut(QPointF anchor = QPointF(-1, -1));
    void fitToView();
    // Moves the picture by delta view pixels (kept within the limits above).
    void panBy(QPointF delta);

    // Where the picture is drawn, in view coordinates.
    QRectF imageRect() const;
    // Shows the zoom buttons in the bottom-right corner while there is a picture (on by
    // default).
    void setControlsVisible(bool visible);
    void setControlTooltips(const QString &zoomIn, const QString &zoomOut, const QString &fit);

    QSize sizeHint() const override { return {480, 360}; }

signals:
    void zoomChanged(double zoom);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void _clampCentre();
    void _placeControls();
    void _updateControls();
    void _updateCursor();

    QImage _image;
    QPixmap _pixmap;
    double _zoom = 1.0;
    double _minScale = kDefaultMinScale;
    double _maxScale = kDefaultMaxScale;
    QPointF _centre; // the picture point shown at the centre of the view
    bool _fitted = true;
    bool _panning = false;
    bool _controlsWanted = true;
    QPointF _lastPos;
    QWidget *_controls;
    IconButton *_zoomOutButton;
    IconButton *_zoomInButton;
    IconButton *_fitButton;
};
