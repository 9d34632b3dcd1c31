// Every kit control as assistive technology sees it (QAccessible: role, name, value,
// state, default action), and the kit used by keyboard alone.

#include "support/accessible_tree.h"
#include "support/test_support.h"
#include "ui/autocomplete_field.h"
#include "ui/button.h"
#include "ui/checkbox.h"
#include "ui/chip.h"
#include "ui/date_picker_dialog.h"
#include "ui/dialog_card.h"
#include "ui/dropdown_field.h"
#include "ui/floating_nav_bar.h"
#include "ui/icon_button.h"
#include "ui/kit.h"
#include "ui/kit_accessibility.h"
#include "ui/list_tile.h"
#include "ui/navigation_rail.h"
#include "ui/overlay_host.h"
#include "ui/popup_menu.h"
#include "ui/radio_group.h"
#include "ui/segmented_button.h"
#include "ui/slider.h"
#include "ui/snack_bar.h"
#include "ui/surface.h"
#include "ui/switch.h"
#include "ui/tab_bar.h"
#include "ui/text_field.h"
#include "ui/time_picker_dialog.h"
#include "ui/virtual_list.h"

#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QLineEdit>
#include <QSignalSpy>

namespace tst_kit_accessibility {

namespace {

// Pairs the widget that controls() places and shows with the widget whose interface it questions.
// They differ where the accessible part sits inside another, as a switch in its tile or the line
// edit in a text field.
struct Case
{
    QWidget *widget = nullptr;  // what is added to the window
    QWidget *focused = nullptr; // what the interface is asked of (the editor of a field)
    // Asked right after the action is performed. It reads either a flag set by a signal or the
    // control's own state through a captured pointer, so it must be called while the widget still
    // lives.
    std::function<bool()> acted;
};

// Builds the control for a row of controls_data(), without sizing or showing it; controls() does
// that. A name that matches no branch leaves the widget null, which the first QVERIFY in
// controls() reports.
Case makeCase(const QString &control, QWidget *parent)
{
    Case c;
    // The flag outlives this function: the signal handler and the acted callback each hold a copy
    // of the shared pointer, so it stays valid until both are gone.
    auto flag = std::make_shared<bool>(false);
    c.acted = [flag] { return *flag; };
    if (control == QLatin1String("button")) {
        auto *b = new Button(QStringLiteral("Publish"), Button::Kind::filled, parent);
        QObject::connect(b, &Button::clicked, [flag] { *flag = true; });
        c.widget = b;
    } else if (control == QLatin1String("busy button")) {
        auto *b = new Button(QStringLiteral("Saving"), Button::Kind::tonal, parent);
        b->setBusy(true);
        c.widget = b;
        // The row for this control expects no action, so controls() returns before asking. Should
        // a row ever name one, this answer makes it fail.
        c.acted = [] { return false; };
    } else if (control == QLatin1String("icon button")) {
        auto *b = new IconButton(QStringLiteral("more_vert"), IconButton::Kind::standard, parent);
        b->setToolTip(QStringLiteral("More actions"));
        QObject::connect(b, &IconButton::clicked, [flag] { *flag = true; });
        c.widget = b;
    } else if (control == QLatin1String("toggle icon button")) {
        auto *b = new IconButton(QStringLiteral("star_border"), IconButton::Kind::standard, parent);
        b->setToolTip(QStringLiteral("Favourite"));
        b->setCheckable(true);
        b->setSelected(true);
        // The button starts selected, so a toggle must turn it off. The flag therefore records the
        // signal's false: on == false gives true, while a signal that merely repeated the selected
        // state would leave the test failing.
        QObject::connect(b, &IconButton::toggled, [flag](bool on) { *flag = !on; });
        c.widget = b;
    } else if (control == QLatin1String("switch in a tile")) {
        auto *tile = new ListTile(QStringLiteral("Sounds"), {}, parent);
        auto *sw = new Switch;
        // The switch is given no text of its own. The row expects the name "Sounds", which can
        // come only from the title of the tile that holds it, so the tile must be the one added to
        // the window.
        tile->setTrailing(sw);
        tile->setClickable(false);
        QObject::connect(sw, &Switch::toggled, [flag](bool on) { *flag = on; });
        c.widget = tile;
        c.focused = sw;
    } else if (control == QLatin1String("checkbox")) {
        auto *cb = new Checkbox(QStringLiteral("Stay logged in"), parent);
        cb->setChecked(true);
        // Starts checked, so success is a toggled(false), as with the toggle icon button.
        QObject::connect(cb, &Checkbox::toggled, [flag](bool on) { *flag = !on; });
        c.widget = cb;
    } else if (control == QLatin1String("filter chip")) {
        auto *chip = new Chip(QStringLiteral("Unread"), Chip::Kind::filter, parent);
        QObject::connect(chip, &Chip::toggled, [flag](bool on) { *flag = on; });
        c.widget = chip;
    } else if (control == QLatin1String("assist chip")) {
        auto *chip = new Chip(QStringLiteral("Call"), Chip::Kind::assist, parent);
        chip->setIcon(QStringLiteral("call"));
        QObject::connect(chip, &Chip::clicked, [flag] { *flag = true; });
        c.widget = chip;
    } else if (control == QLatin1String("status chip")) {
        // The same kind as the assist chip above, yet its row expects static text with no action
        // and no focus. What differs here is that it has no icon and nothing is connected to its
        // clicked signal.
        c.widget = new Chip(QStringLiteral("Pending Payment"), Chip::Kind::assist, parent);
    } else if (control == QLatin1String("text field")) {
        auto *field = new TextField(QStringLiteral("Weight"), parent);
        field->setHelperText(QStringLiteral("Gross weight"));
        field->setText(QStringLiteral("24000"));
        c.widget = field;
        c.focused = field->lineEdit();
        // The action expected of a field is to take the focus, so the proof is the editor's focus
        // and not a signal. That depends on the window being active, which init() waits for.
        c.acted = [field] { return field->lineEdit()->hasFocus(); };
    } else if (control == QLatin1String("field with error")) {
        auto *field = new TextField(QStringLiteral("Rate"), parent);
        // The row expects this text as the editor's description, in the place where the field
        // above has its helper text.
        field->setErrorText(QStringLiteral("Enter a number"));
        c.widget = field;
        c.focused = field->lineEdit();
        c.acted = [field] { return field->lineEdit()->hasFocus(); };
    } else if (control == QLatin1String("dropdown")) {
        auto *dd = new DropdownField(QStringLiteral("Equipment"), parent);
        dd->setOptions({{QStringLiteral("reefer"), QStringLiteral("Reefer")},
                        {QStringLiteral("box"), QStringLiteral("Box trailer")}});
        dd->setValue(QStringLiteral("box"));
        c.widget = dd;
        // A drop-down offers to show its menu and not to be pressed, so success is the open menu
        // itself.
        c.acted = [dd] { return dd->isMenuOpen(); };
    } else if (control == QLatin1String("list tile")) {
        auto *tile = new ListTile(QStringLiteral("Notifications"),
                                  QStringLiteral("Alerts outside the app"), parent);
        tile->setSelected(true);
        QObject::connect(tile, &ListTile::clicked, [flag] { *flag = true; });
        c.widget = tile;
    } else if (control == QLatin1String("slider")) {
        auto *tile = new ListTile(QStringLiteral("Text size"), {}, parent);
        auto *slider = new Slider;
        slider->setRange(80, 120);
        slider->setValue(100);
        tile->setTrailing(slider);
        tile->setClickable(false);
        c.widget = tile;
        // As with the switch, the slider is what gets questioned and the tile is there to lend its
        // title as the name.
        c.focused = slider;
        c.acted = [] { return false; };
    } else if (control == QLatin1String("dialog")) {
        auto *card = new DialogCard(QStringLiteral("Delete chat?"), parent);
        card->setMessage(QStringLiteral("The chat is removed for you."));
        c.widget = card;
        c.acted = [] { return false; };
    } else if (control == QLatin1String("snack bar")) {
        auto *bar = new SnackBar(QStringLiteral("Chat archived"), QStringLiteral("Undo"), parent);
        QObject::connect(bar, &SnackBar::actionTriggered, [flag] { *flag = true; });
        c.widget = bar;
        c.acted = [] { return false; }; // its action is a part of its own, see below
    }
    // Most controls answer for themselves; a branch sets this beforehand when an inner widget
    // does. With an unknown control both stay null.
    if (!c.focused) {
        c.focused = c.widget;
    }
    return c;
}

// Passes a null interface through as a null result, so a test can check for a missing node and for
// missing actions with one QVERIFY.
QAccessibleActionInterface *actions(QAccessibleInterface *iface)
{
    return iface ? iface->actionInterface() : nullptr;
}

// The nodes a screen reader reaches from root (root included): none that says it is
// invisible, nor anything below one.
void shownNodes(QAccessibleInterface *node, QList<QAccessibleInterface *> &out)
{
    if (!node || !node->isValid() || node->state().invisible) {
        return;
    }
    // A parent is added before its children, so the list follows the tree from the top down.
    // Searches over it therefore meet an outer node before the ones inside it.
    out.append(node);
    for (int i = 0; i < node->childCount(); ++i) {
        shownNodes(node->child(i), out);
    }
}

// Keeps the empty names of unnamed nodes, so the list has one entry for each shown node. Tests
// look up names in it and also print it when an expected node is missing.
QStringList shownNames(QWidget *window)
{
    QList<QAccessibleInterface *> nodes;
    shownNodes(QAccessible::queryAccessibleInterface(window), nodes);
    QStringList names;
    for (QAccessibleInterface *node : std::as_const(nodes)) {
        names << node->text(QAccessible::Name);
    }
    return names;
}

// Finds the first shown node for which both role and name match exactly, or null. The role is
// compared too because a name alone may also be carried by a node of another kind, such as a text
// inside the item.
QAccessibleInterface *shownNode(QWidget *window, QAccessible::Role role, const QString &name)
{
    QList<QAccessibleInterface *> nodes;
    shownNodes(QAccessible::queryAccessibleInterface(window), nodes);
    for (QAccessibleInterface *node : std::as_const(nodes)) {
        if (node->role() == role && node->text(QAccessible::Name) == name) {
            return node;
        }
    }
    return nullptr;
}

} // namespace

// Qt Test calls the private slots: init() and cleanup() surround every test function and every
// data row, so a test starts with a new, empty window. A slot ending in _data fills the table for
// the slot of the same name without that ending.
class TstKitAccessibility : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the first test, so the kit is ready before any of its controls is made.
    void initTestCase() { Kit::initialise(); }
    void init();
    void cleanup();

    void controls_data();
    void controls();
    void childrenOfCompositeControls_data();
    void childrenOfCompositeControls();
    void menuRowsAreItsChildren();
    void dropdownChoicesAreItsChildren();
    void navigationEntries_data();
    void navigationEntries();
    void tabOrderAndKeysThroughAForm();
    void snackBarActionByKeyboard();
    void snackBarsAreAnnounced();
    void pickersTakeArrows();
    void whatAnOverlayHides_data();
    void whatAnOverlayHides();
    void suggestionsAreAListOfNamedItems_data();
    void suggestionsAreAListOfNamedItems();
    void onlyRowsInViewAreShowing();
    void textSetThroughAccessibilityIsEdited();
    void aNamedPaintedWidgetIsText();
    void aFieldIsOneNode_data();
    void aFieldIsOneNode();

private:
    // Owns the window and, through Qt's parent links, the controls placed in it. Tests create
    // controls with plain new and leave their deletion to the reset in cleanup().
    std::unique_ptr<Surface> _window;
};

void TstKitAccessibility::init()
{
    _window = std::make_unique<Surface>();
    _window->resize(700, 600);
    _window->show();
    // Keyboard focus exists only within the active window. Without this and the wait below,
    // hasFocus() and focusWidget() would not give the answers that the keyboard tests compare.
    QApplication::setActiveWindow(_window.get());
    QVERIFY(QTest::qWaitForWindowActive(_window.get()));
}

void TstKitAccessibility::cleanup()
{
    _window.reset();
    // Objects released with deleteLater() wait for an event loop to delete them. Flushing those
    // events here, for all receivers, keeps leftovers of one test from living on into the next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TstKitAccessibility::controls_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("value");
    // A letter that is missing is a claim as well: controls() compares all seven flags, so "cf"
    // means checkable and focusable and also not checked, selected, busy, disabled or with a
    // popup.
    QTest::addColumn<QString>("states"); // c checkable, x checked, s selected, b busy, d disabled,
                                         // p has popup, f focusable
    QTest::addColumn<QString>("action");

    const QString press = QAccessibleActionInterface::pressAction();
    const QString toggle = QAccessibleActionInterface::toggleAction();
    const QString focus = QAccessibleActionInterface::setFocusAction();
    QTest::newRow("button") << "button" << int(QAccessible::Button) << "Publish"
                            << ""
                            << ""
                            << "f" << press;
    // A busy button counts as disabled but stays focusable, so a keyboard user does not lose their
    // place while it works. It must offer no press.
    QTest::newRow("busy button") << "busy button" << int(QAccessible::Button) << "Saving"
                                 << ""
                                 << ""
                                 << "bdf"
                                 << "";
    // The button's own text is an icon name, which would mean nothing when read aloud. The tooltip
    // is expected both as the name and as the description.
    QTest::newRow("icon button: the tooltip names it")
        << "icon button" << int(QAccessible::Button) << "More actions"
        << "More actions"
        << ""
        << "f" << press;
    QTest::newRow("toggle icon button")
        << "toggle icon button" << int(QAccessible::Button) << "Favourite"
        << "Favourite"
        << ""
        << "cxf" << toggle;
    // The switch reports its state twice: through the missing x and as the value "0" for off. The
    // checkbox and the filter chip below have the same role but an empty value.
    QTest::newRow("switch named by its tile")
        << "switch in a tile" << int(QAccessible::CheckBox) << "Sounds"
        << ""
        << "0"
        << "cf" << toggle;
    QTest::newRow("checkbox") << "checkbox" << int(QAccessible::CheckBox) << "Stay logged in"
                              << ""
                              << ""
                              << "cxf" << toggle;
    QTest::newRow("filter chip") << "filter chip" << int(QAccessible::CheckBox) << "Unread"
                                 << ""
                                 << ""
                                 << "cf" << toggle;
    QTest::newRow("assist chip") << "assist chip" << int(QAccessible::Button) << "Call"
                                 << ""
                                 << ""
                                 << "f" << press;
    QTest::newRow("status chip: a label")
        << "status chip" << int(QAccessible::StaticText) << "Pending Payment"
        << ""
        << ""
        << ""
        << "";
    QTest::newRow("text field") << "text field" << int(QAccessible::EditableText) << "Weight"
                                << "Gross weight"
                                << "24000"
                                << "f" << focus;
    QTest::newRow("field with error")
        << "field with error" << int(QAccessible::EditableText) << "Rate"
        << "Enter a number"
        << ""
        << "f" << focus;
    // The value is the label shown to the user, not the id: makeCase() sets "box" and "Box
    // trailer" is expected here.
    QTest::newRow("dropdown") << "dropdown" << int(QAccessible::ComboBox) << "Equipment"
                              << ""
                              << "Box trailer"
                              << "pf" << QAccessibleActionInterface::showMenuAction();
    QTest::newRow("list tile") << "list tile" << int(QAccessible::ListItem) << "Notifications"
                               << "Alerts outside the app"
                               << ""
                               << "sf" << press;
    QTest::newRow("slider named by its tile") << "slider" << int(QAccessible::Slider) << "Text size"
                                              << ""
                                              << "100"
                                              << "f"
                                              << "";
    QTest::newRow("dialog") << "dialog" << int(QAccessible::Dialog) << "Delete chat?"
                            << "The chat is removed for you."
                            << ""
                            << ""
                            << "";
    QTest::newRow("snack bar") << "snack bar" << int(QAccessible::AlertMessage) << "Chat archived"
                               << ""
                               << ""
                               << "f"
                               << "";
}

// Puts one row's control in the window, compares what its interface reports, then performs the
// expected action through that interface and asks the case whether it took effect.
void TstKitAccessibility::controls()
{
    QFETCH(QString, control);
    QFETCH(int, role);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(QString, value);
    QFETCH(QString, states);
    QFETCH(QString, action);
    Case c = makeCase(control, _window.get());
    QVERIFY(c.widget);
    // Gives the control a real size, since its rectangle is checked below. The height is at least
    // 56: a size hint of 40 gives 56, one of 120 gives 120.
    c.widget->setGeometry(20, 20, 400, std::max(56, c.widget->sizeHint().height()));
    c.widget->show();
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(c.focused);
    QVERIFY(iface);
    QCOMPARE(int(iface->role()), role);
    QCOMPARE(iface->text(QAccessible::Name), name);
    QCOMPARE(iface->text(QAccessible::Description), description);
    QCOMPARE(iface->text(QAccessible::Value), value);
    const QAccessible::State s = iface->state();
    // The state flags are one-bit integer fields, while contains() gives a bool. QCOMPARE wants
    // both sides of one type, hence the cast on each line.
    QCOMPARE(bool(s.checkable), states.contains(QLatin1Char('c')));
    QCOMPARE(bool(s.checked), states.contains(QLatin1Char('x')));
    QCOMPARE(bool(s.selected), states.contains(QLatin1Char('s')));
    QCOMPARE(bool(s.busy), states.contains(QLatin1Char('b')));
    QCOMPARE(bool(s.disabled), states.contains(QLatin1Char('d')));
    QCOMPARE(bool(s.hasPopup), states.contains(QLatin1Char('p')));
    QCOMPARE(bool(s.focusable), states.contains(QLatin1Char('f')));
    QVERIFY(!iface->rect().isEmpty());
    QAccessibleActionInterface *a = actions(iface);
    QVERIFY(a);
    // Only press and toggle are ruled out, and the names found are printed on failure. Returning
    // here means that acted() is never asked for a control without an expected action.
    if (action.isEmpty()) {
        const QStringList names = a->actionNames();
        QVERIFY2(!names.contains(QAccessibleActionInterface::pressAction()) &&
                     !names.contains(QAccessibleActionInterface::toggleAction()),
                 qPrintable(names.join('|')));
        return;
    }
    // value(0) yields an empty string when the list is empty, so a control that offers nothing
    // fails the comparison instead of running past the end of the list.
    QCOMPARE(a->actionNames().value(0), action);
    a->doAction(action);
    // No events are processed between the action and this check, so the action has to take effect
    // before doAction() returns.
    QVERIFY(c.acted());
}

void TstKitAccessibility::childrenOfCompositeControls_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("parentRole");
    QTest::addColumn<int>("partRole");
    QTest::addColumn<QStringList>("names");
    // Index of the part that must be checked or selected. Since -1 equals no index, it demands
    // that no part is, as for the action of a snack bar.
    QTest::addColumn<int>("checkedPart");
    QTest::addColumn<int>("pressPart");
    // Compared with what current() returns after the press, always as a string: the id of a
    // segment or option, the index of a tab ("2" is the third), or "undone" for the snack bar.
    QTest::addColumn<QString>("afterPress");
    QTest::newRow("segmented button")
        << "segmented" << int(QAccessible::Grouping) << int(QAccessible::RadioButton)
        << QStringList{"Loads", "Vehicles"} << 0 << 1 << "vehicles";
    QTest::newRow("radio group") << "radio" << int(QAccessible::Grouping)
                                 << int(QAccessible::RadioButton)
                                 << QStringList{"Automatic", "Light", "Dark"} << 1 << 2 << "dark";
    QTest::newRow("tabs") << "tabs" << int(QAccessible::PageTabList) << int(QAccessible::PageTab)
                          << QStringList{"Overview", "Users", "Payments"} << 0 << 2 << "2";
    QTest::newRow("snack bar action")
        << "snack" << int(QAccessible::AlertMessage) << int(QAccessible::Button)
        << QStringList{"Undo"} << -1 << 0 << "undone";
}

void TstKitAccessibility::childrenOfCompositeControls()
{
    QFETCH(QString, control);
    QFETCH(int, parentRole);
    QFETCH(int, partRole);
    QFETCH(QStringList, names);
    QFETCH(int, checkedPart);
    QFETCH(int, pressPart);
    QFETCH(QString, afterPress);
    QWidget *w = nullptr;
    // Reads the control's present choice as text. Each branch below sets its own version, so the
    // checks after them need not know which control they deal with.
    std::function<QString()> current;
    if (control == QLatin1String("segmented")) {
        auto *seg = new SegmentedButton(_window.get());
        seg->setSegments({{QStringLiteral("loads"), QStringLiteral("Loads")},
                          {QStringLiteral("vehicles"), QStringLiteral("Vehicles")}});
        seg->setValue(QStringLiteral("loads"));
        current = [seg] { return seg->value(); };
        w = seg;
    } else if (control == QLatin1String("radio")) {
        auto *radio = new RadioGroup(_window.get());
        radio->setOptions({{QStringLiteral("system"), QStringLiteral("Automatic")},
                           {QStringLiteral("light"), QStringLiteral("Light")},
                           {QStringLiteral("dark"), QStringLiteral("Dark")}});
        radio->setValue(QStringLiteral("light"));
        current = [radio] { return radio->value(); };
        w = radio;
    } else if (control == QLatin1String("tabs")) {
        auto *tabs = new TabBar(_window.get());
        tabs->setTabs({{QStringLiteral("Overview")},
                       {QStringLiteral("Users")},
                       {QStringLiteral("Payments")}});
        tabs->setCurrentIndex(0);
        current = [tabs] { return QString::number(tabs->currentIndex()); };
        w = tabs;
    } else {
        auto *bar =
            new SnackBar(QStringLiteral("Chat archived"), QStringLiteral("Undo"), _window.get());
        // Shared and not a plain local, because the connection to the bar lasts until cleanup()
        // deletes the window, after this function has returned.
        auto undone = std::make_shared<bool>(false);
        connect(bar, &SnackBar::actionTriggered, this, [undone] { *undone = true; });
        current = [undone] { return *undone ? QStringLiteral("undone") : QString(); };
        w = bar;
    }
    w->setGeometry(20, 20, 460, std::max(48, w->sizeHint().height()));
    w->show();
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    QVERIFY(iface);
    QCOMPARE(int(iface->role()), parentRole);
    QCOMPARE(iface->childCount(), int(names.size()));
    // Starts as a null rectangle, which intersects nothing, so the first part passes. From then on
    // each part is compared with the one before it.
    QRect previous;
    for (int i = 0; i < names.size(); ++i) {
        QAccessibleInterface *part = iface->child(i);
        QVERIFY(part);
        // Walks the link both ways: the child must name this interface as its parent, and the
        // parent must give the child back its index. Pointers are compared, so repeated queries
        // have to return the same interface objects.
        QCOMPARE(part->parent(), iface);
        QCOMPARE(iface->indexOfChild(part), i);
        QCOMPARE(int(part->role()), partRole);
        QCOMPARE(part->text(QAccessible::Name), names[i]);
        // Either flag counts as being the current choice, which lets one loop serve radio buttons
        // and tabs alike.
        QCOMPARE(bool(part->state().checked || part->state().selected), i == checkedPart);
        QVERIFY(!part->rect().isEmpty());
        QVERIFY(!part->rect().intersects(previous));
        // Both rect() and childAt() use screen coordinates, so no mapping is needed. The point in
        // the middle of a part has to lead back to that same part, which is how a tool finds what
        // lies under the pointer.
        QCOMPARE(iface->childAt(part->rect().center().x(), part->rect().center().y()), part);
        previous = part->rect();
    }
    QAccessibleInterface *pressed = iface->child(pressPart);
    QVERIFY(actions(pressed));
    // Takes whichever action the part lists first, so the test does not fix whether a segment, an
    // option or a tab calls it press or toggle.
    const QString action = actions(pressed)->actionNames().value(0);
    QVERIFY(!action.isEmpty());
    actions(pressed)->doAction(action);
    QCOMPARE(current(), afterPress);
}

void TstKitAccessibility::menuRowsAreItsChildren()
{
    auto *anchor = new Button(QStringLiteral("Menu"), Button::Kind::text, _window.get());
    anchor->move(20, 20);
    anchor->show();
    auto *menu = new PopupMenu;
    // Thirty items and one divider after item 4 make 31 children. Items 0 to 4 keep their number
    // as child index, the divider is child 5, and later items are shifted by one, so item 29 is
    // child 30. Item 3 is the disabled one.
    for (int i = 0; i < 30; ++i) {
        menu->addItem(QStringLiteral("item%1").arg(i), QStringLiteral("Item %1").arg(i), {},
                      i != 3);
        if (i == 4) {
            menu->addDivider();
        }
    }
    menu->setCheckedId(QStringLiteral("item1"));
    menu->popup(anchor);
    // Lets pending events of the newly opened menu run before its children are asked for states
    // that depend on position and focus.
    QCoreApplication::processEvents();
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(menu);
    QCOMPARE(int(iface->role()), int(QAccessible::PopupMenu));
    QCOMPARE(iface->childCount(), 31);
    QCOMPARE(iface->child(1)->text(QAccessible::Name), QStringLiteral("Item 1"));
    QVERIFY(iface->child(1)->state().checked);
    QVERIFY(iface->child(1)->state().focused); // the current choice is highlighted
    QVERIFY(iface->child(3)->state().disabled);
    QVERIFY(actions(iface->child(3))->actionNames().isEmpty());
    QCOMPARE(int(iface->child(5)->role()), int(QAccessible::Separator));
    QVERIFY(iface->child(30)->state().offscreen); // below the window until scrolled to
    // End moves the highlight to the last row, and the menu must scroll along with it: the same
    // child goes from off screen to focused and on screen.
    QTest::keyClick(menu, Qt::Key_End);
    QVERIFY(!iface->child(30)->state().offscreen);
    QVERIFY(iface->child(30)->state().focused);
    // Created after the keyboard steps so that it counts the accessible press alone. The press
    // must report the id of the last item and not its child index.
    QSignalSpy chosen(menu, &PopupMenu::triggered);
    actions(iface->child(30))->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.first().first().toString(), QStringLiteral("item29"));
}

// A drop-down lists its choices as its children (the field it draws in is none), off screen
// until its menu opens; a choice made through one is the user's choice.
void TstKitAccessibility::dropdownChoicesAreItsChildren()
{
    auto *dd = new DropdownField(QStringLiteral("Equipment"), _window.get());
    // The label for "no value" becomes a choice of its own in front of the options. Three options
    // therefore give four children, and option n is child n + 1: "Reefer" is child 1 and "Tanker"
    // child 3.
    dd->setNoValueLabel(QStringLiteral("Any"));
    dd->setOptions({{QStringLiteral("reefer"), QStringLiteral("Reefer")},
                    {QStringLiteral("box"), QStringLiteral("Box trailer"), {}, false},
                    {QStringLiteral("tanker"), QStringLiteral("Tanker")}});
    dd->setValue(QStringLiteral("reefer"));
    dd->setGeometry(20, 20, 300, 56);
    dd->show();
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(dd);
    QCOMPARE(iface->childCount(), 4);
    QStringList names;
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface *choice = iface->child(i);
        QCOMPARE(int(choice->role()), int(QAccessible::ListItem));
        QCOMPARE(choice->parent(), iface);
        QVERIFY(choice->state().offscreen);
        names << choice->text(QAccessible::Name);
    }
    // The extra parentheses keep the commas of the braced list from being read as further
    // arguments of the macro.
    QCOMPARE(names, (QStringList{"Any", "Reefer", "Box trailer", "Tanker"}));
    QVERIFY(iface->child(1)->state().selected);
    QVERIFY(!iface->child(3)->state().selected);
    QVERIFY(iface->child(2)->state().disabled);
    QVERIFY(actions(iface->child(2))->actionNames().isEmpty());

    dd->openMenu();
    QVERIFY(!iface->child(3)->state().offscreen);
    // Closes the menu, the one overlay open here. The choices below are then pressed with the menu
    // shut, which must work just the same.
    OverlayHost::of(_window.get())->topEntry()->close();
    QSignalSpy changed(dd, &DropdownField::valueChanged);
    actions(iface->child(3))->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(dd->value(), QStringLiteral("tanker"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("Tanker"));
    // Child 0 is "Any": pressing it clears the value to an empty string, and that counts as a
    // change by the user like the one before, hence the second signal.
    actions(iface->child(0))->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(dd->value(), QString());
    QCOMPARE(changed.count(), 2);
}

void TstKitAccessibility::navigationEntries_data()
{
    QTest::addColumn<QString>("where");
    // Whether the entries stand for pages. The rail is tried both ways; the bar branch never sets
    // it, so its row must say true.
    QTest::addColumn<bool>("showsPage");
    QTest::newRow("rail page") << "rail" << true;
    QTest::newRow("rail button that opens a dialog") << "rail" << false;
    QTest::newRow("floating bar") << "bar" << true;
}

// The entries of the rail and the bar are named by their labels; a page entry is a tab that
// says whether its page is the one shown, and a screen reader can press any entry.
void TstKitAccessibility::navigationEntries()
{
    QFETCH(QString, where);
    QFETCH(bool, showsPage);
    // Held as the common base class so that one set of checks serves rail and bar. The two
    // callbacks below cast back to the concrete type, which holds because each branch passes them
    // only the entries it made itself.
    Control *board = nullptr;
    Control *chats = nullptr;
    std::function<void(Control *, bool)> select;
    std::function<void(Control *, int)> badge;
    if (where == QLatin1String("rail")) {
        auto *rail = new NavigationRail(72, _window.get());
        rail->setGeometry(0, 0, 72, 400);
        auto *a = rail->addButton(QStringLiteral("rail-board"), QStringLiteral("list"),
                                  QStringLiteral("Bursa"));
        auto *b = rail->addButton(QStringLiteral("rail-chats"), QStringLiteral("chat_bubble"),
                                  QStringLiteral("Bisedat"));
        a->setShowsPage(showsPage);
        b->setShowsPage(showsPage);
        board = a;
        chats = b;
        select = [](Control *c, bool on) {
            static_cast<NavigationRailButton *>(c)->setSelected(on);
        };
        badge = [](Control *c, int n) { static_cast<NavigationRailButton *>(c)->setBadgeCount(n); };
        rail->show();
    } else {
        auto *bar = new FloatingNavBar(_window.get());
        bar->setGeometry(0, 300, 400, FloatingNavBar::kHeight);
        board = bar->addItem(QStringLiteral("mobile-nav-exchange"), QStringLiteral("list"),
                             QStringLiteral("Bursa"));
        chats = bar->addItem(QStringLiteral("mobile-nav-chats"), QStringLiteral("chat_bubble"),
                             QStringLiteral("Bisedat"));
        select = [](Control *c, bool on) { static_cast<FloatingNavItem *>(c)->setSelected(on); };
        badge = [](Control *c, int n) { static_cast<FloatingNavItem *>(c)->setBadgeCount(n); };
        bar->show();
    }
    select(board, true);
    // The badge count must turn up as the entry's value, "3", and leave its name unchanged.
    badge(chats, 3);
    QCoreApplication::processEvents();

    QAccessibleInterface *first = QAccessible::queryAccessibleInterface(board);
    QAccessibleInterface *second = QAccessible::queryAccessibleInterface(chats);
    QVERIFY(first && second);
    const int role = int(showsPage ? QAccessible::PageTab : QAccessible::Button);
    QCOMPARE(int(first->role()), role);
    QCOMPARE(int(second->role()), role);
    QCOMPARE(first->text(QAccessible::Name), QStringLiteral("Bursa"));
    QCOMPARE(second->text(QAccessible::Name), QStringLiteral("Bisedat"));
    QCOMPARE(second->text(QAccessible::Value), QStringLiteral("3"));
    // The first entry was selected in all rows, but only an entry that shows a page may say so. A
    // button that opens a dialog reports neither selected nor checked, even after
    // setSelected(true).
    QCOMPARE(bool(first->state().selected), showsPage);
    QCOMPARE(bool(first->state().checked), showsPage);
    QVERIFY(!second->state().selected);
    QVERIFY(!second->state().invisible);
    QVERIFY(first->state().focusable);

    QAccessibleActionInterface *press = actions(second);
    QVERIFY(press);
    QCOMPARE(press->actionNames().value(0), QAccessibleActionInterface::pressAction());
    QSignalSpy clicked(chats, &Control::clicked);
    press->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(clicked.count(), 1);

    // Moving the selection is announced to assistive technologies.
    QList<QObject *> changedEntries;
    // The observer refers to a local list, so it is removed again right after the two selection
    // changes, before the list goes out of scope.
    KitAccessibility::setObserver([&changedEntries](QAccessibleEvent *event) {
        // The type is tested before the cast, since only events of this type are state change
        // events. The test on the selected flag then leaves out changes of other states, such as
        // focus.
        if (event->type() == QAccessible::StateChanged &&
            static_cast<QAccessibleStateChangeEvent *>(event)->changedStates().selected) {
            changedEntries.append(event->object());
        }
    });
    select(board, false);
    select(chats, true);
    KitAccessibility::setObserver({});
    // The old entry comes first and the new one second, in the order of the calls above. The event
    // is expected from entries that show no page as well, although their selected state stays
    // false, as the next line checks.
    QCOMPARE(changedEntries, (QList<QObject *>{board, chats}));
    QCOMPARE(bool(second->state().selected), showsPage);
}

void TstKitAccessibility::tabOrderAndKeysThroughAForm()
{
    auto *layout = new QVBoxLayout(_window.get());
    auto *name = new TextField(QStringLiteral("Company"));
    auto *equipment = new DropdownField(QStringLiteral("Equipment"));
    equipment->setOptions({{QStringLiteral("reefer"), QStringLiteral("Reefer")},
                           {QStringLiteral("box"), QStringLiteral("Box trailer")}});
    auto *sounds = new Switch;
    auto *stay = new Checkbox(QStringLiteral("Stay logged in"));
    auto *theme = new RadioGroup;
    theme->setOptions({{QStringLiteral("light"), QStringLiteral("Light")},
                       {QStringLiteral("dark"), QStringLiteral("Dark")}});
    theme->setValue(QStringLiteral("light"));
    auto *mode = new SegmentedButton;
    mode->setSegments({{QStringLiteral("loads"), QStringLiteral("Loads")},
                       {QStringLiteral("vehicles"), QStringLiteral("Vehicles")}});
    mode->setValue(QStringLiteral("loads"));
    auto *tabs = new TabBar;
    tabs->setTabs({{QStringLiteral("One")}, {QStringLiteral("Two")}});
    tabs->setCurrentIndex(0);
    auto *save = new Button(QStringLiteral("Save"));
    QSignalSpy saved(save, &Button::clicked);
    // Spells out the element type because the controls are of different classes. The order
    // matters: adding them to the layout makes them children of the window in this sequence, and
    // the Tab key is expected to follow it.
    for (QWidget *w :
         std::initializer_list<QWidget *>{name, equipment, sounds, stay, theme, mode, tabs, save}) {
        layout->addWidget(w);
    }
    // Widgets added to the layout of a visible window are shown through a queued call. Until it
    // has run they are hidden and cannot take the focus.
    QCoreApplication::processEvents();
    name->focusEditor();
    // Leaves out the name field, where the walk begins. The case numbers in the switch below are
    // positions in this list, so a control added or moved here needs its case changed too.
    const QList<QWidget *> order{equipment, sounds, stay, theme, mode, tabs, save};
    for (QWidget *expected : order) {
        // The key goes to whatever has the focus and not to a named control, because inside a text
        // field that is its editor and not the field.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), expected);
        switch (order.indexOf(expected)) {
        case 0:
            QTest::keyClick(equipment, Qt::Key_Space);
            QVERIFY(equipment->isMenuOpen());
            // Once open, the menu is expected to have the focus, so these keys are sent to the
            // focus widget. With no value chosen before, Down and Return pick the first option.
            // Afterwards the focus must be back on the drop-down, or the next Tab would start from
            // the wrong place.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCOMPARE(equipment->value(), QStringLiteral("reefer"));
            QCOMPARE(QApplication::focusWidget(), equipment);
            break;
        case 1:
            QTest::keyClick(sounds, Qt::Key_Space);
            QVERIFY(sounds->isChecked());
            break;
        case 2:
            QTest::keyClick(stay, Qt::Key_Return);
            QVERIFY(stay->isChecked());
            break;
        case 3:
            // An arrow alone changes the choice in a radio group, and likewise in the tab bar
            // further down. The segmented button is given an arrow and then Space before its value
            // is read.
            QTest::keyClick(theme, Qt::Key_Down);
            QCOMPARE(theme->value(), QStringLiteral("dark"));
            break;
        case 4:
            QTest::keyClick(mode, Qt::Key_Right);
            QTest::keyClick(mode, Qt::Key_Space);
            QCOMPARE(mode->value(), QStringLiteral("vehicles"));
            break;
        case 5:
            QTest::keyClick(tabs, Qt::Key_Right);
            QCOMPARE(tabs->currentIndex(), 1);
            break;
        default:
            QTest::keyClick(save, Qt::Key_Return);
            QCOMPARE(saved.count(), 1);
        }
    }
}

void TstKitAccessibility::snackBarActionByKeyboard()
{
    auto *button = new Button(QStringLiteral("Archive"), Button::Kind::filled, _window.get());
    button->move(20, 20);
    button->show();
    // Starts from a control on the page, so that the single Tab below shows the snack bar can be
    // reached from there without a pointer.
    button->setFocus(Qt::TabFocusReason);
    bool undone = false;
    OverlayHost::of(_window.get())
        ->showSnackBar(QStringLiteral("Chat archived"), QStringLiteral("Undo"),
                       [&undone] { undone = true; });
    SnackBar *bar = OverlayHost::of(_window.get())->currentSnackBar();
    QVERIFY(bar);
    QTest::keyClick(button, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), bar);
    // The bar itself holds the focus, not a button inside it, and Space must run the callback
    // given to showSnackBar().
    QTest::keyClick(bar, Qt::Key_Space);
    QVERIFY(undone);
}

// Each snack bar, the queued ones as their turn comes, is raised as an alert on a node that
// carries its text.
void TstKitAccessibility::snackBarsAreAnnounced()
{
    QStringList alerts;
    KitAccessibility::setObserver([&alerts](QAccessibleEvent *event) {
        if (event->type() == QAccessible::Alert) {
            QAccessibleInterface *node = event->accessibleInterface();
            // Each alert is noted as the role number, a space and the name, so one string
            // comparison covers both. An event without a node leaves a readable entry instead of a
            // null access.
            alerts << (node ? QString::number(int(node->role())) + QLatin1Char(' ') +
                                  node->text(QAccessible::Name)
                            : QStringLiteral("no node"));
        }
    });
    OverlayHost *host = OverlayHost::of(_window.get());
    host->showSnackBar(QStringLiteral("Password updated."));
    host->showSnackBar(QStringLiteral("Besnik Gashi banned."));
    const QString role = QString::number(int(QAccessible::AlertMessage)) + QLatin1Char(' ');
    // Two bars were requested, but only the first may have been announced by now: the second is
    // waiting in the queue.
    QCOMPARE(alerts, QStringList{role + QStringLiteral("Password updated.")});
    host->hideCurrentSnackBar();
    // The next bar may need the event loop before it appears, so the check is repeated until its
    // alert arrives or the time limit is reached.
    QTRY_COMPARE(alerts.size(), 2);
    QCOMPARE(alerts.last(), role + QStringLiteral("Besnik Gashi banned."));
    KitAccessibility::setObserver({});
}

void TstKitAccessibility::pickersTakeArrows()
{
    auto *date = new DatePickerDialog(QDate(2025, 3, 31), QDate(2025, 1, 1), QDate(2025, 4, 2));
    OverlayEntry *entry = OverlayHost::of(_window.get())->showDialog(date);
    QWidget *grid = nullptr;
    // The day grid has no class of its own to search for. It is recognised as a widget with strong
    // focus whose meta object is exactly that of ThemedWidget, so a subclass with its own Q_OBJECT
    // would not match, and neither would the grid if it became one.
    for (QWidget *w : date->findChildren<QWidget *>()) {
        if (w->focusPolicy() == Qt::StrongFocus &&
            w->metaObject() == &ThemedWidget::staticMetaObject) {
            grid = w;
        }
    }
    QVERIFY(grid);
    grid->setFocus(Qt::TabFocusReason);
    QTest::keyClick(grid, Qt::Key_Right);
    // One day on from 31 March is 1 April: the selection crosses the end of the month and the
    // month shown goes with it.
    QCOMPARE(date->selectedDate(), QDate(2025, 4, 1));
    QCOMPARE(date->shownMonth(), QDate(2025, 4, 1));
    QTest::keyClick(grid, Qt::Key_Down); // a week on would leave the range
    // 1 April plus seven days is 8 April, past the last permitted day, so the selection stops at 2
    // April instead of staying put.
    QCOMPARE(date->selectedDate(), QDate(2025, 4, 2));
    QTest::keyClick(grid, Qt::Key_Up);
    // From 2 April a week back is 26 March, and Page Up then goes one month back to the same day,
    // 26 February.
    QCOMPARE(date->selectedDate(), QDate(2025, 3, 26));
    QTest::keyClick(grid, Qt::Key_PageUp);
    QCOMPARE(date->selectedDate(), QDate(2025, 2, 26));
    const QVariant answer = [&] {
        QVariant out;
        // Connected before Return is pressed, since the dialog closes during that key press and
        // the signal would otherwise be missed. The value it carries must be the date last
        // selected.
        connect(entry, &OverlayEntry::closed, this, [&out](const QVariant &v) { out = v; });
        QTest::keyClick(grid, Qt::Key_Return);
        return out;
    }();
    QCOMPARE(answer.toDate(), QDate(2025, 2, 26));

    auto *time = new TimePickerDialog(QTime(23, 59));
    OverlayEntry *timeEntry = OverlayHost::of(_window.get())->showDialog(time);
    // Nothing sets the focus here: the dialog must have taken it on opening, which the next line
    // confirms.
    QWidget *hours = QApplication::focusWidget();
    QVERIFY(time->isAncestorOf(hours));
    QTest::keyClick(hours, Qt::Key_Up);
    // The hour wraps from 23 to 0 and the minutes stay at 59. After Tab the minutes wrap from 59
    // to 0 without carrying into the hour, so the result is 0:00 and not 1:00.
    QCOMPARE(time->selectedTime(), QTime(0, 59));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QCOMPARE(time->selectedTime(), QTime(0, 0));
    QCOMPARE(time->mode(), TimePickerDialog::Mode::minutes);
    timeEntry->close();
}

void TstKitAccessibility::whatAnOverlayHides_data()
{
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<bool>("menu");
    QTest::addColumn<bool>("pageShows");
    QTest::newRow("a menu over the page") << false << true << true;
    QTest::newRow("a dialog") << true << false << false;
    // The menu by itself hides nothing, but the dialog beneath it still does, so the page must
    // stay hidden.
    QTest::newRow("a menu over a dialog") << true << true << false;
}

// The page under a dialog's scrim is out of the tree; a menu draws no scrim and hides
// nothing. The window itself, and the open dialog and menu, always show.
void TstKitAccessibility::whatAnOverlayHides()
{
    QFETCH(bool, dialog);
    QFETCH(bool, menu);
    QFETCH(bool, pageShows);
    auto *page = new Button(QStringLiteral("Refresh"), Button::Kind::text, _window.get());
    page->move(20, 20);
    page->show();
    // The menu opens from the page's button, or from the button inside the dialog when there is
    // one, so that it lies over the topmost layer.
    QWidget *anchor = page;
    if (dialog) {
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        auto *inDialog = new Button(QStringLiteral("Choose"), Button::Kind::text);
        layout->addWidget(inDialog);
        OverlayHost::of(_window.get())->showDialog(content);
        anchor = inDialog;
    }
    if (menu) {
        auto *popup = new PopupMenu;
        popup->addItem(QStringLiteral("copy"), QStringLiteral("Copy link"));
        popup->popup(anchor);
    }
    QCoreApplication::processEvents();

    QVERIFY(!QAccessible::queryAccessibleInterface(_window.get())->state().invisible);
    const QStringList names = shownNames(_window.get());
    QCOMPARE(names.contains(QStringLiteral("Refresh")), pageShows);
    QCOMPARE(names.contains(QStringLiteral("Choose")), dialog);
    QCOMPARE(names.contains(QStringLiteral("Copy link")), menu);
    // Asks the page's button directly. The list of names would also lack it if merely something
    // above it were hidden; here the node itself has to say that it is invisible.
    QCOMPARE(bool(QAccessible::queryAccessibleInterface(page)->state().invisible), !pageShows);
}

void TstKitAccessibility::suggestionsAreAListOfNamedItems_data()
{
    QTest::addColumn<bool>("inDialog");
    QTest::newRow("on the page") << false;
    QTest::newRow("in a dialog") << true;
}

// The suggestions under a lookup field are a list of items named by their titles; pressing
// one chooses it as a click does.
void TstKitAccessibility::suggestionsAreAListOfNamedItems()
{
    QFETCH(bool, inDialog);
    auto *field = new AutocompleteField(QStringLiteral("Origin city"));
    // Without the delay that normally follows typing, the lookup can start at once and the test
    // need not wait for it.
    field->setDebounceMs(0);
    // Answers with the same two cities whatever was typed, with no network involved. The lambda
    // captures nothing and takes the text by value, so the coroutine depends on no object that
    // might be gone when it runs.
    field->setLookup([](QString) -> QCoro::Task<QList<AutocompleteSuggestion>> {
        co_return QList<AutocompleteSuggestion>{
            {QStringLiteral("Munich"), QStringLiteral("Germany"), 1},
            {QStringLiteral("Munster"), QStringLiteral("Germany"), 2}};
    });
    QSignalSpy selected(field, &AutocompleteField::selected);
    // With a dialog open the page is out of the tree, so a suggestion list hung under the page
    // would not be found. This row requires it to belong to what still shows.
    if (inDialog) {
        auto *content = new QWidget;
        // Leaves room below the field for the list. The stretch added after the field takes the
        // spare height and so keeps the field at the top.
        content->setMinimumSize(320, 300);
        auto *layout = new QVBoxLayout(content);
        layout->addWidget(field);
        layout->addStretch();
        OverlayHost::of(_window.get())->showDialog(content);
    } else {
        field->setParent(_window.get());
        field->setGeometry(20, 20, 320, 56);
        field->show();
    }
    QLineEdit *line = field->textField()->lineEdit();
    line->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(line, QStringLiteral("Mun"));
    // The suggestions arrive through a coroutine and the event loop, so their popup is waited for
    // instead of being expected right after the last key.
    QTRY_VERIFY(field->isPopupVisible());
    QCoreApplication::processEvents();

    QAccessibleInterface *munich =
        shownNode(_window.get(), QAccessible::ListItem, QStringLiteral("Munich"));
    QVERIFY2(munich, qPrintable(shownNames(_window.get()).join(QLatin1String(", "))));
    QVERIFY(shownNode(_window.get(), QAccessible::ListItem, QStringLiteral("Munster")));
    // Climbs through all ancestors, since other nodes may stand between an item and its list.
    const auto inList = [](QAccessibleInterface *node) {
        for (QAccessibleInterface *p = node->parent(); p; p = p->parent()) {
            if (p->role() == QAccessible::List) {
                return true;
            }
        }
        return false;
    };
    QVERIFY(inList(munich));
    QCOMPARE(munich->text(QAccessible::Description), QStringLiteral("Germany"));
    QAccessibleActionInterface *press = actions(munich);
    QVERIFY(press);
    QVERIFY(press->actionNames().contains(QAccessibleActionInterface::pressAction()));
    press->doAction(QAccessibleActionInterface::pressAction());
    // One press must choose exactly once, fill in the title as the field's text and close the
    // suggestions.
    QCOMPARE(selected.count(), 1);
    QCOMPARE(field->text(), QStringLiteral("Munich"));
    QVERIFY(!field->isPopupVisible());
    if (inDialog) {
        QVERIFY(OverlayHost::of(_window.get())->topEntry()); // the dialog stays open
    }
}

namespace {

// Rows of 40 px, each a list tile named after its number.
class NumberedRows : public VirtualListAdapter
{
public:
    int rowCount() const override { return 100; }
    QString rowId(int row) const override { return QString::number(row); }
    // Makes a blank tile and ignores the row number. The title is set in bindRow(), so a tile can
    // be bound to another row later; the cast there relies on this being the sole place that makes
    // row widgets.
    QWidget *createRow(int, QWidget *parent) override { return new ListTile({}, {}, parent); }
    void bindRow(QWidget *widget, int row) override
    {
        static_cast<ListTile *>(widget)->setTitle(QStringLiteral("Row %1").arg(row));
    }
    int estimatedRowHeight(int) const override { return 40; }
};

} // namespace

// The list lays out a few rows below its view ahead of time: those are not in the tree (and
// say they are off screen when asked for), and every row in the tree lies inside the window.
void TstKitAccessibility::onlyRowsInViewAreShowing()
{
    NumberedRows rows;
    auto *list = new VirtualList(_window.get());
    list->setAdapter(&rows);
    list->setGeometry(0, 0, 700, 300);
    list->show();
    list->reload();
    QTRY_VERIFY(!list->findChildren<ListTile *>().isEmpty());
    int showing = 0;
    int below = 0;
    for (ListTile *tile : list->findChildren<ListTile *>()) {
        // Tiles the list keeps but has hidden belong to neither group and are left out of both
        // counts.
        if (!tile->isVisible()) {
            continue;
        }
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(tile);
        const QRect inList(tile->mapTo(list, QPoint(0, 0)), tile->size());
        // A row partly in view counts as in view. At 40 px each, row 7 spans 280 to 319 and still
        // touches the 300 px view, while row 8 starts at 320 and does not.
        const bool inView = inList.intersects(list->rect());
        QCOMPARE(bool(node->state().offscreen), !inView);
        QCOMPARE(TestSupport::inAccessibleTree(_window.get(), tile), inView);
        if (inView) {
            ++showing;
            // The node gives its rectangle in screen coordinates, so the window's rectangle is
            // mapped to the screen before the two are compared.
            QVERIFY(node->rect().intersects(
                QRect(_window->mapToGlobal(QPoint(0, 0)), _window->size())));
        } else {
            ++below;
        }
    }
    // Both groups must have occurred. Otherwise the loop would pass without having tested one of
    // the two cases.
    QVERIFY(showing > 0);
    QVERIFY2(below > 0, "the list laid out no row below its view");
}

// What a screen reader or an input tool puts into a field through its accessible text
// interface counts as the user's typing, once; the screen's own setText does not.
void TstKitAccessibility::textSetThroughAccessibilityIsEdited()
{
    auto *field = new TextField(QStringLiteral("Search users"), _window.get());
    field->show();
    QStringList edits;
    connect(field, &TextField::textEdited, field, [&edits](const QString &t) { edits << t; });
    QAccessibleInterface *editor = QAccessible::queryAccessibleInterface(field->lineEdit());
    QVERIFY(editor);
    editor->setText(QAccessible::Value, QStringLiteral("Arben"));
    // Comparing the whole list checks the count too: setting the value once must give one edit,
    // not one for the change and another for the accessibility call.
    QCOMPARE(edits, QStringList{QStringLiteral("Arben")});
    QAccessibleEditableTextInterface *editable = editor->editableTextInterface();
    QVERIFY(editable);
    // The text has five characters, so position 5 is its end and the insertion is appended.
    editable->insertText(5, QStringLiteral(" K"));
    QCOMPARE(edits.last(), QStringLiteral("Arben K"));
    edits.clear();
    field->focusEditor();
    QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    // Backspace removes the K and leaves the space before it. Real typing must still be reported
    // once, not doubled by whatever reports the edits made through accessibility.
    QCOMPARE(edits, QStringList{QStringLiteral("Arben ")});
    edits.clear();
    field->setText(QStringLiteral("Elira"));
    QVERIFY(edits.isEmpty());
}

// A widget that paints a figure and is named after it (a balance tile) is read as text; an
// unnamed container stays a container.
void TstKitAccessibility::aNamedPaintedWidgetIsText()
{
    auto *tile = new QWidget(_window.get());
    tile->setGeometry(10, 10, 180, 98);
    // This name is all that sets the two plain widgets apart: with it the widget must read as
    // static text, without it the other keeps the general role Client.
    tile->setAccessibleName(QStringLiteral("Available: 120.00 EUR"));
    tile->show();
    auto *column = new QWidget(_window.get());
    column->setGeometry(200, 10, 180, 98);
    column->show();
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(tile);
    QCOMPARE(int(node->role()), int(QAccessible::StaticText));
    QCOMPARE(node->text(QAccessible::Name), QStringLiteral("Available: 120.00 EUR"));
    QVERIFY(TestSupport::inAccessibleTree(_window.get(), tile));
    QCOMPARE(int(QAccessible::queryAccessibleInterface(column)->role()), int(QAccessible::Client));
}

void TstKitAccessibility::aFieldIsOneNode_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<bool>("multiLine");
    QTest::addColumn<bool>("obscured");
    QTest::newRow("labelled") << "Weight" << QString() << false << false;
    QTest::newRow("hint only, several lines")
        << QString() << "Write a private message" << true << false;
    QTest::newRow("password with its eye") << "Password" << QString() << false << true;
}

// A field reads as its editor alone, named by its label or hint: the box around it is no
// node of its own, and only the editor says it has the focus.
void TstKitAccessibility::aFieldIsOneNode()
{
    QFETCH(QString, label);
    QFETCH(QString, hint);
    QFETCH(bool, multiLine);
    QFETCH(bool, obscured);
    auto *field = new TextField(label, _window.get());
    field->setHint(hint);
    if (multiLine) {
        field->setMultiLine(1, 4);
    }
    if (obscured) {
        // The row for the password expects a button named "Show password" next to the editor,
        // checked at the end.
        field->setObscured(true, true);
    }
    field->setGeometry(20, 20, 400, field->sizeHint().height());
    field->show();
    field->focusEditor();
    // Uses editor() and not lineEdit(), because the row with several lines cannot be edited in a
    // single-line widget.
    QTRY_VERIFY(field->editor()->hasFocus());

    QVERIFY(!TestSupport::inAccessibleTree(_window.get(), field));
    QList<QAccessibleInterface *> nodes;
    shownNodes(QAccessible::queryAccessibleInterface(_window.get()), nodes);
    QStringList focused;
    QAccessibleInterface *editor = nullptr;
    for (QAccessibleInterface *node : std::as_const(nodes)) {
        if (node->state().focused) {
            // Gathers descriptions and not a count, so that a failure shows which other node
            // claimed the focus.
            focused << TestSupport::describeAccessible(node);
        }
        // Matches by the object behind the node, so the editor is found whatever name or role it
        // reports; those are checked separately afterwards.
        if (node->object() == field->editor()) {
            editor = node;
        }
    }
    QVERIFY(editor);
    QCOMPARE(int(editor->role()), int(QAccessible::EditableText));
    QCOMPARE(editor->text(QAccessible::Name), label.isEmpty() ? hint : label);
    // A list with the editor as its single entry: the focus must be reported, and by no second
    // node such as the box around it.
    QCOMPARE(focused, QStringList{TestSupport::describeAccessible(editor)});
    if (obscured) {
        // Its eye is a control beside the editor.
        QVERIFY(shownNode(_window.get(), QAccessible::Button, QStringLiteral("Show password")));
    }
}

VARNEL_TEST_MAIN(TstKitAccessibility)

} // namespace tst_kit_accessibility

#include "tst_kit_accessibility.moc"
