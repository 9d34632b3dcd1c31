// Fields in the kit's dialogs: a prefilled field that the dialog focuses has its text
// selected, so typing replaces it (a press in it places the caret instead), and Return in a
// single-line field presses the dialog's primary action unless the field handles it itself.

#include "support/test_support.h"
#include "ui/button.h"
#include "ui/dialog_card.h"
#include "ui/fonts.h"
#include "ui/form_dialog.h"
#include "ui/overlay_host.h"
#include "ui/snack_bar.h"
#include "ui/text_field.h"

#include <QLineEdit>
#include <QPointer>
#include <stdexcept>

namespace tst_dialog_fields {

namespace {

// The ways a field gets the focus. The first uses a FormDialog and the others a plain DialogCard;
// with cardFocusedByLayer the test itself does nothing and leaves the focusing to the dialog.
enum class Opening { formDialogThenFocus, cardFocusedByLayer, cardThenFocus, pressedIn };

} // namespace

class TstDialogFields : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Fonts::load(); }
    // Every data row gets a fresh window and with it a fresh overlay. The window must be active,
    // or no field in it could report the focus that the tests wait for.
    void init()
    {
        _window = std::make_unique<QWidget>();
        _window->resize(800, 600);
        _window->show();
        QApplication::setActiveWindow(_window.get());
        QVERIFY(QTest::qWaitForWindowActive(_window.get()));
    }
    void cleanup() { _window.reset(); }

    void typingReplacesThePrefilledText_data();
    void typingReplacesThePrefilledText();
    void returnPressesThePrimaryAction_data();
    void returnPressesThePrimaryAction();
    void aLaterSuccessTakesBackTheFailuresSnackBar_data();
    void aLaterSuccessTakesBackTheFailuresSnackBar();

private:
    std::unique_ptr<QWidget> _window;
};

void TstDialogFields::typingReplacesThePrefilledText_data()
{
    QTest::addColumn<Opening>("opening");
    QTest::addColumn<QString>("expected");
    QTest::newRow("form dialog, field focused after it opened")
        << Opening::formDialogThenFocus << "Laptop";
    QTest::newRow("dialog, its first field takes the focus")
        << Opening::cardFocusedByLayer << "Laptop";
    QTest::newRow("dialog, field focused after it opened") << Opening::cardThenFocus << "Laptop";
    // The caret stands behind "My device" with nothing selected, so typing "Laptop" gives "My
    // deviceLaptop" instead of replacing the text.
    QTest::newRow("a press in the field places the caret")
        << Opening::pressedIn << "My deviceLaptop";
}

// Opens the dialog in the way the row asks for, waits until the field has the focus and types. The
// final text tells whether the prefilled text was selected at that moment.
void TstDialogFields::typingReplacesThePrefilledText()
{
    QFETCH(Opening, opening);
    QFETCH(QString, expected);
    DialogCard *card = opening == Opening::formDialogThenFocus
                           ? new FormDialog(QStringLiteral("Name"))
                           : new DialogCard(QStringLiteral("Name"));
    auto *field = new TextField(QStringLiteral("Passkey name"));
    field->setText(QStringLiteral("My device"));
    card->setBody(field);
    card->addCancelAction(QStringLiteral("Cancel"));
    card->addButton(QStringLiteral("Continue"));
    // Declared outside the branch so that the task exec() returns lives until the end of the test,
    // while the dialog is open. A plain card has no task, hence the optional.
    std::optional<QCoro::Task<QVariant>> running;
    if (auto *form = qobject_cast<FormDialog *>(card)) {
        form->watch(field);
        running.emplace(form->exec(_window.get()));
    } else {
        OverlayHost::of(_window.get())->showDialog(card);
    }
    if (opening == Opening::formDialogThenFocus || opening == Opening::cardThenFocus) {
        field->focusEditor();
    } else if (opening == Opening::pressedIn) {
        // The press lands 2 pixels from the right edge. end(false) then sets the caret behind the
        // last character without selecting, so the expected text does not hang on where exactly
        // the press put it.
        QTest::mouseClick(field->lineEdit(), Qt::LeftButton, {},
                          QPoint(field->lineEdit()->width() - 2, field->lineEdit()->height() / 2));
        field->lineEdit()->end(false);
    }
    QTRY_VERIFY(field->lineEdit()->hasFocus());
    QTest::keyClicks(field->lineEdit(), QStringLiteral("Laptop"));
    QCOMPARE(field->text(), expected);
    // Closes the dialog while its window and the task are still there, as both go only after this
    // line.
    OverlayHost::of(_window.get())->topEntry()->close();
}

void TstDialogFields::returnPressesThePrimaryAction_data()
{
    QTest::addColumn<bool>("form");
    QTest::addColumn<bool>("filledAction");
    QTest::addColumn<bool>("fieldHandlesReturn");
    QTest::addColumn<bool>("returnSubmits");
    QTest::addColumn<int>("presses");
    QTest::newRow("dialog with a primary action") << false << true << false << true << 1;
    QTest::newRow("dialog with text actions only") << false << false << false << true << 0;
    // The last column is the number of times the primary action should run. Here it is 0 although
    // a filled action exists, because a receiver connected to the field's submitted signal takes
    // Return for itself.
    QTest::newRow("the field handles Return itself") << false << true << true << true << 0;
    QTest::newRow("form dialog, field not watched") << true << true << false << true << 1;
    // Watching with false as second argument keeps Return from submitting; a form field that is
    // not watched at all still presses the action, as the row above shows.
    QTest::newRow("form dialog, field watched without Return")
        << true << true << false << false << 0;
}

void TstDialogFields::returnPressesThePrimaryAction()
{
    QFETCH(bool, form);
    QFETCH(bool, filledAction);
    QFETCH(bool, fieldHandlesReturn);
    QFETCH(bool, returnSubmits);
    QFETCH(int, presses);
    int pressed = 0;
    int handled = 0;
    auto *field = new TextField(QStringLiteral("Amount (EUR)"));
    field->setText(QStringLiteral("50.00"));
    // A form closes after its action succeeds, so the card may be gone by the end of the test. The
    // QPointer then turns null and the close() there is skipped.
    QPointer<DialogCard> card;
    std::optional<QCoro::Task<QVariant>> running;
    if (form) {
        auto *dialog = new FormDialog(QStringLiteral("Top up"));
        card = dialog;
        dialog->setBody(field);
        if (!returnSubmits) {
            dialog->watch(field, false);
        }
        dialog->addCancelAction(QStringLiteral("Cancel"));
        // The form runs its action as a coroutine, so the count goes up inside it; the plain
        // dialog below counts the button's clicked signal instead.
        dialog->addSubmitAction(QStringLiteral("Continue"), Button::Kind::filled, true,
                                [&pressed]() -> QCoro::Task<void> {
                                    ++pressed;
                                    co_return;
                                });
        running.emplace(dialog->exec(_window.get()));
    } else {
        card = new DialogCard(QStringLiteral("Top up"));
        card->setBody(field);
        card->addCancelAction(QStringLiteral("Cancel"));
        Button *go = card->addButton(QStringLiteral("Continue"),
                                     filledAction ? Button::Kind::filled : Button::Kind::text);
        connect(go, &Button::clicked, card, [&pressed] { ++pressed; });
        OverlayHost::of(_window.get())->showDialog(card);
    }
    if (fieldHandlesReturn) {
        // Connected before Return is pressed, since this connection is what makes the field count
        // as handling the key itself.
        connect(field, &TextField::submitted, card, [&handled] { ++handled; });
    }
    field->focusEditor();
    QTRY_VERIFY(field->lineEdit()->hasFocus());
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    QTRY_COMPARE(pressed, presses);
    QCOMPARE(handled, fieldHandlesReturn ? 1 : 0);
    if (card) {
        card->close();
    }
}

// An empty text means that no other message comes up between the two tries, so the bar at the end
// can only be the form's own.
void TstDialogFields::aLaterSuccessTakesBackTheFailuresSnackBar_data()
{
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("kept");
    QTest::newRow("the form's own failure") << QString() << false;
    QTest::newRow("another screen's message") << "Chat archived" << true;
}

// A failed step's snack bar is gone once the form's next try succeeded (a two-step code typed
// again); a snack bar that came from elsewhere meanwhile stays.
void TstDialogFields::aLaterSuccessTakesBackTheFailuresSnackBar()
{
    QFETCH(QString, other);
    QFETCH(bool, kept);
    OverlayHost *host = OverlayHost::of(_window.get());
    auto *dialog = new FormDialog(QStringLiteral("Two-step verification"));
    auto *code = new TextField(QStringLiteral("Code"));
    dialog->setBody(code);
    dialog->watch(code);
    int tries = 0;
    Button *verify = dialog->addSubmitAction(
        QStringLiteral("Verify"), Button::Kind::filled, true, [&tries]() -> QCoro::Task<void> {
            // The first try throws and every later one returns normally. The thrown text is what
            // the snack bar must show.
            if (++tries == 1) {
                throw std::runtime_error("The authenticator code is invalid.");
            }
            co_return;
        });
    QCoro::Task<QVariant> running = dialog->exec(_window.get());
    // Submits through the dialog with the button that addSubmitAction returned. The failed try
    // leaves the dialog open, so the same call can be made again below.
    dialog->submit(verify);
    QTRY_VERIFY(host->currentSnackBar());
    const QString failure = host->currentSnackBar()->text();
    // Checks for the message within the text and not for equality, so the bar may put words of its
    // own around it.
    QVERIFY(failure.contains(QStringLiteral("The authenticator code is invalid.")));
    if (!other.isEmpty()) {
        // The failure's bar is taken down first and the other message shown in its place. The wait
        // compares the text, because a bar being present does not yet say which of the two it is.
        host->hideCurrentSnackBar();
        host->showSnackBar(other);
        QTRY_VERIFY(host->currentSnackBar() && host->currentSnackBar()->text() == other);
    }
    dialog->submit(verify);
    // No entry left on the overlay means that the second try succeeded and the dialog closed; only
    // then does the state of the snack bar say anything.
    QTRY_VERIFY(!host->topEntry());
    QCOMPARE(tries, 2);
    QCOMPARE(bool(host->currentSnackBar()), kept);
}

VARNEL_TEST_MAIN(TstDialogFields)

} // namespace tst_dialog_fields

#include "tst_dialog_fields.moc"
