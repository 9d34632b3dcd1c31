#pragma once

// A picture with zoom and pan (chat attachments, document previews). It opens fitted to
// the view (small pictures at their own size, never enlarged); the wheel, the +/- keys,
// the buttons in the corner and a double-click zoom about the pointer or the centre; a drag
// or the arrow keys pan a picture larger than the view. The picture never leaves the
// view: a side smaller than the view is centred, a larger one always covers it.
//
//   auto *viewer = new ImageViewer;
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
    static constexpr double kMaxZoom = 8.0;
    static constexpr double kZoomStep = 1.25;

    explicit ImageViewer(QWidget *parent = nullptr);

    void setImage(const QImage &image);
    QImage image() const { return _image; }

    // Screen pixels per picture pixel.
    double zoom() const { return _zoom; }
    double fitZoom() const;
    double minimumZoom() const { return fitZoom(); }
    double maximumZoom() const;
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
