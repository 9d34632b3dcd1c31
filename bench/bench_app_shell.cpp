// The navigation shell's frames, offscreen: a section switch (building the new screen and
// its first paint) in the wide layout at 1500 × 900, and at 700 × 900 one frame of the
// narrow page switch and one frame of the blurred bar over a full page whose content under
// the bar changed. Sections show a full page of cards and rows (the size of a board
// screen) instead of their placeholders. Prints median and p95 in ms a frame; the goal is
// at most 8 ms.

#include "bench_main.h"
#include "core/app_state_fixture.h"
#include "shared/app_shell.h"
#include "shared/mobile_page_transition.h"
#include "support/section_stand_in.h"
#include "ui/card.h"
#include "ui/clock_animation.h"
#include "ui/floating_nav_bar.h"
#include "ui/fonts.h"
#include "ui/icon.h"
#include "ui/kit.h"
#include "ui/list_tile.h"
#include "ui/surface.h"
#include "ui/text_label.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGridLayout>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace bench_app_shell {

namespace {

// A page filled with what a board screen shows: a header, filter chips as rows and a grid
// of cards with titles, routes and texts.
QWidget *fullPage(ShellSection section)
{
    auto *page = new Surface(ColorRole::scaffoldBackground);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    layout->addWidget(new TextLabel(ShellSections::key(section), TextRole::headlineSmall));
    auto *grid = new QGridLayout;
    grid->setSpacing(12);
    for (int i = 0; i < 24; ++i) {
        auto *card = new Card(Card::Kind::outlined);
        auto *cl = new QVBoxLayout(card);
        cl->setContentsMargins(12, 10, 12, 10);
        auto *tile = new ListTile(QStringLiteral("Tirana → München %1").arg(i),
                                  QStringLiteral("Curtainsider · 24 t · 13.6 ldm · EUR 1,850"));
        tile->setLeadingIcon(QStringLiteral("local_shipping"));
        tile->setClickable(false);
        cl->addWidget(tile);
        auto *text = new TextLabel(
            QStringLiteral("Pickup 16 Dec 2026, 08:00 · delivery 18 Dec 2026 · Alpentrans"),
            TextRole::bodySmall, ColorRole::mutedText);
        cl->addWidget(text);
        grid->addWidget(card, i / 3, i % 3);
    }
    layout->addLayout(grid, 1);
    return page;
}

struct Figures
{
    std::vector<double> ms;
    void add(qint64 ns) { ms.push_back(ns / 1e6); }
    double at(double q)
    {
        if (ms.empty()) {
            return 0;
        }
        std::sort(ms.begin(), ms.end());
        return ms[size_t(std::min<double>(ms.size() - 1, q * (ms.size() - 1) + 0.5))];
    }
};

void report(const char *name, Figures &f, bool &ok)
{
    const double median = f.at(0.5);
    const double p95 = f.at(0.95);
    std::printf("%-44s median %6.2f ms   p95 %6.2f ms   (%zu frames)\n", name, median, p95,
                f.ms.size());
    ok = ok && p95 <= 8.0;
}

// Lets Qt lay out and paint what is pending, as one frame of the event loop does.
void flush()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

// Runs `step` count times as turns of a running event loop and times each from the step until
// the loop has done what the step asked for: laid out, painted (the window's paint request
// has a low priority; the end mark is posted lower still) and deleted what it dropped. The
// first warmUp turns are not counted.
//
// A switch is measured this way rather than by sending the layout and paint events alone, as
// flush() does: sending single kinds of events never lets Qt compact its list of posted
// events, so each switch's deletions scanned a longer list, and the figure grew with the
// number of switches (from 10 to 20 ms over 400 of them), which no user sees.
class TurnTimer : public QObject
{
public:
    Figures run(int count, int warmUp, std::function<void(int)> step)
    {
        _count = count;
        _warmUp = warmUp;
        _step = std::move(step);
        _turn = 0;
        _figures = {};
        QCoreApplication::postEvent(this, new QEvent(QEvent::User), kAfterPaint);
        _loop.exec();
        return _figures;
    }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::User) {
            return QObject::event(event);
        }
        if (_turn > _warmUp) {
            _figures.add(_timer.nsecsElapsed());
        }
        if (_turn == _count) {
            _loop.quit();
            return true;
        }
        _timer.start();
        _step(_turn++);
        QCoreApplication::postEvent(this, new QEvent(QEvent::User), kAfterPaint);
        return true;
    }

private:
    static constexpr int kAfterPaint = Qt::LowEventPriority - 1;
    QEventLoop _loop;
    QElapsedTimer _timer;
    std::function<void(int)> _step;
    Figures _figures;
    int _count = 0;
    int _warmUp = 0;
    int _turn = 0;
};

} // namespace

int runBench(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    Kit::initialise();
    StoreTest::Fixture fx;
    fx.startSignedIn(1);

    ShellScreens screens;
    screens.build = [](ShellSection section, const ShellSectionContext &) {
        return fullPage(section);
    };
    ManualKitClock clock;
    AppShell shell(*fx.state, screens);
    shell.setAnimationClock(&clock);
    shell.resize(1500, 900);
    shell.show();
    QCoreApplication::processEvents();
    bool ok = true;

    // Wide: alternate between two sections; each switch builds a page and paints it.
    const ShellSection pair[] = {ShellSection::myPosts, ShellSection::billing};
    TurnTimer turns;
    Figures wide = turns.run(80, 5, [&](int i) { shell._setSection(pair[i % 2]); });
    report("section switch, 1500 x 900 (build + paint)", wide, ok);
    {
        // The same switch split into building the page and painting it.
        Figures build, paint;
        for (int i = 0; i < 40; ++i) {
            QElapsedTimer t;
            t.start();
            QWidget *page = fullPage(pair[i % 2]);
            build.add(t.nsecsElapsed());
            delete page;
        }
        for (int i = 0; i < 40; ++i) {
            QElapsedTimer t;
            t.start();
            shell.sectionScreen()->update();
            flush();
            paint.add(t.nsecsElapsed());
        }
        report("  of which building the page", build, ok);
        report("  of which painting the window", paint, ok);
    }

    // Narrow: frames of the page switch (the page moves, the bar re-blurs what moved).
    shell.resize(700, 900);
    QCoreApplication::processEvents();
    shell.repaint();
    Figures slide;
    for (int i = 0; i < 30; ++i) {
        shell._setSection(pair[i % 2]);
        flush();
        while (shell.transition()->isAnimating()) {
            QElapsedTimer t;
            t.start();
            clock.advance(16);
            flush();
            slide.add(t.nsecsElapsed());
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    report("narrow page switch frame, 700 x 900", slide, ok);

    // The bar over a full page whose content under the bar changed (a row there
    // repainted): that part of the page repaints and the bar renders and blurs its
    // backdrop again.
    Figures blur;
    const int before = shell.bar()->backdropRenders();
    QWidget *page = shell.sectionScreen();
    const QRect under(page->mapFrom(&shell, shell.bar()->mapTo(&shell, QPoint(0, 0))),
                      shell.bar()->size());
    for (int i = 0; i < 120; ++i) {
        QElapsedTimer t;
        t.start();
        page->update(under.adjusted(0, -30, 0, 0));
        flush();
        blur.add(t.nsecsElapsed());
    }
    report("blurred bar frame over a changed page", blur, ok);
    const int renders = shell.bar()->backdropRenders() - before;

    // The bar's own animation: the backdrop picture is reused.
    Figures pill;
    const int quiet = shell.bar()->backdropRenders();
    for (int i = 0; i < 40; ++i) {
        shell.bar()->items().at(i % 5)->setSelected(true);
        shell.bar()->items().at((i + 4) % 5)->setSelected(false);
        for (int f = 0; f < 14; ++f) {
            QElapsedTimer t;
            t.start();
            clock.advance(16);
            flush();
            pill.add(t.nsecsElapsed());
        }
    }
    report("bar pill animation frame", pill, ok);
    std::printf("backdrop renders: %d for 120 changed pages, %d during the pill animation\n",
                renders, shell.bar()->backdropRenders() - quiet);
    {
        // The shell's own share: the same switch with the sections' placeholder pages (a
        // title on the page background).
        ShellScreens placeholders;
        placeholders.build = [](ShellSection section, const ShellSectionContext &) {
            return TestSupport::sectionStandIn(section);
        };
        AppShell plain(*fx.state, placeholders);
        plain.setAnimationClock(&clock);
        plain.resize(1500, 900);
        plain.show();
        QCoreApplication::processEvents();
        Figures own = turns.run(80, 5, [&](int i) { plain._setSection(pair[i % 2]); });
        report("section switch with placeholders, 1500 x 900", own, ok);
    }
    std::printf(ok ? "goal met: p95 <= 8 ms a frame\n" : "goal missed: p95 above 8 ms\n");
    return 0;
}

VARNEL_BENCH_MAIN(runBench)

} // namespace bench_app_shell
