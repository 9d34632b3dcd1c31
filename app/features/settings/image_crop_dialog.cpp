#include "features/settings/image_crop_dialog.h"

#include "features/settings/account_rules.h"
#include "features/settings/preference_sections.h"
#include "l10n/app_localizations.h"
#include "ui/overlay_host.h"
#include "ui/slider.h"
#include "ui/text_label.h"

#include <QBoxLayout>
#include <QCoro/QCoroSignal>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>

CropPreview::CropPreview(const QImage &picture, double aspectRatio, QWidget *parent)
    : ThemedWidget(parent), _picture(picture), _ratio(aspectRatio)
{
    setObjectName(QStringLiteral("crop-preview"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFrame(1, 0, 0);
}

void CropPreview::setFrame(double zoom, double offsetX, double offsetY)
{
    _shown = _picture.isNull() ? QRect()
                               : Account::cropRect(_picture.size(), _ratio, zoom, offsetX, offsetY);
    update();
}

int CropPreview::heightForWidth(int width) const
{
    return int(std::round(width / _ratio));
}

QSize CropPreview::sizeHint() const
{
    return {472, heightForWidth(472)};
}

void CropPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (_picture.isNull() || _shown.isEmpty()) {
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The cut has the box's ratio up to rounding, so it fills the box.
    painter.drawImage(QRectF(rect()), _picture, QRectF(_shown));
}

ImageCropDialog::ImageCropDialog(const QString &title, QByteArray bytes, double aspectRatio,
                                 int outputWidth, int outputHeight, QWidget *parent)
    : DialogCard(title, parent), _bytes(std::move(bytes))
{
    setObjectName(QStringLiteral("image-crop-dialog"));
    _settings.aspectRatio = aspectRatio;
    _settings.outputWidth = outputWidth;
    _settings.outputHeight = outputHeight;
    try {
        _picture = ImageCrop::decode(_bytes);
    } catch (const ImageCropError &) {
        // Shown black; Save reports the failure.
    }
    auto *body = new QWidget;
    body->setMinimumWidth(472);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _preview = new CropPreview(_picture, aspectRatio);
    column->addWidget(_preview);
    column->addSpacing(18);
    column->addWidget(_sliderRow(QStringLiteral("Zoom"), QStringLiteral("crop-zoom"), 1, 3, 1,
                                 &ImageCrop::Settings::zoom));
    column->addWidget(_sliderRow(QStringLiteral("Horizontal"), QStringLiteral("crop-horizontal"),
                                 -1, 1, 0, &ImageCrop::Settings::offsetX));
    column->addWidget(_sliderRow(QStringLiteral("Vertical"), QStringLiteral("crop-vertical"), -1, 1,
                                 0, &ImageCrop::Settings::offsetY));
    setBody(body);

    const AppLocalizations &t = AppLocalizations::current();
    _cancel = addCancelAction(t.cancel());
    _cancel->setObjectName(QStringLiteral("crop-cancel"));
    _saveButton = addButton(t.save(), Button::Kind::filled);
    _saveButton->setObjectName(QStringLiteral("crop-save"));
    _saveButton->setIcon(QStringLiteral("check"));
    connect(_saveButton, &Button::clicked, this, [this] {
        if (!_saving) {
            Settings::runDetached(_save(), QStringLiteral("Crop"));
        }
    });
}

QWidget *ImageCropDialog::_sliderRow(const QString &label, const QString &name, double min,
                                     double max, double value, double ImageCrop::Settings::*field)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *text = new TextLabel(label, TextRole::bodyMedium);
    text->setWeight(QFont::Bold);
    text->setFixedWidth(86);
    layout->addWidget(text);
    auto *slider = new Slider;
    slider->setObjectName(name);
    slider->setAccessibleName(label);
    slider->setRange(min, max);
    slider->setDivisions(20);
    slider->setValue(value);
    connect(slider, &Slider::valueChanged, this, [this, field](double v) {
        _settings.*field = v;
        _preview->setFrame(_settings.zoom, _settings.offsetX, _settings.offsetY);
        // A framing the user made is not thrown away by a tap outside.
        _changed = true;
        if (OverlayEntry *entry = OverlayEntry::of(this)) {
            entry->setDismissible(!_saving && !_changed);
        }
    });
    layout->addWidget(slider, 1);
    _sliders.append(slider);
    return row;
}

void ImageCropDialog::_setSaving(bool saving)
{
    _saving = saving;
    _cancel->setEnabled(!saving);
    _saveButton->setBusy(saving);
    for (Slider *slider : std::as_const(_sliders)) {
        slider->setEnabled(!saving);
    }
    if (OverlayEntry *entry = OverlayEntry::of(this)) {
        entry->setDismissible(!saving && !_changed);
    }
}

QCoro::Task<void> ImageCropDialog::_save()
{
    QPointer<ImageCropDialog> self(this);
    _setSaving(true);
    auto *job = new CropJob;
    const QImage picture = _picture;
    const QByteArray bytes = _bytes;
    const ImageCrop::Settings settings = _settings;
    auto delivered = qCoro(job, &CropJob::done);
    QThreadPool::globalInstance()->start([job, picture, bytes, settings] {
        QByteArray out;
        QString error;
        try {
            out = picture.isNull() ? ImageCrop::crop(bytes, settings)
                                   : ImageCrop::cropDecoded(picture, settings);
        } catch (const std::exception &e) {
            error = errorText(e);
        }
        QMetaObject::invokeMethod(
            job, [job, out, error] { emit job->done(out, error); }, Qt::QueuedConnection);
    });
    const auto [result, error] = co_await std::move(delivered);
    job->deleteLater();
    if (!self) {
        co_return;
    }
    if (!error.isEmpty()) {
        OverlayHost::of(this)->showSnackBar(error);
        _setSaving(false);
        co_return;
    }
    close(result);
}

QCoro::Task<std::optional<QByteArray>> ImageCropDialog::run(QWidget *context, QString title,
                                                            QByteArray bytes, double aspectRatio,
                                                            int outputWidth, int outputHeight)
{
    auto *dialog =
        new ImageCropDialog(title, std::move(bytes), aspectRatio, outputWidth, outputHeight);
    OverlayEntry *entry = OverlayHost::of(context)->showDialog(dialog, true, 560);
    QCoro::Task<QVariant> waiting = entry->result();
    const QVariant answer = co_await std::move(waiting);
    if (answer.typeId() != QMetaType::QByteArray) {
        co_return std::nullopt;
    }
    co_return answer.toByteArray();
}

#include "moc_image_crop_dialog.cpp"
