/*
 * Tests PreviewSheet in two ways. The static geometry functions are checked as plain arithmetic,
 * without a window. The other tests open a real sheet with showPreviewSheet() and hand its task to
 * watch(), which fills a Shown once the sheet delivers its result; they then find the sheet
 * through its window and close it. The closing and dragging tests put in a ManualKitClock, so they
 * must advance time themselves for the animations and for the speed of a drag.
 */
#include "shared/preview_sheet.h"
#include "support/animations.h"
#include "support/test_support.h"
#include "ui/fonts.h"
#include "ui/icon_button.h"
#include "ui/kit_clock.h"
#include "ui/overlay_host.h"
#include "ui/surface.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QPushButton>

namespace tst_preview_sheet {

namespace {

struct Shown
{
    QCoro::Task<QVariant> task;
    QVariant value;
    // Needed beside `value`: a sheet dismissed without a result gives an invalid QVariant, which
    // looks the same as one still waiting.
    bool done = false;
};

// Starts the sheet and a watcher that records its value.
QCoro::Task<void> watch(Shown &shown, QCoro::Task<QVariant> task)
{
    // The coroutine keeps only a reference to `shown`, so that object must live until the wait
    // ends. The value is stored before `done` is set, so a test that sees `done` can read it.
    shown.value = co_await std::move(task);
    shown.done = true;
}

// Searches the window's whole child tree and gives null once the sheet is deleted, which closing()
// uses to see that it has gone.
PreviewSheet *sheetOf(QWidget &window)
{
    return window.findChild<PreviewSheet *>();
}

} // namespace

class TstPreviewSheet : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Fonts::load(); }

    void topGap_data()
    {
        QTest::addColumn<int>("inset");
        QTest::addColumn<int>("gap");
        // The rows fit the larger of 58 and inset + 18: 40 + 18 only just reaches 58, while 50 +
        // 18 gives 68.
        QTest::newRow("no inset") << 0 << 58;
        QTest::newRow("inset 40: still 58") << 40 << 58;
        QTest::newRow("inset 50") << 50 << 68;
    }
    void topGap()
    {
        QFETCH(int, inset);
        QFETCH(int, gap);
        QCOMPARE(PreviewSheet::topGapFor(inset), gap);
        const QRect panel = PreviewSheet::panelRectFor(QSize(500, 800), inset);
        QCOMPARE(panel.top(), gap);
        // QRect::bottom() is top + height - 1, so 799 means the panel touches the lower edge of an
        // 800 px window.
        QCOMPARE(panel.bottom(), 799);
    }

    void panelKeepsToSheetWidth()
    {
        QCOMPARE(PreviewSheet::panelRectFor(QSize(500, 800), 0), QRect(0, 58, 500, 742));
        // The width stops at 640 and the panel is centred: (1200 - 640) / 2 = 280 on either side.
        QCOMPARE(PreviewSheet::panelRectFor(QSize(1200, 800), 0), QRect(280, 58, 640, 742));
    }

    void titleBox_data()
    {
        QTest::addColumn<int>("actions");
        QTest::addColumn<double>("right");
        // The right margin is 84 plus 40 per action, so three give 204. With none it equals the
        // left margin and the title box is centred.
        QTest::newRow("no actions") << 0 << 84.0;
        QTest::newRow("one action") << 1 << 124.0;
        QTest::newRow("three actions") << 3 << 204.0;
    }
    void titleBox()
    {
        QFETCH(int, actions);
        QFETCH(double, right);
        const QRectF box = PreviewSheet::titleRect(500, actions);
        QCOMPARE(box.left(), 84.0);
        QCOMPARE(500 - box.right(), right);
        QCOMPARE(box.height(), 76.0);
        // The margins alone need at least 84 + 84 = 168 px here, so the width stops at 0 instead
        // of turning negative.
        QCOMPARE(PreviewSheet::titleRect(150, actions).width(), 0.0);
    }

    void layout()
    {
        QWidget window;
        window.resize(480, 700);
        window.show();
        auto *child = new QWidget;
        auto *download = new IconButton("download");
        Shown shown;
        auto watcher = watch(shown, showPreviewSheet(child, &window, "invoice.pdf", {download}));
        // No event loop has run yet: the sheet must already exist when showPreviewSheet() returns
        // its task.
        PreviewSheet *sheet = sheetOf(window);
        QVERIFY(sheet);
        QCOMPARE(sheet->geometry(), window.rect());
        QWidget *panel = sheet->findChild<QWidget *>("previewSheetPanel");
        QVERIFY(panel);
        // It rises into place.
        QVERIFY(panel->y() > 58);
        // This test keeps the sheet's own clock, so the end of the rise is polled for. The height
        // is 700 - 58 = 642.
        QTRY_COMPARE(panel->geometry(), QRect(0, 58, 480, 642));
        QCOMPARE(child->geometry(), QRect(0, 76, 480, 642 - 76));
        QWidget *close = sheet->closeButton();
        // The 44 px button is centred in the 76 px header: (76 - 44) / 2 = 16.
        QCOMPARE(close->geometry(), QRect(24, 16, 44, 44));
        QCOMPARE(close->toolTip(), QStringLiteral("Close"));
        // QRect::right() is the last pixel inside, hence the extra 1 for a margin of 16.
        QCOMPARE(download->geometry().right(), 480 - 16 - 1);
        // QRectF keeps the true centre; QRect::center() works in whole pixels and would give 37
        // for a 44 px box at 16.
        QCOMPARE(QRectF(download->geometry()).center().y(), 76 / 2.0);
        QVERIFY(!shown.done);
        sheet->close();
        QTRY_VERIFY(shown.done);
    }

    void closing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("close button") << "button" << QVariant();
        QTest::newRow("press on the dimmed area") << "outside" << QVariant();
        QTest::newRow("press beside a narrow panel") << "beside" << QVariant();
        QTest::newRow("escape") << "escape" << QVariant();
        QTest::newRow("drag down") << "drag" << QVariant();
        QTest::newRow("fling") << "fling" << QVariant();
        QTest::newRow("content with a value") << "value" << QVariant(QStringLiteral("saved"));
    }
    void closing()
    {
        QFETCH(QString, how);
        QFETCH(QVariant, expected);
        QWidget window;
        // At 480 the panel fills the width and nothing lies beside it. At 1000 the 640 px panel
        // starts at x = 180, so a press at x = 100 lands on the dimmed area.
        window.resize(how == "beside" ? 1000 : 480, 700);
        window.show();
        auto *child = new QPushButton("Save");
        // The content holds no pointer to its sheet: it looks it up from its own widget, and the
        // value passed to close() becomes the awaited result.
        connect(child, &QPushButton::clicked, child,
                [child] { PreviewSheet::of(child)->close(QStringLiteral("saved")); });
        Shown shown;
        auto watcher = watch(shown, showPreviewSheet(child, &window, "Document"));
        PreviewSheet *sheet = sheetOf(window);
        ManualKitClock clock;
        sheet->setClock(&clock);
        QWidget *panel = sheet->findChild<QWidget *>("previewSheetPanel");
        // The rise is carried to its end before any input; QTRY_COMPARE then gives the event loop
        // the turns to move the panel.
        clock.advance(PreviewSheet::kEnterMs);
        QTRY_COMPARE(panel->y(), 58);

        if (how == "button") {
            QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
        } else if (how == "outside") {
            // y = 20 lies above the panel, whose top is at 58.
            QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(200, 20));
        } else if (how == "beside") {
            QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(100, 400));
        } else if (how == "escape") {
            // The key goes to the content, not to the sheet, so this also covers Escape pressed
            // while a control inside has the focus.
            QTest::keyClick(child, Qt::Key_Escape);
        } else if (how == "drag") {
            const QPoint start(300, 30); // on the header, beside the title
            QTest::mousePress(panel, Qt::LeftButton, {}, start);
            // Half of the 642 px panel is 321 px, and the last step is 400 px below the start, so
            // the distance is enough by itself.
            for (int dy = 40; dy <= 400; dy += 40) {
                clock.advance(20);
                // QTest::mouseMove() takes no button, so the event is built by hand to report the
                // left one as held.
                QMouseEvent move(QEvent::MouseMove, QPointF(start.x(), start.y() + dy),
                                 panel->mapToGlobal(QPointF(start.x(), start.y() + dy)),
                                 Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(panel, &move);
            }
            clock.advance(150); // no fling: it is the distance that closes
            QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(start.x(), start.y() + 400));
        } else if (how == "fling") {
            // 60 px in 20 ms, let go at once: far short of half the panel, but fast.
            QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(300, 30));
            // Time has to pass between press and move, or there would be no speed to measure: 60
            // px in 20 ms is 3 px per ms.
            clock.advance(20);
            QMouseEvent move(QEvent::MouseMove, QPointF(300, 90),
                             panel->mapToGlobal(QPointF(300, 90)), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(panel, &move);
            QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(300, 90));
        } else if (how == "value") {
            QTest::mouseClick(child, Qt::LeftButton);
        }
        // The way out is timed by the manual clock too, so it is advanced once more after the
        // input.
        clock.advance(PreviewSheet::kExitMs);
        QTRY_VERIFY(shown.done);
        QCOMPARE(shown.value, expected);
        // The result and the removal of the widget are separate steps, so the removal is polled
        // for as well.
        QTRY_VERIFY(!sheetOf(window));
    }

    // Repeats the press and the 60 px move of the fling row; the pause before the release is what
    // makes this one stay open.
    void shortDragSnapsBack()
    {
        QWidget window;
        window.resize(480, 700);
        window.show();
        Shown shown;
        auto watcher = watch(shown, showPreviewSheet(new QWidget, &window, "Photo"));
        PreviewSheet *sheet = sheetOf(window);
        ManualKitClock clock;
        sheet->setClock(&clock);
        QWidget *panel = sheet->findChild<QWidget *>("previewSheetPanel");
        clock.advance(PreviewSheet::kEnterMs);
        QTRY_COMPARE(panel->y(), 58);
        QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(300, 30));
        clock.advance(20);
        QMouseEvent move(QEvent::MouseMove, QPointF(300, 90), panel->mapToGlobal(QPointF(300, 90)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(panel, &move);
        // Compared at once, without waiting: during a drag the panel follows the pointer directly,
        // with no animation.
        QCOMPARE(panel->y(), 58 + 60);
        clock.advance(150); // a pause before letting go: no fling
        QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(300, 90));
        clock.advance(PreviewSheet::kEnterMs);
        QTRY_COMPARE(panel->y(), 58);
        // Back in place and still open: the snap back must not complete the wait.
        QVERIFY(!shown.done);
        sheet->close();
        clock.advance(PreviewSheet::kExitMs);
        QTRY_VERIFY(shown.done);
    }

    // A window that goes away while its sheet is open still completes the wait.
    void windowClosedWhileOpen()
    {
        // On the heap, unlike in the other tests, so that it can be deleted while the sheet is
        // still waiting.
        auto *window = new QWidget;
        window->resize(480, 700);
        window->show();
        Shown shown;
        auto watcher = watch(shown, showPreviewSheet(new QWidget, window, "Photo"));
        delete window;
        QTRY_VERIFY(shown.done);
        // Nobody called close(), so the result is the same invalid value as for a dismissal.
        QVERIFY(!shown.value.isValid());
    }

    void screenshots()
    {
        for (Brightness b : {Brightness::light, Brightness::dark}) {
            Theme::instance().setBrightness(b, false);
            Surface window(ColorRole::scaffoldBackground);
            window.resize(480, 640);
            auto *under = new TextLabel("Conversation behind the sheet", TextRole::titleMedium,
                                        ColorRole::onSurface, &window);
            under->setGeometry(20, 12, 440, 30);
            window.show();
            auto *content = new Surface(ColorRole::surfaceContainerLow);
            auto *label = new TextLabel("Preview of the attachment", TextRole::bodyLarge,
                                        ColorRole::onSurfaceVariant, content);
            label->setGeometry(24, 24, 400, 24);
            Shown shown;
            // Two actions make the right margin 84 + 2 * 40 = 164, which leaves 480 - 84 - 164 =
            // 232 px for this long title.
            auto watcher = watch(
                shown, showPreviewSheet(content, &window,
                                        "CMR-2024-0042 signed delivery note with a long name",
                                        {new IconButton("download"), new IconButton("share")}));
            // The sheet has risen into place.
            PreviewSheet *sheet = sheetOf(window);
            // A picture taken during the rise would differ from run to run.
            QTRY_VERIFY(TestSupport::animationsSettled(sheet));
            QCOMPARE(sheet->findChild<QWidget *>("previewSheetPanel")->geometry().topLeft(),
                     sheet->panelRect().topLeft());
            const QString suffix = b == Brightness::dark ? "dark" : "light";
            VARNEL_SCREENSHOT(window, "preview_sheet_" + suffix + ".png");
            sheetOf(window)->close();
            QTRY_VERIFY(shown.done);
        }
        // The theme is shared by the whole process, so the dark setting of the last turn is undone
        // here.
        Theme::instance().setBrightness(Brightness::light, false);
    }
};

VARNEL_TEST_MAIN(TstPreviewSheet)

} // namespace tst_preview_sheet

#include "tst_preview_sheet.moc"
