// The keyboard alone through every screen with a long list or a scrolled page, at 1400 and
// 700 px: Tab goes round the whole window, and every control it stops at is named, shows
// whole (inside the window, its page and every list or scroll area around it, clear of the
// narrow bar and of a page header laid over the page), each list is gone through to its end
// before Tab leaves it, and each list's stops come in one run (region by region, not
// interleaved with other regions). In the console, a row of each tab whose rows a click opens
// (a ticket, an audit entry, a verification document, a feedback entry) opens on Return too.
#include "journeys/journey.h"
#include "root/varnel_app.h"
#include "shared/app_shell.h"
#include "shared/collapsing_mobile_header.h"
#include "support/animations.h"
#include "support/test_support.h"
#include "ui/circular_progress.h"
#include "ui/floating_nav_bar.h"
#include "ui/focus_traversal.h"
#include "ui/segmented_button.h"
#include "ui/tab_bar.h"
#include "ui/virtual_list.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

namespace tst_keyboard_journey {

namespace {

using Journey::App;

// The part of w that its ancestors leave on screen, in the window's coordinates.
QRect shownRect(const QWidget *w)
{
    const QWidget *top = w->window();
    QRect r(w->mapTo(top, QPoint(0, 0)), w->size());
    for (const QWidget *p = w->parentWidget(); p && p != top; p = p->parentWidget()) {
        r &= QRect(p->mapTo(top, QPoint(0, 0)), p->size());
    }
    return r & top->rect();
}

QString describe(QWidget *w)
{
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
    const QRect r(w->mapTo(w->window(), QPoint()), w->size());
    return QStringLiteral("%1 \"%2\" at %3,%4 %5x%6")
        .arg(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                       : w->objectName(),
             a ? a->text(QAccessible::Name) : QString())
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height());
}

// The part of a floating widget that hides what lies beneath it, in the window's coordinates.
QRect hidingRect(QWidget *over)
{
    QRect r = shownRect(over);
    // A page header hides the rows of its controls and the title it shows; the page
    // shows through the rest of it.
    if (auto *header = qobject_cast<CollapsingMobileHeader *>(over)) {
        const bool largeTitle = CollapsingMobileHeader::largeTitleVisible(header->isCollapsed(),
                                                                          header->isSearchActive());
        const int height = largeTitle ? CollapsingMobileHeader::scrollContentTopPaddingFor(header)
                                      : CollapsingMobileHeader::compactContentTopPaddingFor(header);
        r.setHeight(std::min(r.height(), height));
    }
    return r;
}

// Whether w lies on top of `over`: laid over it by the page that holds both (the narrow
// board's mode pill over its header).
bool drawnAbove(const QWidget *w, const QWidget *over)
{
    for (const QWidget *a = w; a && a->parentWidget(); a = a->parentWidget()) {
        if (a->parentWidget() == over->parentWidget()) {
            const QObjectList &siblings = a->parentWidget()->children();
            return siblings.indexOf(a) > siblings.indexOf(over);
        }
    }
    return false;
}

// What of the window hides part of w: the window's or a page's edge, or what floats over it.
// A list that takes the focus as a whole is the region beneath them.
QString whatHides(QWidget *w, const QList<QWidget *> &floating)
{
    const QRect full(w->mapTo(w->window(), QPoint()), w->size());
    if (shownRect(w) != full) {
        return QStringLiteral("cut off by a view's edge");
    }
    if (qobject_cast<VirtualList *>(w)) {
        return {};
    }
    for (QWidget *over : floating) {
        if (over->isVisible() && !over->isAncestorOf(w) && !drawnAbove(w, over) &&
            hidingRect(over).intersects(full)) {
            return QStringLiteral("under ") + over->metaObject()->className();
        }
    }
    return {};
}

// The name a screen reader gives the focused control (a field's name is on its editor).
QString nameOf(QWidget *focus)
{
    for (QWidget *w : {focus, FocusTraversal::controlOf(focus)}) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
        if (a && !a->text(QAccessible::Name).trimmed().isEmpty()) {
            return a->text(QAccessible::Name);
        }
    }
    return {};
}

bool busy(QWidget *root)
{
    for (auto *progress : root->findChildren<CircularProgress *>()) {
        if (progress->isVisible() && !shownRect(progress).isEmpty()) {
            return true;
        }
    }
    return false;
}

// Presses Tab until the focus is on the control of that name, then Space on it.
void tabToAndPress(App &app, const QString &name)
{
    for (int i = 0; i < 200; ++i) {
        app.key(Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        if (focus && nameOf(focus) == name) {
            app.key(Qt::Key_Space);
            return;
        }
    }
    app.fail(QStringLiteral("Tab never came to \"%1\"").arg(name));
}

void openScreen(App &app, const QString &screen)
{
    const AppLocalizations &t = app.l10n();
    const auto settings = [&] { app.click(app.find(t.settings(), QAccessible::PageTab)); };
    if (screen == QLatin1String("chats")) {
        app.click(app.find(t.chats(), QAccessible::PageTab));
    } else if (screen == QLatin1String("my posts")) {
        app.click(app.find(t.myPosts(), QAccessible::PageTab));
    } else if (screen == QLatin1String("notifications")) {
        app.click(app.find(app.wide() ? t.notifications() : t.alerts(), QAccessible::PageTab));
    } else if (screen == QLatin1String("settings")) {
        settings();
    } else if (screen == QLatin1String("settings, notifications")) {
        settings();
        tabToAndPress(app, t.notifications());
    } else if (screen == QLatin1String("settings, general")) {
        settings();
        tabToAndPress(app, t.general());
    } else if (screen == QLatin1String("advertisements") ||
               screen == QLatin1String("plans and billing")) {
        settings();
        tabToAndPress(app, t.businessTools());
        tabToAndPress(app, screen == QLatin1String("advertisements")
                               ? QStringLiteral("Advertisements")
                               : t.plansAndBilling());
    } else if (screen.startsWith(QLatin1String("console"))) {
        if (app.wide()) {
            app.click(app.find(t.admin(), QAccessible::PageTab));
        } else {
            settings();
            app.click(app.find(t.administration()));
        }
        // The tab row scrolls sideways in a narrow window: its arrows go from tab to tab.
        const QString tab = screen.mid(QStringLiteral("console ").size());
        app.click(app.find(QStringLiteral("Overview"), QAccessible::PageTab));
        auto *tabs = qobject_cast<TabBar *>(QApplication::focusWidget());
        if (!tabs) {
            app.fail(QStringLiteral("the console's tab row took no focus"));
        }
        QAccessibleInterface *row = QAccessible::queryAccessibleInterface(tabs);
        int wanted = -1;
        for (int i = 0; i < row->childCount(); ++i) {
            if (row->child(i)->text(QAccessible::Name) == tab) {
                wanted = i;
            }
        }
        for (int i = 0; i < tabs->count() && tabs->currentIndex() < wanted; ++i) {
            app.key(Qt::Key_Right);
        }
        if (wanted < 0 || tabs->currentIndex() != wanted) {
            app.fail(QStringLiteral("no console tab \"%1\"").arg(tab));
        }
    } else if (screen == QLatin1String("conversation")) {
        app.click(app.find(t.chats(), QAccessible::PageTab));
        const QList<Journey::Control> chats = app.findAll([](const Journey::Control &c) {
            return c.role == QAccessible::ListItem && c.widget &&
                   c.widget->objectName() == QLatin1String("conversation-tile");
        });
        if (chats.isEmpty()) {
            app.fail(QStringLiteral("no chat to open"));
        }
        app.click(chats.first());
        app.waitForName(t.writePrivateMessage());
    }
}

} // namespace

class TstKeyboardJourney : public QObject
{
    Q_OBJECT
private slots:
    void tabThroughTheWholeWindow_data();
    void tabThroughTheWholeWindow();
    void consoleRowsOpenFromTheKeyboard_data();
    void consoleRowsOpenFromTheKeyboard();
};

void TstKeyboardJourney::tabThroughTheWholeWindow_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<qint64>("user");
    const QStringList screens{QStringLiteral("board"),
                              QStringLiteral("chats"),
                              QStringLiteral("my posts"),
                              QStringLiteral("notifications"),
                              QStringLiteral("settings"),
                              QStringLiteral("settings, notifications"),
                              QStringLiteral("settings, general"),
                              QStringLiteral("advertisements"),
                              QStringLiteral("plans and billing"),
                              QStringLiteral("console Users"),
                              QStringLiteral("console Companies"),
                              QStringLiteral("console Verification"),
                              QStringLiteral("console Reports"),
                              QStringLiteral("console Payments"),
                              QStringLiteral("console Ads"),
                              QStringLiteral("console Support"),
                              QStringLiteral("console Feedback"),
                              QStringLiteral("console Audit")};
    for (const int width : {1400, 700}) {
        for (const QString &screen : screens) {
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(screen).arg(width)))
                << QSize(width, 880) << screen << qint64(screen.startsWith("console") ? 3 : 1);
        }
    }
    // The board with the chat panel beside it, and an open conversation beside the chats.
    QTest::newRow("board and chat panel, 1500")
        << QSize(1500, 880) << QStringLiteral("board") << qint64(1);
    QTest::newRow("conversation, 1400")
        << QSize(1400, 880) << QStringLiteral("conversation") << qint64(1);
}

void TstKeyboardJourney::tabThroughTheWholeWindow()
{
    QFETCH(QSize, size);
    QFETCH(QString, screen);
    QFETCH(qint64, user);
    App app(QStringLiteral("keyboard ") + QString::fromUtf8(QTest::currentDataTag()), size);
    app.rememberSession(user);
    app.start();
    Journey::run([&] {
        app.waitForShell();
        app.useLanguage(QStringLiteral("en"));
        openScreen(app, screen);
        QWidget *root = &app.root();
        app.waitFor(
            [&] {
                const QList<VirtualList *> lists = root->findChildren<VirtualList *>();
                const bool listsFilled = std::all_of(lists.begin(), lists.end(), [](auto *l) {
                    return !l->isVisible() || l->rowCount() > 0;
                });
                return !busy(root) && listsFilled && TestSupport::animationsSettled(root);
            },
            "the screen loaded");
        app.step("opened");

        // What floats over the pages: the narrow bar and the page headers.
        QList<QWidget *> floating;
        for (auto *bar : root->findChildren<FloatingNavBar *>()) {
            floating << bar;
        }
        for (auto *header : root->findChildren<CollapsingMobileHeader *>()) {
            floating << header;
        }

        QStringList problems;
        QList<QPointer<QWidget>> stops;
        QHash<VirtualList *, QList<int>> inList; // the steps at which each list held the focus
        QHash<VirtualList *, int> lastRow;       // the last row of each that held it
        QWidget *first = nullptr;
        for (int step = 0; step < 1500; ++step) {
            app.key(Qt::Key_Tab);
            QWidget *focus = QApplication::focusWidget();
            if (!focus) {
                app.fail(QStringLiteral("Tab %1 left nothing focused").arg(step));
            }
            if (focus == first) {
                // And Shift+Tab goes back round to the last stop.
                app.key(Qt::Key_Backtab);
                if (QApplication::focusWidget() != stops.last()) {
                    problems << QStringLiteral("Shift+Tab from the first stop went to ") +
                                    describe(QApplication::focusWidget());
                }
                app.step("back at the last stop");
                break;
            }
            if (!first) {
                first = focus;
            }
            stops << focus;
            QWidget *control = FocusTraversal::controlOf(focus);
            if (nameOf(focus).isEmpty()) {
                problems << QStringLiteral("no name: ") + describe(control);
            }
            // A tab row or a switch says which of its parts is the current one.
            if (qobject_cast<TabBar *>(control) || qobject_cast<SegmentedButton *>(control)) {
                QAccessibleInterface *a = QAccessible::queryAccessibleInterface(control);
                if (a->text(QAccessible::Value).isEmpty()) {
                    problems << QStringLiteral("no current part: ") + describe(control);
                }
            }
            if (const QString hides = whatHides(control, floating); !hides.isEmpty()) {
                problems << describe(control) + QStringLiteral(": ") + hides;
            }
            if (auto *list = qobject_cast<VirtualList *>(focus); list && !inList.contains(list)) {
                app.step(QStringLiteral("on ") + list->objectName());
            }
            for (QWidget *p = focus; p; p = p->parentWidget()) {
                if (auto *list = qobject_cast<VirtualList *>(p)) {
                    inList[list] << step;
                    for (int row = list->firstVisibleRow();
                         row >= 0 && row <= list->lastVisibleRow(); ++row) {
                        if (QWidget *rowWidget = list->rowWidget(row);
                            rowWidget && rowWidget->isAncestorOf(focus)) {
                            lastRow[list] = std::max(lastRow.value(list, -1), row);
                        }
                    }
                }
            }
            if (step == 1499) {
                problems << QStringLiteral("Tab did not come round in 1500 steps");
            }
        }
        app.step("round done");
        for (auto it = inList.cbegin(); it != inList.cend(); ++it) {
            VirtualList *list = it.key();
            const QList<int> &steps = it.value();
            // One run, allowing for the round starting inside it.
            int runs = 0;
            for (qsizetype i = 0; i < steps.size(); ++i) {
                runs += i == 0 || steps[i] != steps[i - 1] + 1 ? 1 : 0;
            }
            if (runs > 1 &&
                !(runs == 2 && steps.first() == 0 && steps.last() == stops.size() - 1)) {
                problems << QStringLiteral("%1 held the focus in %2 separate runs")
                                .arg(list->objectName())
                                .arg(runs);
            }
            // Tab went through to its last row with controls before it left.
            const int reached = lastRow.value(list, -1);
            if (reached >= 0) {
                list->scrollToBottom();
                for (int row = list->rowCount() - 1; row > reached; --row) {
                    QWidget *rowWidget = list->rowWidget(row);
                    if (!rowWidget) {
                        break;
                    }
                    const QList<QWidget *> inRow = rowWidget->findChildren<QWidget *>();
                    if (std::any_of(inRow.begin(), inRow.end(), [](QWidget *w) {
                            return w->isVisible() && w->isEnabled() && !w->focusProxy() &&
                                   (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
                        })) {
                        problems << QStringLiteral("Tab left %1 at row %2, row %3 has controls")
                                        .arg(list->objectName())
                                        .arg(reached + 1)
                                        .arg(row + 1);
                        break;
                    }
                }
            }
        }
        if (!problems.isEmpty()) {
            problems.removeDuplicates();
            app.fail(problems.mid(0, 12).join(QStringLiteral("\n")));
        }
    });
}

void TstKeyboardJourney::consoleRowsOpenFromTheKeyboard_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("tab");
    for (const int width : {1400, 700}) {
        for (const char *tab : {"Support", "Audit", "Verification", "Feedback"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(tab)).arg(width)))
                << QSize(width, 880) << QString::fromLatin1(tab);
        }
    }
}

// Each console tab whose rows a click opens, with the keyboard alone: Tab comes to a row,
// Return opens it as the click does, and the keyboard comes back to the row (Escape, or the
// ticket page's Back).
void TstKeyboardJourney::consoleRowsOpenFromTheKeyboard()
{
    QFETCH(QSize, size);
    QFETCH(QString, tab);
    App app(QStringLiteral("keyboard opens console ") + QString::fromUtf8(QTest::currentDataTag()),
            size);
    app.rememberSession(3);
    app.start();
    Journey::run([&] {
        app.waitForShell();
        app.useLanguage(QStringLiteral("en"));
        openScreen(app, QStringLiteral("console ") + tab);
        QWidget *root = &app.root();
        app.waitFor(
            [&] {
                const QList<VirtualList *> lists = root->findChildren<VirtualList *>();
                return !busy(root) && TestSupport::animationsSettled(root) &&
                       std::any_of(lists.begin(), lists.end(), [](VirtualList *l) {
                           return l->isVisible() && l->rowCount() > 1;
                       });
            },
            "the tab's rows loaded");
        app.step("opened");

        QWidget *row = nullptr;
        for (int i = 0; i < 60 && !row; ++i) {
            app.key(Qt::Key_Tab);
            QWidget *focus = QApplication::focusWidget();
            if (focus && focus->objectName() == QLatin1String("admin-card-face")) {
                row = focus;
            }
        }
        if (!row) {
            app.fail(QStringLiteral("Tab never came to a row of ") + tab);
        }
        const QString name = nameOf(row);
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(row);
        if (name.isEmpty() || !node->state().focused ||
            (node->role() != QAccessible::Button && node->role() != QAccessible::ListItem)) {
            app.fail(QStringLiteral("the row is not a focused, named control: ") + describe(row));
        }
        app.step("on a row");
        app.key(Qt::Key_Return);
        const auto backOnTheRow = [&] {
            return QApplication::focusWidget() && nameOf(QApplication::focusWidget()) == name;
        };
        if (tab == QLatin1String("Support")) {
            app.waitForName(QStringLiteral("Reply to the customer"));
            app.step("ticket open");
            if (!app.wide()) {
                // The page starts on its Back arrow, which takes the keyboard back to the list.
                app.waitFor([&] { return nameOf(QApplication::focusWidget()) == "Back"; },
                            "the ticket page starts on Back");
                app.key(Qt::Key_Space);
                app.waitUntilGone(QStringLiteral("Reply to the customer"));
            }
        } else if (tab == QLatin1String("Audit")) {
            app.waitForName(QStringLiteral("Device and network"));
            app.step("entry open");
            app.key(Qt::Key_Escape);
            app.waitUntilGone(QStringLiteral("Device and network"));
        } else if (tab == QLatin1String("Verification")) {
            app.waitForName(QStringLiteral("Approve"));
            app.step("preview open");
            app.key(Qt::Key_Escape);
            app.waitUntilGone(QStringLiteral("Approve"));
        } else {
            // The whole message unfolds under the subject.
            app.waitFor([&] { return nameOf(row).size() > name.size(); }, "the message unfolded");
            app.step("message unfolded");
            return;
        }
        app.waitFor(backOnTheRow, "the keyboard back on the row");
        app.step("back on the row");
    });
}

VARNEL_TEST_MAIN(TstKeyboardJourney)

} // namespace tst_keyboard_journey

#include "tst_keyboard_journey.moc"
