// The signed-in app at rest: with every section and settings page shown in turn, wide and
// narrow, and nothing typed or arriving, no widget asks for a layout or a paint. A height
// query that changes the layout, or a timer that repaints for nothing, keeps a core busy
// and shows here as events that never stop.

#include "core/app_state_fixture.h"
#include "l10n/localization_scope.h"
#include "root/section_screens.h"
#include "support/shell_walk.h"
#include "ui/kit.h"
#include "ui/theme.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>

namespace tst_at_rest {

using namespace StoreTest;

namespace {

constexpr qint64 kElira = 3; // an administrator, so that the console is offered too

// Counts layout requests and paints anywhere in the application.
class RestWatch : public QObject
{
public:
    RestWatch() { qApp->installEventFilter(this); }
    ~RestWatch() override { qApp->removeEventFilter(this); }

    void reset()
    {
        events.clear();
        sinceLast.start();
    }
    qint64 quietMs() const { return sinceLast.elapsed(); }

    QStringList events;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::LayoutRequest && type != QEvent::Paint &&
            type != QEvent::UpdateRequest) {
            return false;
        }
        if (_isCaret(watched)) {
            return false;
        }
        sinceLast.start();
        if (events.size() < 12) {
            const char *kind = type == QEvent::LayoutRequest ? "layout"
                               : type == QEvent::Paint       ? "paint"
                                                             : "update";
            events.append(QStringLiteral("%1 %2 \"%3\"")
                              .arg(QLatin1String(kind),
                                   QLatin1String(watched->metaObject()->className()),
                                   watched->objectName()));
        }
        return false;
    }

private:
    // A blinking caret repaints its field (or the field's viewport) while it has the focus.
    static bool _isCaret(QObject *watched)
    {
        QWidget *focus = QApplication::focusWidget();
        if (!focus || !watched->isWidgetType()) {
            return false;
        }
        const bool textInput = qobject_cast<QLineEdit *>(focus) ||
                               qobject_cast<QTextEdit *>(focus) ||
                               qobject_cast<QPlainTextEdit *>(focus);
        if (!textInput) {
            return false;
        }
        auto *widget = static_cast<QWidget *>(watched);
        return widget == focus || widget->parentWidget() == focus;
    }

    QElapsedTimer sinceLast;
};

// Lets the page finish what opening it started (requests, pictures, animations): done
// once what it posted has been delivered and nothing has been laid out or painted for a
// while.
bool settle(RestWatch &watch)
{
    if (!TestSupport::drainPostedEvents()) {
        return false;
    }
    watch.reset();
    return QTest::qWaitFor([&] { return watch.quietMs() >= 400; }, 15000);
}

// Fails when anything is laid out or painted within the window after the page settled.
QString restProblem(RestWatch &watch, const QString &where, std::chrono::milliseconds window)
{
    if (!settle(watch)) {
        return where + QStringLiteral(" never settled: ") + watch.events.join(QStringLiteral(", "));
    }
    watch.reset();
    if (!QTest::qWaitFor([&] { return !watch.events.isEmpty(); }, int(window.count()))) {
        return {};
    }
    return where + QStringLiteral(" works at rest: ") + watch.events.join(QStringLiteral(", "));
}

} // namespace

class TstAtRest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Kit::initialise(); }
    void init()
    {
        Theme::instance().setBrightness(Brightness::light, false);
        LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    }

    void everyPageIsStillAtRest_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1500;
        QTest::newRow("narrow") << 700;
    }
    void everyPageIsStillAtRest()
    {
        QFETCH(int, width);
        Fixture f;
        f.server.mergeSeed(QStringLiteral("demo_chats"));
        f.startSignedIn(kElira);
        AppShell shell(*f.state, varnelShellScreens());
        shell.resize(width, 900);
        shell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shell));
        RestWatch watch;
        QStringList problems;
        const std::chrono::milliseconds window = f.state->timings().restWindow;

        TestSupport::walkShellPages(shell, ShellSections::all(), [&](const QString &where) {
            const QString problem = restProblem(watch, where, window);
            if (!problem.isEmpty()) {
                problems << problem;
            }
        });
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }
};

VARNEL_TEST_MAIN(TstAtRest)

} // namespace tst_at_rest

#include "tst_at_rest.moc"
