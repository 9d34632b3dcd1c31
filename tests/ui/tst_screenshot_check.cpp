// The label check behind VARNEL_SCREENSHOT: which labels it reports as cut at a given size.
#include "support/test_support.h"
#include "ui/text_label.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tst_screenshot_check {

// Shows small windows, takes a screenshot of each and compares the problems reported with what
// really does not fit.
class TestScreenshotCheck : public QObject
{
    Q_OBJECT
private slots:
    void reportsWhatDoesNotFit_data();
    void reportsWhatDoesNotFit();
    void scrolledContentIsNotCut();
};

// Each kind of label comes with room and too narrow; the last row is wide enough for its text but
// placed partly outside its parent.
void TestScreenshotCheck::reportsWhatDoesNotFit_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("cut");
    QTest::newRow("one line, room") << "plain" << 400 << false;
    QTest::newRow("one line, too narrow") << "plain" << 40 << true;
    QTest::newRow("elided, room") << "elided" << 400 << false;
    QTest::newRow("elided, too narrow") << "elided" << 40 << true;
    QTest::newRow("wrapped, room") << "wrapped" << 400 << false;
    QTest::newRow("wrapped, too narrow for its height") << "wrapped" << 40 << true;
    QTest::newRow("hanging out of its parent") << "outside" << 400 << true;
}

void TestScreenshotCheck::reportsWhatDoesNotFit()
{
    QFETCH(QString, kind);
    QFETCH(int, width);
    QFETCH(bool, cut);
    const QString text = QStringLiteral("Freight to Prishtina");
    QWidget frame;
    frame.resize(420, 60);
    QLabel *label = nullptr;
    if (kind == QLatin1String("elided")) {
        auto *elided = new TextLabel(text, TextRole::bodyMedium, ColorRole::onSurface, &frame);
        elided->setElided(true);
        label = elided;
    } else {
        label = new QLabel(text, &frame);
    }
    label->setObjectName(QStringLiteral("probe"));
    // The label gets one line's height plus 2 pixels. A wrapped text that needs more lines in 40
    // pixels is therefore cut in height, not in width.
    const int lineHeight = label->fontMetrics().height();
    if (kind == QLatin1String("wrapped")) {
        label->setWordWrap(true);
    }
    // The "outside" label starts at 300 and is 400 wide, so it ends at 700 in a frame of 420.
    label->setGeometry(kind == QLatin1String("outside") ? 300 : 0, 0, width, lineHeight + 2);
    frame.show();
    // An empty answer means no label was cut.
    const QString problems = TestSupport::saveScreenshot(frame, "screenshot_check.png");
    QCOMPARE(!problems.isEmpty(), cut);
    if (cut) {
        // The report must name the label by object name and full text, also when the label shows
        // an elided one.
        QVERIFY2(problems.contains(QLatin1String("probe \"Freight to Prishtina\"")),
                 qPrintable(problems));
    }
}

// Content scrolled out of a scroll area's viewport is not a cut label.
void TestScreenshotCheck::scrolledContentIsNotCut()
{
    QScrollArea area;
    area.resize(200, 80);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    // Twenty rows are far taller than the 80 pixel area, so most start out of view.
    for (int i = 0; i < 20; ++i) {
        column->addWidget(new QLabel(QStringLiteral("Row %1").arg(i)));
    }
    area.setWidget(content);
    area.show();
    QCOMPARE(TestSupport::saveScreenshot(area, "screenshot_check_scrolled.png"), QString());
}

VARNEL_TEST_MAIN(TestScreenshotCheck)

} // namespace tst_screenshot_check

#include "tst_screenshot_check.moc"
