// The keyboard through a resize of the real shell against the in-process stand-in: with the
// board's search, a chat's composer or the console's reply to a ticket focused, the window
// narrowed or widened across the breakpoints that build the section's screen anew; the focus
// is on the same control in the new layout, or on the section's search where that control has
// no place, and the keys typed next go there. A console ticket moved onto a page of its own
// leaves nothing of the console shown under it.

#include "core/app_state_fixture.h"
#include "features/admin/admin_list_tab.h"
#include "features/admin/admin_screen.h"
#include "features/admin/admin_support_tab.h"
#include "features/admin/admin_ticket_page.h"
#include "features/board/board_state.h"
#include "features/board/diruzada_screen.h"
#include "l10n/localization_scope.h"
#include "root/section_screens.h"
#include "shared/app_shell.h"
#include "shared/collapsible_page_search.h"
#include "support/animations.h"
#include "ui/kit.h"
#include "ui/text_field.h"
#include "ui/theme.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace tst_resize_keeps_focus {

using namespace StoreTest;

namespace {

constexpr qint64 kArben = 1;
constexpr qint64 kStaff = 3;
constexpr qint64 kChat = 401;
constexpr qint64 kTicket = 22;

// Where the keys go: the board's search field (wide), the narrow board's search, the open
// chat's composer, or the reply to the console's open ticket; or the button of the narrow
// board's search, closed while it is empty.
enum class Place { boardSearch, narrowSearch, composer, ticketReply, narrowSearchButton };

QWidget *shownNamed(QWidget *root, const QString &name)
{
    for (QWidget *w : root->findChildren<QWidget *>(name)) {
        if (w->isVisible()) {
            return w;
        }
    }
    return nullptr;
}

} // namespace

class TstResizeKeepsFocus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Kit::initialise(); }
    void init()
    {
        Theme::instance().setBrightness(Brightness::light, false);
        LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    }
    void cleanup()
    {
        _shell.reset();
        _fx.reset();
    }

    void focusFollowsTheControl_data();
    void focusFollowsTheControl();

private:
    // The editor that takes the keys at a place, when it is shown.
    QWidget *editorAt(Place place) const
    {
        QWidget *screen = _shell->sectionScreen();
        switch (place) {
        case Place::boardSearch:
            if (auto *field =
                    qobject_cast<TextField *>(shownNamed(screen, QStringLiteral("boardSearch")))) {
                return field->editor();
            }
            return nullptr;
        case Place::narrowSearch:
            if (auto *search = qobject_cast<ExpandingSearchAction *>(
                    shownNamed(screen, QStringLiteral("mobileSearch")))) {
                return search->field()->isVisible() ? search->field() : nullptr;
            }
            return nullptr;
        case Place::composer:
        case Place::ticketReply:
            if (auto *field = qobject_cast<TextField *>(shownNamed(screen, fieldName(place)))) {
                return field->editor();
            }
            return nullptr;
        case Place::narrowSearchButton:
            if (auto *search = qobject_cast<ExpandingSearchAction *>(
                    shownNamed(screen, QStringLiteral("mobileSearch")));
                search && !search->isExpanded()) {
                for (auto *w :
                     search->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
                    if (w->isVisible() && w->focusPolicy() != Qt::NoFocus) {
                        return w;
                    }
                }
            }
            return nullptr;
        }
        return nullptr;
    }
    static QString fieldName(Place place)
    {
        switch (place) {
        case Place::boardSearch:
            return QStringLiteral("boardSearch");
        case Place::ticketReply:
            return QStringLiteral("admin-ticket-composer-field");
        default:
            return QStringLiteral("composer-field");
        }
    }
    QString textAt(Place place) const
    {
        QWidget *screen = _shell->sectionScreen();
        if (place == Place::narrowSearch) {
            return qobject_cast<ExpandingSearchAction *>(
                       shownNamed(screen, QStringLiteral("mobileSearch")))
                ->text();
        }
        return qobject_cast<TextField *>(shownNamed(screen, fieldName(place)))->text();
    }
    bool settled() const
    {
        return _fx->requestsSettled() && TestSupport::animationsSettled(_shell->window());
    }

    std::unique_ptr<Fixture> _fx;
    std::unique_ptr<AppShell> _shell;
};

void TstResizeKeepsFocus::focusFollowsTheControl_data()
{
    QTest::addColumn<int>("section");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    const int board = int(ShellSection::diruzada);
    const int chats = int(ShellSection::chats);
    QTest::newRow("board search, narrowed")
        << board << 1500 << 700 << int(Place::boardSearch) << int(Place::narrowSearch);
    QTest::newRow("board search, narrowed within the rail")
        << board << 1500 << 1000 << int(Place::boardSearch) << int(Place::narrowSearch);
    QTest::newRow("narrow search, widened")
        << board << 700 << 1500 << int(Place::narrowSearch) << int(Place::boardSearch);
    // The docked chat has no place beside the narrow board, nor beside the board under 1500;
    // the narrow search, empty, stays closed.
    QTest::newRow("docked composer, narrowed")
        << board << 1500 << 700 << int(Place::composer) << int(Place::narrowSearchButton);
    QTest::newRow("docked composer, panel gone")
        << board << 1500 << 1200 << int(Place::composer) << int(Place::boardSearch);
    QTest::newRow("chats composer, narrowed")
        << chats << 1500 << 700 << int(Place::composer) << int(Place::composer);
    QTest::newRow("chats composer, widened")
        << chats << 700 << 1500 << int(Place::composer) << int(Place::composer);
    // The console's ticket moves onto a page of its own under 900 px, in either layout of
    // the shell, and back beside the list from 900 px.
    const int admin = int(ShellSection::admin);
    const int reply = int(Place::ticketReply);
    QTest::newRow("console reply, narrowed") << admin << 1500 << 700 << reply << reply;
    QTest::newRow("console reply, narrowed within the rail")
        << admin << 1500 << 850 << reply << reply;
    QTest::newRow("console reply, widened") << admin << 700 << 1500 << reply << reply;
}

void TstResizeKeepsFocus::focusFollowsTheControl()
{
    QFETCH(int, section);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, start);
    QFETCH(int, end);
    const bool console = Place(start) == Place::ticketReply;
    _fx = std::make_unique<Fixture>();
    if (console) {
        _fx->server.mergeSeed(QStringLiteral("demo_support"));
        _fx->server.mergeSeed(QStringLiteral("demo_admin_support"));
    }
    _fx->startSignedIn(console ? kStaff : kArben);
    _shell = std::make_unique<AppShell>(*_fx->state, varnelShellScreens());
    _shell->resize(from, 900);
    _shell->show();
    QVERIFY(QTest::qWaitForWindowExposed(_shell.get()));
    _shell->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_shell.get()));
    if (ShellSection(section) == ShellSection::chats) {
        _shell->_openChats();
    }
    if (Place(start) == Place::composer) {
        _fx->state->selectChat(kChat);
    }
    if (console) {
        _shell->_setSection(ShellSection::admin);
    }
    QTRY_VERIFY(_shell->sectionScreen());
    QTRY_VERIFY(settled());
    AdminSupportTab *tickets = nullptr;
    if (console) {
        auto *screen = qobject_cast<AdminScreen *>(_shell->sectionScreen());
        QVERIFY(screen);
        QTRY_VERIFY(!screen->isLoading());
        screen->selectTab(AdminScreen::supportTab);
        QTRY_VERIFY(
            (tickets = qobject_cast<AdminSupportTab *>(screen->tabPage(AdminScreen::supportTab))));
        QTRY_VERIFY(!tickets->list()->page()->isLoading());
        std::optional<SupportTicket> ticket;
        for (const SupportTicket &t : tickets->list()->records<SupportTicket>()) {
            if (t.id == kTicket) {
                ticket = t;
            }
        }
        QVERIFY(ticket);
        tickets->openTicket(*ticket);
        QTRY_VERIFY(settled());
    }

    // The keyboard in the field, something typed.
    if (Place(start) == Place::narrowSearch) {
        auto *screen = qobject_cast<DiruzadaScreen *>(_shell->sectionScreen());
        QVERIFY(screen);
        screen->toggleMobileSearch();
    }
    QWidget *editor = nullptr;
    QTRY_VERIFY((editor = editorAt(Place(start))));
    if (Place(start) != Place::narrowSearch) {
        editor->setFocus(Qt::MouseFocusReason);
    }
    QTRY_COMPARE(QApplication::focusWidget(), editor);
    QTest::keyClicks(editor, QStringLiteral("Mun"));
    QTRY_VERIFY(settled());

    _shell->resize(to, 900);
    QTRY_COMPARE(_shell->width(), to);
    QTRY_VERIFY(settled());

    if (console) {
        // Under 900 px the ticket's page covers the console; from 900 px it stands beside
        // the list.
        const bool page = to < AdminSupportTab::kWideMinWidth;
        QCOMPARE(tickets->ticketPage() != nullptr, page);
        for (const char *name : {"admin-refresh", "admin-tabs"}) {
            auto *w = _shell->sectionScreen()->findChild<QWidget *>(QString::fromLatin1(name));
            QVERIFY(w);
            QVERIFY2(w->isVisible() != page, name);
        }
        QCOMPARE(tickets->list()->isVisible(), !page);
    }

    // The focus is on the control of the new layout, and the next keys go there.
    QWidget *now = nullptr;
    QTRY_VERIFY((now = editorAt(Place(end))));
    QTRY_COMPARE(QApplication::focusWidget(), now);
    if (Place(end) == Place::narrowSearchButton) {
        return;
    }
    const QString before = textAt(Place(end));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ich"));
    QCOMPARE(textAt(Place(end)), before + QStringLiteral("ich"));
    if (Place(start) != Place::composer && Place(start) != Place::ticketReply) {
        // The search typed before the resize goes on.
        QCOMPARE(textAt(Place(end)), QStringLiteral("Munich"));
    } else if (Place(end) == Place(start)) {
        QCOMPARE(textAt(Place(end)), QStringLiteral("Munich"));
    }
}

VARNEL_TEST_MAIN(TstResizeKeepsFocus)

} // namespace tst_resize_keeps_focus

#include "tst_resize_keeps_focus.moc"
