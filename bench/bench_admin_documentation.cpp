// The console's documentation tab with a 1 MB OpenAPI document: switching to the tab (the new
// page, the download from the in-process stand-in and the text view's first part painted)
// and scroll steps of the text. Fails when a figure misses its goal by far (twice the
// goal), so a slow machine does not fail it.

#include "bench_main.h"
#include "core/app_state_fixture.h"
#include "features/admin/admin_screen.h"
#include "support/widget_lookup.h"
#include "ui/kit.h"
#include "ui/text_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench_admin_documentation {

using namespace StoreTest;
using Bench::percentile;
using TestSupport::pump;

namespace {

// An OpenAPI text of about one megabyte.
QByteArray oneMegabyteSpecification()
{
    QByteArray out = "openapi: 3.1.0\ninfo:\n  title: Freight exchange API\npaths:\n";
    // The size is tested before each entry, so the last one carries the text to or past 1,048,576
    // bytes. The check on the shown text in runBench relies on that minimum.
    for (int i = 0; out.size() < 1024 * 1024; ++i) {
        out += "  /admin/resource" + QByteArray::number(i) +
               "/{id}:\n    get:\n      summary: "
               "Reads one resource of kind " +
               QByteArray::number(i) +
               " with its relations, permissions and audit trail\n      responses:\n        "
               "'200':\n          description: The resource as JSON\n";
    }
    return out;
}

// Null while the tab has no page, the page has no text view of that name, or the view is hidden,
// so a caller can poll it until the text is on show.
TextView *shownView(AdminScreen &screen)
{
    QWidget *page = screen.tabPage(AdminScreen::documentationTab);
    if (!page) {
        return nullptr;
    }
    auto *view = page->findChild<TextView *>(QStringLiteral("admin-documentation-text"));
    return view && view->isVisible() ? view : nullptr;
}

} // namespace

int runBench(int argc, char **argv)
{
    // Comes before anything asks for a standard path: test mode points those at separate
    // directories, away from the user's own settings and caches.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    Kit::initialise();
    Fixture fx;
    DevReply documentation;
    documentation.body = oneMegabyteSpecification();
    documentation.contentType = "text/yaml";
    fx.server.overrideRoute(QStringLiteral("GET"),
                            QStringLiteral("/api/admin/documentation/backend"), documentation);
    fx.startSignedIn(3);

    // Built on the fixture's state and declared after the fixture, so it is destroyed first.
    AdminScreen screen(*fx.state);
    screen.resize(1500, 900);
    screen.show();
    QTRY_LOOP_IMPL_PUBLIC(!screen.isLoading(), 30000);
    pump();

    std::vector<double> switches;
    for (int round = 0; round < 8; ++round) {
        screen.selectTab(AdminScreen::auditTab);
        // Waits until the documentation page is gone; with the old page still there, the round
        // would not time the building of a new one.
        QTRY_LOOP_IMPL_PUBLIC(!screen.tabPage(AdminScreen::documentationTab), 5000);
        pump();
        QElapsedTimer timer;
        timer.start();
        screen.selectTab(AdminScreen::documentationTab);
        while (!shownView(screen) && timer.elapsed() < 10000) {
            // Runs events for about a millisecond at a time, so the view is looked for often and
            // the figure overshoots little. A round that gives up after ten seconds still counts,
            // with its long time.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        screen.repaint();
        switches.push_back(double(timer.nsecsElapsed()) / 1e6);
        pump();
    }
    TextView *view = shownView(screen);
    QElapsedTimer rest;
    rest.start();
    while (view && view->isFilling() && rest.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    const double restMs = double(rest.nsecsElapsed()) / 1e6;
    // The document is ASCII, so its characters and bytes count alike. A missing view or a shorter
    // text ends the run before any figure is printed.
    if (!view || view->toPlainText().size() < 1024 * 1024) {
        std::fprintf(stderr, "bench_admin_documentation: the text was not shown\n");
        return 1;
    }

    // The view alone: filling it with the text and painting it.
    std::vector<double> fills;
    const QString text = view->toPlainText();
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer timer;
        timer.start();
        view->setText(text);
        screen.repaint();
        while (view->isFilling()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        fills.push_back(double(timer.nsecsElapsed()) / 1e6);
        pump();
    }

    std::vector<double> scroll;
    QScrollBar *bar = view->verticalScrollBar();
    for (int step = 0; step < 300; ++step) {
        QElapsedTimer timer;
        timer.start();
        // A wheel notch moves three lines; every tenth step is a page, every 50th a jump.
        if (step % 50 == 49) {
            // Steps 49, 99 and so on to 299 go to 1/7, 2/7 and so on to 6/7 of the range. They
            // also pass the test for a page step, so this case has to come first. Six jumps in 300
            // steps are 2 % of the samples, too few to set the 95th percentile by themselves.
            bar->setValue(bar->maximum() * (step / 50 + 1) / 7);
        } else if (step % 10 == 9) {
            bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        } else {
            bar->setValue(bar->value() + 3);
        }
        screen.repaint();
        scroll.push_back(double(timer.nsecsElapsed()) / 1e6);
        pump();
    }

    const double switchP50 = percentile(switches, 0.5);
    const double switchMax = percentile(switches, 1.0);
    const double scrollP50 = percentile(scroll, 0.5);
    const double scrollP95 = percentile(scroll, 0.95);
    std::printf("admin documentation (%.1f MB): tab switch until shown p50 %.2f ms, max %.2f ms "
                "(goal 50 ms)\n",
                double(documentation.body.size()) / (1024.0 * 1024.0), switchP50, switchMax);
    std::printf("admin documentation: the rest of the text in pieces %.2f ms after it was "
                "shown; filling the view + repaint p50 %.2f ms\n",
                restMs, percentile(fills, 0.5));
    std::printf("admin documentation: scroll step + repaint p50 %.2f ms, p95 %.2f ms "
                "(goal 8 ms)\n",
                scrollP50, scrollP95);
    // Twice the goals of 50 and 8 ms. The slowest switch and the fill times are printed but cannot
    // fail the run.
    const bool ok = switchP50 <= 100 && scrollP95 <= 16;
    return ok ? 0 : 1;
}

VARNEL_BENCH_MAIN(runBench)

} // namespace bench_admin_documentation
