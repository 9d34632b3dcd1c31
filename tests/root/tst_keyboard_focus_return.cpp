// The keyboard alone through a drop-down and a dialog on each family of screens, in the real
// shell at 1500 × 900 against the in-process stand-in: after the choice in the drop-down and
// after the dialog closes, the focus is on the control that opened it (or the one built in
// its place), never on a button of the rail.

#include "core/app_state_fixture.h"
#include "devserver/dev_routes.h"
#include "features/admin/admin_screen.h"
#include "features/settings/settings_screen.h"
#include "l10n/localization_scope.h"
#include "root/section_screens.h"
#include "shared/app_shell.h"
#include "ui/button.h"
#include "ui/dropdown_field.h"
#include "ui/kit.h"
#include "ui/navigation_rail.h"
#include "ui/overlay_host.h"
#include "ui/popup_menu.h"
#include "ui/text_field.h"
#include "ui/theme.h"

#include "support/animations.h"
#include "support/widget_lookup.h"

#include <QApplication>
#include <QScopeGuard>
#include <QTest>

namespace tst_keyboard_focus_return {

using namespace StoreTest;
using Settings::Section;
using Settings::Subpage;

namespace {

// Notes every window other than the shell that shows: a part of a screen shown before it
// has a parent flashes up as a window of its own and takes the keyboard with it.
struct StrayWindows : QObject
{
    QWidget *shell = nullptr;
    QStringList shown;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            if (w->isWindow() && w != shell && w->windowType() != Qt::ToolTip) {
                shown << QString::fromLatin1(w->metaObject()->className());
            }
        }
        return false;
    }
};

constexpr qint64 kArben = 1;
constexpr qint64 kStaff = 3;

struct Row
{
    ShellSection section;
    qint64 user;
    // Where the drop-down is: on the screen, or inside the dialog.
    QString dropdown;
    bool dropdownInDialog;
    // What opens the dialog: a button, or a row's menu button and the entry chosen in it.
    QString opener;
    QString menuEntry;
};

QWidget *visibleNamed(QWidget *root, const QString &name)
{
    for (QWidget *w : root->findChildren<QWidget *>(name)) {
        if (w->isVisible() && w->isEnabled()) {
            return w;
        }
    }
    return nullptr;
}

} // namespace

class TstKeyboardFocusReturn : public QObject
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
        Theme::instance().setTextScale(1.0);
        LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    }

    void dropdownAndDialogGiveTheFocusBack_data();
    void dropdownAndDialogGiveTheFocusBack();
    void actionsGiveTheFocusBack_data();
    void actionsGiveTheFocusBack();

private:
    OverlayEntry *topEntry() const { return OverlayHost::of(_shell.get())->topEntry(); }
    // Where the keys go.
    static QWidget *focus() { return QApplication::focusWidget(); }
    bool inRail(const QWidget *w) const
    {
        return w && _shell->rail() && (_shell->rail() == w || _shell->rail()->isAncestorOf(w));
    }
    // Tab until the widget of that name has the focus (inside the top entry when open).
    bool tabTo(const QString &name)
    {
        for (int i = 0; i < 60; ++i) {
            if (focus() && focus()->objectName() == name) {
                return true;
            }
            QTest::keyClick(focus(), Qt::Key_Tab);
        }
        return focus() && focus()->objectName() == name;
    }
    // Opens the drop-down with Space and takes the next option with Down and Return.
    bool chooseNext(QWidget *field)
    {
        QTest::keyClick(field, Qt::Key_Space);
        if (!QTest::qWaitFor(
                [&] { return topEntry() && qobject_cast<PopupMenu *>(topEntry()->content()); })) {
            return false;
        }
        QTest::keyClick(focus(), Qt::Key_Down);
        QTest::keyClick(focus(), Qt::Key_Return);
        return QTest::qWaitFor(
            [&] { return !topEntry() || !qobject_cast<PopupMenu *>(topEntry()->content()); });
    }
    QWidget *screenRoot() const { return _shell->sectionScreen(); }
    // Nothing left in flight: requests answered, posted work done, animations over.
    bool settled() const
    {
        return _fx->requestsSettled() && TestSupport::animationsSettled(_shell->window());
    }

    std::unique_ptr<Fixture> _fx;
    std::unique_ptr<AppShell> _shell;
};

void TstKeyboardFocusReturn::dropdownAndDialogGiveTheFocusBack_data()
{
    QTest::addColumn<int>("section");
    QTest::addColumn<qint64>("user");
    QTest::addColumn<QString>("dropdown");
    QTest::addColumn<bool>("dropdownInDialog");
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QString>("menuEntry");
    // The board: its equipment filter, and the dialog that saves the filters.
    QTest::newRow("board") << int(ShellSection::diruzada) << kArben << "filterEquipment" << false
                           << "saveFilterButton"
                           << "";
    // My posts: the status filter (it reloads the list), and a card's Edit from its menu.
    QTest::newRow("posts") << int(ShellSection::myPosts) << kArben << "statusFilter" << false
                           << "postMenu"
                           << "edit";
    // Chats: a conversation's menu, Report, and the reason drop-down in that dialog.
    QTest::newRow("chat") << int(ShellSection::chats) << kArben << "report-reason" << true
                          << "conversation-tile-menu"
                          << "report";
    // Settings: the text size (the whole page is built again for it), and the password.
    QTest::newRow("settings") << int(ShellSection::settings) << kArben << "settings-font-size"
                              << false << "account-password"
                              << "";
    // Billing: a new campaign and its type.
    QTest::newRow("billing") << int(ShellSection::advertisements) << kArben
                             << "campaign-dialog-type" << true << "advertisements-new"
                             << "";
    // Support: a new ticket and its category.
    QTest::newRow("support") << int(ShellSection::settings) << kArben
                             << "support-new-ticket-category" << true << "support-new-ticket"
                             << "";
    // The console: a user's Ban from the row's menu, and the ban's duration.
    QTest::newRow("admin") << int(ShellSection::admin) << kStaff << "admin-reason-choice" << true
                           << "admin-card-menu"
                           << "ban";
}

void TstKeyboardFocusReturn::dropdownAndDialogGiveTheFocusBack()
{
    QFETCH(int, section);
    QFETCH(qint64, user);
    QFETCH(QString, dropdown);
    QFETCH(bool, dropdownInDialog);
    QFETCH(QString, opener);
    QFETCH(QString, menuEntry);
    const QString row = QString::fromLatin1(QTest::currentDataTag());

    _fx = std::make_unique<Fixture>();
    _fx->server.mergeSeed(QStringLiteral("demo_support"));
    _fx->server.mergeSeed(QStringLiteral("billing"));
    _fx->server.mergeSeed(QStringLiteral("admin_catalogue"));
    _fx->startSignedIn(user);
    _shell = std::make_unique<AppShell>(*_fx->state, varnelShellScreens());
    StrayWindows strays;
    strays.shell = _shell.get();
    qApp->installEventFilter(&strays);
    auto unwatch = qScopeGuard([&strays] { qApp->removeEventFilter(&strays); });
    _shell->resize(1500, 900);
    _shell->show();
    QVERIFY(QTest::qWaitForWindowExposed(_shell.get()));
    _shell->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_shell.get()));
    if (ShellSection(section) == ShellSection::chats) {
        _shell->_openChats();
    } else {
        _shell->_setSection(ShellSection(section));
    }
    QTRY_VERIFY(screenRoot());
    auto *settings = qobject_cast<SettingsScreen *>(screenRoot());
    if (row == QLatin1String("settings")) {
        settings->_openSection(Section::general);
    } else if (row == QLatin1String("support")) {
        settings->_openSubpage(Subpage::support);
    } else if (row == QLatin1String("board")) {
        QWidget *toggle = nullptr;
        QTRY_VERIFY((toggle = visibleNamed(screenRoot(), QStringLiteral("filtersToggle"))));
        toggle->setFocus(Qt::TabFocusReason);
        QTest::keyClick(toggle, Qt::Key_Space);
    } else if (row == QLatin1String("admin")) {
        auto *console = qobject_cast<AdminScreen *>(screenRoot());
        QVERIFY(console);
        QTRY_VERIFY(!console->isLoading());
        console->selectTab(AdminScreen::usersTab);
    }

    // The drop-down on the screen: chosen with the keys, the focus is on it again (or on the
    // one that was built in its place).
    if (!dropdownInDialog) {
        QWidget *field = nullptr;
        QTRY_VERIFY((field = visibleNamed(screenRoot(), dropdown)));
        QTRY_VERIFY(settled());
        field = visibleNamed(screenRoot(), dropdown);
        field->setFocus(Qt::TabFocusReason);
        const QString before = qobject_cast<DropdownField *>(field)->value();
        QVERIFY(chooseNext(field));
        QTRY_VERIFY(focus() && focus()->objectName() == dropdown && focus()->isVisible());
        QVERIFY(!inRail(focus()));
        QVERIFY(qobject_cast<DropdownField *>(focus())->value() != before);
        // What the choice reloads comes in; the focus stays.
        QTRY_VERIFY(settled());
        QVERIFY2(focus() && focus()->objectName() == dropdown,
                 qPrintable(focus() ? focus()->objectName() : QStringLiteral("none")));
    }
    if (row == QLatin1String("settings")) {
        settings->_openSection(Section::account);
    }

    // The dialog: opened with the keys from its button (or from a row's menu).
    QWidget *open = nullptr;
    QTRY_VERIFY((open = visibleNamed(screenRoot(), opener)));
    QTRY_VERIFY(settled());
    open = visibleNamed(screenRoot(), opener);
    open->setFocus(Qt::TabFocusReason);
    QTest::keyClick(open, Qt::Key_Space);
    if (!menuEntry.isEmpty()) {
        PopupMenu *menu = nullptr;
        QTRY_VERIFY(topEntry() && (menu = qobject_cast<PopupMenu *>(topEntry()->content())));
        for (int i = 0; i < 12 && menu->highlightedId() != menuEntry; ++i) {
            QTest::keyClick(menu, Qt::Key_Down);
        }
        QCOMPARE(menu->highlightedId(), menuEntry);
        QTest::keyClick(menu, Qt::Key_Return);
    }
    QTRY_VERIFY(topEntry() && !qobject_cast<PopupMenu *>(topEntry()->content()));
    OverlayEntry *dialog = topEntry();
    // The dialog has settled (some put the caret into their first field after a turn).
    QTRY_VERIFY(settled());
    QVERIFY(focus() && dialog->content()->parentWidget()->isAncestorOf(focus()));

    if (dropdownInDialog) {
        QVERIFY2(tabTo(dropdown), qPrintable(focus() ? focus()->objectName() : QString()));
        QWidget *field = focus();
        QVERIFY(chooseNext(field));
        QCOMPARE(focus(), field);
        QCOMPARE(topEntry(), dialog);
    }

    // Closed with the keys: Escape, or Cancel once something was changed.
    QTest::keyClick(focus(), Qt::Key_Escape);
    if (topEntry() == dialog) {
        Button *cancel = nullptr;
        for (Button *b : dialog->content()->findChildren<Button *>()) {
            if (!cancel && b->isVisible() &&
                (b->objectName().endsWith(QLatin1String("cancel")) ||
                 b->text() == QLatin1String("Cancel"))) {
                cancel = b;
            }
        }
        QVERIFY(cancel);
        for (int i = 0; i < 60 && focus() != cancel; ++i) {
            QTest::keyClick(focus(), Qt::Key_Tab);
        }
        QCOMPARE(focus(), static_cast<QWidget *>(cancel));
        QTest::keyClick(focus(), Qt::Key_Space);
    }
    QTRY_VERIFY(!topEntry());
    QTRY_VERIFY(settled());
    QVERIFY2(focus() && focus()->objectName() == opener,
             qPrintable(focus() ? focus()->objectName() + QLatin1Char('/') +
                                      QString::fromLatin1(focus()->metaObject()->className())
                                : QStringLiteral("none")));
    QVERIFY(focus()->isVisible());
    QVERIFY(!inRail(focus()));
    QVERIFY2(strays.shown.isEmpty(), qPrintable(strays.shown.join(QStringLiteral(", "))));
}

void TstKeyboardFocusReturn::actionsGiveTheFocusBack_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("returnsTo");
    // A support reply sent: the conversation is built again, its reply field has the keys.
    QTest::newRow("support reply") << "reply"
                                   << "support-reply-field";
    // The password changed: back on the Account row that opened the dialog.
    QTest::newRow("password") << "password"
                              << "account-password";
    // A document's preview closed: back on the profile's row of that document.
    QTest::newRow("document preview") << "preview"
                                      << "profile-document-9001";
}

void TstKeyboardFocusReturn::actionsGiveTheFocusBack()
{
    QFETCH(QString, action);
    QFETCH(QString, returnsTo);
    _fx = std::make_unique<Fixture>();
    _fx->server.mergeSeed(QStringLiteral("demo_support"));
    _fx->server.mergeSeed(QStringLiteral("demo_documents"));
    applySeededDocuments(_fx->server);
    _fx->server.overrideRoute("GET", "/api/company/documents/9001/download",
                              TestSupport::pngReply(Qt::darkGreen, {40, 30}));
    _fx->startSignedIn(kArben);
    _shell = std::make_unique<AppShell>(*_fx->state, varnelShellScreens());
    StrayWindows strays;
    strays.shell = _shell.get();
    qApp->installEventFilter(&strays);
    auto unwatch = qScopeGuard([&strays] { qApp->removeEventFilter(&strays); });
    _shell->resize(1500, 900);
    _shell->show();
    QVERIFY(QTest::qWaitForWindowExposed(_shell.get()));
    _shell->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_shell.get()));
    _shell->_setSection(ShellSection::settings);
    QTRY_VERIFY(screenRoot());
    auto *settings = qobject_cast<SettingsScreen *>(screenRoot());
    QVERIFY(settings);
    const auto focusedName = [] {
        for (QWidget *w = focus(); w; w = w->parentWidget()) {
            if (!w->objectName().isEmpty()) {
                return w->objectName();
            }
        }
        return QStringLiteral("none");
    };
    const auto pressOn = [&](const QString &name) {
        QWidget *w = nullptr;
        if (!QTest::qWaitFor([&] { return (w = visibleNamed(screenRoot(), name)) && settled(); })) {
            return false;
        }
        w = visibleNamed(screenRoot(), name);
        w->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w, Qt::Key_Space);
        return true;
    };
    if (action == QLatin1String("reply")) {
        settings->_openSubpage(Subpage::support);
        QVERIFY(pressOn(QStringLiteral("support-ticket-2")));
        QWidget *field = nullptr;
        QTRY_VERIFY((field = visibleNamed(screenRoot(), returnsTo)) && settled());
        qobject_cast<TextField *>(visibleNamed(screenRoot(), returnsTo))->focusEditor();
        QVERIFY2(focusedName() == returnsTo, qPrintable(focusedName() + QLatin1Char(' ') +
                                                        strays.shown.join(QLatin1Char(','))));
        QTest::keyClicks(focus(), QStringLiteral("The VAT number is DE123456789."));
        QVERIFY(tabTo(QStringLiteral("support-reply-send")));
        QTest::keyClick(focus(), Qt::Key_Space);
        QTRY_COMPARE(_fx->server.requestsTo("POST", "/api/support/tickets/2/messages").size(), 1);
    } else if (action == QLatin1String("preview")) {
        settings->_openSubpage(Subpage::profile);
        QVERIFY(pressOn(returnsTo));
        QWidget *row = visibleNamed(screenRoot(), returnsTo);
        QTRY_VERIFY(topEntry() && topEntry()->isOpen());
        QTRY_VERIFY(settled());
        // A review arrives while the preview is open: the rows under it are built again.
        QPointer<QWidget> previewed = row;
        for (boost::json::value &u : _fx->server.collection("users")) {
            boost::json::value *company = u.as_object().if_contains("company");
            boost::json::value *docs = company && company->is_object()
                                           ? company->as_object().if_contains("documents")
                                           : nullptr;
            if (!docs || !docs->is_array()) {
                continue;
            }
            for (boost::json::value &d : docs->as_array()) {
                if (d.as_object().at("id").to_number<qint64>() == 9004) {
                    d.as_object()["status"] = "approved";
                }
            }
        }
        TestSupport::await(_fx->state->refreshAll());
        QTRY_VERIFY(!previewed);
        // Closed with its own close button, reached with the keys.
        QVERIFY2(tabTo(QStringLiteral("sheetCloseButton")), qPrintable(focusedName()));
        QTest::keyClick(focus(), Qt::Key_Space);
        QTRY_VERIFY(!topEntry());
    } else {
        settings->_openSection(Section::account);
        QVERIFY(pressOn(returnsTo));
        QTRY_VERIFY(topEntry() && topEntry()->content()->objectName() == "password-dialog");
        QTRY_VERIFY(settled());
        for (const char *name : {"password-current", "password-new", "password-confirm"}) {
            for (int i = 0; i < 12 && focusedName() != QLatin1String(name); ++i) {
                QTest::keyClick(focus(), Qt::Key_Tab);
            }
            QCOMPARE(focusedName(), QString::fromLatin1(name));
            QTest::keyClicks(focus(), name == QByteArray("password-current")
                                          ? QStringLiteral("demo-password")
                                          : QStringLiteral("new-secret-2026"));
        }
        QTest::keyClick(focus(), Qt::Key_Return);
        QTRY_COMPARE(_fx->server.requestsTo("PUT", "/api/account/password").size(), 1);
        QTRY_VERIFY(!topEntry() || topEntry()->content()->objectName() != "password-dialog");
    }
    QTRY_VERIFY(settled());
    QTRY_VERIFY2(focusedName() == returnsTo, qPrintable(focusedName() + QLatin1Char(' ') +
                                                        strays.shown.join(QLatin1Char(','))));
    QVERIFY(focus()->isVisible());
    QVERIFY(!inRail(focus()));
}

VARNEL_TEST_MAIN(TstKeyboardFocusReturn)

} // namespace tst_keyboard_focus_return

#include "tst_keyboard_focus_return.moc"
