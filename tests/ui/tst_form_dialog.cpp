// The kit's form dialog on its own: the check that keeps a request from being sent, a
// failure that keeps the dialog (and, once it ends, the press outside that only an unchanged
// form allows), an accepted action whose follow-up refresh failed, a failure the caller shows
// itself, Return in a single-line field, and a request that leaves the dialog open.

#include "base/errors.h"
#include "support/test_support.h"
#include "support/widget_lookup.h"
#include "ui/button.h"
#include "ui/fonts.h"
#include "ui/form_dialog.h"
#include "ui/overlay_host.h"
#include "ui/snack_bar.h"
#include "ui/text_field.h"
#include "ui/text_label.h"

#include <QCoro/QCoroTimer>
#include <QLineEdit>
#include <QPointer>
#include <chrono>

namespace tst_form_dialog {

using namespace std::chrono_literals;

// Each test opens a dialog through show(), drives it with clicks or keys, and in most cases holds
// the request at a Gate so that the running state can be examined before the request ends. The
// coroutine started by show() stores what exec() returns in _answer and then sets _closed, so a
// test waits for _closed before it reads _answer. QtTest runs the rows on one object, which is why
// init() resets these members and counts _run up.
class TstFormDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Fonts::load(); }
    void init();
    void cleanup() { _window.reset(); }

    void outcomes_data();
    void outcomes();
    void failedRunLeavesAnUnchangedFormDismissible();
    void returnSubmitsASingleLineField();
    void runInPlaceHoldsAndStaysOpen_data();
    void runInPlaceHoldsAndStaysOpen();

private:
    // A dialog with one field whose Send runs `request`.
    FormDialog *show(std::function<QCoro::Task<void>()> request);
    // Gives an empty string when no bar is up, so a row that expects "" passes without one.
    QString snackText() const
    {
        SnackBar *bar = OverlayHost::of(_window.get())->currentSnackBar();
        return bar ? bar->text() : QString();
    }

    std::unique_ptr<QWidget> _window;
    // Follows the field of the latest show() and turns null once that field is destroyed.
    QPointer<TextField> _field;
    QVariant _answer;
    // Kept apart from _answer because a dismissed dialog answers with an invalid QVariant, which
    // is also the value that init() sets.
    bool _closed = false;
    // Counts up and is not reset: two rows must not share a number, or a late answer could pass
    // for the current one.
    int _run = 0;
};

void TstFormDialog::init()
{
    _window = std::make_unique<QWidget>();
    _window->resize(800, 600);
    _window->show();
    _answer = {};
    _closed = false;
    ++_run;
}

FormDialog *TstFormDialog::show(std::function<QCoro::Task<void>()> request)
{
    auto *dialog = new FormDialog(QStringLiteral("Rename"));
    _field = new TextField(QStringLiteral("Name"));
    _field->setObjectName(QStringLiteral("name"));
    dialog->setBody(_field);
    dialog->watch(_field);
    dialog->addCancelAction(QStringLiteral("Cancel"))->setObjectName(QStringLiteral("cancel"));
    // "sent" is what exec() returns once the submit is accepted; the tests compare _answer with
    // it.
    dialog
        ->addSubmitAction(QStringLiteral("Send"), Button::Kind::filled, QStringLiteral("sent"),
                          std::move(request))
        ->setObjectName(QStringLiteral("send"));
    // A dialog of an earlier row answers when its window goes: that answer is not this row's.
    [](TstFormDialog *self, QWidget *window, FormDialog *d, int run) -> QCoro::Task<void> {
        // The lambda takes what it needs as parameters because a coroutine copies those into its
        // frame, while captures would be gone with the temporary lambda at the first suspension.
        const QVariant answer = co_await d->exec(window, 400);
        // _run is read after the wait: a dialog opened in run 3 that answers during run 4 finds 3
        // against 4 and writes nothing.
        if (run == self->_run) {
            self->_answer = answer;
            self->_closed = true;
        }
    }(this, _window.get(), dialog, _run);
    // Lets the event loop handle the opening before the caller looks up buttons or types.
    TestSupport::pump();
    return dialog;
}

void TstFormDialog::outcomes_data()
{
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<bool>("open");     // the dialog after Send
    QTest::addColumn<QString>("shown"); // its error line
    QTest::addColumn<QString>("snack");
    QTest::newRow("accepted") << "accepted" << false << ""
                              << "";
    QTest::newRow("refused") << "refused" << true << "Name taken."
                             << "Name taken.";
    QTest::newRow("not sent: the check says why") << "check" << true << "Too short."
                                                  << "Too short.";
    // The action itself went through, so the dialog closes as accepted and the failure is told in
    // the snack bar alone.
    QTest::newRow("accepted, its refresh failed") << "refresh" << false << ""
                                                  << "Offline.";
    QTest::newRow("failure the caller shows") << "handled" << true << ""
                                              << "";
}

// Runs one row from typing to the end of the request: state while running, then what is left open,
// shown and answered. "accepted" has no branch in the request and simply returns; "check" never
// reaches it.
void TstFormDialog::outcomes()
{
    QFETCH(QString, outcome);
    QFETCH(bool, open);
    QFETCH(QString, shown);
    QFETCH(QString, snack);
    int sent = 0;
    TestSupport::Gate answer;
    QPointer<FormDialog> dialog = show([&sent, &answer, outcome]() -> QCoro::Task<void> {
        ++sent;
        co_await answer.wait();
        if (outcome == QLatin1String("refused")) {
            throw ApiException(QStringLiteral("Name taken."));
        }
        if (outcome == QLatin1String("refresh")) {
            // Carries the original exception inside; the snack bar is expected to show that inner
            // message, "Offline.".
            throw RefreshAfterActionError(
                std::make_exception_ptr(ApiException(QStringLiteral("Offline."))));
        }
        if (outcome == QLatin1String("handled")) {
            throw ApiException(QStringLiteral("Shown elsewhere."));
        }
    });
    if (outcome == QLatin1String("check")) {
        dialog->setCheck([]() -> std::optional<QString> { return QStringLiteral("Too short."); });
    }
    std::exception_ptr handled;
    if (outcome == QLatin1String("handled")) {
        dialog->setFailureHandler([&handled](std::exception_ptr e) {
            handled = e;
            // Returning true claims the failure, so the error line and the snack bar both stay
            // empty in this row.
            return true;
        });
    }
    QTest::keyClicks(_field->lineEdit(), QStringLiteral("Ada"));
    TestSupport::click(dialog->findChild<Button *>("send"));
    TestSupport::pump();
    // In the "check" row no request starts, so there is no running state to look at.
    if (outcome != QLatin1String("check")) {
        // Running: busy, Cancel out of reach, no second request.
        QVERIFY(dialog->isRunning());
        QVERIFY(dialog->findChild<Button *>("send")->isBusy());
        QVERIFY(!dialog->findChild<Button *>("cancel")->isEnabled());
        // Emitting the signal directly gets past whatever the busy button does with a mouse press,
        // so the dialog has to ignore the second submit by itself. The count of 1 below proves
        // that it did.
        emit dialog->findChild<Button *>("send")->clicked();
    }
    answer.open();
    // An accepted dialog may already be deleted here. The null test comes first so that
    // isRunning() is not called through an empty pointer.
    QTRY_VERIFY(!dialog || !dialog->isRunning());
    QTRY_COMPARE(bool(dialog), open);
    QCOMPARE(sent, outcome == QLatin1String("check") ? 0 : 1);
    QCOMPARE(snackText(), snack);
    if (open) {
        QCOMPARE(dialog->failureText(), shown);
        // A failed or unsent request must not cost the user what was typed.
        QCOMPARE(_field->text(), QStringLiteral("Ada"));
        QVERIFY(dialog->findChild<Button *>("cancel")->isEnabled());
        QVERIFY(dialog->findChild<Button *>("send")->isEnabled());
        QVERIFY(!_closed);
    } else {
        QTRY_VERIFY(_closed);
        QCOMPARE(_answer, QVariant(QStringLiteral("sent")));
    }
    QCOMPARE(bool(handled), outcome == QLatin1String("handled"));
}

void TstFormDialog::failedRunLeavesAnUnchangedFormDismissible()
{
    TestSupport::Gate answer;
    QPointer<FormDialog> dialog = show([&answer]() -> QCoro::Task<void> {
        co_await answer.wait();
        throw ApiException(QStringLiteral("No."));
    });
    OverlayEntry *entry = OverlayEntry::of(dialog);
    QVERIFY(entry->isDismissible());
    TestSupport::click(dialog->findChild<Button *>("send"));
    // Nothing has been typed yet, so it is the running request alone that blocks dismissal here.
    QVERIFY(!entry->isDismissible());
    answer.open();
    QTRY_VERIFY(!dialog->isRunning());
    // Nothing typed: a press outside may close it again; once typed, no more.
    QVERIFY(entry->isDismissible());
    QTest::keyClicks(_field->lineEdit(), QStringLiteral("x"));
    QVERIFY(!entry->isDismissible());
    // A refused dismiss() returns false and leaves the dialog alive.
    QVERIFY(!entry->dismiss());
    QVERIFY(dialog);
}

void TstFormDialog::returnSubmitsASingleLineField()
{
    int sent = 0;
    QPointer<FormDialog> dialog = show([&sent]() -> QCoro::Task<void> {
        ++sent;
        // Makes the lambda a coroutine; without a coroutine keyword in its body it would have to
        // return a Task itself.
        co_return;
    });
    QTest::keyClicks(_field->lineEdit(), QStringLiteral("Ada"));
    QTest::keyClick(_field->lineEdit(), Qt::Key_Return);
    QTRY_VERIFY(_closed);
    // Exactly one request: Return must not submit a second time.
    QCOMPARE(sent, 1);
    QCOMPARE(_answer, QVariant(QStringLiteral("sent")));
}

void TstFormDialog::runInPlaceHoldsAndStaysOpen_data()
{
    QTest::addColumn<bool>("fails");
    QTest::newRow("succeeds") << false;
    QTest::newRow("fails") << true;
}

// A request run in place holds the dialog as a submit does, and leaves it open and
// dismissible again when it ends; what it threw goes to the caller.
void TstFormDialog::runInPlaceHoldsAndStaysOpen()
{
    QFETCH(bool, fails);
    // The submit's own request ends at once, so a submit that got through during the run in place
    // would close the dialog and set _closed.
    QPointer<FormDialog> dialog = show([]() -> QCoro::Task<void> { co_return; });
    OverlayEntry *entry = OverlayEntry::of(dialog);
    auto *send = dialog->findChild<Button *>("send");
    auto *cancel = dialog->findChild<Button *>("cancel");
    TestSupport::Gate answer;
    QString thrown;
    bool ended = false;
    // Plays the caller of runInPlace(): it waits for the run, keeps the message of what was
    // thrown, and sets the flag in both rows, so the test can wait for the end without knowing how
    // it came.
    [](FormDialog *d, Button *busy, TestSupport::Gate *gate, bool fail, QString *out,
       bool *done) -> QCoro::Task<void> {
        try {
            co_await d->runInPlace(busy, [gate, fail]() -> QCoro::Task<void> {
                co_await gate->wait();
                if (fail) {
                    throw ApiException(QStringLiteral("Locked."));
                }
            });
        } catch (const ApiException &e) {
            *out = e.message;
        }
        *done = true;
    }(dialog, send, &answer, fails, &thrown, &ended);
    QVERIFY(dialog->isRunning());
    QVERIFY(send->isBusy());
    QVERIFY(!cancel->isEnabled());
    QVERIFY(!entry->isDismissible());
    // Escape goes to the dialog's parent widget and must not close the dialog while the request
    // runs.
    QTest::keyClick(dialog->parentWidget(), Qt::Key_Escape);
    TestSupport::pump();
    QVERIFY(dialog);
    // The submit action rests meanwhile.
    emit send->clicked();
    QVERIFY(!_closed);
    answer.open();
    QTRY_VERIFY(ended);
    QCOMPARE(thrown, fails ? QStringLiteral("Locked.") : QString());
    QVERIFY(dialog && !_closed);
    QVERIFY(!dialog->isRunning());
    QVERIFY(!send->isBusy() && send->isEnabled() && cancel->isEnabled());
    // Empty even in the failing row, since the exception went to the caller instead of the error
    // line.
    QCOMPARE(dialog->failureText(), QString());
    QVERIFY(entry->isDismissible());
    QVERIFY(entry->dismiss());
    QTRY_VERIFY(_closed);
    // Dismissal answers with an invalid QVariant, unlike the "sent" of an accepted submit.
    QCOMPARE(_answer, QVariant());
}

VARNEL_TEST_MAIN(TstFormDialog)

} // namespace tst_form_dialog

#include "tst_form_dialog.moc"
