// The kit's bar chart, pills, detail section and expandable card: bar heights (a value of 0
// still a sliver), series colours, the tooltip, blank detail values, a detail line as tall as
// its text at its width, toggling, and a gallery screenshot in both themes.

#include "support/test_support.h"
#include "ui/bar_chart.h"
#include "ui/detail_section.h"
#include "ui/expandable_card.h"
#include "ui/kit.h"
#include "ui/status_pill.h"
#include "ui/surface.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tooltip.h"

#include <QBoxLayout>
#include <QHelpEvent>
#include <QTest>

namespace tst_bar_chart {

// Builds each widget directly in its test, gives it a fixed size and reads back its geometry,
// colours, texts and signals; mouse clicks and a help event stand in for the user. The test
// functions share no members, only process-wide state: the kit, initialised once before the first
// test, the theme, which screenshots changes and sets back, and the current tooltip, which its
// test hides again. The _data functions supply the rows of the test they are named after.
class TestBarChart : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Kit::initialise(); }
    void barHeights_data();
    void barHeights();
    void coloursAndTooltip();
    void detailSectionAndCard();
    void detailLineWrapsAtItsWidth_data();
    void detailLineWrapsAtItsWidth();
    void screenshots();
};

void TestBarChart::barHeights_data()
{
    QTest::addColumn<QList<double>>("values");
    // Expected bar heights as a part of the chart height. With a maximum of 10 on a chart 200
    // high, 10 gives 200, 5 gives 100, and 0 still gives 2.
    QTest::addColumn<QList<double>>("shares");
    QTest::newRow("largest fills") << QList<double>{10, 5, 0} << QList<double>{1.0, 0.5, 0.01};
    QTest::newRow("all zero, maximum 1")
        << QList<double>{0, 0, 0} << QList<double>{0.01, 0.01, 0.01};
    // The maximum does not drop below 1, so 0.5 fills half the height and not all of it.
    QTest::newRow("below one") << QList<double>{0.5, 0.25} << QList<double>{0.5, 0.25};
    // The negative value is drawn as the sliver of a 0 and does not affect the scale: 2 is the
    // maximum and fills the chart.
    QTest::newRow("negative as zero") << QList<double>{-4, 2} << QList<double>{0.01, 1.0};
}

void TestBarChart::barHeights()
{
    QFETCH(QList<double>, values);
    QFETCH(QList<double>, shares);
    BarChart chart;
    chart.setLegendVisible(false);
    chart.setChartHeight(200);
    chart.setSeries({{"Users", values, std::nullopt}});
    chart.resize(300, chart.sizeHint().height());
    for (int i = 0; i < values.size(); ++i) {
        const QRectF bar = chart.barRect(i, 0);
        QVERIFY2(qAbs(bar.height() - 200 * shares[i]) < 0.01,
                 qPrintable(QString("bar %1 is %2 high").arg(i).arg(bar.height())));
        // Bars stand on the bottom edge of the plot, at y = 200, whatever their height.
        QCOMPARE(bar.bottom(), 200.0);
        // Equal slots with one pixel free on each side.
        QCOMPARE(bar.left(), i * 300.0 / values.size() + 1);
    }
    // An index one past the last value gives a null rectangle.
    QVERIFY(chart.barRect(values.size(), 0).isNull());
}

void TestBarChart::coloursAndTooltip()
{
    BarChart chart;
    chart.setCategories({"Mon", "Tue"});
    chart.setSeries({{"Users", {1, 2}, QColor(0xFF128C7E)}, {"Loads", {3, 0}, std::nullopt}});
    chart.resize(400, chart.sizeHint().height());
    chart.show();
    QCOMPARE(chart.seriesColor(0).rgba(), 0xFF128C7Eu);
    // A series without a colour of its own takes one from the theme; for the second series that is
    // the tertiary colour.
    QCOMPARE(chart.seriesColor(1), Theme::instance().colors().tertiary);
    // Two series share a category's slot side by side.
    QCOMPARE(chart.barRect(0, 1).left(), chart.barRect(0, 0).right());
    // The largest value over all series, here the 3 of "Loads".
    QCOMPARE(chart.maximum(), 3.0);
    chart.setMaximum(6);
    // "Loads" is 0 on Tuesday, and the sliver stays at one hundredth of the chart height when the
    // maximum is set by hand.
    QCOMPARE(chart.barRect(1, 1).height(), chart.chartHeight() * 0.01);
    const QPoint inside = chart.barRect(1, 0).center().toPoint();
    // Sent straight to the chart, so the test need not wait for the hover delay. The point is the
    // middle of the "Users" bar for Tuesday, whose value 2 the tooltip has to name.
    QHelpEvent help(QEvent::ToolTip, inside, chart.mapToGlobal(inside));
    QCoreApplication::sendEvent(&chart, &help);
    QVERIFY(Tooltip::current());
    QCOMPARE(Tooltip::current()->text(), QString("Tue: Users 2"));
    Tooltip::hideText();
}

void TestBarChart::detailSectionAndCard()
{
    DetailSection section("Report");
    section.addLine("Reason", "  Spam  ");
    section.addLine("Details", "   ");
    // Values are trimmed, and one that is blank after that shows as a dash, so the line stays in
    // place.
    QCOMPARE(section.lineTexts(), (QStringList{"Reason: Spam", "Details: -"}));
    QVERIFY(section.addLine("IP", "10.0.0.1")->textInteractionFlags() & Qt::TextSelectableByMouse);

    ExpandableCard card("Business", "49.00 EUR");
    auto *body = new TextLabel("Features");
    card.setBody(body);
    card.show();
    // The card itself is shown, but it starts collapsed and keeps its body hidden.
    QVERIFY(!body->isVisible());
    QSignalSpy toggled(&card, &ExpandableCard::expandedChanged);
    QTest::mouseClick(card.header(), Qt::LeftButton, {}, card.header()->rect().center());
    QCOMPARE(toggled.size(), 1);
    QVERIFY(card.isExpanded());
    QVERIFY(body->isVisible());
    QTest::mouseClick(card.header(), Qt::LeftButton, {}, card.header()->rect().center());
    QVERIFY(!card.isExpanded());

    TinyChip chip("2026-05-01", "schedule");
    QSignalSpy clicks(&chip, &TinyChip::clicked);
    chip.show();
    QTest::mouseClick(&chip, Qt::LeftButton);
    // A chip reports no clicks until it is made clickable. The spy keeps counting, so the 1
    // further down comes from the second click alone.
    QCOMPARE(clicks.size(), 0);
    chip.setClickable(true);
    QTest::mouseClick(&chip, Qt::LeftButton);
    QCOMPARE(clicks.size(), 1);
}

void TestBarChart::detailLineWrapsAtItsWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("oneLine");
    QTest::newRow("room for the value") << 700 << true;
    QTest::newRow("narrow") << 300 << false;
}

void TestBarChart::detailLineWrapsAtItsWidth()
{
    QFETCH(int, width);
    QFETCH(bool, oneLine);
    QWidget page;
    auto *v = new QVBoxLayout(&page);
    auto *section = new DetailSection("Device and network");
    TextLabel *agent =
        section->addLine("User agent", "Varnel Desktop/2.4 (Linux x86_64) Qt/6.4.2 build 5120");
    v->addWidget(section);
    // Takes up the spare height of the page; without it the section could be stretched and the
    // label be taller than its text.
    v->addStretch(1);
    page.resize(width, 400);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // As tall as its text is at the width it has: no room kept for lines it does not take.
    QTRY_COMPARE(agent->height(), agent->heightForWidth(agent->width()));
    const int line = agent->fontMetrics().lineSpacing();
    // Less than two line spacings means a single line. Comparing with oneLine tests both ways: 700
    // pixels must not wrap the text and 300 must.
    QCOMPARE(agent->height() < 2 * line, oneLine);
}

// The name matters: TestSupport::run sorts functions into the screenshot set by names that begin
// with "screenshots".
void TestBarChart::screenshots()
{
    for (const bool dark : {false, true}) {
        Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
        Surface page(ColorRole::scaffoldBackground);
        auto *v = new QVBoxLayout(&page);
        v->setContentsMargins(24, 24, 24, 24);
        v->setSpacing(16);
        auto *chart = new BarChart;
        QStringList days;
        QList<double> a, b, c;
        for (int i = 0; i < 14; ++i) {
            days.append(QString("%1 May").arg(i + 1));
            // Fixed formulas give uneven bars that are the same in every run: 0 to 10 here and 2
            // to 14 for the next series.
            a.append((i * 7) % 11);
            b.append((i * 5) % 13 + 2);
            // Every fourth day is 0, so the picture also shows slivers.
            c.append(i % 4 ? (i * 3) % 9 : 0);
        }
        chart->setCategories(days);
        chart->setCategoryLabelsVisible(true);
        chart->setSeries({{"Users", a, QColor(0xFF128C7E)},
                          {"Loads", b, QColor(0xFF2D77D0)},
                          {"Vehicles", c, QColor(0xFFE59B28)}});
        chart->setChartHeight(180);
        v->addWidget(chart);
        auto *pills = new QHBoxLayout;
        pills->addWidget(new StatusPill("Ok", QColor(0xFF0F5F4C)));
        pills->addWidget(new StatusPill("Warning", QColor(0xFFC67521)));
        pills->addWidget(new StatusPill("Failed", QColor(0xFFFF5252)));
        pills->addWidget(new TinyChip("2026-05-01", "schedule"));
        pills->addWidget(new TinyChip("12 members"));
        pills->addStretch(1);
        v->addLayout(pills);
        auto *section = new DetailSection("Device and network");
        section->addLine("IP address", "10.0.4.21");
        // Left empty to show the dash in the picture.
        section->addLine("User agent", "");
        v->addWidget(section);
        auto *card = new ExpandableCard("Business plan", "49.00 EUR a month");
        card->setBody(new TextLabel("Unlimited posts, five team members"));
        // Opened so that the body is part of the picture and its text is checked for fit as well.
        card->setExpanded(true);
        v->addWidget(card);
        v->addStretch(1);
        page.resize(760, 640);
        page.show();
        QCoreApplication::processEvents();
        VARNEL_SCREENSHOT(page, QString("kit_bar_chart_%1.png").arg(dark ? "dark" : "light"));
    }
    // Later tests expect the light theme, and the loop ends with the dark one.
    Theme::instance().setBrightness(Brightness::light, false);
}

// Has to stand inside the namespace and after the class, because the function it defines creates a
// TestBarChart by its short name.
VARNEL_TEST_MAIN(TestBarChart)

} // namespace tst_bar_chart

#include "tst_bar_chart.moc"
