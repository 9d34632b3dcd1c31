/*
 * Drives the overlay host of a real window with simulated mouse and keyboard input, covering
 * dialogs, sheets, popup menus, dropdowns and snack bars. Each test starts with a fresh window;
 * OverlayHost::of gives its host, and a show call puts the content on a layer and hands back an
 * entry. The entry tells the outcome through its closed signal or its awaited result, while the
 * host keeps the stack of open entries and the queue of snack bars. Closing is immediate but
 * deletion comes later, so checks on deleted content poll.
 */
#include "support/test_support.h"
#include "ui/button.h"
#include "ui/dialog_card.h"
#include "ui/dropdown_field.h"
#include "ui/fonts.h"
#include "ui/list_tile.h"
#include "ui/overlay_host.h"
#include "ui/popup_menu.h"
#include "ui/snack_bar.h"
#include "ui/surface.h"
#include "ui/text_label.h"

#include <QBoxLayout>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>

namespace tst_overlay_host {

namespace {

// Content of a fixed size, so that the corners of the window lie outside it.
QWidget *box(int w = 300, int h = 200)
{
    // Made without a parent: the show call puts it under the entry's layer, and the host deletes
    // it after closing. The minimum size keeps a layout from squeezing it below the size that the
    // press positions count on.
    auto *content = new QWidget;
    content->setMinimumSize(w, h);
    content->resize(w, h);
    return content;
}

// Records the snack bars that show under a window, and how many were visible at once then.
struct ShowWatch : QObject
{
    explicit ShowWatch(QWidget *window) : window(window) {}
    // The test installs the filter on the application. Removing it here covers a check that fails
    // and leaves the test early.
    ~ShowWatch() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *bar = qobject_cast<SnackBar *>(watched);
        // An application-wide filter sees the events of other windows too, hence the ancestor
        // check.
        if (event->type() == QEvent::Show && bar && window->isAncestorOf(bar)) {
            shown << bar->text();
            // Qt marks a widget visible before it sends the show event, so the new bar counts
            // itself: 1 means it is alone, 2 that the bar before it was still showing.
            int visible = 0;
            for (SnackBar *other : window->findChildren<SnackBar *>()) {
                visible += other->isVisible();
            }
            mostVisible = std::max(mostVisible, visible);
        }
        // Only watches: false lets the event go on to its receiver.
        return false;
    }

    QWidget *window;
    QStringList shown;
    int mostVisible = 0;
};

} // namespace

class TstOverlayHost : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Fonts::load(); }
    void init();
    void cleanup();

    void oneHostPerWindow();
    void pressOutsideClosesWithNoAnswer_data();
    void pressOutsideClosesWithNoAnswer();
    void pressInsideKeepsItOpen();
    void nonDismissibleEntryIgnoresOutsideAndEscape();
    void answerReachesTheAwaitingCode();
    void stackedEntriesCloseTopFirst();
    void popupMenuAnswersWithTheChosenRow();
    void snackBarsShowOneAtATimeInOrder();
    void snackBarActionRunsAndShowsTheNext();
    void dropdownNoValueAndUnknownValue();
    void partsOpenNoWindowOfTheirOwn();
    void focusGoesBackToTheOpener_data();
    void focusGoesBackToTheOpener();

private:
    // The layer is the content's direct parent and receives the presses that miss the content. It
    // covers the window, so a point such as (5, 5) on it is also near the window's top-left
    // corner.
    static QWidget *layerOf(OverlayEntry *entry) { return entry->content()->parentWidget(); }
    std::unique_ptr<Surface> _window;
};

void TstOverlayHost::init()
{
    // The tests count on this size: a content of 300 x 200 leaves the corners free, and positions
    // such as (880, 680) still lie inside the window.
    _window = std::make_unique<Surface>();
    _window->resize(900, 700);
    _window->show();
    // The checks on visibility, focus and presses need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
}

void TstOverlayHost::cleanup()
{
    _window.reset();
    // Objects given to deleteLater() wait for the event loop. Sending those events now, for all
    // receivers, ends them with this test and not in the middle of the next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TstOverlayHost::oneHostPerWindow()
{
    // Asking with a child must lead to the host of the window it stands in, not to a second host.
    auto *child = new QWidget(_window.get());
    OverlayHost *a = OverlayHost::of(_window.get());
    OverlayHost *b = OverlayHost::of(child);
    QCOMPARE(a, b);
    QCOMPARE(a->window(), _window.get());
    QVERIFY(!a->isVisible()); // nothing shown: the host does not cover the window
}

void TstOverlayHost::pressOutsideClosesWithNoAnswer_data()
{
    // The kind travels as an int, a type that test data can hold without registering the enum, and
    // is cast back in the test.
    QTest::addColumn<int>("kind");
    QTest::newRow("dialog") << int(OverlayEntry::Kind::dialog);
    QTest::newRow("bottom sheet") << int(OverlayEntry::Kind::bottomSheet);
    QTest::newRow("full-height sheet") << int(OverlayEntry::Kind::fullHeightSheet);
    QTest::newRow("popup") << int(OverlayEntry::Kind::popup);
}

void TstOverlayHost::pressOutsideClosesWithNoAnswer()
{
    QFETCH(int, kind);
    OverlayHost *host = OverlayHost::of(_window.get());
    // The pointer turns null when the content is deleted, which is how the test sees that the host
    // has disposed of it.
    QPointer<QWidget> content = box();
    OverlayEntry *entry = nullptr;
    switch (OverlayEntry::Kind(kind)) {
    case OverlayEntry::Kind::dialog:
        entry = host->showDialog(content);
        break;
    case OverlayEntry::Kind::bottomSheet:
        entry = host->showBottomSheet(content);
        break;
    case OverlayEntry::Kind::fullHeightSheet:
        entry = host->showFullHeightSheet(content, 500);
        break;
    case OverlayEntry::Kind::popup:
        entry = host->showPopup(content, QPoint(300, 300));
        break;
    }
    // The way back from content to entry, which content needs to close itself;
    // answerReachesTheAwaitingCode does so from its button.
    QCOMPARE(OverlayEntry::of(content), entry);
    // Must be in place before the press, as the signal comes during it.
    QSignalSpy closed(entry, &OverlayEntry::closed);
    QVERIFY(host->isVisible());
    // The top-left corner is outside every kind (the full-height sheet is 500 px wide
    // and centred; the others are smaller).
    QTest::mouseClick(layerOf(entry), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(closed.count(), 1);
    // The signal's argument is itself a QVariant, so it is unwrapped first. An invalid one means
    // that no answer was given, unlike a valid answer such as 42.
    QVERIFY(!closed.first().first().value<QVariant>().isValid());
    QVERIFY(host->entries().isEmpty());
    // The entry has left the list by now, but the content goes only when the event loop runs, so
    // this check and the next wait for it.
    QTRY_VERIFY(content.isNull());
    QVERIFY(!host->isVisible());
}

void TstOverlayHost::pressInsideKeepsItOpen()
{
    OverlayHost *host = OverlayHost::of(_window.get());
    QWidget *content = box();
    OverlayEntry *entry = host->showDialog(content);
    QSignalSpy closed(entry, &OverlayEntry::closed);
    // Inside the 300 x 200 content, so the layer must not take it for a press outside.
    QTest::mouseClick(content, Qt::LeftButton, {}, QPoint(10, 10));
    // A press that starts inside and ends outside is no tap outside either.
    QTest::mousePress(layerOf(entry), Qt::LeftButton, {}, content->geometry().center());
    QTest::mouseRelease(layerOf(entry), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(closed.count(), 0);
    QVERIFY(entry->isOpen());
    // The dialog is centred: 300 x 200 in 900 x 700 starts at (300, 250), and both centres come to
    // (449, 349) in whole pixels.
    QCOMPARE(content->geometry().center(), _window->rect().center());
}

void TstOverlayHost::nonDismissibleEntryIgnoresOutsideAndEscape()
{
    OverlayHost *host = OverlayHost::of(_window.get());
    // The second argument makes the entry non-dismissible. The outside press, Escape and a direct
    // dismiss() must then all fail, and dismiss() reports that by returning false.
    OverlayEntry *entry = host->showDialog(box(), false);
    QSignalSpy closed(entry, &OverlayEntry::closed);
    QTest::mouseClick(layerOf(entry), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(layerOf(entry), Qt::Key_Escape);
    QVERIFY(!entry->dismiss());
    QCOMPARE(closed.count(), 0);
    // A form that becomes clean again can be dismissed again.
    entry->setDismissible(true);
    QTest::keyClick(layerOf(entry), Qt::Key_Escape);
    // Exactly one: the attempts refused earlier were not kept and carried out later.
    QCOMPARE(closed.count(), 1);
}

void TstOverlayHost::answerReachesTheAwaitingCode()
{
    OverlayHost *host = OverlayHost::of(_window.get());
    auto *content = box();
    auto *layout = new QVBoxLayout(content);
    auto *ok = new Button(QStringLiteral("OK"));
    layout->addWidget(ok);
    // The content finds its own entry and closes it with a value, so it needs no pointer to the
    // host. With the content as context, the connection ends when the content is deleted.
    connect(ok, &Button::clicked, content, [content] { OverlayEntry::of(content)->close(42); });
    OverlayEntry *entry = host->showDialog(content);
    // Planned before the wait, because await does not return until the entry has its result; the
    // timer fires while it lets events run.
    QTimer::singleShot(50, ok, [ok] { QTest::mouseClick(ok, Qt::LeftButton); });
    const QVariant answer = TestSupport::await(entry->result());
    QCOMPARE(answer.toInt(), 42);

    // Awaiting an entry that closes with no answer.
    OverlayEntry *second = host->showDialog(box());
    QTimer::singleShot(50, this, [this, second] {
        QTest::mouseClick(layerOf(second), Qt::LeftButton, {}, QPoint(3, 3));
    });
    // Code that waits is released by a dismissal as well, with an invalid value in place of an
    // answer.
    QVERIFY(!TestSupport::await(second->result()).isValid());
}

void TstOverlayHost::stackedEntriesCloseTopFirst()
{
    OverlayHost *host = OverlayHost::of(_window.get());
    // 600 px wide in a window of 900 px, so the press at (5, 5) below lies outside the sheet as
    // well. Only the order of the stack keeps the sheet open: one press closes one entry, the top
    // one.
    OverlayEntry *sheet = host->showFullHeightSheet(box(), 600);
    OverlayEntry *dialog = host->showDialog(box(200, 100));
    QCOMPARE(host->topEntry(), dialog);
    QTest::mouseClick(layerOf(dialog), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(!dialog->isOpen() || host->entries().size() == 1);
    QCOMPARE(host->entries().size(), 1);
    QCOMPARE(host->topEntry(), sheet);
    QVERIFY(sheet->isOpen());
}

void TstOverlayHost::popupMenuAnswersWithTheChosenRow()
{
    auto *anchor = new Button(QStringLiteral("More"), Button::Kind::text, _window.get());
    anchor->move(100, 100);
    anchor->show();

    auto *menu = new PopupMenu;
    menu->addItem(QStringLiteral("pin"), QStringLiteral("Pin chat"), QStringLiteral("push_pin"));
    menu->addDivider();
    // The last argument disables the row. Choosing it is refused further down: trigger() returns
    // false and the menu stays open.
    menu->addItem(QStringLiteral("block"), QStringLiteral("Block"), {}, false);
    menu->addItem(QStringLiteral("delete"), QStringLiteral("Delete chat"),
                  QStringLiteral("delete"));
    menu->setMinimumMenuWidth(220);
    QVERIFY(menu->sizeHint().width() >= 220);
    OverlayEntry *entry = menu->popup(anchor);
    // Under the anchor, left edges aligned (the menu's shadow margin aside).
    const QPoint menuTopLeft = menu->mapTo(_window.get(), QPoint(0, 0));
    // The 6 px are the shadow margin, so the menu widget itself starts near x = 94 for an anchor
    // at 100. One pixel of difference is allowed.
    QVERIFY(std::abs(menuTopLeft.x() + 6 - 100) <= 1);
    QVERIFY(menuTopLeft.y() + 6 >= anchor->geometry().bottom());
    QVERIFY(!menu->trigger(QStringLiteral("block")));
    QVERIFY(entry->isOpen());
    // The answer of a menu is the id of the chosen row, not its label.
    QTimer::singleShot(30, menu, [menu] { QVERIFY(menu->trigger(QStringLiteral("delete"))); });
    QCOMPARE(TestSupport::await(entry->result()).toString(), QStringLiteral("delete"));

    // Dismissed: empty.
    auto *again = new PopupMenu;
    again->addItem(QStringLiteral("a"), QStringLiteral("A"));
    // exec() opens the menu and hands back only the answer, so the timer has to find the entry
    // through the host. The press at (880, 680) is far from the menu, which opens by the anchor
    // near (100, 100).
    QTimer::singleShot(30, this, [this] {
        OverlayEntry *top = OverlayHost::of(_window.get())->topEntry();
        QTest::mouseClick(layerOf(top), Qt::LeftButton, {}, QPoint(880, 680));
    });
    QCOMPARE(TestSupport::await(again->exec(anchor)), QString());
}

void TstOverlayHost::snackBarsShowOneAtATimeInOrder()
{
    OverlayHost *host = OverlayHost::of(_window.get());
    // Each bar gets 150 ms. The first shows at once, so two are left in the queue.
    host->showSnackBar(QStringLiteral("first"), {}, {}, 150);
    host->showSnackBar(QStringLiteral("second"), {}, {}, 150);
    host->showSnackBar(QStringLiteral("third"), {}, {}, 150);
    QVERIFY(host->currentSnackBar());
    QCOMPARE(host->currentSnackBar()->text(), QStringLiteral("first"));
    QCOMPARE(host->queuedSnackBarCount(), 2);
    QVERIFY(host->currentSnackBar()->isVisible());
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: the bar ends 12 px
    // above the window's lower edge, at 688 of 700.
    QCOMPARE(host->currentSnackBar()->geometry().bottom() + 1, _window->height() - 12);

    // Looks at the window each time a snack bar shows.
    ShowWatch watch(_window.get());
    // Installed while "first" is already showing, so only "second" and "third" are recorded.
    qApp->installEventFilter(&watch);
    QTRY_COMPARE(watch.shown, (QStringList{"second", "third"}));
    QCOMPARE(watch.mostVisible, 1); // never two snack bars at once
    // After the last bar nothing follows and the host has no current bar.
    QTRY_VERIFY(!host->currentSnackBar());
    QCOMPARE(host->queuedSnackBarCount(), 0);
}

void TstOverlayHost::snackBarActionRunsAndShowsTheNext()
{
    OverlayHost *host = OverlayHost::of(_window.get());
    int undone = 0;
    // Ten seconds, so that the bar cannot run out before the press; "next" comes up because of the
    // action and not of the time.
    host->showSnackBar(
        QStringLiteral("Chat archived"), QStringLiteral("Undo"), [&] { ++undone; }, 10000);
    host->showSnackBar(QStringLiteral("next"));
    SnackBar *bar = host->currentSnackBar();
    // 30 px from the right edge at half height, where the action stands. The counter shows that
    // the press reached it.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 30, bar->height() / 2));
    QCOMPARE(undone, 1);
    // The action has run by now, but the next bar may take a moment to come up, so this waits.
    QTRY_VERIFY(host->currentSnackBar() &&
                host->currentSnackBar()->text() == QStringLiteral("next"));
    host->clearSnackBars();
    QVERIFY(!host->currentSnackBar());
}

void TstOverlayHost::dropdownNoValueAndUnknownValue()
{
    auto *field = new DropdownField(QStringLiteral("Equipment"), _window.get());
    field->setGeometry(40, 40, 300, field->sizeHint().height());
    field->show();
    field->setOptions({{QStringLiteral("reefer"), QStringLiteral("Reefer")},
                       {QStringLiteral("tautliner"), QStringLiteral("Tautliner")}});
    field->setNoValueLabel(QStringLiteral("Any"));
    // With no value chosen the field shows no text, although a label for "no value" is set; that
    // label is for the menu's row.
    QCOMPARE(field->displayText(), QString());

    // A stored value the options do not know shows as itself and is kept.
    field->setValue(QStringLiteral("lowloader"));
    QCOMPARE(field->value(), QStringLiteral("lowloader"));
    QCOMPARE(field->displayText(), QStringLiteral("lowloader"));
    QVERIFY(!field->valueIsKnown());

    QSignalSpy changed(field, &DropdownField::valueChanged);
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(20, 20));
    QVERIFY(field->isMenuOpen());
    auto *menu = _window->findChild<PopupMenu *>();
    QVERIFY(menu);
    // The two options and the "Any" row. The unknown value "lowloader" gets no row of its own.
    QCOMPARE(menu->items().size(), 3);
    // At least as wide as the field, which is 300 px.
    QVERIFY(menu->sizeHint().width() >= 300);
    QVERIFY(menu->trigger(QStringLiteral("reefer")));
    QCOMPARE(field->value(), QStringLiteral("reefer"));
    QCOMPARE(field->displayText(), QStringLiteral("Reefer"));
    QCOMPARE(changed.count(), 1);
    QTRY_VERIFY(!field->isMenuOpen());

    // The "no value" row chooses the empty value.
    field->openMenu();
    menu = nullptr;
    // The menu closed before may still be among the window's children, waiting to be deleted, and
    // findChild could return that one. The menu wanted is the one whose entry is open.
    for (PopupMenu *m : _window->findChildren<PopupMenu *>()) {
        if (OverlayEntry::of(m) && OverlayEntry::of(m)->isOpen()) {
            menu = m;
        }
    }
    QVERIFY(menu);
    // The "no value" row comes first. Its id is read from the menu, so the test does not assume
    // what it is.
    QVERIFY(menu->trigger(menu->items().first().id));
    QCOMPARE(field->value(), QString());
    QCOMPARE(changed.count(), 2);
    // The signal carries the new value, which is empty here.
    QCOMPARE(changed.last().first().toString(), QString());
}

// A dialog with a title and a list tile with a subtitle, built before they have a parent,
// show no window of their own (which would take the window's activation, and the keyboard).
void TstOverlayHost::partsOpenNoWindowOfTheirOwn()
{
    struct Windows : QObject
    {
        QWidget *main = nullptr;
        int shown = 0;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            // A widget shown without a parent is a window of its own, which isWindow() catches.
            // The test's own window is left out.
            if (event->type() == QEvent::Show && watched->isWidgetType() &&
                static_cast<QWidget *>(watched)->isWindow() && watched != main) {
                ++shown;
            }
            return false;
        }
    } windows;
    windows.main = _window.get();
    QApplication::setActiveWindow(_window.get());
    // The window must be the active one beforehand, or the later check that it stayed active would
    // mean nothing.
    QVERIFY(QTest::qWaitForWindowActive(_window.get()));
    // Installed before the card is built, so that a part shown during construction, while it has
    // no parent yet, is counted.
    qApp->installEventFilter(&windows);
    auto *card = new DialogCard(QStringLiteral("Delete chat"));
    card->setMessage(QStringLiteral("The chat is removed."));
    card->setBody(new ListTile(QStringLiteral("Alpha"), QStringLiteral("Second line")));
    card->addCancelAction(QStringLiteral("Cancel"));
    OverlayEntry *entry = OverlayHost::of(_window.get())->showDialog(card);
    // Shows that were put off to the event loop happen now, while the filter still counts them.
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&windows);
    QCOMPARE(windows.shown, 0);
    QCOMPARE(QApplication::activeWindow(), _window.get());
    // The parts must be visible inside the dialog: leaving them hidden would also open no window.
    QVERIFY(card->findChild<ListTile *>()->subtitleLabel()->isVisible());
    entry->close();
}

void TstOverlayHost::focusGoesBackToTheOpener_data()
{
    QTest::addColumn<QString>("kind");      // dialog, menu, dropdown
    QTest::addColumn<QString>("meanwhile"); // what happens to the opener while it is open
    // Three kinds by five events give 15 rows, named like "menu, hidden".
    for (const char *kind : {"dialog", "menu", "dropdown"}) {
        for (const char *meanwhile : {"nothing", "hidden", "disabled", "rebuilt", "deleted"}) {
            QTest::addRow("%s, %s", kind, meanwhile)
                << QString::fromLatin1(kind) << QString::fromLatin1(meanwhile);
        }
    }
}

// Opened with the keyboard and closed with it, an entry gives the focus back to the control
// that opened it, also when that control was hidden, disabled or built again meanwhile (a
// page reloading after the choice), and never to the first control of the window.
void TstOverlayHost::focusGoesBackToTheOpener()
{
    QFETCH(QString, kind);
    QFETCH(QString, meanwhile);
    auto *column = new QVBoxLayout(_window.get());
    // "First" comes before the page in the window's focus order. It is where the focus would land
    // if it were simply handed to the window's first control, which the test rules out in each
    // row.
    auto *first = new Button(QStringLiteral("First"), Button::Kind::text);
    first->setObjectName(QStringLiteral("first"));
    column->addWidget(first);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    auto *pageColumn = new QVBoxLayout(page);
    column->addWidget(page);
    column->addStretch(1);
    // Used for the opener and again for its replacement, so both are of the same type. For
    // "dialog" and "menu" it gives a Button, which the casts further down rely on.
    const auto makeOpener = [&]() -> QWidget * {
        if (kind == QLatin1String("dropdown")) {
            auto *field = new DropdownField(QStringLiteral("Status"));
            field->setOptions({{"open", "Open", {}, true}, {"closed", "Closed", {}, true}});
            field->setValue(QStringLiteral("open"));
            return field;
        }
        return new Button(QStringLiteral("Open"), Button::Kind::filled);
    };
    // Turns null when the "rebuilt" and "deleted" rows delete the opener.
    QPointer<QWidget> opener = makeOpener();
    opener->setObjectName(QStringLiteral("opener"));
    pageColumn->addWidget(opener);
    auto *other = new Button(QStringLiteral("Other"), Button::Kind::text);
    pageColumn->addWidget(other);
    // The window is on screen since init(), so widgets added later are not shown along with it.
    // The opener must be visible before it can take the focus.
    first->show();
    page->show();
    QApplication::setActiveWindow(_window.get());
    // Qt reports a focus widget only for the active window.
    QVERIFY(QTest::qWaitForWindowActive(_window.get()));
    OverlayHost *host = OverlayHost::of(_window.get());
    // A dropdown opens its menu by itself, so only the two button kinds are connected.
    if (kind == QLatin1String("dialog")) {
        QObject::connect(static_cast<Button *>(opener.data()), &Button::clicked, host,
                         [host] { host->showDialog(box()); });
    } else if (kind == QLatin1String("menu")) {
        QObject::connect(static_cast<Button *>(opener.data()), &Button::clicked, host, [opener] {
            auto *menu = new PopupMenu;
            menu->addItem(QStringLiteral("a"), QStringLiteral("Alpha"));
            menu->addItem(QStringLiteral("b"), QStringLiteral("Beta"));
            menu->popup(opener);
        });
    }

    opener->setFocus(Qt::TabFocusReason);
    // Opened with the keyboard, as a mouse press could move the focus by itself.
    QTest::keyClick(opener, Qt::Key_Space);
    QTRY_VERIFY(host->topEntry());
    QWidget *inside = QApplication::focusWidget();
    // Opening must have moved the focus under the entry's layer. Otherwise the opener would still
    // hold it, and the checks at the end would prove nothing.
    QVERIFY(inside && host->topEntry()->content()->parentWidget()->isAncestorOf(inside));

    QPointer<QWidget> replacement;
    if (meanwhile == QLatin1String("hidden")) {
        opener->hide();
    } else if (meanwhile == QLatin1String("disabled")) {
        opener->setEnabled(false);
    } else if (meanwhile == QLatin1String("rebuilt") || meanwhile == QLatin1String("deleted")) {
        // Deleted at once, not with deleteLater(), so the opener is gone while the entry is still
        // open.
        delete opener.data();
        if (meanwhile == QLatin1String("rebuilt")) {
            replacement = makeOpener();
            // The replacement takes the old opener's object name and its place at the top of the
            // page, as a page that builds itself again would do.
            replacement->setObjectName(QStringLiteral("opener"));
            pageColumn->insertWidget(0, replacement);
            replacement->show();
        }
    }
    // Closed by the keyboard: Escape for the dialog, a choice for the menus.
    if (kind == QLatin1String("dialog")) {
        // The key goes to whatever has the focus, as a real one would; for the menus the focus
        // widget is asked for again before each key.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    } else {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    QTRY_VERIFY(!host->topEntry());
    // Gives a focus change that was put off to the event loop the chance to happen before the
    // focus is read.
    QCoreApplication::processEvents();

    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus != first);
    if (meanwhile == QLatin1String("nothing")) {
        QCOMPARE(focus, opener.data());
    } else if (meanwhile == QLatin1String("hidden") || meanwhile == QLatin1String("disabled")) {
        // Waiting nearby, then back on the opener once it is there again.
        QCOMPARE(focus, page);
        // The "hidden" row needs the first call and the "disabled" row the second; the other call
        // changes nothing.
        opener->setVisible(true);
        opener->setEnabled(true);
        // The return may come a little after the opener is usable again, so this waits for it.
        QTRY_COMPARE(QApplication::focusWidget(), opener.data());
    } else if (meanwhile == QLatin1String("rebuilt")) {
        QCOMPARE(focus, replacement.data());
    } else {
        QCOMPARE(focus, page);
        // Tab goes on from where the opener was.
        QTest::keyClick(page, Qt::Key_Tab);
        // "Other" stands right after the deleted opener in the page. Landing on "First" would mean
        // that the place was lost.
        QCOMPARE(QApplication::focusWidget(), other);
    }
}

VARNEL_TEST_MAIN(TstOverlayHost)

} // namespace tst_overlay_host

#include "tst_overlay_host.moc"
