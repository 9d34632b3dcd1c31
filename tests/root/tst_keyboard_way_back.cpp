// Where the keyboard is after the user closes a page, changes section or acts on a row that
// goes away, in the real shell against the in-process stand-in, as a screen reader tells it:
// on a named control the user can see (the one that opened the page just closed, the first
// control of the section just opened), never on a bare page or the start of the window.

#include "base/json.h"
#include "core/app_state_fixture.h"
#include "features/chat/chat_screen.h"
#include "features/posts/my_posts_screen.h"
#include "features/posts/post_card.h"
#include "features/settings/settings_screen.h"
#include "features/support/support_screen.h"
#include "l10n/localization_scope.h"
#include "root/section_screens.h"
#include "shared/app_shell.h"
#include "shared/mobile_page_transition.h"
#include "ui/floating_nav_bar.h"
#include "ui/kit.h"
#include "ui/navigation_rail.h"
#include "ui/overlay_host.h"
#include "ui/page_stack.h"
#include "ui/popup_menu.h"
#include "ui/theme.h"

#include "support/animations.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

namespace tst_keyboard_way_back {

using namespace StoreTest;

namespace {

constexpr qint64 kArben = 1;

QWidget *focused()
{
    return QApplication::focusWidget();
}

// What a screen reader says of the focused control: its name, or why it says nothing.
QString spoken()
{
    QWidget *w = focused();
    if (!w) {
        return QStringLiteral("(no focus)");
    }
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(w);
    if (!node || !node->state().focused) {
        return QStringLiteral("(not focused) ") + w->objectName();
    }
    const QString name = node->text(QAccessible::Name);
    return name.isEmpty() ? QStringLiteral("(unnamed) ") + w->objectName() : name;
}

// The nearest name of the focused widget or its holders.
QString focusedName()
{
    for (QWidget *w = focused(); w; w = w->parentWidget()) {
        if (!w->objectName().isEmpty()) {
            return w->objectName();
        }
    }
    return QStringLiteral("(none)");
}

// Two deleted loads of the user's company, the first one's id.
qint64 seedDeletedLoads(DevServer &server)
{
    const qint64 first = server.nextId("loads");
    for (int i = 0; i < 2; ++i) {
        const qint64 id = server.nextId("loads");
        boost::json::object post;
        post["id"] = id;
        post["company_id"] = 10;
        post["user_id"] = kArben;
        post["status"] = "cancelled";
        post["expires_at"] = "2027-04-01 23:59:00";
        post["deleted_at"] = "2026-12-01T10:00:00Z";
        post["reference_number"] = Json::fromQString(QStringLiteral("VL-T%1").arg(id));
        post["origin_city"] = "Prishtina";
        post["origin_country"] = "Kosovo";
        post["destination_city"] = "Munich";
        post["destination_country"] = "Germany";
        post["pickup_at"] = "2027-03-20 08:00:00";
        post["equipment_type"] = "Curtainsider";
        post["equipment_type_id"] = 1;
        server.collection("loads").push_back(std::move(post));
    }
    return first;
}

// The post card that holds w, or null.
PostCard *cardOf(QWidget *w)
{
    for (; w; w = w->parentWidget()) {
        if (auto *card = qobject_cast<PostCard *>(w)) {
            return card;
        }
    }
    return nullptr;
}

} // namespace

class TstKeyboardWayBack : public QObject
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

    void backLandsOnTheOpener_data();
    void backLandsOnTheOpener();
    void backAfterNarrowingLandsOnTheSectionsTile();
    void sectionChangeLandsOnTheNewScreen_data();
    void sectionChangeLandsOnTheNewScreen();
    void rowGoneLandsOnTheNextRow_data();
    void rowGoneLandsOnTheNextRow();
    void restoredPostLandsOnTheNextPost_data();
    void restoredPostLandsOnTheNextPost();

private:
    bool start(int width, const QList<qint64> &blocked = {})
    {
        _fx = std::make_unique<Fixture>();
        _fx->server.mergeSeed(QStringLiteral("demo_support"));
        _fx->server.mergeSeed(QStringLiteral("demo_chats"));
        if (!blocked.isEmpty()) {
            boost::json::array &rows = _fx->server.collection("blocked_users");
            rows.clear();
            for (qint64 id : blocked) {
                rows.push_back(boost::json::object{{"user_id", kArben}, {"blocked_user_id", id}});
            }
        }
        _fx->startSignedIn(kArben);
        _shell = std::make_unique<AppShell>(*_fx->state, varnelShellScreens());
        _shell->resize(width, 900);
        _shell->show();
        if (!QTest::qWaitForWindowExposed(_shell.get())) {
            return false;
        }
        _shell->activateWindow();
        return QTest::qWaitForWindowActive(_shell.get());
    }
    // Nothing in flight: answers in, pages and sections done sliding.
    bool settled() const
    {
        if (!_fx->requestsSettled() || !TestSupport::animationsSettled(_shell.get()) ||
            _shell->transition()->isAnimating()) {
            return false;
        }
        const QList<PageStack *> stacks = _shell->findChildren<PageStack *>();
        return std::none_of(stacks.begin(), stacks.end(),
                            [](const PageStack *s) { return s->isAnimating(); });
    }
    // The shown, enabled control of that name, once there and everything settled.
    QWidget *shown(const QString &name) const
    {
        QWidget *found = nullptr;
        const bool there = QTest::qWaitFor([&] {
            found = nullptr;
            if (!settled()) {
                return false;
            }
            for (QWidget *w : _shell->findChildren<QWidget *>(name)) {
                if (w->isVisible() && w->isEnabled() && !OverlayHost::covers(w)) {
                    found = w;
                }
            }
            return found != nullptr;
        });
        return there ? found : nullptr;
    }
    // Pressed as the keyboard does: Tab brings the focus, Space presses.
    static void press(QWidget *w)
    {
        w->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w, Qt::Key_Space);
    }

    std::unique_ptr<Fixture> _fx;
    std::unique_ptr<AppShell> _shell;
};

// Opened from a row with the keys and closed with the page's Back: the keyboard is on that
// row again (announced by its name), not on the page under it, the Back or the search.
void TstKeyboardWayBack::backLandsOnTheOpener_data()
{
    QTest::addColumn<int>("section");
    // Pressed in turn; the page the last one opens is closed again.
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QString>("back");
    const int settings = int(ShellSection::settings);
    QTest::newRow("account page") << settings << QStringList{"settings-tile-account"}
                                  << "settings-mobile-back";
    QTest::newRow("notification settings")
        << settings << QStringList{"settings-tile-notifications"} << "settings-mobile-back";
    QTest::newRow("profile") << settings << QStringList{"settings-profile-summary"}
                             << "settings-mobile-back";
    QTest::newRow("company team") << settings
                                  << QStringList{"settings-tile-business-tools",
                                                 "settings-link-team"}
                                  << "settings-mobile-back";
    QTest::newRow("support") << settings
                             << QStringList{"settings-tile-help", "settings-link-support"}
                             << "settings-mobile-back";
    QTest::newRow("support ticket")
        << settings
        << QStringList{"settings-tile-help", "settings-link-support", "support-ticket-1"}
        << "settings-mobile-back";
    QTest::newRow("conversation") << int(ShellSection::chats) << QStringList{"conversation-tile"}
                                  << "mobile-chat-back";
}

void TstKeyboardWayBack::backLandsOnTheOpener()
{
    QFETCH(int, section);
    QFETCH(QStringList, path);
    QFETCH(QString, back);
    QVERIFY(start(700));
    _shell->_setSection(ShellSection(section));
    QString opener;
    QString openerSpoken;
    for (const QString &name : std::as_const(path)) {
        QWidget *w = shown(name);
        QVERIFY2(w, qPrintable(name));
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(w);
        QVERIFY(node);
        opener = name;
        openerSpoken = node->text(QAccessible::Name);
        press(w);
    }
    QVERIFY(!openerSpoken.isEmpty());
    QWidget *backButton = shown(back);
    QVERIFY(backButton);
    press(backButton);
    QTRY_VERIFY(settled());
    QTRY_VERIFY2(focusedName() == opener && spoken() == openerSpoken,
                 qPrintable(focusedName() + QStringLiteral(": ") + spoken()));
    QVERIFY(focused()->isVisible());
    QVERIFY(!OverlayHost::covers(focused()));
}

// A settings section opened beside the list, then the window narrowed: the section moves onto
// a page of its own over the list, and its Back lands on the section's tile there.
void TstKeyboardWayBack::backAfterNarrowingLandsOnTheSectionsTile()
{
    QVERIFY(start(1400));
    _shell->_setSection(ShellSection::settings);
    QWidget *tile = shown(QStringLiteral("settings-tile-privacy"));
    QVERIFY(tile);
    press(tile);
    QWidget *field = shown(QStringLiteral("settings-visibility-lastSeen"));
    QVERIFY(field);
    field->setFocus(Qt::TabFocusReason);
    _shell->resize(700, 900);
    QTRY_VERIFY(!_shell->isWide());
    QWidget *backButton = shown(QStringLiteral("settings-mobile-back"));
    QVERIFY(backButton);
    press(backButton);
    QTRY_VERIFY(settled());
    QTRY_VERIFY2(focusedName() == QLatin1String("settings-tile-privacy") &&
                     !spoken().startsWith(QLatin1Char('(')),
                 qPrintable(focusedName() + QStringLiteral(": ") + spoken()));
}

// A control of a screen that leads to another section: the keyboard goes on to the first
// control of the new section's screen (the old one, with the focus in it, is gone). A rail
// or bar entry keeps it, where the user pressed it.
void TstKeyboardWayBack::sectionChangeLandsOnTheNewScreen_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("to");
    QTest::newRow("settings' profile row, wide")
        << 1400 << int(ShellSection::settings) << "settings-profile-summary"
        << int(ShellSection::profile);
    QTest::newRow("a notification's link, narrow")
        << 700 << int(ShellSection::notifications) << "inbox-tile-ntf_7f3a03"
        << int(ShellSection::profile);
    QTest::newRow("a notification's link, wide")
        << 1400 << int(ShellSection::notifications) << "inbox-tile-ntf_7f3a01"
        << int(ShellSection::chats);
    QTest::newRow("rail entry, wide")
        << 1400 << int(ShellSection::diruzada) << "rail-settings" << int(ShellSection::settings);
    QTest::newRow("bar entry, narrow") << 700 << int(ShellSection::diruzada)
                                       << "mobile-nav-settings" << int(ShellSection::settings);
}

void TstKeyboardWayBack::sectionChangeLandsOnTheNewScreen()
{
    QFETCH(int, width);
    QFETCH(int, from);
    QFETCH(QString, control);
    QFETCH(int, to);
    QVERIFY(start(width));
    _shell->_setSection(ShellSection(from));
    QWidget *w = shown(control);
    QVERIFY2(w, qPrintable(control));
    const bool navigation = _shell->rail()->isAncestorOf(w) || _shell->bar()->isAncestorOf(w) ||
                            w == _shell->rail() || w == _shell->bar();
    const QString pressedSpoken = QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
    press(w);
    QTRY_COMPARE(_shell->section(), ShellSection(to));
    QTRY_VERIFY(settled());
    if (navigation) {
        QTRY_VERIFY2(focusedName() == control && spoken() == pressedSpoken,
                     qPrintable(focusedName() + QStringLiteral(": ") + spoken()));
        return;
    }
    QWidget *screen = _shell->sectionScreen();
    QTRY_VERIFY2(focused() && screen->isAncestorOf(focused()) && focused()->isVisible() &&
                     (focused()->focusPolicy() & Qt::TabFocus) &&
                     !spoken().startsWith(QLatin1Char('(')),
                 qPrintable(focusedName() + QStringLiteral(": ") + spoken()));
    QVERIFY(!OverlayHost::covers(focused()));
}

// A contact unblocked with the keys: their row goes, and the keyboard goes on to the next
// contact's Unblock, else to the list's first control, never to the rail.
void TstKeyboardWayBack::rowGoneLandsOnTheNextRow_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<qint64>>("blocked");
    QTest::addColumn<qint64>("unblocked");
    QTest::addColumn<QString>("lands");
    const QList<qint64> two{6, 7};
    QTest::newRow("the first of two, wide") << 1400 << two << qint64(6) << "settings-unblock-7";
    QTest::newRow("the first of two, narrow") << 700 << two << qint64(6) << "settings-unblock-7";
    QTest::newRow("the last of two, wide") << 1400 << two << qint64(7) << "settings-unblock-6";
    QTest::newRow("the only one, narrow")
        << 700 << QList<qint64>{6} << qint64(6) << "settings-visibility-lastSeen";
}

void TstKeyboardWayBack::rowGoneLandsOnTheNextRow()
{
    QFETCH(int, width);
    QFETCH(QList<qint64>, blocked);
    QFETCH(qint64, unblocked);
    QFETCH(QString, lands);
    QVERIFY(start(width, blocked));
    _shell->_setSection(ShellSection::settings);
    QWidget *tile = shown(QStringLiteral("settings-tile-privacy"));
    QVERIFY(tile);
    press(tile);
    QWidget *unblock = shown(QStringLiteral("settings-unblock-%1").arg(unblocked));
    QVERIFY(unblock);
    press(unblock);
    QTRY_COMPARE(
        _fx->server.requestsTo("DELETE", QStringLiteral("/api/users/%1/block").arg(unblocked))
            .size(),
        1);
    QTRY_VERIFY(std::none_of(_fx->state->blockedUsers().begin(), _fx->state->blockedUsers().end(),
                             [&](const UserProfile &u) { return u.id == unblocked; }));
    QTRY_VERIFY2(focusedName() == lands && !spoken().startsWith(QLatin1Char('(')),
                 qPrintable(focusedName() + QStringLiteral(": ") + spoken()));
    QVERIFY(focused()->isVisible());
}

// A deleted post restored from its menu with the keys, in the list of deleted posts: the
// post leaves the list, and the keyboard goes on to the next post's menu.
void TstKeyboardWayBack::restoredPostLandsOnTheNextPost_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("wide") << 1400;
    QTest::newRow("narrow") << 700;
}

void TstKeyboardWayBack::restoredPostLandsOnTheNextPost()
{
    QFETCH(int, width);
    _fx = std::make_unique<Fixture>();
    const qint64 first = seedDeletedLoads(_fx->server);
    _fx->startSignedIn(kArben);
    _shell = std::make_unique<AppShell>(*_fx->state, varnelShellScreens());
    _shell->resize(width, 900);
    _shell->show();
    QVERIFY(QTest::qWaitForWindowExposed(_shell.get()));
    _shell->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_shell.get()));
    _shell->_setSection(ShellSection::myPosts);
    auto *posts = qobject_cast<MyPostsScreen *>(_shell->sectionScreen());
    QVERIFY(posts);
    QTRY_VERIFY(!posts->isLoading() && settled());
    posts->setFilter(QStringLiteral("deleted"));
    QTRY_VERIFY(!posts->isLoading() && settled());
    const auto menuOf = [&](qint64 id) -> QWidget * {
        for (PostCard *card : posts->findChildren<PostCard *>()) {
            if (card->isVisible() && card->postId() == id) {
                return card->menuButton();
            }
        }
        return nullptr;
    };
    QWidget *menu = nullptr;
    QTRY_VERIFY((menu = menuOf(first)) && menuOf(first + 1));
    press(menu);
    PopupMenu *popup = nullptr;
    QTRY_VERIFY((popup = posts->window()->findChild<PopupMenu *>()) && popup->isVisible());
    for (int i = 0; i < 8 && popup->highlightedId() != QLatin1String("restore"); ++i) {
        QTest::keyClick(popup, Qt::Key_Down);
    }
    QCOMPARE(popup->highlightedId(), QStringLiteral("restore"));
    QTest::keyClick(popup, Qt::Key_Return);
    QTRY_COMPARE(
        _fx->server.requestsTo("POST", QStringLiteral("/api/my/loads/%1/restore").arg(first))
            .size(),
        1);
    QTRY_VERIFY(!menuOf(first) && !posts->isLoading() && settled());
    QTRY_VERIFY2(cardOf(focused()) && cardOf(focused())->postId() == first + 1 &&
                     focused() == menuOf(first + 1) && !spoken().startsWith(QLatin1Char('(')),
                 qPrintable(focusedName() + QStringLiteral(": ") + spoken()));
}

VARNEL_TEST_MAIN(TstKeyboardWayBack)

} // namespace tst_keyboard_way_back

#include "tst_keyboard_way_back.moc"
