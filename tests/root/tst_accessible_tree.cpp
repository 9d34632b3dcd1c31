// The signed-in app as a screen reader sees it: with every section and settings page shown in
// turn, wide and narrow, every control on screen that takes input has a role and a name, and
// an action where it acts; nothing hidden is in the accessible tree.

#include "core/app_state_fixture.h"
#include "devserver/message_seed.h"
#include "features/admin/admin_cards.h"
#include "features/admin/admin_plans_tab.h"
#include "features/admin/admin_screen.h"
#include "features/admin/admin_user_actions.h"
#include "features/board/board_filters_panel.h"
#include "features/board/board_state.h"
#include "features/board/diruzada_screen.h"
#include "features/board/post_cards.h"
#include "features/chat/attachment_view.h"
#include "features/chat/conversation_tile.h"
#include "features/chat/message_bubble.h"
#include "features/chat/message_list.h"
#include "features/feedback/feedback_screen.h"
#include "features/posts/post_load_dialog.h"
#include "features/settings/chat_wallpaper_settings.h"
#include "features/settings/image_crop_dialog.h"
#include "features/settings/security_dialogs.h"
#include "features/support/new_ticket_dialog.h"
#include "l10n/localization_scope.h"
#include "platform/file_dialogs.h"
#include "platform/url_launcher.h"
#include "root/section_screens.h"
#include "support/accessible_tree.h"
#include "support/animations.h"
#include "support/shell_walk.h"
#include "support/widget_lookup.h"
#include "ui/date_picker_dialog.h"
#include "ui/floating_nav_bar.h"
#include "ui/kit.h"
#include "ui/kit_accessibility.h"
#include "ui/overlay_host.h"
#include "ui/status_pill.h"
#include "ui/tab_bar.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/time_picker_dialog.h"

#include <QAccessible>
#include <QBuffer>
#include <QImage>
#include <QMap>

namespace tst_accessible_tree {

using namespace StoreTest;

namespace {

constexpr qint64 kElira = 3; // an administrator, so that the console is offered too
constexpr qint64 kArben = 1; // has unread chats

// Waits for a dialog's flow without giving its answer to anyone.
template <class T> QCoro::Task<void> awaited(QCoro::Task<T> task)
{
    // The task is a by-value parameter, so this coroutine's frame keeps it alive while it is
    // suspended. The result is dropped here, which lets a task of another type be stored as a
    // Task<void>.
    co_await std::move(task);
}

// Roles that promise something happens on a press; fault() demands a press, toggle or menu action
// from them.
bool acts(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::PageTab:
    case QAccessible::ComboBox:
    case QAccessible::MenuItem:
    case QAccessible::Link:
        return true;
    default:
        return false;
    }
}

// A control whose parts are the children that carry the names (tabs, segments, rows).
bool holdsParts(QAccessibleInterface *node)
{
    // A container without children is not excused: it has no parts to carry a name for it.
    const QAccessible::Role role = node->role();
    return node->childCount() > 0 &&
           (role == QAccessible::List || role == QAccessible::PageTabList ||
            role == QAccessible::Grouping);
}

// Qt's text editors list their scroll bars' holders while the bars are hidden.
bool qtScrollBarHolder(QAccessibleInterface *node)
{
    // The walk goes up through the parents, so a scroll bar inside the holder is recognised as
    // well. A node without an object, such as a painted part, skips the loop and answers false.
    for (QObject *o = node->object(); o; o = o->parent()) {
        if (o->objectName().startsWith(QLatin1String("qt_scrollarea_")) &&
            o->objectName().endsWith(QLatin1String("container"))) {
            return true;
        }
    }
    return false;
}

// Wider than acts(): editors, sliders, spin boxes and list items need a role and a name, but
// fault() asks no press action of them.
bool takesInput(QAccessible::Role role)
{
    return acts(role) || role == QAccessible::EditableText || role == QAccessible::Slider ||
           role == QAccessible::SpinBox || role == QAccessible::ListItem;
}

// What is wrong with one node of the tree, or nothing. window: the window's rectangle on
// the screen.
QString fault(QAccessibleInterface *node, const QRect &window)
{
    // The order of the checks matters. Qt's own holders are excused first, then visibility and
    // position are judged for the rest, and after that disabled nodes and non-controls drop out
    // before role, name and action are asked for.
    if (qtScrollBarHolder(node)) {
        return {};
    }
    const QAccessible::State state = node->state();
    // Painted parts have no widget behind them; the cast then gives null and the state below has
    // to speak for them.
    if (auto *w = qobject_cast<QWidget *>(node->object()); w && !w->isVisible()) {
        return QStringLiteral("a hidden widget is in the tree");
    }
    if (state.invisible) {
        return QStringLiteral("a node in the tree says it is invisible");
    }
    // Both rectangles are in screen coordinates. Nodes that say they are offscreen, as
    // scrolled-out rows may, and empty ones pass. In a window covering x 100 to 799, a node at x
    // 900 is a fault, while one at x 750 that is 100 wide still intersects and passes.
    const QRect at = node->rect();
    if (!state.offscreen && !at.isEmpty() && !at.intersects(window)) {
        return QStringLiteral("a node outside the window (%1, %2) says it is showing")
            .arg(at.x())
            .arg(at.y());
    }
    // A disabled control must still be placed and shown correctly, which was checked above, but it
    // owes no name or action.
    if (state.disabled) {
        return {};
    }
    const QAccessible::Role role = node->role();
    QStringList actions;
    if (QAccessibleActionInterface *a = node->actionInterface()) {
        actions = a->actionNames();
    }
    // The action that merely sets the focus does not count, so a button offering nothing else is
    // still reported below.
    const bool pressable = actions.contains(QAccessibleActionInterface::pressAction()) ||
                           actions.contains(QAccessibleActionInterface::toggleAction()) ||
                           actions.contains(QAccessibleActionInterface::showMenuAction());
    // One sign is enough to make a control: it takes the focus, it can be pressed, or its role
    // takes input. Plain texts and groups usually have none of these and leave here.
    if (!state.focusable && !pressable && !takesInput(role)) {
        return {}; // not a control
    }
    // Such roles tell a screen reader nothing about what the control is, for instance a focusable
    // custom widget left with a generic role.
    if (role == QAccessible::NoRole || role == QAccessible::Client || role == QAccessible::Pane) {
        return QStringLiteral("a control without a role (%1)").arg(int(role));
    }
    // A name of blanks counts as none. Tab strips, lists and groups may go unnamed as long as they
    // have children, which the walk visits in their own right.
    if (node->text(QAccessible::Name).trimmed().isEmpty() && !holdsParts(node)) {
        return QStringLiteral("a control (role %1) without a name").arg(int(role));
    }
    // A Button without a press, toggle or menu action fails here; an EditableText does not, since
    // acts() leaves it out.
    if (acts(role) && !pressable) {
        return QStringLiteral("a control (role %1) without an action").arg(int(role));
    }
    return {};
}

// The signed-in shell on the demo chats and tickets, shown at width × 900 in an active window.
struct SignedInShell
{
    // Must stay declared before shell: members are destroyed in reverse order, so the shell goes
    // before the state it was built on.
    Fixture f;
    std::unique_ptr<AppShell> shell;

    // seed: what the stand-in holds besides the demo chats and tickets.
    void start(qint64 userId, int width, const std::function<void(DevServer &)> &seed = {})
    {
        // All seeding comes before the sign-in, so that the session starts on the complete data;
        // the caller's seed runs last and can change what the demo data brought.
        f.server.mergeSeed(QStringLiteral("demo_chats"));
        f.server.mergeSeed(QStringLiteral("demo_support"));
        if (seed) {
            seed(f.server);
        }
        f.startSignedIn(userId);
        shell = std::make_unique<AppShell>(*f.state, varnelShellScreens());
        shell->resize(width, 900);
        shell->show();
        // Keyboard focus belongs to the active window. Without this, focusWidget() could be null
        // and the Tab walks would have nowhere to start.
        QApplication::setActiveWindow(shell.get());
        // A failing QVERIFY returns from start() and not from the test that called it, so each
        // caller asks currentTestFailed() before it touches the shell.
        QVERIFY(QTest::qWaitForWindowActive(shell.get()));
    }
};

// The two layouts of the shell: 1500 pixels gives the wide one and 700 the narrow one.
void addWidths()
{
    QTest::addColumn<int>("width");
    QTest::newRow("wide") << 1500;
    QTest::newRow("narrow") << 700;
}

} // namespace

// Each test builds its own SignedInShell, brings up a page or a dialog, and reads it through
// QAccessible as assistive technology would. The broad tests collect what fault() says of every
// node they walk; the others compare names, states and actions with what the widgets show, and
// press through the tree or by key.
class TstAccessibleTree : public QObject
{
    Q_OBJECT
private slots:
    // Runs once, before the first shell is built.
    void initTestCase() { Kit::initialise(); }
    // Theme and language live in singletons that outlast a test. QtTest calls init() before every
    // data row, so a dark or an Albanian row does not colour the next one.
    void init()
    {
        Theme::instance().setBrightness(Brightness::light, false);
        LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    }

    void everyControlIsNamed_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("language");
        QTest::newRow("wide") << 1500 << "en";
        QTest::newRow("narrow") << 700 << "en";
        QTest::newRow("narrow, in Albanian") << 700 << "sq";
    }
    void paintedRowsSayWhatTheyShow();
    void attachmentTileViewsAndDownloads();
    void floatingBarUnderADialog_data();
    void floatingBarUnderADialog();
    void dialogsNameEveryControl_data();
    void dialogsNameEveryControl();
    void consoleTabsByKeyboard_data();
    void consoleTabsByKeyboard();
    void narrowModePillsByKeyboard();
    void consoleRowsAndChipsSayWhatTheyShow();
    void everyControlIsNamed()
    {
        QFETCH(int, width);
        QFETCH(QString, language);
        // Set before the shell is built, so its texts are in this language from the start.
        LocalizationScope::instance().setLanguage(language);
        SignedInShell app;
        app.start(kElira, width);
        if (QTest::currentTestFailed()) {
            return;
        }
        AppShell &shell = *app.shell;
        // Faults are gathered and not asserted one by one, so a single run names the broken
        // controls of every page.
        QStringList faults;
        TestSupport::walkShellPages(shell, ShellSections::all(), [&](const QString &where) {
            // The page has to be in place before it is walked; otherwise the walk could judge a
            // page that is still loading.
            TestSupport::waitForPage(&shell);
            TestSupport::walkAccessible(
                QAccessible::queryAccessibleInterface(&shell),
                [&](QAccessibleInterface *node, const QString &path) {
                    // The window's rectangle is taken in screen coordinates, the same ones that
                    // the nodes' rect() uses.
                    const QString problem =
                        fault(node, QRect(shell.mapToGlobal(QPoint(0, 0)), shell.size()));
                    if (!problem.isEmpty()) {
                        faults << QStringLiteral("%1: %2: %3").arg(where, problem, path);
                    }
                    return true;
                });
        });
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n")) +
                                              QStringLiteral(" (%1 more)").arg(faults.size() - 1)));
    }
};

void TstAccessibleTree::dialogsNameEveryControl_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("language");
    // These names select the branch in dialogsNameEveryControl() and must match its strings.
    // "reactions" has no comparison of its own and falls to the last else, as a misspelt name
    // would. 13 dialogs in two languages make 26 rows.
    for (const char *dialog :
         {"date picker", "time picker", "crop", "plan", "reactions", "post load", "save filter",
          "new ticket", "feedback", "passkeys", "passkey name", "ban", "impersonation"}) {
        QTest::addRow("%s", dialog) << QString::fromLatin1(dialog) << "en";
        QTest::addRow("%s, in Albanian", dialog) << QString::fromLatin1(dialog) << "sq";
    }
}

// The dialogs and pickers the journeys open, over the narrow shell: every control in them
// is named, acts, and lies in the window.
void TstAccessibleTree::dialogsNameEveryControl()
{
    QFETCH(QString, dialog);
    QFETCH(QString, language);
    LocalizationScope::instance().setLanguage(language);
    SignedInShell app;
    app.start(kElira, 700);
    if (QTest::currentTestFailed()) {
        return;
    }
    AppShell &shell = *app.shell;
    AppState &state = *app.f.state;
    TestSupport::waitForPage(&shell);
    OverlayHost *host = OverlayHost::of(&shell);
    // What the dialogs that run a flow of their own need while they are open.
    std::optional<QCoro::Task<void>> flow;
    // These stand outside the branches because the dialogs stay open until the end of the test,
    // long after the branch that made them is left.
    MemoryFileDialogs files;
    RecordingUrlLauncher launcher;
    BoardState board(state, launcher);
    // The shell is its parent, yet this pointer deletes it: it goes at the end of the test, before
    // the board it refers to and before the shell, which then no longer has it as a child.
    std::unique_ptr<BoardFiltersPanel> filters;
    const UserProfile besnik{.id = 4, .name = QStringLiteral("Besnik Gashi")};
    if (dialog == QLatin1String("post load")) {
        flow = showPostLoadDialog(&shell, state);
    } else if (dialog == QLatin1String("save filter")) {
        // The values are copied out, changed and set again, so the board holds an equipment filter
        // when the flow to save it starts.
        BoardFilterValues values = board.values();
        values.equipment = QStringLiteral("reefer");
        board.setValues(values);
        filters = std::make_unique<BoardFiltersPanel>(board, BoardMode::loads, &shell);
        flow = filters->saveLoadFilter();
    } else if (dialog == QLatin1String("new ticket")) {
        // The callback answers nullopt, so no ticket is created even if the form were sent.
        host->showDialog(
            new NewTicketDialog(files,
                                [](NewTicketResult) -> QCoro::Task<std::optional<qint64>> {
                                    co_return std::nullopt;
                                }),
            true, 600);
    } else if (dialog == QLatin1String("feedback")) {
        host->showDialog(new FeedbackDialog([](FeedbackResult) -> QCoro::Task<void> { co_return; }),
                         true, 560);
    } else if (dialog.startsWith(QLatin1String("passkey"))) {
        auto *passkeys = new PasskeysDialog(state);
        host->showDialog(passkeys);
        // The list has to finish loading before a new passkey is begun below.
        QTRY_VERIFY(!passkeys->isLoading());
        if (dialog == QLatin1String("passkey name")) {
            // The name dialog opens over the list, which stays open underneath, so two overlays
            // have to be closed at the end. The flow itself stays suspended while the dialog waits
            // for an answer.
            flow = passkeys->_create();
            QTRY_VERIFY(shell.findChild<QWidget *>(QStringLiteral("passkey-name-dialog")));
        }
    } else if (dialog == QLatin1String("ban")) {
        // The ban flow belongs to the console's screen, so its section has to be shown before the
        // screen can be found.
        shell._setSection(ShellSection::admin);
        TestSupport::waitForPage(&shell);
        auto *console = shell.findChild<AdminScreen *>();
        QVERIFY(console);
        flow = console->banUser(besnik);
    } else if (dialog == QLatin1String("impersonation")) {
        // This question returns an answer, so it is wrapped to fit the Task<void> held in flow.
        flow = awaited(askImpersonation(&shell, state.api(), besnik));
    } else if (dialog == QLatin1String("date picker")) {
        // Fixed dates keep the calendar the same whatever day the test runs.
        host->showDialog(
            new DatePickerDialog(QDate(2026, 12, 17), QDate(2026, 1, 1), QDate(2027, 12, 31)));
    } else if (dialog == QLatin1String("time picker")) {
        host->showDialog(new TimePickerDialog(QTime(8, 0)));
    } else if (dialog == QLatin1String("crop")) {
        // The dialog takes an encoded picture, so a plain one is written as PNG into memory
        // through the buffer, with no file needed.
        QImage picture(640, 480, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        host->showDialog(new ImageCropDialog(QStringLiteral("Profile picture"), png, 1.0, 400, 400),
                         true, 720);
    } else if (dialog == QLatin1String("plan")) {
        host->showDialog(new AdminPlanDialog(std::nullopt), true, 720);
    } else {
        host->showPopup(new ReactionPicker, QPoint(40, 300));
    }
    // Some flows may open their dialog only after a reply has come, so the overlay is waited for
    // and not expected at once.
    QTRY_VERIFY(host->topEntry());
    // Layouts are carried out through posted events; handling them now gives the controls their
    // final places before these are measured.
    QCoreApplication::processEvents();
    const QRect window(shell.mapToGlobal(QPoint(0, 0)), shell.size());
    QStringList faults;
    int controls = 0;
    // The walk starts at the top overlay's content, so the page and any dialog below it are not
    // judged here.
    TestSupport::walkAccessible(QAccessible::queryAccessibleInterface(host->topEntry()->content()),
                                [&](QAccessibleInterface *node, const QString &path) {
                                    const QString problem = fault(node, window);
                                    if (!problem.isEmpty()) {
                                        faults << problem + QStringLiteral(": ") + path;
                                    }
                                    // Counts focusable nodes for the check below: an empty tree
                                    // would have no faults and would otherwise pass.
                                    controls += node->state().focusable ? 1 : 0;
                                    return true;
                                });
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    QVERIFY(controls > 0);
    // Closes from the top down, waiting each time until another entry, or none, is on top. The old
    // pointer is merely compared after close(), not followed, since the entry may be gone by then.
    while (OverlayEntry *open = host->topEntry()) {
        open->close();
        QTRY_VERIFY(host->topEntry() != open);
    }
    // Closing the dialog lets its flow run to the end. It must be finished while the board, the
    // filters and the shell it works with still exist.
    if (flow) {
        QTRY_VERIFY(flow->isReady());
    }
}

void TstAccessibleTree::consoleTabsByKeyboard_data()
{
    addWidths();
}

void TstAccessibleTree::consoleTabsByKeyboard()
{
    QFETCH(int, width);
    SignedInShell app;
    app.start(kElira, width);
    if (QTest::currentTestFailed()) {
        return;
    }
    AppShell &shell = *app.shell;
    shell._setSection(ShellSection::admin);
    TestSupport::waitForPage(&shell);
    auto *tabs = TestSupport::shownChild<TabBar>(&shell, QStringLiteral("admin-tabs"));
    QVERIFY(tabs);
    // From the console's first control, as a user who tabs into the page.
    auto *refresh = TestSupport::shownChild<QWidget>(&shell, QStringLiteral("admin-refresh"));
    QVERIFY(refresh);
    // A known starting point makes the number of Tabs needed independent of where the focus was
    // after loading.
    refresh->setFocus(Qt::TabFocusReason);
    QStringList visited;
    // The limit of 40 turns an unreachable strip into a failure instead of an endless loop;
    // visited records the way the focus took, for the message.
    for (int i = 0; i < 40 && QApplication::focusWidget() != tabs; ++i) {
        QWidget *now = QApplication::focusWidget();
        visited << (now ? QString::fromLatin1(now->metaObject()->className()) + QLatin1Char('#') +
                              now->objectName()
                        : QStringLiteral("(none)"));
        // Keys go to the widget that has the focus, as they do for a user, or to the shell when
        // none has it.
        QTest::keyClick(now ? now : &shell, Qt::Key_Tab);
    }
    QVERIFY2(QApplication::focusWidget() == tabs, qPrintable(visited.join(QStringLiteral(", "))));
    // The arrows move between the tabs, and a screen reader hears the one that is current.
    QAccessibleInterface *strip = QAccessible::queryAccessibleInterface(tabs);
    // The strip is a single widget to the keyboard, so it must point to the current tab as the
    // child that has the focus.
    QCOMPARE(strip->focusChild(), strip->child(tabs->currentIndex()));
    QList<int> focusedParts;
    // Keeps the child index of each focus event sent for the strip, which is how a screen reader
    // learns which tab is meant.
    KitAccessibility::setObserver([&focusedParts, tabs](QAccessibleEvent *event) {
        if (event->type() == QAccessible::Focus && event->object() == tabs) {
            focusedParts << event->child();
        }
    });
    QTest::keyClick(tabs, Qt::Key_Right);
    // The observer holds a reference to a local list, so it is taken off as soon as the key has
    // been handled.
    KitAccessibility::setObserver({});
    // From tab 0, one Right must give exactly one event, for child 1. An empty list would mean
    // silence, and a second entry would be read out twice.
    QCOMPARE(focusedParts, QList<int>{1});
    QCOMPARE(tabs->currentIndex(), 1);
    QVERIFY(strip->child(1)->state().focused);
    QVERIFY(strip->child(1)->state().selected);
    QCOMPARE(strip->focusChild(), strip->child(1));
    QTest::keyClick(tabs, Qt::Key_Left);
    QCOMPARE(tabs->currentIndex(), 0);
    // Going backwards must leave the strip, so that it does not trap the keyboard.
    QTest::keyClick(tabs, Qt::Key_Backtab);
    QVERIFY(QApplication::focusWidget() != tabs);
}

// The narrow board's mode pill: its two items are choices a screen reader names and presses,
// and the keyboard reaches them by Tab and chooses by Space, as the wide board's segments.
void TstAccessibleTree::narrowModePillsByKeyboard()
{
    SignedInShell app;
    app.start(kElira, 700);
    if (QTest::currentTestFailed()) {
        return;
    }
    AppShell &shell = *app.shell;
    TestSupport::waitForPage(&shell);
    auto *screen =
        TestSupport::shownChild<DiruzadaScreen>(&shell, QStringLiteral("diruzadaScreen"));
    QVERIFY(screen && !screen->isWide());
    QCOMPARE(screen->mode(), BoardMode::loads);
    // Searching by name and role together means that a plain text "Loads" elsewhere on the page
    // does not satisfy the test.
    QAccessibleInterface *loads =
        TestSupport::findAccessible(&shell, QStringLiteral("Loads"), QAccessible::RadioButton);
    QAccessibleInterface *vehicles =
        TestSupport::findAccessible(&shell, QStringLiteral("Vehicles"), QAccessible::RadioButton);
    QVERIFY2(loads && vehicles, "the mode pill shows assistive technologies no choices");
    const QRect window(shell.mapToGlobal(QPoint(0, 0)), shell.size());
    for (QAccessibleInterface *item : {loads, vehicles}) {
        // The same rules as in the page walks, applied to these two items in the wide window's
        // stead: name, role, action and place.
        QVERIFY2(fault(item, window).isEmpty(), qPrintable(fault(item, window)));
        QVERIFY(item->state().focusable);
    }
    QVERIFY(loads->state().checked);
    QVERIFY(!vehicles->state().checked);

    // Pressed through the tree, as a screen reader's user does.
    vehicles->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(screen->mode(), BoardMode::vehicles);
    QVERIFY(vehicles->state().checked);
    // The two are exclusive: choosing one must clear the other in the tree as well as in the mode.
    QVERIFY(!loads->state().checked);

    // By Tab from the board's search, then Space.
    auto *search = TestSupport::shownChild<QWidget>(&shell, QStringLiteral("mobileSearch"));
    QVERIFY(search);
    search->setFocus(Qt::TabFocusReason);
    QStringList visited;
    // Asks the item's accessible state and not focusWidget(), so the walk ends when a screen
    // reader would be told that "Loads" has the focus.
    const auto onLoads = [&] { return loads->state().focused; };
    // "Vehicles" is chosen at this point, so reaching "Loads" also shows that the item not chosen
    // can be reached by Tab. The limit of 80 ends the walk if it cannot.
    for (int i = 0; i < 80 && !onLoads(); ++i) {
        QWidget *now = QApplication::focusWidget();
        visited << (now ? QString::fromLatin1(now->metaObject()->className()) + QLatin1Char('#') +
                              now->objectName()
                        : QStringLiteral("(none)"));
        QTest::keyClick(now ? now : &shell, Qt::Key_Tab);
    }
    QVERIFY2(onLoads(), qPrintable(visited.join(QStringLiteral(", "))));
    QVERIFY(!vehicles->state().focused);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    // The mode was vehicles after the press above, so loads here proves that Space made the
    // change.
    QCOMPARE(screen->mode(), BoardMode::loads);
    QVERIFY(loads->state().checked);
}

// The console's rows are buttons named by what they show, and their chips (a ban, a role)
// are texts that say their label.
void TstAccessibleTree::consoleRowsAndChipsSayWhatTheyShow()
{
    SignedInShell app;
    // Puts a ban on one user before the sign-in, so that a card with a ban chip is sure to be
    // among the data.
    app.start(kElira, 1500, [](DevServer &server) {
        (*server.user(kArben))["banned_until"] = "2030-01-01T00:00:00Z";
    });
    if (QTest::currentTestFailed()) {
        return;
    }
    AppShell &shell = *app.shell;
    shell._setSection(ShellSection::admin);
    TestSupport::waitForPage(&shell);
    auto *tabs = TestSupport::shownChild<TabBar>(&shell, QStringLiteral("admin-tabs"));
    QVERIFY(tabs);
    // The tabs are children of the strip counted from 0, so this is the fifth; the name is checked
    // next, so that a reordered strip fails here and not somewhere later.
    QAccessibleInterface *users = QAccessible::queryAccessibleInterface(tabs)->child(4);
    QCOMPARE(users->text(QAccessible::Name), QStringLiteral("Users"));
    users->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    TestSupport::waitForPage(&shell);
    // The cards may come with a reply after the tab has changed, so the first one is waited for.
    QTRY_VERIFY(TestSupport::shownChild<AdminUserCard>(&shell, QStringLiteral("admin-user-card")));

    int rows = 0;
    QStringList chips;
    for (AdminUserCard *card : shell.findChildren<AdminUserCard *>()) {
        // Cards that are hidden or outside the tree are passed over, since a screen reader does
        // not meet them.
        if (!card->isVisible() || !TestSupport::inAccessibleTree(&shell, card)) {
            continue;
        }
        ++rows;
        // A press on the card does nothing (its menu acts): a group of what it shows.
        QAccessibleInterface *row = QAccessible::queryAccessibleInterface(card);
        QCOMPARE(int(row->role()), int(QAccessible::Grouping));
        // A card may have no actions at all or others, such as a menu, but must not offer a press.
        QVERIFY(!row->actionInterface() || !row->actionInterface()->actionNames().contains(
                                               QAccessibleActionInterface::pressAction()));
        QVERIFY(TestSupport::findAccessible(card, card->title()->text(), QAccessible::StaticText));
        for (TinyChip *chip : card->findChildren<TinyChip *>()) {
            if (!chip->isVisible()) {
                continue;
            }
            QAccessibleInterface *node = QAccessible::queryAccessibleInterface(chip);
            QCOMPARE(int(node->role()), int(QAccessible::StaticText));
            QCOMPARE(node->text(QAccessible::Name), chip->label());
            // Stricter than for the card: a chip may offer no action whatever.
            QVERIFY(!node->actionInterface() || node->actionInterface()->actionNames().isEmpty());
            chips << chip->label();
        }
    }
    // Guards the loop above, whose checks would all pass if no card had been looked at.
    QVERIFY(rows > 1);
    QVERIFY2(!chips.filter(QStringLiteral("Banned until ")).isEmpty(),
             qPrintable(chips.join(QStringLiteral(", "))));
}

// Rows and cards that paint their own text say it: a conversation its title, context,
// preview, time and unread count; a board card its route, price and company; a wallpaper
// swatch its label and whether it is the one chosen.
void TstAccessibleTree::paintedRowsSayWhatTheyShow()
{
    SignedInShell app;
    app.start(kArben, 1500);
    if (QTest::currentTestFailed()) {
        return;
    }
    AppShell &shell = *app.shell;
    AppState &state = *app.f.state;

    shell._setSection(ShellSection::chats);
    TestSupport::waitForPage(&shell);
    ConversationTile *unread = nullptr;
    // Takes the first visible conversation that has a badge, since the unread count is part of the
    // name tested below.
    for (ConversationTile *tile : shell.findChildren<ConversationTile *>()) {
        if (tile->isVisible() && !tile->content().badge.isEmpty()) {
            unread = tile;
            break;
        }
    }
    QVERIFY2(unread, "no conversation with unread messages in view");
    const ChatList::TileContent &content = unread->content();
    QAccessibleInterface *row = QAccessible::queryAccessibleInterface(unread);
    QVERIFY(TestSupport::inAccessibleTree(&shell, unread));
    QCOMPARE(int(row->role()), int(QAccessible::ListItem));
    // Its name says all it shows, so that two conversations with one person sound apart.
    const QString said = row->text(QAccessible::Name);
    // The name runs from the title and a comma to the unread count: with a badge of "2" it must
    // end in "Unread: 2".
    QVERIFY2(said.startsWith(content.title + QStringLiteral(", ")), qPrintable(said));
    // The test for empty comes first because every string contains the empty one; without it a
    // tile lacking its context would pass.
    QVERIFY2(!content.context.isEmpty() && said.contains(content.context), qPrintable(said));
    QVERIFY2(!content.previewText.isEmpty() && said.contains(content.previewText),
             qPrintable(said));
    QVERIFY2(!content.time.isEmpty() && said.contains(content.time), qPrintable(said));
    QVERIFY2(said.endsWith(QStringLiteral("Unread: ") + content.badge), qPrintable(said));
    // Groups the spoken names by title, to find conversations that a title alone cannot tell
    // apart.
    QMap<QString, QStringList> namesByTitle;
    for (ConversationTile *tile : shell.findChildren<ConversationTile *>()) {
        if (tile->isVisible()) {
            namesByTitle[tile->content().title]
                << QAccessible::queryAccessibleInterface(tile)->text(QAccessible::Name);
        }
    }
    const QStringList sameTitle =
        namesByTitle.value(QStringLiteral("Donau Freight GmbH - Miriam Vogel"));
    // The demo data must show exactly two conversations under this title; their names then have to
    // differ through the rest of what they say.
    QCOMPARE(sameTitle.size(), 2);
    QVERIFY2(sameTitle[0] != sameTitle[1], qPrintable(sameTitle[0]));
    QVERIFY(
        row->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Opening the chat may take a moment, so state and row are polled. While no chat is active,
    // value_or gives 0, which does not match the tile.
    QTRY_COMPARE(state.activeChatId().value_or(0), unread->chatId());
    QTRY_VERIFY(row->state().selected);

    // A message deleted for everyone says what its placeholder shows.
    constexpr qint64 kDeletedMessage = 9128;
    state.selectChat(411);
    TestSupport::waitForPage(&shell);
    MessageList *messages = TestSupport::shownChild<MessageList>(&shell, QString());
    QVERIFY(messages);
    // The chat's messages may arrive after it is selected, so the bubble is waited for before its
    // pointer is taken.
    QTRY_VERIFY(messages->bubbleFor(kDeletedMessage));
    MessageBubble *deleted = messages->bubbleFor(kDeletedMessage);
    QTRY_VERIFY(TestSupport::inAccessibleTree(&shell, deleted));
    QCOMPARE(QAccessible::queryAccessibleInterface(deleted)->text(QAccessible::Name),
             QStringLiteral("Deleted message"));

    shell._setSection(ShellSection::diruzada);
    TestSupport::waitForPage(&shell);
    auto *card = TestSupport::shownChild<LoadCard>(&shell, QString());
    QVERIFY(card);
    const FreightLoad *load = nullptr;
    // Finds the data behind the card, so that its name is compared with the load and not with the
    // card's own text.
    for (const FreightLoad &l : state.loads()) {
        if (l.id == card->loadId()) {
            load = &l;
        }
    }
    QVERIFY(load);
    QAccessibleInterface *cardNode = QAccessible::queryAccessibleInterface(card);
    const QString cardName = cardNode->text(QAccessible::Name);
    // The origin has to come first, as a route is read; the other parts may stand in any order.
    QVERIFY2(cardName.startsWith(load->originCity) && cardName.contains(load->destinationCity) &&
                 cardName.contains(load->currency) &&
                 cardName.contains(load->company().companyName),
             qPrintable(cardName));

    shell._setSection(ShellSection::settings);
    auto *settings = qobject_cast<SettingsScreen *>(shell.sectionScreen());
    QVERIFY(settings);
    // The wallpaper swatches are on the chats page of the settings, so that page is opened before
    // they are looked for.
    settings->_openSection(Settings::Section::chats);
    TestSupport::waitForPage(&shell);
    const QList<WallpaperSwatch *> swatches = shell.findChildren<WallpaperSwatch *>();
    QVERIFY(swatches.size() > 1);
    int checked = 0;
    for (WallpaperSwatch *swatch : swatches) {
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(swatch);
        QCOMPARE(int(node->role()), int(QAccessible::RadioButton));
        QCOMPARE(node->text(QAccessible::Name), swatch->option().label);
        // The state a screen reader gets must agree with the swatch's own, for each swatch and not
        // just for the chosen one.
        QCOMPARE(bool(node->state().checked), swatch->isSelected());
        checked += node->state().checked ? 1 : 0;
    }
    // Exactly one must be checked: the comparison above would also pass if none, or several, were
    // both selected and checked.
    QCOMPARE(checked, 1);
}

// An attachment's tile offers what it shows: its eye mark as a "View" button that opens the
// preview, beside "Download".
void TstAccessibleTree::attachmentTileViewsAndDownloads()
{
    constexpr qint64 kHistory = 480;
    SignedInShell app;
    app.start(kArben, 1500, [](DevServer &server) { MessageSeed::addHistoryChat(server.data()); });
    if (QTest::currentTestFailed()) {
        return;
    }
    AppShell &shell = *app.shell;
    AppState &state = *app.f.state;
    shell._setSection(ShellSection::chats);
    state.selectChat(kHistory);
    TestSupport::waitForPage(&shell);
    // Looks the message up anew on each call and gives nullopt until it has loaded, so it can be
    // polled.
    const auto document = [&]() -> std::optional<ChatMessage> {
        for (const ChatRoom &room : state.chats()) {
            // Other rooms give an empty list here, so the messages of chat 480 alone are searched.
            for (const ChatMessage &m :
                 room.id == kHistory ? room.messages : QList<ChatMessage>{}) {
                if (m.attachmentName == QLatin1String("CMR-2026-1214.pdf")) {
                    // Returned by copy, which matters because the list being walked is a temporary
                    // that ends with the loop.
                    return m;
                }
            }
        }
        return std::nullopt;
    };
    QTRY_VERIFY(document());
    const qint64 id = document()->id;
    MessageList *list = TestSupport::shownChild<MessageList>(&shell, QString());
    QVERIFY(list);
    // If the message has no bubble yet, the comma expression scrolls to it and looks again.
    // QTRY_VERIFY repeats both steps until the bubble is there or the time is up.
    QTRY_VERIFY(list->bubbleFor(id) ||
                (list->list()->scrollToId(QString::number(id)), list->bubbleFor(id) != nullptr));
    AttachmentTile *tile = list->bubbleFor(id)->attachmentTile();
    QTRY_VERIFY(TestSupport::inAccessibleTree(&shell, tile));
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(tile);
    QAccessibleInterface *view = nullptr;
    QAccessibleInterface *download = nullptr;
    // The buttons are children of the tile's node, so they are told apart by name.
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface *part = node->child(i);
        const QString name = part->text(QAccessible::Name);
        if (name == QLatin1String("View")) {
            view = part;
        } else if (name == QLatin1String("Download")) {
            download = part;
        }
    }
    QVERIFY2(view, "the tile shows no \"View\" button");
    QVERIFY(download);
    const QRect window(shell.mapToGlobal(QPoint(0, 0)), shell.size());
    for (QAccessibleInterface *part : {view, download}) {
        QCOMPARE(int(part->role()), int(QAccessible::Button));
        QVERIFY2(fault(part, window).isEmpty(), qPrintable(fault(part, window)));
        // A part must lie within its tile, or a screen reader's highlight would point somewhere
        // else.
        QVERIFY(node->rect().contains(part->rect()));
    }
    view->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(shell.findChild<AttachmentPreviewBody *>());
    AttachmentPreviewBody *body = shell.findChild<AttachmentPreviewBody *>();
    // Waits until the preview has entered the tree; from then on the tile below has to be out of
    // it.
    QTRY_VERIFY(TestSupport::inAccessibleTree(&shell, body));

    // What the open sheet covers is neither shown nor pressed, and Tab stays in the sheet.
    QVERIFY(!TestSupport::inAccessibleTree(&shell, tile));
    QVERIFY(QAccessible::queryAccessibleInterface(tile)->state().invisible);
    QVERIFY(download->state().invisible);
    // The node was fetched before the sheet opened; a client may likewise hold an old one, so it
    // must withdraw its actions too.
    QVERIFY(download->actionInterface()->actionNames().isEmpty());
    const qsizetype requests = app.f.server.requests().size();
    // Presses it all the same. The server's count of requests is taken before, and must be
    // unchanged afterwards, which shows that no download began.
    download->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Lets work queued by the press run first; without this a late request would come after the
    // comparison and go unnoticed.
    QVERIFY(TestSupport::drainPostedEvents());
    QCOMPARE(app.f.server.requests().size(), requests);
    QWidget *sheet = OverlayEntry::of(body)->layer();
    QStringList strayed;
    // The focus is read twice: before the key, to know where to send it, and after, to see where
    // it went. Having no focus at all counts as straying too.
    for (int i = 0; i < 30; ++i) {
        QWidget *now = QApplication::focusWidget();
        QTest::keyClick(now ? now : &shell, Qt::Key_Tab);
        now = QApplication::focusWidget();
        if (!now || !sheet->isAncestorOf(now)) {
            strayed << (now ? QString::fromLatin1(now->metaObject()->className()) +
                                  QLatin1Char('#') + now->objectName()
                            : QStringLiteral("(none)"));
        }
    }
    QVERIFY2(strayed.isEmpty(), qPrintable(strayed.join(QStringLiteral(", "))));
}

void TstAccessibleTree::floatingBarUnderADialog_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// With a dialog open over the narrow window, the floating bar lies under the dialog's barrier
// like the rest of the window: out of the tree, saying it is not showing, and what a press on
// it reaches is the barrier.
void TstAccessibleTree::floatingBarUnderADialog()
{
    QFETCH(bool, dark);
    // Set before the shell is built, so that the bar is painted in this brightness from the start;
    // init() puts light back for the next row.
    Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
    SignedInShell app;
    app.start(kArben, 700);
    if (QTest::currentTestFailed()) {
        return;
    }
    AppShell &shell = *app.shell;
    TestSupport::waitForPage(&shell);
    QList<FloatingNavItem *> items;
    for (FloatingNavItem *item : shell.findChildren<FloatingNavItem *>()) {
        if (item->isVisible()) {
            // Each item must be in the tree before the dialog opens, so that its absence later is
            // the dialog's doing.
            QVERIFY(TestSupport::inAccessibleTree(&shell, item));
            items.append(item);
        }
    }
    // Guards the loop after the dialog has opened, which would check nothing if no item had been
    // found.
    QVERIFY(items.size() > 1);
    OverlayHost *host = OverlayHost::of(&shell);
    host->showDialog(new FeedbackDialog([](FeedbackResult) -> QCoro::Task<void> { co_return; }));
    QTRY_VERIFY(host->topEntry());
    // Judged once the dialog has come to rest, since what lies on top could still change during
    // the animation.
    QTRY_VERIFY(TestSupport::animationsSettled(&shell));
    for (FloatingNavItem *item : items) {
        const QString name = item->accessibleName();
        QVERIFY2(!TestSupport::inAccessibleTree(&shell, item), qPrintable(name));
        QVERIFY2(QAccessible::queryAccessibleInterface(item)->state().invisible, qPrintable(name));
        // childAt() gives the widget that a press at this point would reach. The item's centre is
        // first mapped into the shell's coordinates, and what is found there must belong to the
        // overlay host.
        QWidget *under = shell.childAt(item->mapTo(&shell, item->rect().center()));
        QVERIFY2(under && host->isAncestorOf(under), qPrintable(name));
    }
    host->topEntry()->close();
}

VARNEL_TEST_MAIN(TstAccessibleTree)

} // namespace tst_accessible_tree

#include "tst_accessible_tree.moc"
