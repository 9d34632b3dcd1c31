#pragma once

// The dialog that frames a picked picture before upload: a preview in the target aspect
// ratio that shows exactly the rectangle the crop will cut, sliders for zoom and the two
// offsets, and Save, which cuts and encodes on a worker thread behind its spinner. The
// picture is decoded on a worker thread too: a photo of tens of megapixels takes a second.

#include "features/settings/image_crop.h"
#include "ui/dialog_card.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class Slider;
class TextLabel;

// What a job of the dialog's worker thread gives back: the decoded picture with its copy for
// the preview, or the cropped JPEG bytes, or the failure's text.
struct CropOutcome
{
    QImage picture;
    QImage preview;
    QByteArray jpeg;
    QString error;
};

// Runs one piece of work on the worker threads and brings its outcome back to the UI thread:
// done() once, on a later turn of the event loop. A child of the dialog, it goes with it,
// answered or not; the work itself touches only what it was given.
class CropJob : public QObject
{
    Q_OBJECT
public:
    CropJob(std::function<CropOutcome()> work, QObject *parent);
signals:
    void done(const CropOutcome &outcome);
};

// Paints the part of the picture that the crop takes, filling the box, from a copy reduced
// to what the box can show; or, for a picture that cannot be read, the error.
class CropPreview : public ThemedWidget
{
    Q_OBJECT
public:
    explicit CropPreview(double aspectRatio, QWidget *parent = nullptr);
    // `size` is the decoded picture's, `reduced` its copy for painting.
    void setPicture(QSize size, const QImage &reduced);
    void setError(const QString &error);
    QString error() const;
    void setFrame(double zoom, double offsetX, double offsetY);
    // The rectangle of the picture shown, in picture pixels.
    QRect shownRect() const { return _shown; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QSize _size;
    QImage _reduced;
    double _ratio;
    double _zoom = 1;
    double _offsetX = 0;
    double _offsetY = 0;
    QRect _shown;
    TextLabel *_error;
};

class ImageCropDialog : public DialogCard
{
    Q_OBJECT
public:
    ImageCropDialog(const QString &title, QByteArray bytes, double aspectRatio, int outputWidth,
                    int outputHeight, QWidget *parent = nullptr);
    ~ImageCropDialog() override;

    double zoom() const { return _settings.zoom; }
    double offsetX() const { return _settings.offsetX; }
    double offsetY() const { return _settings.offsetY; }
    bool isSaving() const { return _saving; }
    // True until the picture is decoded, or found unreadable.
    bool isLoading() const { return _loading; }
    CropPreview *preview() const { return _preview; }
    const ImageCrop::Settings &settings() const { return _settings; }

    // The JPEG bytes after Save, none after Cancel or a tap outside.
    static QCoro::Task<std::optional<QByteArray>> run(QWidget *context, QString title,
                                                      QByteArray bytes, double aspectRatio,
                                                      int outputWidth, int outputHeight);

    // The longest side of the preview's copy of the picture, in pixels: enough for the box
    // at zoom 3 on a high-density screen, and cheap to paint on every slider step.
    static constexpr int kPreviewSide = 1600;

private:
    QCoro::Task<void> _load();
    QCoro::Task<void> _save();
    void _setSaving(bool saving);
    QWidget *_sliderRow(const QString &label, const QString &name, double min, double max,
                        double value, double ImageCrop::Settings::*field);

    QByteArray _bytes;
    QImage _picture;
    QString _error;
    ImageCrop::Settings _settings;
    bool _loading = true;
    bool _saving = false;
    bool _changed = false;
    CropPreview *_preview;
    Button *_cancel;
    Button *_saveButton;
    QList<Slider *> _sliders;
};
