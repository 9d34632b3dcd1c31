// Opens a 30-row menu (icons, a divider, a checked row) over a window of page content, as
// a user's click does: the menu is built, placed by the overlay host and painted with the
// window. Prints the time per opening, the dropdown's 40-option list alike, and fails when
// the median opening of the menu takes longer than 16 ms (one frame).

#include "bench_main.h"
#include "ui/button.h"
#include "ui/dropdown_field.h"
#include "ui/kit.h"
#include "ui/list_tile.h"
#include "ui/overlay_host.h"
#include "ui/popup_menu.h"
#include "ui/surface.h"

#include <QApplication>
#include <QBoxLayout>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace bench_popup_menu {

namespace {

// Times menu openings through one shared loop: measure() calls a closure that opens an overlay and
// returns its entry, paints the window, stops the clock, and only then closes the entry and clears
// up. Two further loops help to read that figure, one repainting the page with no menu and one
// building and placing a menu without a paint. One window serves all four measurements, so each
// round has to close its entry before the next begins. Only the median of the 30-item menu decides
// the exit code.
constexpr int kRounds = 200;
constexpr double kTargetMs = 16.0;

struct Figures
{
    double median;
    double p95;
    double max;
};

// The closure must return the entry it opened, never null, because the entry is closed through
// that pointer. Closing and deleting fall outside the measured time.
Figures measure(QApplication &app, QWidget &window, const std::function<OverlayEntry *()> &open)
{
    std::vector<double> times;
    times.reserve(kRounds);
    for (int i = 0; i < kRounds; ++i) {
        QElapsedTimer t;
        t.start();
        OverlayEntry *entry = open();
        // repaint() paints before it returns; update() would only queue the paint, and the clock
        // would stop without it.
        window.repaint(); // the first frame with the menu on screen
        times.push_back(double(t.nsecsElapsed()) / 1e6);
        entry->close();
        // processEvents() does not deliver DeferredDelete events when called from a plain loop
        // like this, so they are sent explicitly. Otherwise anything released with deleteLater()
        // would pile up over the 200 rounds.
        app.sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app.processEvents();
    }
    std::sort(times.begin(), times.end());
    // With 200 sorted times the median is index 100, and the p95 is index 189, from 0.95 * 199 =
    // 189.05 cut to a whole number.
    return {times[times.size() / 2], times[size_t(0.95 * double(times.size() - 1))], times.back()};
}

} // namespace

int runBench(int argc, char **argv)
{
    QApplication app(argc, argv);
    Kit::initialise();

    Surface window;
    window.resize(1200, 800);
    // The layout is installed on the window, so the widgets added to it become the window's
    // children and are deleted with it.
    auto *layout = new QVBoxLayout(&window);
    auto *anchor = new Button(QStringLiteral("Actions"), Button::Kind::outlined);
    auto *dropdown = new DropdownField(QStringLiteral("Country"));
    QList<DropdownField::Option> options;
    for (int i = 0; i < 40; ++i) {
        options.append({QStringLiteral("c%1").arg(i), QStringLiteral("Country number %1").arg(i)});
    }
    dropdown->setOptions(options);
    dropdown->setValue(QStringLiteral("c20"));
    layout->addWidget(anchor, 0, Qt::AlignLeft);
    layout->addWidget(dropdown);
    for (int i = 0; i < 12; ++i) {
        layout->addWidget(new ListTile(QStringLiteral("Row %1 of the page").arg(i),
                                       QStringLiteral("Content under the menu")));
    }
    window.show();
    // Handles the events of showing the window now, so that the first measured round does not pay
    // for them.
    app.processEvents();

    const Figures menu = measure(app, window, [&] {
        auto *m = new PopupMenu;
        for (int i = 0; i < 30; ++i) {
            if (i == 10) {
                m->addDivider();
            }
            // Ten of the 30 rows get an icon: 0, 3, 6 and so on up to 27.
            m->addItem(QStringLiteral("item%1").arg(i), QStringLiteral("Menu item %1").arg(i),
                       i % 3 == 0 ? QStringLiteral("push_pin") : QString());
        }
        m->setCheckedId(QStringLiteral("item4"));
        return m->popup(anchor);
    });
    // openMenu() hands back no entry here, so it is taken from the top of the window's overlay
    // host. The options were set once above and are not part of the time.
    const Figures list = measure(app, window, [&] {
        dropdown->openMenu();
        return OverlayHost::of(&window)->topEntry();
    });

    std::vector<double> page;
    for (int i = 0; i < kRounds; ++i) {
        QElapsedTimer t;
        t.start();
        window.repaint();
        page.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(page.begin(), page.end());
    // These rows have no icons, divider or checked row, so this figure and the page's do not add
    // up exactly to the full opening.
    std::vector<double> build;
    for (int i = 0; i < kRounds; ++i) {
        QElapsedTimer t;
        t.start();
        auto *m = new PopupMenu;
        for (int k = 0; k < 30; ++k) {
            m->addItem(QStringLiteral("item%1").arg(k), QStringLiteral("Menu item %1").arg(k));
        }
        OverlayEntry *entry = m->popup(anchor);
        build.push_back(double(t.nsecsElapsed()) / 1e6);
        entry->close();
        // Only deletions are delivered, so no queued paint is handled between the rounds.
        app.sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::sort(build.begin(), build.end());

    std::printf("bench_popup_menu: %d openings each, window 1200 x 800\n", kRounds);
    std::printf("  the page alone, one repaint: median %.2f ms\n", page[page.size() / 2]);
    std::printf("  building and placing the menu, unpainted: median %.2f ms\n",
                build[build.size() / 2]);
    std::printf("  30-item menu: median %.2f ms, p95 %.2f ms, max %.2f ms (target <= %.0f ms)\n",
                menu.median, menu.p95, menu.max, kTargetMs);
    std::printf("  40-option dropdown: median %.2f ms, p95 %.2f ms, max %.2f ms\n", list.median,
                list.p95, list.max);
    // A median of exactly 16 ms still passes.
    if (menu.median > kTargetMs) {
        std::printf("FAIL: opening the 30-item menu takes more than %.0f ms\n", kTargetMs);
        return 1;
    }
    return 0;
}

VARNEL_BENCH_MAIN(runBench)

} // namespace bench_popup_menu
