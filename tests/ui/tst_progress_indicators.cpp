// The two progress indicators move on the kit's clock: they ask it for ticks only while they
// are shown and indeterminate, draw the clock's time, and do nothing at rest.

#include "support/test_support.h"
#include "ui/circular_progress.h"
#include "ui/kit_clock.h"
#include "ui/linear_progress.h"

#include <QBoxLayout>
#include <QEvent>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <functional>

namespace tst_progress_indicators {

namespace {

// One indicator behind the calls both kinds have.
struct Indicator
{
    QPointer<QWidget> widget;
    std::function<void(double)> setValue;
    std::function<void()> clearValue;
};

Indicator makeIndicator(const QString &kind, KitClock *clock)
{
    if (kind == QLatin1String("circular")) {
        auto *spinner = new CircularProgress(40, 4);
        spinner->setClock(clock);
        return {spinner, [spinner](double v) { spinner->setValue(v); },
                [spinner] { spinner->clearValue(); }};
    }
    auto *bar = new LinearProgress;
    bar->setClock(clock);
    return {bar, [bar](double v) { bar->setValue(v); }, [bar] { bar->clearValue(); }};
}

class PaintCount : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++count;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class TstProgressIndicators : public QObject
{
    Q_OBJECT
private slots:
    void movesOnTheKitClockOnlyWhileBusyAndShown_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("circular") << "circular";
        QTest::newRow("linear") << "linear";
    }

    void movesOnTheKitClockOnlyWhileBusyAndShown()
    {
        QFETCH(QString, kind);
        ManualKitClock clock;
        QWidget window;
        window.resize(200, 60);
        auto *column = new QVBoxLayout(&window);
        Indicator indicator = makeIndicator(kind, &clock);
        column->addWidget(indicator.widget);
        PaintCount paints;
        indicator.widget->installEventFilter(&paints);
        QCOMPARE(clock.runningCount(), 0);

        window.show();
        QCOMPARE(clock.runningCount(), 1);
        // It draws the clock's time: the same while the clock stands, moved when it moves.
        clock.advance(100);
        const QImage first = indicator.widget->grab().toImage();
        QCOMPARE(indicator.widget->grab().toImage(), first);
        const int before = paints.count;
        clock.advance(400);
        QTRY_VERIFY(paints.count > before);
        QVERIFY(indicator.widget->grab().toImage() != first);

        // Determinate, hidden or gone: no ticks asked for and nothing painted on a tick.
        indicator.setValue(0.5);
        QCOMPARE(clock.runningCount(), 0);
        QCoreApplication::processEvents();
        const int atRest = paints.count;
        clock.advance(400);
        QCoreApplication::processEvents();
        QCOMPARE(paints.count, atRest);

        indicator.clearValue();
        QCOMPARE(clock.runningCount(), 1);
        indicator.widget->hide();
        QCOMPARE(clock.runningCount(), 0);
        indicator.clearValue();
        QCOMPARE(clock.runningCount(), 0);
        indicator.widget->show();
        QCOMPARE(clock.runningCount(), 1);
        window.hide();
        QCOMPARE(clock.runningCount(), 0);
        window.show();
        QCOMPARE(clock.runningCount(), 1);
        delete indicator.widget;
        QCOMPARE(clock.runningCount(), 0);
    }

    // A system clock asked for no ticks once every indicator of a window went.
    void leavesTheSystemClockIdle()
    {
        const int running = KitClock::system()->runningCount();
        {
            QWidget window;
            auto *column = new QVBoxLayout(&window);
            column->addWidget(new CircularProgress);
            column->addWidget(new LinearProgress);
            window.show();
            QCOMPARE(KitClock::system()->runningCount(), running + 2);
        }
        QCOMPARE(KitClock::system()->runningCount(), running);
    }
};

VARNEL_TEST_MAIN(TstProgressIndicators)

} // namespace tst_progress_indicators

#include "tst_progress_indicators.moc"
