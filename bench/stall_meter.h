#pragma once

// What the benchmarks that watch the UI thread share: the longest gaps between the ticks of a
// zero-interval timer on the UI thread, as wall time (which on a busy machine includes
// waiting for a core) and as the thread's own CPU time, and a photo-like JPEG to load.

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QTimer>
#include <algorithm>
#include <ctime>

namespace Bench {

inline double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct StallMeter
{
    QElapsedTimer sinceTick;
    double cpuAtTick = 0;
    double longestWall = 0;
    double longestCpu = 0;
    QTimer ticker;

    StallMeter()
    {
        ticker.setInterval(0);
        QObject::connect(&ticker, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        longestWall = longestCpu = 0;
        sinceTick.start();
        cpuAtTick = threadCpuMs();
        ticker.start();
    }
    void tick()
    {
        longestWall = std::max(longestWall, double(sinceTick.nsecsElapsed()) / 1e6);
        const double cpu = threadCpuMs();
        longestCpu = std::max(longestCpu, cpu - cpuAtTick);
        cpuAtTick = cpu;
        sinceTick.restart();
    }
    void stop()
    {
        tick();
        ticker.stop();
    }
};

// Gradients and discs, so that it compresses like a photo; `grain` (0 … 255) adds noise to
// every pixel, as a camera's sensor does, for the size of a camera's file.
inline QByteArray photoJpeg(QSize size, int quality = 90, int grain = 0)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0, QColor(0x0F, 0x5F, 0x4C));
    sky.setColorAt(0.5, QColor(0xE0, 0xA2, 0x4A));
    sky.setColorAt(1, QColor(0x1B, 0x22, 0x20));
    p.fillRect(image.rect(), sky);
    QRandomGenerator random(42);
    for (int i = 0; i < 4000; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgb(random.generate() | 0xFF000000u));
        const int s = 8 + int(random.bounded(120));
        p.drawEllipse(int(random.bounded(size.width())), int(random.bounded(size.height())), s, s);
    }
    p.end();
    if (grain > 0) {
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const quint32 noise = random.generate();
                const auto shift = [&](int value, int bits) {
                    const int delta = int((noise >> bits) & 0xFF) * grain / 255 - grain / 2;
                    return std::clamp(value + delta, 0, 255);
                };
                line[x] = qRgb(shift(qRed(line[x]), 0), shift(qGreen(line[x]), 8),
                               shift(qBlue(line[x]), 16));
            }
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", quality);
    return bytes;
}

} // namespace Bench
