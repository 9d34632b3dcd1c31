// A resize across 820 px gives the page that opening it at the new width gives: every settings
// page and the console's ticket, opened wide and narrowed, opened narrow and widened. Each row
// compares what is on screen after the resize with the same page opened afresh at that width
// (the controls, their names and where they stand), and checks the back control, the title
// shown once, nothing under the floating bar, that what was typed and chosen stayed, and that
// the keyboard is still on the control it was on.
#include "core/api/api_client.h"
#include "core/state/app_state.h"
#include "devserver/dev_server.h"
#include "journeys/journey.h"
#include "root/varnel_app.h"
#include "shared/app_shell.h"
#include "shared/collapsing_mobile_header.h"
#include "shared/standard_labels.h"
#include "support/animations.h"
#include "support/replies_settled.h"
#include "support/test_support.h"
#include "ui/floating_nav_bar.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <algorithm>

namespace tst_resize_journey {

namespace {

constexpr qint64 kArben = 1;
constexpr qint64 kElira = 3;
const QString kReply = QStringLiteral("Half a reply, still being written");

struct Page
{
    QString key;
    // The tile of the settings list, then the link on its section's page (if any).
    std::function<QString(const AppLocalizations &)> tile;
    std::function<QString(const AppLocalizations &)> link;
    // The title the open page shows.
    std::function<QString(const AppLocalizations &)> title;
    // Whether the page has a back control of its own when opened beside the list.
    bool wideBack = true;
    // The narrow page's header, where it differs from the wide page's title.
    std::function<QString(const AppLocalizations &)> narrowTitle = {};
};

QList<Page> pages()
{
    using L = const AppLocalizations &;
    const auto business = [](L t) { return t.businessTools(); };
    const auto help = [](L t) { return t.helpAndFeedback(); };
    const auto fixed = [](const char *text) {
        return [text](L) { return QString::fromUtf8(text); };
    };
    return {
        {QStringLiteral("activity"),
         [](L t) { return t.activityLog(); },
         {},
         [](L t) { return t.activityLog(); },
         false},
        {QStringLiteral("team"), business, fixed("Company team"), fixed("Company team")},
        {QStringLiteral("documents"), business, fixed("Verification documents"),
         fixed("Verification documents")},
        {QStringLiteral("advertisements"), business, fixed("Advertisements"),
         [](L t) { return t.advertising(); }, true, fixed("Advertisements")},
        {QStringLiteral("billing"), business, [](L t) { return t.plansAndBilling(); },
         [](L t) { return t.plansAndBilling(); }},
        {QStringLiteral("support"), help, [](L t) { return t.support(); },
         [](L t) { return t.support(); }},
        {QStringLiteral("feedback"), help, [](L t) { return t.feedback(); },
         [](L t) { return t.feedback(); }},
        // The page is English in every language; only its tile is translated.
        {QStringLiteral("business tools"), business, {}, fixed("Business tools"), false, business},
        {QStringLiteral("account"),
         [](L t) { return t.account(); },
         {},
         [](L t) { return t.account(); },
         false},
        {QStringLiteral("help"), help, {}, help, false},
    };
}

Page pageOf(const QString &key)
{
    for (const Page &p : pages()) {
        if (p.key == key) {
            return p;
        }
    }
    return {};
}

void settle(Journey::App &app)
{
    // No page sliding, nothing still loading: no spinner, and no answer still to come or
    // still being read (a page that refreshes what it shows, the activity log's rows, builds
    // them anew on it).
    const auto settled = [&] {
        const auto widgets = app.root().findChildren<QWidget *>();
        return TestSupport::animationsSettled(&app.root()) &&
               std::none_of(widgets.begin(), widgets.end(), [](QWidget *w) {
                   return w->isVisible() && (w->objectName() == QLatin1String("pageShade") ||
                                             w->objectName().endsWith(QLatin1String("-loading")));
               });
    };
    const ApiClient &api = app.state().api();
    if (!TestSupport::waitForAnswers(api, settled, 10000)) {
        QStringList running;
        for (const QNetworkReply *reply : api.client()->findChildren<QNetworkReply *>()) {
            if (!reply->isFinished()) {
                running << reply->url().path();
            }
        }
        app.fail(QStringLiteral("the page did not settle: no answer came for 10 s; %1; still "
                                "running: %2; answers being read: %3")
                     .arg(settled() ? QStringLiteral("the page looked settled")
                                    : QStringLiteral("the page was sliding or loading"))
                     .arg(running.isEmpty() ? QStringLiteral("none") : running.join(", "))
                     .arg(api.answersInReading()));
    }
}

bool inSettingsList(const Journey::Control &c)
{
    for (QWidget *w = c.widget; w; w = w->parentWidget()) {
        if (w->objectName() == QLatin1String("settings-list")) {
            return true;
        }
    }
    return false;
}

// What is on screen, as a screen reader and the eye meet it: each named control with its role
// and place, what was typed left out.
QStringList layoutOf(Journey::App &app)
{
    QStringList found;
    for (const Journey::Control &c : app.findAll([](const Journey::Control &) { return true; })) {
        // The list beside a wide page keeps the search that found a tile in the narrow one;
        // whether it is there is checked on its own.
        if (c.name == kReply || inSettingsList(c)) {
            continue;
        }
        const QRect r = c.screenRect;
        found << QStringLiteral("%1 \"%2\" at %3,%4 %5x%6")
                     .arg(int(c.role))
                     .arg(c.name)
                     .arg(r.x())
                     .arg(r.y())
                     .arg(r.width())
                     .arg(r.height());
    }
    found.sort();
    return found;
}

QString difference(const QStringList &got, const QStringList &want)
{
    QStringList lines;
    for (const QString &s : got) {
        if (!want.contains(s)) {
            lines << QStringLiteral("+ ") + s;
        }
    }
    for (const QString &s : want) {
        if (!got.contains(s)) {
            lines << QStringLiteral("- ") + s;
        }
    }
    return lines.join(QLatin1Char('\n'));
}

// The control with the keyboard focus as a screen reader says it: its name, and whether it
// is a text field.
struct Focused
{
    QString name;
    bool field = false;
    bool inSection = false; // on the section's screen, not on the rail, the bar or nothing
};

Focused focused(Journey::App &app)
{
    QWidget *w = QApplication::focusWidget();
    if (!w || !w->isVisible()) {
        return {QStringLiteral("nothing")};
    }
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(w);
    Focused f;
    f.name = node ? node->text(QAccessible::Name).trimmed() : QString();
    if (f.name.isEmpty()) {
        f.name = QString::fromLatin1(w->metaObject()->className());
    }
    f.field = node && node->role() == QAccessible::EditableText;
    auto *shell = app.root().findChild<AppShell *>();
    f.inSection = shell && shell->sectionScreen() && shell->sectionScreen()->isAncestorOf(w);
    return f;
}

int countNamed(Journey::App &app, const QString &name, std::optional<QAccessible::Role> role)
{
    return int(app.findAll([&](const Journey::Control &c) {
                      return c.name == name && (!role || c.role == *role) &&
                             !c.screenRect.isEmpty();
                  })
                   .size());
}

// How often the title heads the page: in the bar or header at the window's top (the page's
// own bar, a section's heading, or what a narrow page's header paints); the settings list's
// tiles aside.
int titleCount(Journey::App &app, const QString &title)
{
    const int top = app.root().mapToGlobal(QPoint()).y() + 72;
    int count = int(app.findAll([&](const Journey::Control &c) {
                           return c.name == title && c.role == QAccessible::StaticText &&
                                  !c.screenRect.isEmpty() && c.screenRect.top() < top &&
                                  !inSettingsList(c);
                       })
                        .size());
    for (auto *header : app.root().findChildren<CollapsingMobileHeader *>()) {
        const QRect shown(header->mapTo(&app.root(), QPoint()), header->size());
        if (header->isVisible() && header->title() == title &&
            shown.intersects(app.root().rect()) &&
            std::max(header->compactTitleOpacity(), header->largeTitleOpacity()) > 0) {
            ++count;
        }
    }
    return count;
}

// The shown, pressable controls that the floating bar covers with every list scrolled to its
// end (then put back where it was).
QStringList underTheBar(Journey::App &app)
{
    auto *bar = app.root().findChild<FloatingNavBar *>();
    if (!bar || !bar->isVisible()) {
        return {};
    }
    QList<std::pair<QPointer<QScrollBar>, int>> scrolled;
    for (QAbstractScrollArea *area : app.root().findChildren<QAbstractScrollArea *>()) {
        if (area->isVisible()) {
            scrolled.append({area->verticalScrollBar(), area->verticalScrollBar()->value()});
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        }
    }
    TestSupport::drainPostedEvents();
    const auto restore = qScopeGuard([&] {
        for (const auto &[scroll, value] : std::as_const(scrolled)) {
            if (scroll) {
                scroll->setValue(value);
            }
        }
        TestSupport::drainPostedEvents();
    });
    const QRect barRect(bar->mapToGlobal(QPoint()), bar->size());
    QStringList under;
    for (const Journey::Control &c : app.findAll([](const Journey::Control &) { return true; })) {
        const bool pressable = c.role == QAccessible::PushButton || c.role == QAccessible::Button ||
                               c.role == QAccessible::EditableText ||
                               c.role == QAccessible::ListItem || c.role == QAccessible::CheckBox;
        if (pressable && c.widget && !bar->isAncestorOf(c.widget) && c.widget != bar &&
            c.screenRect.intersects(barRect)) {
            under << c.name;
        }
    }
    return under;
}

void openSettings(Journey::App &app)
{
    const AppLocalizations &t = app.l10n();
    app.click(app.find(t.settings(), QAccessible::PageTab));
    settle(app);
}

void clickTile(Journey::App &app, const QString &tile)
{
    const AppLocalizations &t = app.l10n();
    if (!app.isReachable(tile)) {
        if (!app.isShown(t.searchSettings())) {
            app.click(app.find(StandardLabels::searchFieldLabel(), QAccessible::PushButton));
        }
        app.type(t.searchSettings(), tile);
    }
    app.click(app.find(tile, QAccessible::ListItem));
    settle(app);
}

// Opens the page from the settings list; with `work`, writes a reply to a support ticket.
void openPage(Journey::App &app, const Page &page, bool work)
{
    const AppLocalizations &t = app.l10n();
    openSettings(app);
    clickTile(app, page.tile(t));
    if (page.link) {
        // Pressed low on the row: the narrow page's header lies over the top of the first
        // row (it passes presses through, which a press test of what is on top cannot see).
        Journey::Control link = app.find(page.link(t), QAccessible::ListItem);
        link.screenRect.setTop(link.screenRect.bottom() - 8);
        app.click(link);
        settle(app);
    }
    if (page.key == QLatin1String("support")) {
        app.click(app.find(QStringLiteral("SUP-000002\nOpen - Normal")));
        settle(app);
        app.waitForName(QStringLiteral("Reply to support"));
        if (work) {
            app.type(QStringLiteral("Reply to support"), kReply);
        }
        settle(app);
    }
}

// Leaves the settings for the board and comes back: the section is built afresh.
void leaveSettings(Journey::App &app)
{
    app.click(app.find(app.l10n().chats(), QAccessible::PageTab));
    settle(app);
}

void openTicket(Journey::App &app, bool work)
{
    const AppLocalizations &t = app.l10n();
    if (app.wide()) {
        app.click(app.find(t.admin(), QAccessible::PageTab));
    } else {
        openSettings(app);
        app.click(app.find(t.administration()));
    }
    settle(app);
    if (!app.isShown(QStringLiteral("Support"))) {
        app.click(app.find(QStringLiteral("Payments"), QAccessible::PageTab));
        for (int i = 0; i < 4 && !app.isShown(QStringLiteral("Support")); ++i) {
            app.key(Qt::Key_Right);
        }
    }
    app.click(app.find(QStringLiteral("Support"), QAccessible::PageTab));
    app.click(app.find(QStringLiteral("Cannot publish a load to Italy")));
    app.waitForName(QStringLiteral("Reply to the customer"));
    settle(app);
    if (work) {
        app.type(QStringLiteral("Reply to the customer"), kReply);
        app.click(app.find(QStringLiteral("Internal note"), QAccessible::CheckBox));
        app.waitForName(QStringLiteral("Add an internal note"));
    }
    settle(app);
}

} // namespace

class TstResizeJourney : public QObject
{
    Q_OBJECT
private slots:
    void resizeGivesTheOpenedPage_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QSize>("to");
        const QSize wide(1500, 900);
        const QSize narrow(700, 900);
        QStringList keys;
        for (const Page &p : pages()) {
            keys << p.key;
        }
        keys << QStringLiteral("console ticket");
        for (const QString &key : std::as_const(keys)) {
            QTest::addRow("%s, wide to narrow", qPrintable(key))
                << wide << QStringLiteral("sq") << key << narrow;
            QTest::addRow("%s, narrow to wide", qPrintable(key))
                << narrow << QStringLiteral("sq") << key << wide;
        }
    }
    void resizeGivesTheOpenedPage()
    {
        QFETCH(QString, page);
        QFETCH(QSize, to);
        const bool console = page == QLatin1String("console ticket");
        const bool toWide = to.width() >= 820;
        Journey::runSignedIn(
            QStringLiteral("resize"), console ? kElira : kArben,
            [&](Journey::App &app, const Journey::Row &) {
                const AppLocalizations &t = app.l10n();
                const Page settingsPage = pageOf(page);
                // The same work both times: what was typed is not compared, the field's
                // size with it is.
                const auto open = [&](bool work) {
                    if (console) {
                        openTicket(app, work);
                    } else {
                        openPage(app, settingsPage, work);
                    }
                };
                open(true);
                app.step("opened");
                const Focused before = focused(app);
                app.resize(to);
                settle(app);
                app.step("resized");
                // The next key goes on in the field it went to, and never to the rail, the
                // bar or nowhere.
                const Focused after = focused(app);
                QVERIFY2(after.inSection,
                         qPrintable(QStringLiteral("the focus is on \"%1\"").arg(after.name)));
                if (before.field) {
                    QCOMPARE(after.name, before.name);
                    QVERIFY(after.field);
                }

                const QStringList resized = layoutOf(app);
                // The back control: the pushed page's narrow, the page's own wide.
                const QString back = console ? QStringLiteral("Back") : t.back();
                const int backs = countNamed(app, back, std::nullopt);
                const int wantBacks = toWide ? (!console && settingsPage.wideBack ? 1 : 0) : 1;
                QVERIFY2(
                    backs == wantBacks,
                    qPrintable(
                        QStringLiteral("%1 back controls, %2 wanted").arg(backs).arg(wantBacks)));
                if (!console) {
                    // The activity log has no bar of its own beside the list: its tile in the
                    // list names it.
                    const QString title = !toWide && settingsPage.narrowTitle
                                              ? settingsPage.narrowTitle(t)
                                              : settingsPage.title(t);
                    const int titles = titleCount(app, title);
                    const int wantTitles = toWide && page == QLatin1String("activity") ? 0 : 1;
                    QVERIFY2(
                        titles == wantTitles,
                        qPrintable(QStringLiteral("\"%1\" shown %2 times").arg(title).arg(titles)));
                }
                if (!console) {
                    // Beside the list when wide; a page of its own over it when narrow.
                    QCOMPARE(app.isShown(t.searchSettings()), toWide);
                }
                const QStringList under = underTheBar(app);
                QVERIFY2(under.isEmpty(), qPrintable(under.join(QStringLiteral(", "))));
                // What was typed and chosen is still there.
                if (console) {
                    QCOMPARE(app.textIn(QStringLiteral("Add an internal note")), kReply);
                    app.find(QStringLiteral("Cannot publish a load to Italy"));
                } else if (page == QLatin1String("support")) {
                    QCOMPARE(app.textIn(QStringLiteral("Reply to support")), kReply);
                }

                // The same page opened afresh at this width.
                if (console) {
                    app.click(app.find(t.chats(), QAccessible::PageTab));
                    settle(app);
                } else {
                    leaveSettings(app);
                }
                open(true);
                app.step("opened afresh");
                const QStringList fresh = layoutOf(app);
                QVERIFY2(resized == fresh, qPrintable(QStringLiteral("resized (+) and opened "
                                                                     "afresh (-) differ:\n") +
                                                      difference(resized, fresh)));
            });
    }
};

VARNEL_TEST_MAIN(TstResizeJourney)

} // namespace tst_resize_journey

#include "tst_resize_journey.moc"
