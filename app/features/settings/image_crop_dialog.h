#pragma once

// The dialog that frames a picked picture before upload: a preview in the target aspect
// ratio that shows exactly the rectangle the crop will cut, sliders for zoom and the two
// offsets, and Save, which cuts and encodes on a worker thread behind its spinner.

#include "features/settings/image_crop.h"
#include "ui/dialog_card.h"

#include <QCoro/QCoroTask>
#include <optional>

class Slider;

// Carries a crop's result from the worker thread back to the UI thread. It lives until it
// has delivered.
class CropJob : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void done(const QByteArray &bytes, const QString &error);
};

// Paints the part of the picture that the crop takes, filling the box.
class CropPreview : public ThemedWidget
{
    Q_OBJECT
public:
    CropPreview(const QImage &picture, double aspectRatio, QWidget *parent = nullptr);
    void setFrame(double zoom, double offsetX, double offsetY);
    // The rectangle of the picture shown, in picture pixels.
    QRect shownRect() const { return _shown; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage _picture;
    double _ratio;
    QRect _shown;
};

class ImageCropDialog : public DialogCard
{
    Q_OBJECT
public:
    ImageCropDialog(const QString &title, QByteArray bytes, double aspectRatio, int outputWidth,
                    int outputHeight, QWidget *parent = nullptr);

    double zoom() const { return _settings.zoom; }
    double offsetX() const { return _settings.offsetX; }
    double offsetY() const { return _settings.offsetY; }
    bool isSaving() const { return _saving; }
    CropPreview *preview() const { return _preview; }
    const ImageCrop::Settings &settings() const { return _settings; }

    // The JPEG bytes after Save, none after Cancel or a tap outside.
    static QCoro::Task<std::optional<QByteArray>> run(QWidget *context, QString title,
                                                      QByteArray bytes, double aspectRatio,
                                                      int outputWidth, int outputHeight);

private:
    QCoro::Task<void> _save();
    void _setSaving(bool saving);
    QWidget *_sliderRow(const QString &label, const QString &name, double min, double max,
                        double value, double ImageCrop::Settings::*field);

    QByteArray _bytes;
    QImage _picture;
    ImageCrop::Settings _settings;
    bool _saving = false;
    bool _changed = false;
    CropPreview *_preview;
    Button *_cancel;
    Button *_saveButton;
    QList<Slider *> _sliders;
};
