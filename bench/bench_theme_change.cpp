// Switches the brightness back and forth in a window of 3,000 kit widgets (a board page of
// 300 cards with labels, chips, buttons and avatars in a scroll area) and prints the time
// of each frame of the 200 ms colour change: the theme's step plus the repaint that
// follows. The animation is driven by an injected clock, one frame per 16 ms of it.
// Fails when the 95th percentile frame takes more than 16 ms.

#include "bench_main.h"
#include "shared/company_avatar.h"
#include "ui/button.h"
#include "ui/card.h"
#include "ui/chip.h"
#include "ui/divider.h"
#include "ui/icon_button.h"
#include "ui/kit.h"
#include "ui/kit_clock.h"
#include "ui/scroll_area.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QApplication>
#include <QBoxLayout>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace bench_theme_change {

namespace {

constexpr int kCards = 300;
constexpr int kSwitches = 21; // odd: the palette ends changed
constexpr double kFrameBudgetMs = 16.0;

// CPU time of the UI thread: on a busy machine the wall time also counts waiting for a core.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    return values[size_t(p * double(values.size() - 1))];
}

QWidget *boardCard(int n)
{
    auto *card = new Card(Card::Kind::outlined);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(6);
    auto *head = new QHBoxLayout;
    Company company;
    company.companyName = QStringLiteral("Transport %1 Sh.p.k.").arg(n);
    head->addWidget(new CompanyAvatar(company, 18));
    auto *title =
        new TextLabel(QStringLiteral("Load %1 · Tirana → München").arg(n), TextRole::titleSmall);
    head->addWidget(title, 1);
    head->addWidget(new IconButton(QStringLiteral("more_vert")));
    column->addLayout(head);
    auto *body = new TextLabel(
        QStringLiteral("Reefer, 24 t, 13.6 m, pickup Friday, tail lift, two drivers."),
        TextRole::bodyMedium, ColorRole::mutedText);
    body->setWordWrap(true);
    column->addWidget(body);
    column->addWidget(new TextLabel(QStringLiteral("Posted 2 h ago"), TextRole::labelSmall,
                                    ColorRole::mutedText));
    column->addWidget(new Divider);
    auto *actions = new QHBoxLayout;
    actions->addWidget(new Chip(QStringLiteral("Reefer")));
    actions->addWidget(new Chip(QStringLiteral("FTL")));
    actions->addStretch();
    actions->addWidget(new Button(QStringLiteral("Contact"), Button::Kind::tonal));
    column->addLayout(actions);
    return card;
}

} // namespace

int runBench(int argc, char **argv)
{
    QApplication app(argc, argv);
    Kit::initialise();
    Theme &theme = Theme::instance();
    ManualKitClock clock;
    theme.setClock(&clock);

    QWidget window;
    window.resize(1280, 800);
    auto *outer = new QVBoxLayout(&window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new TextField(QStringLiteral("Search")));
    auto *scroll = new ScrollArea;
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    for (int i = 0; i < kCards; ++i) {
        grid->addWidget(boardCard(i), i / 3, i % 3);
    }
    scroll->setContent(page);
    outer->addWidget(scroll, 1);
    window.show();
    app.processEvents();
    const int widgets = int(window.findChildren<QWidget *>().size()) + 1;

    // For comparison: a repaint of the whole window with nothing changed.
    std::vector<double> still;
    for (int i = 0; i < 60; ++i) {
        QElapsedTimer t;
        t.start();
        window.repaint();
        still.push_back(double(t.nsecsElapsed()) / 1e6);
    }

    std::vector<double> frames;
    std::vector<double> steps; // the theme's step alone: the widgets' reactions to changed()
    std::vector<double> cpu;
    frames.reserve(kSwitches * 16);
    steps.reserve(kSwitches * 16);
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < kSwitches; ++i) {
        theme.setBrightness(i % 2 == 0 ? Brightness::dark : Brightness::light);
        while (theme.isAnimating()) {
            QElapsedTimer t;
            t.start();
            const double cpuStart = threadCpuMs();
            clock.advance(KitClock::kFrameMs); // the theme's step on the clock's tick
            steps.push_back(double(t.nsecsElapsed()) / 1e6);
            app.processEvents(); // the posted repaint of the window and anything else queued
            frames.push_back(double(t.nsecsElapsed()) / 1e6);
            cpu.push_back(threadCpuMs() - cpuStart);
        }
    }
    const double seconds = double(total.nsecsElapsed()) / 1e9;
    // After the change, once: the application's palette (for stock Qt widgets) follows.
    QElapsedTimer settle;
    settle.start();
    double paletteMs = 0;
    while (settle.elapsed() < 4 * KitClock::kFrameMs) {
        QElapsedTimer t;
        t.start();
        app.processEvents(QEventLoop::AllEvents, KitClock::kFrameMs);
        paletteMs = std::max(paletteMs, double(t.nsecsElapsed()) / 1e6);
    }
    const bool darkAtEnd = theme.isDark();
    const bool paletteFollowed =
        QApplication::palette().color(QPalette::Window) == theme.data().scaffoldBackground;

    const double median = percentile(frames, 0.5);
    const double p95 = percentile(frames, 0.95);
    std::printf("bench_theme_change: %d widgets, %d brightness changes, %zu frames, %.1f s\n",
                widgets, kSwitches, frames.size(), seconds);
    std::printf("  time per frame: median %.3f ms, p95 %.3f ms, max %.3f ms (target <= %.0f ms)\n",
                median, p95, percentile(frames, 1.0), kFrameBudgetMs);
    std::printf("  UI thread CPU time per frame: median %.3f ms, p95 %.3f ms\n",
                percentile(cpu, 0.5), percentile(cpu, 0.95));
    std::printf("  of which the theme step (before painting): median %.3f ms, p95 %.3f ms\n",
                percentile(steps, 0.5), percentile(steps, 0.95));
    std::printf("  a repaint of the unchanged window, for comparison: median %.3f ms\n",
                percentile(still, 0.5));
    std::printf("  ends %s; the application palette %s, once, after the last frame: %.3f ms\n",
                darkAtEnd ? "dark" : "light", paletteFollowed ? "follows" : "DOES NOT follow",
                paletteMs);
    if (widgets < 3000) {
        std::printf("FAIL: fewer than 3000 widgets\n");
        return 1;
    }
    if (!paletteFollowed) {
        std::printf("FAIL: the application palette was not applied after the change\n");
        return 1;
    }
    if (p95 > kFrameBudgetMs) {
        std::printf("FAIL: frames take longer than %.0f ms\n", kFrameBudgetMs);
        return 1;
    }
    return 0;
}

VARNEL_BENCH_MAIN(runBench)

} // namespace bench_theme_change
