// Scrolls a VirtualList of 100,000 rows of mixed height (one-line tiles, cards with
// wrapped text of one to four lines, section headers) from top to bottom and prints the
// time per scroll step and the most row widgets alive at once. Fails when more than 100
// row widgets were alive.

#include "bench_main.h"
#include "ui/card.h"
#include "ui/fonts.h"
#include "ui/list_tile.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/virtual_list.h"

#include <QApplication>
#include <QBoxLayout>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench_virtual_list {

namespace {

constexpr int kRows = 100000;
constexpr int kStep = 200; // pixels per step: a fast wheel turn
// The list is 800 px high, and even the lowest estimate, 48 px plus 8 px spacing, lets only about
// 15 rows fill it. The rest of the limit is headroom for rows held outside the view.
constexpr int kMaxLive = 100;

// Built without text, which bindRow fills in, so one card can serve different rows. The labels
// start without a parent; adding them to the layout makes the card their owner.
class MessageCard : public Card
{
public:
    explicit MessageCard(QWidget *parent) : Card(Card::Kind::outlined, parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 12, 16, 12);
        layout->setSpacing(4);
        title = new TextLabel({}, TextRole::titleSmall);
        body = new TextLabel({}, TextRole::bodyMedium, ColorRole::mutedText);
        // Wrapping makes the height depend on the width, so a card's real height can differ from
        // the estimate for its kind.
        body->setWordWrap(true);
        layout->addWidget(title);
        layout->addWidget(body);
    }
    TextLabel *title;
    TextLabel *body;
};

class BenchRows : public VirtualListAdapter
{
public:
    int rowCount() const override { return kRows; }
    QString rowId(int row) const override { return QString::number(row); }
    // The test for 50 comes first and wins where both match: row 150 is a section header although
    // 3 divides it. Row 3 becomes a tile and row 1 a card.
    int rowKind(int row) const override { return row % 50 == 0 ? 2 : (row % 3 == 0 ? 0 : 1); }
    // The widget class chosen for a kind has to match the cast for that kind in bindRow; a change
    // here needs the same change there.
    QWidget *createRow(int kind, QWidget *parent) override
    {
        ++created;
        switch (kind) {
        case 0:
            return new ListTile({}, {}, parent);
        case 1:
            return new MessageCard(parent);
        default: {
            auto *label = new TextLabel({}, TextRole::titleMedium, ColorRole::primary, parent);
            label->setContentsMargins(16, 16, 16, 8);
            return label;
        }
        }
    }
    // The casts are unchecked, so the widget must have been created for this row's kind. Each case
    // sets all the texts its widget shows, so a reused widget keeps nothing from the row it showed
    // before.
    void bindRow(QWidget *widget, int row) override
    {
        const QString n = QString::number(row);
        switch (rowKind(row)) {
        case 0: {
            auto *tile = static_cast<ListTile *>(widget);
            tile->setTitle(QStringLiteral("Conversation ") + n);
            tile->setSubtitle(QStringLiteral("Last message of conversation ") + n);
            break;
        }
        case 1: {
            auto *card = static_cast<MessageCard *>(widget);
            card->title->setText(QStringLiteral("Load ") + n +
                                 QStringLiteral(" · Hamburg → Milano"));
            QString body = QStringLiteral("Reefer, 24 t, 13.6 m, pickup Friday. ");
            body = body.repeated(1 + (row * 7) % 7);
            card->body->setText(body);
            break;
        }
        default:
            static_cast<TextLabel *>(widget)->setText(QStringLiteral("Section ") + n);
            break;
        }
    }
    int estimatedRowHeight(int kind) const override
    {
        return kind == 0 ? 72 : kind == 1 ? 110 : 48;
    }

    // Counts creations over the whole run. Set beside the most widgets alive at once, it shows how
    // far the list reuses widgets instead of making new ones.
    int created = 0;
};

} // namespace

int runBench(int argc, char **argv)
{
    QApplication app(argc, argv);
    Fonts::load();
    Theme::instance().applyToApplication();

    BenchRows rows;
    // Declared after the adapter and so destroyed before it, which keeps the pointer given to
    // setAdapter valid for the list's whole life.
    VirtualList list;
    list.resize(480, 800);
    list.setSpacing(8);
    list.setAdapter(&rows);
    list.show();
    app.processEvents();

    std::vector<double> steps;
    steps.reserve(200000);
    int most = list.liveRowWidgetCount();
    QElapsedTimer total;
    total.start();
    QElapsedTimer t;
    qint64 last = -1;
    // Stops at the bottom, or as soon as a step leaves the offset where it was, so a list that
    // cannot move further does not loop forever. The start value -1 lets the first pass through.
    while (!list.isAtBottom() && list.scrollOffset() != last) {
        last = list.scrollOffset();
        t.start();
        list.scrollBy(kStep);
        // Unlike update(), repaint() paints before it returns, so the painting falls inside the
        // measured step.
        list.repaint(); // the frame: layout and painting of the rows in view
        steps.push_back(double(t.nsecsElapsed()) / 1e6);
        most = std::max(most, list.liveRowWidgetCount());
        // Runs after the step's time is stored, so this work counts towards the total seconds but
        // not towards a step.
        if (steps.size() % 2000 == 0) {
            app.processEvents(); // deferred deletions and posted layout requests
        }
    }
    const double seconds = double(total.nsecsElapsed()) / 1e9;
    std::vector<double> sorted = steps;
    std::sort(sorted.begin(), sorted.end());
    auto pct = [&](double p) {
        // Rounds the position down: with 1001 steps, p95 is the value at index 950. An empty run
        // gives 0 instead of reading past the end.
        return sorted.empty() ? 0.0 : sorted[size_t(p * double(sorted.size() - 1))];
    };
    double sum = 0;
    for (double s : steps) {
        sum += s;
    }
    const double mean = steps.empty() ? 0 : sum / double(steps.size());
    std::printf("bench_virtual_list: %d rows, %zu steps of %d px, %.1f s\n", kRows, steps.size(),
                kStep, seconds);
    std::printf("  time per scroll step: mean %.3f ms, median %.3f ms, p95 %.3f ms, p99 %.3f ms, "
                "max %.3f ms (target < 2 ms)\n",
                mean, pct(0.5), pct(0.95), pct(0.99), sorted.empty() ? 0.0 : sorted.back());
    std::printf("  live row widgets: at most %d (limit %d); widgets created: %d\n", most, kMaxLive,
                rows.created);
    std::printf("  reached row %d of %d\n", list.lastVisibleRow() + 1, kRows);
    if (most > kMaxLive) {
        std::printf("FAIL: more than %d row widgets alive\n", kMaxLive);
        return 1;
    }
    // Guards against a scroll that stopped early, whose times would cover only part of the list.
    // The step times themselves are only printed and do not fail the run.
    if (list.lastVisibleRow() != kRows - 1) {
        std::printf("FAIL: the bottom was not reached\n");
        return 1;
    }
    return 0;
}

VARNEL_BENCH_MAIN(runBench)

} // namespace bench_virtual_list
