// Frames and saves a 6000 x 4000 camera photo (generated here, 12 to 13 MB) in the crop
// dialog as the cover picture, and measures the UI thread's longest stall from opening the
// dialog until Save has given the JPEG: the picture is decoded, previewed at a few zoom and
// offset steps, cut, scaled and encoded. A stall is counted as in bench_avatar_decode: as wall
// time between two ticks of a zero-interval timer and as the UI thread's CPU time between
// them. Prints the figures of several rounds and, for comparison, what decoding and cropping
// the same bytes on the UI thread takes. Fails when any round's longest stall of work exceeds
// 16 ms, one frame.

#include "bench_main.h"
#include "stall_meter.h"

#include "features/settings/image_crop.h"
#include "features/settings/image_crop_dialog.h"
#include "ui/button.h"
#include "ui/kit.h"
#include "ui/overlay_host.h"
#include "ui/slider.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <cstdio>
#include <optional>
#include <vector>

namespace bench_crop_save {

namespace {

constexpr int kRounds = 5;
constexpr double kStallBudgetMs = 16.0;
constexpr int kWaitMs = 60000;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

template <class Done> bool pumpUntil(QApplication &app, Done done)
{
    QElapsedTimer wait;
    wait.start();
    while (!done() && wait.elapsed() < kWaitMs) {
        app.processEvents(QEventLoop::AllEvents);
    }
    return done();
}

// Opens the dialog the caller's way, moves each slider a few steps, saves, and gives the
// saved JPEG, or nothing when a step did not end.
std::optional<QByteArray> openFrameSave(QApplication &app, QWidget *window, const QByteArray &jpeg)
{
    std::optional<QByteArray> result;
    bool finished = false;
    // Arguments, not captures: the coroutine outlives the lambda object.
    auto running = [](QWidget *context, QByteArray bytes, std::optional<QByteArray> *result,
                      bool *finished) -> QCoro::Task<void> {
        *result = co_await ImageCropDialog::run(context, QStringLiteral("Edit cover"), bytes,
                                                16.0 / 7.0, 1600, 700);
        *finished = true;
    }(window, jpeg, &result, &finished);
    auto *dialog = qobject_cast<ImageCropDialog *>(OverlayHost::of(window)->topEntry()->content());
    if (!dialog || !pumpUntil(app, [&] { return !dialog->isLoading(); })) {
        return std::nullopt;
    }
    for (const char *name : {"crop-zoom", "crop-horizontal", "crop-vertical"}) {
        auto *slider = dialog->findChild<Slider *>(QString::fromLatin1(name));
        slider->setFocus();
        for (int step = 0; step < 3; ++step) {
            QTest::keyClick(slider, Qt::Key_Right);
            app.processEvents(QEventLoop::AllEvents);
        }
    }
    QTest::mouseClick(dialog->findChild<Button *>(QStringLiteral("crop-save")), Qt::LeftButton);
    if (!pumpUntil(app, [&] { return finished; })) {
        return std::nullopt;
    }
    // The dialog's last frames and the release of its picture count too.
    QElapsedTimer after;
    after.start();
    while (after.elapsed() < 200) {
        app.processEvents(QEventLoop::AllEvents);
    }
    return result;
}

} // namespace

int runBench(int argc, char **argv)
{
    QApplication app(argc, argv);
    Kit::initialise();
    const QByteArray jpeg = Bench::photoJpeg({6000, 4000}, 92, 55);

    QWidget window;
    window.resize(900, 800);
    window.show();
    app.processEvents();

    // One small picture first: the dialog's widgets, fonts and icons are set up once per
    // process.
    if (!openFrameSave(app, &window, Bench::photoJpeg({1200, 800}))) {
        std::printf("FAIL: the warm-up picture was not saved\n");
        return 1;
    }

    Bench::StallMeter meter;
    std::vector<double> stalls;
    std::vector<double> wallStalls;
    std::vector<double> saved;
    QSize out;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer total;
        total.start();
        meter.start();
        const std::optional<QByteArray> result = openFrameSave(app, &window, jpeg);
        meter.stop();
        if (!result) {
            std::printf("FAIL: the picture was not loaded or not saved\n");
            return 1;
        }
        out = QImage::fromData(*result).size();
        stalls.push_back(meter.longestCpu);
        wallStalls.push_back(meter.longestWall);
        saved.push_back(double(total.nsecsElapsed()) / 1e6);
    }

    // The idle meter, for comparison.
    meter.start();
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 300) {
        app.processEvents(QEventLoop::AllEvents);
    }
    meter.stop();
    const double idleWall = meter.longestWall;

    QElapsedTimer onUi;
    onUi.start();
    const QImage picture = ImageCrop::decode(jpeg);
    const double decodeMs = double(onUi.nsecsElapsed()) / 1e6;
    onUi.restart();
    ImageCrop::Settings settings;
    settings.aspectRatio = 16.0 / 7.0;
    settings.outputWidth = 1600;
    settings.outputHeight = 700;
    ImageCrop::cropDecoded(picture, settings);
    const double cropMs = double(onUi.nsecsElapsed()) / 1e6;

    std::printf("bench_crop_save: %dx%d JPEG of %.1f MB, %d rounds\n", picture.width(),
                picture.height(), double(jpeg.size()) / 1e6, kRounds);
    std::printf("  UI thread's longest stall of work per round: median %.3f ms, max %.3f ms "
                "(target <= %.0f ms)\n",
                median(stalls), *std::max_element(stalls.begin(), stalls.end()), kStallBudgetMs);
    std::printf("  each round's:");
    for (const double stall : stalls) {
        std::printf(" %.1f", stall);
    }
    std::printf(" ms\n");
    std::printf("  longest wall-time gap per round: median %.3f ms, max %.3f ms (idle, nothing "
                "loading: %.3f ms)\n",
                median(wallStalls), *std::max_element(wallStalls.begin(), wallStalls.end()),
                idleWall);
    std::printf("  opened, framed and saved in: median %.1f ms; saved %dx%d pixels\n",
                median(saved), out.width(), out.height());
    std::printf("  for comparison, on the UI thread: decoding %.1f ms, cropping and encoding "
                "%.1f ms\n",
                decodeMs, cropMs);
    if (out != QSize(1600, 700)) {
        std::printf("FAIL: the saved picture is not 1600x700\n");
        return 1;
    }
    if (*std::max_element(stalls.begin(), stalls.end()) > kStallBudgetMs) {
        std::printf("FAIL: the UI thread stalled for more than %.0f ms\n", kStallBudgetMs);
        return 1;
    }
    return 0;
}

VARNEL_BENCH_MAIN(runBench)

} // namespace bench_crop_save
