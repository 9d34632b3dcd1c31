// Overlays and menus driven by the keyboard alone: focus held by the open overlay and
// given back, menus and dialogs taller than the window, type-ahead.

#include "support/test_support.h"
#include "ui/button.h"
#include "ui/dialog_card.h"
#include "ui/dropdown_field.h"
#include "ui/icon_button.h"
#include "ui/kit.h"
#include "ui/overlay_host.h"
#include "ui/popup_menu.h"
#include "ui/surface.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/tooltip.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

namespace tst_kit_keyboard {

namespace {

// A dialog with two fields and two actions.
DialogCard *formDialog()
{
    // The returned card has no parent. The tests pass it to an OverlayHost to be shown and then
    // look the fields up with findChild(), so the object names set here are part of the contract.
    auto *card = new DialogCard(QStringLiteral("Rename"));
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *first = new TextField(QStringLiteral("First"));
    first->setObjectName(QStringLiteral("first"));
    auto *second = new TextField(QStringLiteral("Second"));
    second->setObjectName(QStringLiteral("second"));
    layout->addWidget(first);
    layout->addWidget(second);
    card->setBody(body);
    // The order first, second, Cancel, Save is also the Tab order that tabCyclesInsideTheDialog
    // expects, so adding or moving a control here changes that test's list.
    card->addCancelAction(QStringLiteral("Cancel"))->setObjectName(QStringLiteral("cancel"));
    card->addAction(QStringLiteral("Save"), Button::Kind::filled, true)
        ->setObjectName(QStringLiteral("save"));
    return card;
}

// Builds a menu without a parent whose ids run from item0 to item(count - 1), so longMenu(3) ends
// at item2. Ids are lower case and labels upper case, and the tests address rows by id.
PopupMenu *longMenu(int count)
{
    auto *menu = new PopupMenu;
    for (int i = 0; i < count; ++i) {
        menu->addItem(QStringLiteral("item%1").arg(i), QStringLiteral("Item %1").arg(i));
    }
    return menu;
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and each of its data rows, so every
// row starts from a fresh window with two buttons and the focus on _opener. The tests then open an
// overlay, send keys to whatever widget holds the focus, and read the result back through
// QApplication::focusWidget().
class TstKitKeyboard : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Kit::initialise(); }
    void init();
    void cleanup();

    void tabCyclesInsideTheDialog_data();
    void tabCyclesInsideTheDialog();
    void keysNeverReachThePageUnderTheScrim_data();
    void keysNeverReachThePageUnderTheScrim();
    void escapeClosesAsAllowedAndFocusReturns_data();
    void escapeClosesAsAllowedAndFocusReturns();
    void stackedOverlayGivesFocusBackToTheOneBelow();
    void longMenuShowsEveryItem_data();
    void longMenuShowsEveryItem();
    void menuTypeAheadAndArrows_data();
    void menuTypeAheadAndArrows();
    void longDropdownScrollsToTheCurrentValue();
    void tallDialogScrollsItsBodyOnly();
    void tooltipHidesWhenAMenuOpens();
    void dialogCornersHaveRadius28();

private:
    // Owns the two buttons below through the widget tree, so _under and _opener point to live
    // widgets only between init() and cleanup().
    std::unique_ptr<Surface> _window;
    Button *_under = nullptr;
    Button *_opener = nullptr;
};

void TstKitKeyboard::init()
{
    // The theme is shared by the whole process, and dialogCornersHaveRadius28 ends with it dark,
    // so each test sets it back to light first.
    Theme::instance().setBrightness(Brightness::light, false);
    _window = std::make_unique<Surface>();
    _window->resize(900, 700);
    // Installing the layout on the window makes it the parent of the buttons added below, which is
    // what deletes them along with it.
    auto *layout = new QVBoxLayout(_window.get());
    _opener = new Button(QStringLiteral("Open"));
    _opener->setObjectName(QStringLiteral("opener"));
    _under = new Button(QStringLiteral("Under the scrim"));
    _under->setObjectName(QStringLiteral("under"));
    layout->addWidget(_opener);
    layout->addWidget(_under);
    layout->addStretch(1);
    _window->show();
    // QApplication::focusWidget() reports a widget only while its window is active, and nearly
    // every test sends its keys there. Waiting for activation comes before the first setFocus()
    // for that reason.
    QApplication::setActiveWindow(_window.get());
    QVERIFY(QTest::qWaitForWindowActive(_window.get()));
    // This is the starting point that the tests expect the focus to return to once their overlays
    // are closed.
    _opener->setFocus(Qt::TabFocusReason);
}

void TstKitKeyboard::cleanup()
{
    _window.reset();
    // Delivers the deletions that deleteLater() has queued, for all objects, so widgets from one
    // test do not linger into the next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TstKitKeyboard::tabCyclesInsideTheDialog_data()
{
    QTest::addColumn<int>("kind");
    // Kinds travel as plain int, which needs no metatype registration, and are cast back in the
    // test.
    QTest::newRow("dialog") << int(OverlayEntry::Kind::dialog);
    QTest::newRow("bottom sheet") << int(OverlayEntry::Kind::bottomSheet);
    QTest::newRow("full-height sheet") << int(OverlayEntry::Kind::fullHeightSheet);
}

void TstKitKeyboard::tabCyclesInsideTheDialog()
{
    QFETCH(int, kind);
    OverlayHost *host = OverlayHost::of(_window.get());
    DialogCard *card = formDialog();
    OverlayEntry *entry = nullptr;
    // The default branch serves the full-height row. A new kind added to the data without its own
    // case would also open as a full-height sheet.
    switch (OverlayEntry::Kind(kind)) {
    case OverlayEntry::Kind::dialog:
        entry = host->showDialog(card);
        break;
    case OverlayEntry::Kind::bottomSheet:
        entry = host->showBottomSheet(card);
        break;
    default:
        entry = host->showFullHeightSheet(card);
        break;
    }
    auto *first = card->findChild<TextField *>(QStringLiteral("first"));
    // No events are processed between opening and this check, so the overlay has to move the focus
    // into its first field before the show call returns.
    QCOMPARE(QApplication::focusWidget(), first->lineEdit());
    // first, second, Cancel, Save, and round again; twice over, both directions.
    QStringList seen;
    // There are four stops, so eight presses make two rounds. The focus is already on the first
    // field, hence press 1 lands on second, press 4 wraps from Save to first, and press 8 ends on
    // first again.
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *f = QApplication::focusWidget();
        // A missing focus widget fails this check as well, since isAncestorOf() is false for null.
        // That ends the test before the next line reads f.
        QVERIFY2(card->isAncestorOf(f), qPrintable(f ? f->objectName() : QStringLiteral("none")));
        // In a text field the focus sits on the inner line edit, which has no name of its own, so
        // the name is taken from its parent, the TextField. Buttons carry their name themselves.
        seen << (f->objectName().isEmpty() ? f->parentWidget()->objectName() : f->objectName());
    }
    QCOMPARE(seen, QStringList(
                       {"second", "cancel", "save", "first", "second", "cancel", "save", "first"}));
    // The eighth Tab left the focus on the first field, so one step back must wrap round to the
    // last action.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("save"));
    entry->close();
}

void TstKitKeyboard::keysNeverReachThePageUnderTheScrim_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("focusable");
    // Three keys with two kinds of content give six rows. Return is the main key and Enter the one
    // on the keypad; Qt reports them as different keys, so both are tried.
    for (bool focusable : {true, false}) {
        const char *what = focusable ? "focusable content" : "plain content";
        QTest::newRow(qPrintable(QStringLiteral("Return, %1").arg(what)))
            << int(Qt::Key_Return) << focusable;
        QTest::newRow(qPrintable(QStringLiteral("Space, %1").arg(what)))
            << int(Qt::Key_Space) << focusable;
        QTest::newRow(qPrintable(QStringLiteral("Enter, %1").arg(what)))
            << int(Qt::Key_Enter) << focusable;
    }
}

void TstKitKeyboard::keysNeverReachThePageUnderTheScrim()
{
    QFETCH(int, key);
    QFETCH(bool, focusable);
    QSignalSpy underClicks(_under, &Button::clicked);
    // The button under the scrim holds the focus when the dialog opens. If the dialog failed to
    // take the focus over, the key presses below would land on this button and the spy would count
    // them.
    _under->setFocus(Qt::TabFocusReason);
    auto *content = new QWidget;
    content->setMinimumSize(300, 200);
    // Without this block nothing in the content accepts the focus. The overlay must still keep it
    // away from the page, which is the harder of the two cases.
    if (focusable) {
        auto *layout = new QVBoxLayout(content);
        layout->addWidget(new TextLabel(QStringLiteral("Text only")));
        auto *field = new TextField(QStringLiteral("Name"));
        layout->addWidget(field);
    }
    OverlayEntry *entry = OverlayHost::of(_window.get())->showDialog(content);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    // Something under the scrim grabbing the focus (a late reply) does not get it.
    _under->setFocus(Qt::OtherFocusReason);
    // The refusal has to be immediate, as no events run between the setFocus() call and this
    // check.
    QVERIFY(!_under->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    // Tab does not lead there either.
    for (int i = 0; i < 4; ++i) {
        // The key is pressed after every Tab, so each stop on the way is tried, not just the place
        // where the focus ends up.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(!_under->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    }
    // Covers all six presses of the key: one after opening, one after the focus grab and four in
    // the loop.
    QCOMPARE(underClicks.count(), 0);
    // None of the presses may have dismissed the dialog either; a closed overlay would make the
    // focus checks above meaningless.
    QVERIFY(entry->isOpen());
    entry->close();
}

void TstKitKeyboard::escapeClosesAsAllowedAndFocusReturns_data()
{
    // The first column is also the expected outcome of Escape. In the menu row it serves only as
    // that expectation, because popup() is not given the flag.
    QTest::addColumn<bool>("dismissible");
    QTest::addColumn<bool>("popup");
    QTest::newRow("dialog") << true << false;
    QTest::newRow("non-dismissible dialog") << false << false;
    QTest::newRow("menu") << true << true;
}

void TstKitKeyboard::escapeClosesAsAllowedAndFocusReturns()
{
    QFETCH(bool, dismissible);
    QFETCH(bool, popup);
    QSignalSpy underClicks(_under, &Button::clicked);
    // An entry may be deleted once it closes. The QPointer then turns null, so the check after
    // Escape can accept either a deleted entry or one that is merely closed.
    QPointer<OverlayEntry> entry;
    // The overlay opens from the click handler while the opener has the focus, as it would for a
    // keyboard user. The lambda refers to locals of this function, but the connection lasts as
    // long as the button, so the button must not be clicked after the function returns.
    connect(_opener, &Button::clicked, this, [&] {
        if (popup) {
            entry = longMenu(3)->popup(_opener);
        } else {
            entry = OverlayHost::of(_window.get())->showDialog(formDialog(), dismissible);
        }
    });
    QTest::keyClick(_opener, Qt::Key_Space);
    QVERIFY(entry);
    QVERIFY(!_opener->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // For the non-dismissible row the left side must be false: the entry still exists and is open.
    QCOMPARE(entry.isNull() || !entry->isOpen(), dismissible);
    if (!dismissible) {
        // An ignored Escape must not let the focus slip out of the dialog.
        QVERIFY(_window->findChild<DialogCard *>()->isAncestorOf(QApplication::focusWidget()));
        entry->close();
    }
    // Reached by both routes, closing by Escape and closing by code, and the focus has to come
    // back to the opener in either case.
    QCOMPARE(QApplication::focusWidget(), _opener);
    QCOMPARE(underClicks.count(), 0);
}

void TstKitKeyboard::stackedOverlayGivesFocusBackToTheOneBelow()
{
    OverlayHost *host = OverlayHost::of(_window.get());
    DialogCard *card = formDialog();
    OverlayEntry *dialog = host->showDialog(card);
    auto *second = card->findChild<TextField *>(QStringLiteral("second"));
    // Moves the focus off the field that the dialog picks by itself. When the menu closes,
    // returning to exactly this editor can then be told apart from the dialog starting over at its
    // first field.
    second->focusEditor();
    OverlayEntry *menu = longMenu(4)->popup(second);
    QVERIFY(!second->lineEdit()->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!menu || !menu->isOpen());
    QCOMPARE(QApplication::focusWidget(), second->lineEdit());
    // One Escape closes only the topmost overlay.
    QVERIFY(dialog->isOpen());
    dialog->close();
    // The dialog remembers its own return target, _opener, regardless of the menu that was opened
    // and closed above it.
    QCOMPARE(QApplication::focusWidget(), _opener);
}

void TstKitKeyboard::longMenuShowsEveryItem_data()
{
    // The first row leaves too little height for 30 items wherever the menu goes. In the second
    // the anchor starts at 600 of 700 px, so under 100 px remain below it.
    QTest::addColumn<int>("windowHeight");
    QTest::addColumn<int>("anchorTop");
    QTest::newRow("low window") << 500 << 8;
    QTest::newRow("anchor near the bottom") << 700 << 600;
}

void TstKitKeyboard::longMenuShowsEveryItem()
{
    QFETCH(int, windowHeight);
    QFETCH(int, anchorTop);
    _window->resize(900, windowHeight);
    // The button is a child of the window but is not added to its layout, so move() fixes its
    // position and the layout does not shift it.
    auto *anchor = new Button(QStringLiteral("Menu"), Button::Kind::text, _window.get());
    anchor->move(20, anchorTop);
    anchor->show();
    PopupMenu *menu = longMenu(30);
    OverlayEntry *entry = menu->popup(anchor);
    QCoreApplication::processEvents();
    // The menu's rectangle is mapped to window coordinates so that it can be compared with the
    // window's own rectangle.
    const QRect inWindow(menu->mapTo(_window.get(), QPoint(0, 0)), menu->size());
    QVERIFY(_window->rect().contains(inWindow));
    // Makes sure that the menu really overflows; otherwise the loops below would pass without
    // scrolling anything.
    QVERIFY(menu->maximumScroll() > 0);
    // Every item comes into view, whole, by the wheel and by the arrows.
    for (int i = 0; i < 30; ++i) {
        const QString id = QStringLiteral("item%1").arg(i);
        // A row is whole when its visible part equals its full rectangle. The offset condition
        // stops the loop at the bottom, so a row that never fits fails the comparison below.
        // Scrolling down is enough because the rows are visited from top to bottom.
        while (menu->visibleItemRect(id) != menu->itemRect(id) &&
               menu->scrollOffset() < menu->maximumScroll()) {
            // An angle delta of -120 is one notch of an ordinary wheel, turned downwards. The
            // pixel delta is left empty, as with a plain mouse.
            QWheelEvent wheel(QPointF(20, 20), menu->mapToGlobal(QPointF(20, 20)), QPoint(),
                              QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                              false);
            QApplication::sendEvent(menu, &wheel);
        }
        QCOMPARE(menu->visibleItemRect(id), menu->itemRect(id));
    }
    // Back to the top, so that the arrow keys have to do the scrolling themselves this time.
    menu->setScrollOffset(0);
    for (int i = 0; i < 30; ++i) {
        // Opening and wheel scrolling must leave no row highlighted: the first Down has to land on
        // item0, and press i + 1 on item i.
        QTest::keyClick(menu, Qt::Key_Down);
        const QString id = QStringLiteral("item%1").arg(i);
        QCOMPARE(menu->highlightedId(), id);
        QCOMPARE(menu->visibleItemRect(id), menu->itemRect(id));
    }
    // A click on the last row, where it is shown, chooses it.
    QSignalSpy chosen(menu, &PopupMenu::triggered);
    // The loop ended with item29 highlighted and in full view. Its rectangle is used directly as a
    // position in the menu, so itemRect() has to follow the scroll offset.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->itemRect(QStringLiteral("item29")).center());
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.first().first().toString(), QStringLiteral("item29"));
    QVERIFY(!entry || !entry->isOpen());
}

void TstKitKeyboard::menuTypeAheadAndArrows_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("expected");
    // Both "Pin chat" and "Print" begin with p, and the first one in menu order wins. A second p
    // moves on to "Print" instead of searching for "pp", while "pri" narrows the search to "Print"
    // at once.
    QTest::newRow("first letter") << "p"
                                  << "pin";
    QTest::newRow("letter again steps on") << "pp"
                                           << "print";
    QTest::newRow("a word") << "pri"
                            << "print";
    QTest::newRow("upper case") << "D"
                                << "delete";
    // The space has to count as typed text, not as a press on the highlighted row. "mark " still
    // fits "Mark unread", and only the r moves on to "Mark read".
    QTest::newRow("with a space") << "mark r"
                                  << "read";
    // An empty expected id means that no row is highlighted, and it also selects the second half
    // of the test.
    QTest::newRow("no match keeps the row") << "z"
                                            << "";
    QTest::newRow("disabled rows are skipped") << "a"
                                               << "";
}

void TstKitKeyboard::menuTypeAheadAndArrows()
{
    QFETCH(QString, keys);
    QFETCH(QString, expected);
    auto *menu = new PopupMenu;
    menu->addItem(QStringLiteral("pin"), QStringLiteral("Pin chat"));
    // The false at the end disables this row. It is the only label starting with a, so typing "a"
    // must find nothing.
    menu->addItem(QStringLiteral("archive"), QStringLiteral("Archive"), {}, false);
    menu->addItem(QStringLiteral("print"), QStringLiteral("Print"));
    menu->addItem(QStringLiteral("unread"), QStringLiteral("Mark unread"));
    menu->addItem(QStringLiteral("read"), QStringLiteral("Mark read"));
    menu->addDivider();
    menu->addItem(QStringLiteral("delete"), QStringLiteral("Delete chat"));
    OverlayEntry *entry = menu->popup(_opener);
    QCOMPARE(QApplication::focusWidget(), menu);
    // The keys follow each other without a pause, as they must to count as one typed word.
    QTest::keyClicks(menu, keys);
    QCOMPARE(menu->highlightedId(), expected);
    QSignalSpy chosen(menu, &PopupMenu::triggered);
    // Rows with a match finish by choosing it with Return. The others go on to walk the menu with
    // End and the arrows.
    if (!expected.isEmpty()) {
        QTest::keyClick(menu, Qt::Key_Return);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.first().first().toString(), expected);
        return;
    }
    QTest::keyClick(menu, Qt::Key_End);
    QCOMPARE(menu->highlightedId(), QStringLiteral("delete"));
    // Down on the last row wraps to the first. Further down, two Ups from print pass pin and wrap
    // back to delete.
    QTest::keyClick(menu, Qt::Key_Down);
    QCOMPARE(menu->highlightedId(), QStringLiteral("pin"));
    QTest::keyClick(menu, Qt::Key_Down);
    QCOMPARE(menu->highlightedId(), QStringLiteral("print")); // the disabled row is skipped
    QTest::keyClick(menu, Qt::Key_Up);
    QTest::keyClick(menu, Qt::Key_Up);
    QCOMPARE(menu->highlightedId(), QStringLiteral("delete"));
    entry->close();
}

void TstKitKeyboard::longDropdownScrollsToTheCurrentValue()
{
    auto *dropdown = new DropdownField(QStringLiteral("Country"), _window.get());
    QList<DropdownField::Option> options;
    for (int i = 0; i < 40; ++i) {
        options.append({QStringLiteral("c%1").arg(i), QStringLiteral("Country %1").arg(i)});
    }
    dropdown->setOptions(options);
    // Number 35 of 0 to 39 lies far down the list, so it is visible only if opening the menu
    // scrolls to it.
    dropdown->setValue(QStringLiteral("c35"));
    dropdown->setGeometry(20, 300, 300, 56);
    dropdown->show();
    dropdown->setFocus(Qt::TabFocusReason);
    QTest::keyClick(dropdown, Qt::Key_Space);
    QVERIFY(dropdown->isMenuOpen());
    // The dropdown creates the menu itself, so the test finds it as a child of the window.
    auto *menu = _window->findChild<PopupMenu *>();
    QVERIFY(menu);
    QCoreApplication::processEvents();
    QVERIFY(_window->rect().contains(QRect(menu->mapTo(_window.get(), QPoint()), menu->size())));
    QCOMPARE(menu->visibleItemRect(QStringLiteral("c35")), menu->itemRect(QStringLiteral("c35")));
    // One step reaches c36 only if the menu opened with c35 highlighted; scrolling to it alone
    // would not be enough.
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    QCOMPARE(dropdown->value(), QStringLiteral("c36"));
    QCOMPARE(QApplication::focusWidget(), dropdown);
}

void TstKitKeyboard::tallDialogScrollsItsBodyOnly()
{
    // At 420 px the window is far too low for 40 paragraphs, which forces the body to scroll.
    _window->resize(700, 420);
    auto *card = new DialogCard(QStringLiteral("Terms of carriage"));
    QStringList paragraphs;
    for (int i = 0; i < 40; ++i) {
        paragraphs << QStringLiteral("Paragraph %1 of the terms that the carrier accepts.").arg(i);
    }
    card->setMessage(paragraphs.join(QLatin1Char('\n')));
    Button *accept = card->addAction(QStringLiteral("Accept"), Button::Kind::filled, true);
    OverlayEntry *entry = OverlayHost::of(_window.get())->showDialog(card);
    QCoreApplication::processEvents();
    const QRect inWindow(card->mapTo(_window.get(), QPoint()), card->size());
    QVERIFY(_window->rect().contains(inWindow));
    auto *title = card->findChild<TextLabel *>(QStringLiteral("dialogTitle"));
    auto *scroll = card->findChild<QScrollArea *>(QStringLiteral("dialogBodyScroll"));
    QVERIFY(scroll);
    QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
    // Both positions are taken in card coordinates before scrolling and compared again afterwards.
    // If the whole card scrolled instead of its body, they would change.
    const QPoint titleAt = title->mapTo(card, QPoint());
    const QPoint acceptAt = accept->mapTo(card, QPoint());
    QVERIFY(card->rect().contains(QRect(acceptAt, accept->size())));
    QVERIFY(acceptAt.y() >= scroll->geometry().bottom());
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    QCOMPARE(title->mapTo(card, QPoint()), titleAt);
    QCOMPARE(accept->mapTo(card, QPoint()), acceptAt);
    // With room to spare the same dialog is as tall as its content and does not scroll.
    _window->resize(700, 2400);
    // The new size reaches the scroll area through layout events, so the check is repeated while
    // events run until the range drops to 0.
    QTRY_COMPARE(scroll->verticalScrollBar()->maximum(), 0);
    entry->close();
}

void TstKitKeyboard::tooltipHidesWhenAMenuOpens()
{
    auto *more =
        new IconButton(QStringLiteral("more_vert"), IconButton::Kind::standard, _window.get());
    more->setToolTip(QStringLiteral("More"));
    more->move(400, 20);
    more->show();
    // Shows the tooltip directly, which spares the test from simulating a hover.
    Tooltip::showText(more, more->toolTip());
    QVERIFY(Tooltip::current());
    OverlayEntry *entry = longMenu(3)->popup(more);
    // Checked without processing events, so opening the menu has to hide the tooltip before
    // popup() returns.
    QVERIFY(!Tooltip::current());
    entry->close();
}

void TstKitKeyboard::dialogCornersHaveRadius28()
{
    for (bool dark : {false, true}) {
        Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
        // The content draws nothing itself and its top left is taken as the dialog's corner. With
        // a size of 320 x 200, the offset (160, 100) used below is its centre and shows the bare
        // surface colour.
        auto *content = new QWidget;
        content->setFixedSize(320, 200);
        OverlayEntry *entry = OverlayHost::of(_window.get())->showDialog(content);
        QCoreApplication::processEvents();
        const QImage shot = _window->grab().toImage();
        const QPoint corner = content->mapTo(_window.get(), QPoint());
        const QColor surface = shot.pixelColor(corner + QPoint(160, 100));
        // 7 px in from the corner lies outside a 28 px rounding, inside a 20 px one.
        const QColor atCorner = shot.pixelColor(corner + QPoint(7, 7));
        // A point p px in from both sides lies (r - p) * 1.414 from the centre of a rounding of
        // radius r. For p = 7 that is 29.7 with r = 28, outside, but 18.4 with r = 20, inside. For
        // p = 12 and r = 28 it is 22.6, well inside.
        const QColor inside = shot.pixelColor(corner + QPoint(12, 12));
        QVERIFY2(atCorner != surface, dark ? "dark" : "light");
        QCOMPARE(inside, surface);
        QVERIFY(shot.save(
            QDir(TestSupport::screenshotDir())
                .filePath(
                    QStringLiteral("kit_dialog_radius_%1.png").arg(dark ? "dark" : "light"))));
        // Closed before the next round, so that the second theme is not captured with two dialogs
        // stacked.
        entry->close();
    }
}

VARNEL_TEST_MAIN(TstKitKeyboard)

} // namespace tst_kit_keyboard

#include "tst_kit_keyboard.moc"
