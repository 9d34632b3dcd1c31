/*
 * Builds the crop dialog, its preview and the job that carries slow work off the UI thread.
 * Opening the dialog starts a job that decodes the picture and makes a copy for the preview, which
 * paints from that copy but computes its rectangle in full-size pixels. Slider moves write into
 * the dialog's settings and reframe the preview, and Save hands a copy of those settings to a
 * second job, whose JPEG becomes the dialog's result. Both jobs report failure as text in their
 * outcome, and after the wait for either the dialog must be found alive before its members are
 * used.
 */
#include "features/settings/image_crop_dialog.h"

#include "base/lifetime.h"
#include "features/settings/account_rules.h"
#include "features/settings/preference_sections.h"
#include "l10n/app_localizations.h"
#include "ui/overlay_host.h"
#include "ui/slider.h"
#include "ui/text_label.h"

#include <QBoxLayout>
#include <QFutureWatcher>
#include <QPainter>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <memory>

CropJob::CropJob(std::function<CropOutcome()> work, QObject *parent) : QObject(parent)
{
    // The promise outlives the job when the dialog goes first: the worker only fills it.
    auto promise = std::make_shared<QPromise<CropOutcome>>();
    promise->start();
    auto *watcher = new QFutureWatcher<CropOutcome>(this);
    // Connected before setFuture(), so work that ends at once cannot finish unheard. The watcher
    // belongs to the job: once the job is deleted, nothing is emitted.
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher] { emit done(watcher->future().result()); });
    watcher->setFuture(promise->future());
    QThreadPool::globalInstance()->start([promise, work = std::move(work)] {
        CropOutcome outcome;
        try {
            // An exception must not leave the pool's thread, so one derived from std::exception
            // turns into text here. _load() and _save() therefore test outcome.error and need no
            // try block.
            outcome = work();
        } catch (const std::exception &e) {
            outcome = {};
            outcome.error = errorText(e);
        }
        promise->addResult(std::move(outcome));
        promise->finish();
    });
}

CropPreview::CropPreview(double aspectRatio, QWidget *parent)
    : ThemedWidget(parent), _ratio(aspectRatio),
      _error(new TextLabel({}, TextRole::bodyMedium, ColorRole::onErrorContainer, this))
{
    setObjectName(QStringLiteral("crop-preview"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    _error->setObjectName(QStringLiteral("crop-error"));
    _error->setAlignment(Qt::AlignCenter);
    _error->setWordWrap(true);
    _error->hide();
}

// The full size drives the crop arithmetic and the reduced copy the painting. Passing the stored
// frame through setFrame() again applies slider moves made while the picture was still loading.
void CropPreview::setPicture(QSize size, const QImage &reduced)
{
    _size = size;
    _reduced = reduced;
    setFrame(_zoom, _offsetX, _offsetY);
}

void CropPreview::setError(const QString &error)
{
    _error->setText(error);
    _error->setVisible(!error.isEmpty());
    update();
}

QString CropPreview::error() const
{
    return _error->isVisible() ? _error->fullText() : QString();
}

void CropPreview::setFrame(double zoom, double offsetX, double offsetY)
{
    _zoom = zoom;
    _offsetX = offsetX;
    _offsetY = offsetY;
    // Without a picture there is no rectangle to compute; the zoom and offsets are kept for
    // setPicture().
    _shown = _size.isEmpty() ? QRect() : Account::cropRect(_size, _ratio, zoom, offsetX, offsetY);
    update();
}

int CropPreview::heightForWidth(int width) const
{
    // Rounded, not cut off: a width of 472 at ratio 1.5 gives 314.67, so the box is 315 high.
    return int(std::round(width / _ratio));
}

QSize CropPreview::sizeHint() const
{
    return {472, heightForWidth(472)};
}

void CropPreview::resizeEvent(QResizeEvent *)
{
    _error->setGeometry(rect().adjusted(16, 16, -16, -16));
}

void CropPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // isHidden() reads the label's own hide() state, whether or not its parents are shown. The
    // label is a child widget and draws its text over this fill.
    if (!_error->isHidden()) {
        painter.fillRect(rect(), colors().errorContainer);
        return;
    }
    painter.fillRect(rect(), Qt::black);
    if (_reduced.isNull() || _shown.isEmpty()) {
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The cut has the box's ratio up to rounding, so it fills the box; it is taken from the
    // reduced copy at the same place.
    const double sx = double(_reduced.width()) / _size.width();
    const double sy = double(_reduced.height()) / _size.height();
    // For a 4000 by 3000 picture reduced to 1600 by 1200 both factors are 0.4: a cut at x 500,
    // 3000 wide, is read from x 200, 1200 wide.
    const QRectF source(_shown.x() * sx, _shown.y() * sy, _shown.width() * sx,
                        _shown.height() * sy);
    painter.drawImage(QRectF(rect()), _reduced, source);
}

ImageCropDialog::ImageCropDialog(const QString &title, QByteArray bytes, double aspectRatio,
                                 int outputWidth, int outputHeight, QWidget *parent)
    : DialogCard(title, parent), _bytes(std::move(bytes))
{
    setObjectName(QStringLiteral("image-crop-dialog"));
    _settings.aspectRatio = aspectRatio;
    _settings.outputWidth = outputWidth;
    _settings.outputHeight = outputHeight;
    auto *body = new QWidget;
    body->setMinimumWidth(472);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _preview = new CropPreview(aspectRatio);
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
            runDetached(_save(), QStringLiteral("Crop"), lcSettings());
        }
    });
    // Started last: the coroutine runs up to its first wait within this call, when the widgets it
    // will update already exist.
    runDetached(_load(), QStringLiteral("Crop picture"), lcSettings());
}

// QImage copies share their pixels, so the worker's reset frees them only if no running job still
// holds a copy; otherwise the last holder does.
ImageCropDialog::~ImageCropDialog()
{
    // A photo's pixels are a hundred megabytes: handing them back to the system takes longer
    // than a frame, so a worker does it.
    QThreadPool::globalInstance()->start(
        [picture = std::move(_picture)]() mutable { picture = QImage(); });
}

QCoro::Task<void> ImageCropDialog::_load()
{
    QPointer<ImageCropDialog> self(this);
    auto *job = new CropJob(
        [bytes = _bytes] {
            CropOutcome outcome;
            outcome.picture = ImageCrop::decode(bytes);
            const QSize side(kPreviewSide, kPreviewSide);
            // A picture of 8000 by 6000 gets a copy of 1600 by 1200; one of 1200 by 900 is used as
            // it is, sharing its pixels instead of being enlarged.
            outcome.preview =
                outcome.picture.width() > kPreviewSide || outcome.picture.height() > kPreviewSide
                    ? outcome.picture.scaled(side, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                    : outcome.picture;
            return outcome;
        },
        this);
    const auto answer = co_await signalOrEnd(job, &CropJob::done);
    // The job is the dialog's: no answer only when the dialog went.
    if (!self || !answer) {
        co_return;
    }
    job->deleteLater();
    const CropOutcome &outcome = std::get<0>(*answer);
    _loading = false;
    if (!outcome.error.isEmpty()) {
        // Kept as well as shown, so that _save() repeats it instead of starting a job that would
        // fail the same way.
        _error = outcome.error;
        _preview->setError(_error);
        co_return;
    }
    _picture = outcome.picture;
    _preview->setPicture(_picture.size(), outcome.preview);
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
    // The ranges used here, 1 to 3 and -1 to 1, both span 2, so 20 divisions make 0.1 apiece.
    slider->setDivisions(20);
    // Set before the handler is connected, so the starting value does not count as the user's
    // change.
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

// Locks the controls for the length of a save and frees them after a failed one. Dismissal by a
// tap outside returns only if no slider has been moved.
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
    if (!_error.isEmpty()) {
        OverlayHost::of(this)->showSnackBar(_error);
        co_return;
    }
    // Set before the first wait, so that a second click on Save finds _saving true and starts
    // nothing.
    _setSaving(true);
    // Saved before the picture is decoded, the crop decodes it itself.
    auto *job = new CropJob(
        [picture = _picture, bytes = _bytes, settings = _settings] {
            CropOutcome outcome;
            outcome.jpeg = picture.isNull() ? ImageCrop::crop(bytes, settings)
                                            : ImageCrop::cropDecoded(picture, settings);
            return outcome;
        },
        this);
    const auto answer = co_await signalOrEnd(job, &CropJob::done);
    if (!self || !answer) {
        co_return;
    }
    job->deleteLater();
    const CropOutcome &outcome = std::get<0>(*answer);
    if (!outcome.error.isEmpty()) {
        OverlayHost::of(this)->showSnackBar(outcome.error);
        _setSaving(false);
        co_return;
    }
    close(outcome.jpeg);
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
    // The type is tested, not the length: an answer that is not a byte array, such as the one left
    // by Cancel, means no picture.
    if (answer.typeId() != QMetaType::QByteArray) {
        co_return std::nullopt;
    }
    co_return answer.toByteArray();
}

#include "moc_image_crop_dialog.cpp"
