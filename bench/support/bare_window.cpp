// A bare Qt window, the yardstick for the host's start-up: it prints when it painted its
// first frame, in the host's trace format, and quits.
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>

namespace {

class BareWindow : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), QColor(0xF3, 0xF5, 0xF2));
        if (_reported) {
            return;
        }
        _reported = true;
        const double ms = std::chrono::duration<double, std::milli>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
        std::fprintf(stderr, "varnel.host.startup: first frame painted at %.3f ms\n", ms);
        std::fflush(stderr);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

private:
    bool _reported = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    BareWindow window;
    window.setWindowTitle(QStringLiteral("Varnel"));
    window.setGeometry(10, 10, 1280, 720);
    window.show();
    // Offscreen, nothing paints a shown window on its own: render it once, as the host's
    // view controller does for its first frame.
    QTimer::singleShot(0, &window, [&window] { window.grab(); });
    return application.exec();
}
