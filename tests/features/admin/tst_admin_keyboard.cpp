// The console's rows that a press opens, from the keyboard alone: Tab comes to a support
// ticket, an audit entry, a verification document and a feedback entry as a row of its own
// (before the row's menu), which says what it is to a screen reader and shows the focus ring,
// and Return or Space opens it as a click does: the ticket beside the list or on its page, the
// entry's detail dialog, the document's preview, the feedback's whole message. A click opens
// it too and shows no ring.

#include "admin_console_fixture.h"
#include "features/admin/admin_cards.h"
#include "features/admin/admin_support_tab.h"
#include "features/admin/admin_ticket_detail.h"
#include "features/admin/admin_ticket_page.h"
#include "l10n/localization_scope.h"
#include "support/accessible_tree.h"
#include "ui/control.h"
#include "ui/focus_traversal.h"
#include "ui/kit.h"
#include "ui/kit_accessibility.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <algorithm>

namespace tst_admin_keyboard {

using namespace AdminConsoleTest;

namespace {

const QString kDownload = QStringLiteral("/api/company/documents/%1/download");

struct Case
{
    int tabIndex;
    const char *idProperty;
    QAccessible::Role role;
};

Case caseOf(const QString &tab)
{
    if (tab == QLatin1String("support")) {
        return {AdminScreen::supportTab, "ticketId", QAccessible::ListItem};
    }
    if (tab == QLatin1String("audit")) {
        return {AdminScreen::auditTab, nullptr, QAccessible::Button};
    }
    if (tab == QLatin1String("feedback")) {
        return {AdminScreen::feedbackTab, "feedbackId", QAccessible::Button};
    }
    return {AdminScreen::verificationTab, "documentId", QAccessible::Button};
}

// The row of the list that holds w, or null.
AdminRecordCard *rowHolding(VirtualList *list, QWidget *w)
{
    for (int row = list->firstVisibleRow(); row >= 0 && row <= list->lastVisibleRow(); ++row) {
        QWidget *widget = list->rowWidget(row);
        if (widget && (widget == w || widget->isAncestorOf(w))) {
            return qobject_cast<AdminRecordCard *>(widget);
        }
    }
    return nullptr;
}

bool shows(QWidget *root, const QString &text)
{
    const QList<TextLabel *> labels = root->findChildren<TextLabel *>();
    return std::any_of(labels.begin(), labels.end(), [&](TextLabel *label) {
        return label->isVisible() && label->fullText() == text;
    });
}

void press(int key)
{
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QTest::keyClick(focus, Qt::Key(key));
    pump();
}

} // namespace

class TestAdminKeyboard : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Kit::initialise(); }
    void init();
    void cleanup() { console.reset(); }

    void rowsOpenFromTheKeyboard_data();
    void rowsOpenFromTheKeyboard();
    void cardsWhosePressDoesNothing_data();
    void cardsWhosePressDoesNothing();
    void screenshots();

private:
    // Tabs from the console's tab row into the list until the focus is on a row's own stop
    // (the row or a control of it); the row it came to, or null.
    AdminRecordCard *tabToFirstRow(VirtualList *list);
    // What opening the row showed: true when it is shown.
    bool opened(const QString &tab, AdminRecordCard *row, bool wide);
    void closeWhatOpened(const QString &tab, bool wide);

    std::unique_ptr<Console> console;
};

void TestAdminKeyboard::init()
{
    Theme::instance().setBrightness(Brightness::light, false);
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    console = std::make_unique<Console>();
    console->fx->server.mergeSeed(QStringLiteral("demo_support"));
    console->fx->server.mergeSeed(QStringLiteral("demo_admin_support"));
}

AdminRecordCard *TestAdminKeyboard::tabToFirstRow(VirtualList *list)
{
    console->screen->tabBar()->setFocus(Qt::TabFocusReason);
    pump();
    for (int i = 0; i < 40; ++i) {
        press(Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        if (!focus || !list->isAncestorOf(focus)) {
            continue;
        }
        if (AdminRecordCard *row = rowHolding(list, focus)) {
            return row;
        }
    }
    return nullptr;
}

bool TestAdminKeyboard::opened(const QString &tab, AdminRecordCard *row, bool wide)
{
    const QString title = row->title()->fullText();
    if (tab == QLatin1String("support")) {
        auto *support =
            qobject_cast<AdminSupportTab *>(console->screen->tabPage(AdminScreen::supportTab));
        const qint64 id = row->property("ticketId").toLongLong();
        AdminTicketDetail *detail = wide ? support->detail() : support->pageDetail();
        return support->selectedId() == std::optional<qint64>(id) && detail &&
               detail->isVisibleTo(console->screen.get()) && detail->ticket().id == id &&
               (wide || support->ticketPage());
    }
    if (tab == QLatin1String("audit")) {
        QWidget *dialog = console->dialog();
        return dialog && dialog->objectName() == QLatin1String("admin-audit-dialog") &&
               dialog->isVisible() && shows(dialog, title);
    }
    if (tab == QLatin1String("feedback")) {
        // Unfolded: the whole message shows under the subject.
        auto *message = row->findChild<TextLabel *>(QStringLiteral("admin-feedback-message"));
        return row->property("unfolded").toBool() && message && message->isVisibleTo(row) &&
               !message->fullText().isEmpty();
    }
    const qint64 id = row->property("documentId").toLongLong();
    return console->fx->server.requestsTo("GET", kDownload.arg(id)).size() == 1 &&
           console->screen->window()->findChild<QWidget *>(QStringLiteral("admin-preview-approve"));
}

void TestAdminKeyboard::closeWhatOpened(const QString &tab, bool wide)
{
    if (tab == QLatin1String("support")) {
        auto *support =
            qobject_cast<AdminSupportTab *>(console->screen->tabPage(AdminScreen::supportTab));
        if (!wide) {
            // Back, which the page started on.
            press(Qt::Key_Space);
            QTRY_VERIFY(!support->ticketPage());
        }
    } else if (tab != QLatin1String("feedback")) {
        press(Qt::Key_Escape);
    }
    QTRY_VERIFY(!console->topEntry());
    pump();
}

void TestAdminKeyboard::rowsOpenFromTheKeyboard_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("tab");
    QTest::addColumn<int>("key");
    for (const int width : {1400, 700}) {
        for (const char *tab : {"support", "audit", "verification", "feedback"}) {
            for (const auto &[key, keyName] : {std::pair{int(Qt::Key_Return), "Return"},
                                               std::pair{int(Qt::Key_Space), "Space"}}) {
                QTest::newRow(qPrintable(
                    QStringLiteral("%1, %2, %3").arg(tab).arg(width).arg(QLatin1String(keyName))))
                    << width << QString::fromLatin1(tab) << key;
            }
        }
    }
}

void TestAdminKeyboard::rowsOpenFromTheKeyboard()
{
    QFETCH(int, width);
    QFETCH(QString, tab);
    QFETCH(int, key);
    const Case c = caseOf(tab);
    const bool wide = width >= AdminSupportTab::kWideMinWidth;
    console->open(width);
    console->screen->selectTab(c.tabIndex);
    QWidget *page = nullptr;
    QTRY_VERIFY((page = console->screen->tabPage(c.tabIndex)));
    const auto shownList = [page]() -> VirtualList * {
        for (auto *l : page->findChildren<VirtualList *>()) {
            if (l->isVisible() && l->rowCount() > 1 && l->rowWidget(0)) {
                return l;
            }
        }
        return nullptr;
    };
    VirtualList *list = nullptr;
    QTRY_VERIFY((list = shownList()));
    QTRY_VERIFY(TestSupport::animationsSettled(console->screen.get()));
    pump();

    AdminRecordCard *row = tabToFirstRow(list);
    QVERIFY2(row, "Tab never came to a row of the list");
    // The row itself is the stop, before its menu: a control named by what it shows.
    QWidget *focus = QApplication::focusWidget();
    QVERIFY2(focus != row->menuButton(), "Tab came to the row's menu first");
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(focus);
    QVERIFY(node);
    QCOMPARE(int(node->role()), int(c.role));
    QVERIFY2(node->text(QAccessible::Name).startsWith(row->title()->fullText()),
             qPrintable(node->text(QAccessible::Name)));
    // With what its chips say (an audit entry's time, user, address and target).
    for (const QString &chip : row->chips()->labels()) {
        QVERIFY2(node->text(QAccessible::Name).contains(chip),
                 qPrintable(node->text(QAccessible::Name) + QStringLiteral(" lacks ") + chip));
    }
    QVERIFY(node->state().focusable);
    QVERIFY(node->state().focused);
    // The row's menu is no control inside the row's own: the two stand side by side.
    if (IconButton *menu = row->menuButton()) {
        QVERIFY2(TestSupport::walkAccessible(node,
                                             [menu](QAccessibleInterface *n, const QString &) {
                                                 return n->object() != menu;
                                             }),
                 "the menu is inside the row's own control");
        QAccessibleInterface *menuNode = QAccessible::queryAccessibleInterface(menu);
        QCOMPARE(menuNode->parent()->object(), static_cast<QObject *>(row));
        QVERIFY(QAccessible::queryAccessibleInterface(row)->indexOfChild(menuNode) >= 0);
    }
    const bool folds = tab == QLatin1String("feedback");
    if (folds) {
        QVERIFY(node->state().expandable);
        QVERIFY(node->state().collapsed);
        QVERIFY(!node->state().expanded);
    }
    if (c.role == QAccessible::ListItem) {
        QVERIFY(node->state().selectable);
        QVERIFY(!node->state().selected);
    }
    // Whatever stands for the focus shows the kit's ring around the whole row.
    auto *control = qobject_cast<Control *>(focus);
    QVERIFY(control);
    QVERIFY(control->hasVisibleFocus());
    QCOMPARE(control->size(), row->size());

    // What screen readers are told of the rows' selection.
    QList<QObject *> selectionChanged;
    QList<QObject *> expandedChanged;
    KitAccessibility::setObserver([&](QAccessibleEvent *event) {
        if (event->type() != QAccessible::StateChanged) {
            return;
        }
        const QAccessible::State changed =
            static_cast<QAccessibleStateChangeEvent *>(event)->changedStates();
        if (changed.selected) {
            selectionChanged << event->object();
        }
        if (changed.expanded) {
            expandedChanged << event->object();
        }
    });
    press(key);
    QTRY_VERIFY2(opened(tab, row, wide), "the row did not open from the keyboard");
    KitAccessibility::setObserver({});
    if (folds) {
        // Unfolded, and screen readers are told.
        QAccessibleInterface *unfolded =
            QAccessible::queryAccessibleInterface(QApplication::focusWidget());
        QVERIFY(unfolded->state().expanded);
        QVERIFY(!unfolded->state().collapsed);
        QVERIFY(expandedChanged.contains(QApplication::focusWidget()));
    }
    if (tab == QLatin1String("support")) {
        if (wide) {
            // Selected beside the list, the row says so and keeps the keyboard.
            QCOMPARE(QApplication::focusWidget(), focus);
            QVERIFY(QAccessible::queryAccessibleInterface(focus)->state().selected);
            QVERIFY(selectionChanged.contains(focus));
        } else {
            // The page starts on its first control, not on what it covers.
            auto *support = qobject_cast<AdminSupportTab *>(page);
            QTRY_VERIFY(support->ticketPage()->isAncestorOf(QApplication::focusWidget()));
        }
    }
    const QString title = row->title()->fullText();
    closeWhatOpened(tab, wide);
    // Closed from the keyboard, the keyboard is back on the row.
    QTRY_VERIFY(QApplication::focusWidget() &&
                QApplication::focusWidget()->objectName() == QLatin1String("admin-card-face") &&
                rowHolding(list, QApplication::focusWidget()) &&
                rowHolding(list, QApplication::focusWidget())->title()->fullText() == title);
    if (tab == QLatin1String("support") && !wide) {
        QVERIFY(qobject_cast<Control *>(QApplication::focusWidget())->hasVisibleFocus());
    }

    // A click on another row opens it as well, and the pointer brings no ring with it.
    if (tab == QLatin1String("support") && !wide) {
        QTRY_VERIFY(list->isVisible());
    }
    list->scrollToRow(1);
    pump();
    auto *other = qobject_cast<AdminRecordCard *>(list->rowWidget(1));
    QVERIFY(other);
    const QPoint at = other->title()->mapTo(other, other->title()->rect().center());
    QWidget *under = other->childAt(at);
    QVERIFY(under);
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(other, at));
    pump();
    QTRY_VERIFY2(opened(tab, other, wide), "the row did not open on a click");
    for (auto *shown : console->screen->window()->findChildren<Control *>()) {
        QVERIFY2(!(other->isAncestorOf(shown) && shown->hasVisibleFocus()),
                 qPrintable(shown->objectName()));
    }
}

void TestAdminKeyboard::cardsWhosePressDoesNothing_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("tabIndex");
    QTest::addColumn<QString>("cardName");
    for (const int width : {1400, 700}) {
        QTest::newRow(qPrintable(QStringLiteral("users, %1").arg(width)))
            << width << int(AdminScreen::usersTab) << "admin-user-card";
        QTest::newRow(qPrintable(QStringLiteral("companies, %1").arg(width)))
            << width << int(AdminScreen::companiesTab) << "admin-company-card";
    }
}

// A user's or a company's card does nothing when pressed (its menu acts): it is no button to a
// screen reader and no stop, and a click on it opens nothing; its menu is the control.
void TestAdminKeyboard::cardsWhosePressDoesNothing()
{
    QFETCH(int, width);
    QFETCH(int, tabIndex);
    QFETCH(QString, cardName);
    console->open(width);
    AdminListTab *tab = console->tab(tabIndex);
    QVERIFY(tab);
    QTRY_VERIFY(tab->list()->rowWidget(0));
    int cards = 0;
    for (auto *card : tab->findChildren<AdminRecordCard *>(cardName)) {
        if (!card->isVisible()) {
            continue;
        }
        ++cards;
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(card);
        QVERIFY2(node->role() != QAccessible::Button, qPrintable(card->title()->fullText()));
        QVERIFY(!node->actionInterface() || !node->actionInterface()->actionNames().contains(
                                                QAccessibleActionInterface::pressAction()));
        QVERIFY(!node->state().focusable);
        QVERIFY(card->cursor().shape() != Qt::PointingHandCursor);
        QVERIFY(card->menuButton() && FocusTraversal::takesTabFocus(card->menuButton()));
    }
    QVERIFY(cards > 1);
}

// The ring on a row the keyboard is on, light and dark.
void TestAdminKeyboard::screenshots()
{
    for (const bool dark : {false, true}) {
        Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
        for (const QString tab :
             {QStringLiteral("support"), QStringLiteral("audit"), QStringLiteral("verification")}) {
            console = std::make_unique<Console>();
            console->fx->server.mergeSeed(QStringLiteral("demo_support"));
            console->fx->server.mergeSeed(QStringLiteral("demo_admin_support"));
            console->open(1400);
            const Case c = caseOf(tab);
            console->screen->selectTab(c.tabIndex);
            QWidget *page = nullptr;
            QTRY_VERIFY((page = console->screen->tabPage(c.tabIndex)));
            VirtualList *list = nullptr;
            QTRY_VERIFY((list = page->findChild<VirtualList *>()) && list->isVisible() &&
                        list->rowWidget(0));
            QTRY_VERIFY(TestSupport::animationsSettled(console->screen.get()));
            QVERIFY(tabToFirstRow(list));
            pump();
            VARNEL_SCREENSHOT(*console->screen, QStringLiteral("admin_%1_row_focused_%2.png")
                                                    .arg(tab, dark ? QStringLiteral("dark")
                                                                   : QStringLiteral("light")));
        }
    }
    Theme::instance().setBrightness(Brightness::light, false);
}

VARNEL_TEST_MAIN(TestAdminKeyboard)

} // namespace tst_admin_keyboard

#include "tst_admin_keyboard.moc"
