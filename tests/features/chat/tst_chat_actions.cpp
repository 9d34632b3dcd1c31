// The chat and message actions of the chat screen against the in-process stand-in with
// the demo chats, signed in as Arben Krasniqi: the report, block, clear and delete dialogs
// and what they send (nothing when cancelled), the marks a clear drops, the message menu's
// actions, the note and delete dialogs, the selection's copy, star and delete, and the
// screenshots of every dialog.

#include "base/clock.h"
#include "core/app_state_fixture.h"
#include "features/chat/chat_actions.h"
#include "features/chat/chat_screen.h"
#include "features/chat/conversation_bars.h"
#include "features/chat/conversation_list.h"
#include "features/chat/conversation_pane.h"
#include "features/chat/conversation_tile.h"
#include "features/chat/message_bubble.h"
#include "features/chat/message_composer.h"
#include "features/chat/message_list.h"
#include "l10n/localization_scope.h"
#include "ui/button.h"
#include "ui/dialog_card.h"
#include "ui/dropdown_field.h"
#include "ui/icon_button.h"
#include "ui/overlay_host.h"
#include "ui/popup_menu.h"
#include "ui/snack_bar.h"
#include "ui/text_field.h"
#include "ui/text_label.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QTextEdit>

namespace tst_chat_actions {

using namespace StoreTest;

namespace {

// The signed-in user of these tests. The ids decide what the message menu and the delete dialog
// offer: 9102 is this user's own message, while 9103 is someone else's and cannot be deleted for
// everyone.
constexpr qint64 kArben = 1;
// Chat 404 with Dragan Petrović (user 31) of Balkan Cargo: messages 9101 to 9105, of
// which 9102 is Arben's.
constexpr qint64 kChat = 404;
// The other member of chat 404, so the expected reported_user_id of a report, whether it comes
// from the tile or from a message. The block request also goes to this user's id, not to the
// chat's.
constexpr qint64 kDragan = 31;

// One window with a ChatScreen in it, and helpers that act on it as a user would. The helpers that
// check something return void, because QVERIFY expands to a plain return. Tests declare the
// Fixture before the Screen, so the state and server outlive the widgets that use them.
struct Screen
{
    // Borrowed, not owned: the Fixture passed in must live longer than this struct.
    Fixture &f;
    // Fixed at 08:00 UTC on 15 December 2026, which is 09:00 in Berlin (winter time, UTC+1). No
    // test here moves it, so what the screen shows of the time does not depend on the day or the
    // machine of the run.
    ManualClock clock{QDateTime(QDate(2026, 12, 15), QTime(8, 0), QTimeZone::utc()),
                      QTimeZone("Europe/Berlin")};
    ManualKitClock kitClock;
    // Declared after both clocks. Members are destroyed in reverse order, so the window goes
    // before the clocks that the screen was given pointers to.
    QWidget window;
    ChatScreen *screen;

    // With open set, chat 404 is selected and loaded and the request log starts empty. With open
    // false no chat is selected and the log is not cleared, which suits tests that work from a
    // conversation tile and count one specific path.
    explicit Screen(Fixture &fixture, bool open = true) : f(fixture)
    {
        window.resize(1500, 900);
        screen = new ChatScreen(*f.state, {}, false, &clock, &window);
        screen->setKitClock(&kitClock);
        screen->resize(1500, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (open) {
            f.state->selectChat(kChat);
            // 9105 is the last of the chat's demo messages, so its bubble shows that the messages
            // have arrived and been laid out.
            QTRY_VERIFY(bubble(9105));
            // Opening marks the chat read; what the actions send comes after that.
            QTRY_COMPARE(f.count("POST", "/chats/404/read"), 1);
            settle(f);
            // Cleared after settling. A request of the opening that was logged later would end up
            // in the exact request lists that tests compare.
            f.clearLogs();
        }
    }
    ConversationPane *pane() const { return screen->conversationPane(); }
    // Null when the message has no bubble at the moment. Tests use that both to wait for a message
    // to appear and to see that a deleted one is gone.
    MessageBubble *bubble(qint64 id) const { return pane()->messageList()->bubbleFor(id); }
    // A reference, not a snapshot. Tests that compare before and after copy it first into a
    // ChatMarks of their own.
    const ChatMarks &marks() const { return screen->marks()->marks(); }
    // Gives an empty string when no snack bar is up. A null and an empty QString compare equal, so
    // comparing with QString() checks that nothing is announced.
    QString snack() const
    {
        SnackBar *bar = OverlayHost::of(screen)->currentSnackBar();
        return bar ? bar->text() : QString();
    }
    // Opening menus one after another can leave several of the same name under the window, so the
    // last one found is taken as the one just opened. Null if there is none.
    PopupMenu *lastMenu(const QString &name) const
    {
        const QList<PopupMenu *> menus = window.findChildren<PopupMenu *>(name);
        return menus.isEmpty() ? nullptr : menus.last();
    }
    // Chooses an entry of a message's menu, as the user does.
    void messageAction(qint64 id, const QString &action)
    {
        // The message must already be on screen, as the menu is opened from its bubble. Tests that
        // have just sent a message therefore wait for its bubble first.
        QVERIFY(bubble(id));
        QTest::mouseClick(bubble(id)->actionsButton(), Qt::LeftButton);
        PopupMenu *menu = lastMenu(QStringLiteral("message-actions-menu"));
        QVERIFY(menu);
        // The action is the entry's id, such as "star" or "delete", not its label, so this works
        // in any interface language.
        QVERIFY(menu->trigger(action));
    }
    // Chooses an entry of a tile's chat actions menu.
    void chatAction(qint64 chatId, const QString &value)
    {
        // Works from the list of conversations, so the chat acted on need not be the open one. The
        // tile has to be in the wide list, which the 1500 pixel window shows.
        ConversationTile *tile = screen->wideList()->tileFor(chatId);
        QVERIFY(tile);
        PopupMenu *menu = tile->actionsMenu()->openMenu();
        QVERIFY(menu->trigger(value));
    }
    // Searches the whole window and gives null once the dialog has been destroyed. Tests wait for
    // both states with QTRY, since a dialog need not appear or disappear within the call that
    // causes it.
    DialogCard *dialog(const QString &name) const { return window.findChild<DialogCard *>(name); }
    // Finds the button by name anywhere in the window. It must be enabled, because a widget that
    // is off ignores the click and the test would fail later for a less obvious reason.
    void press(const QString &buttonName)
    {
        auto *button = window.findChild<Button *>(buttonName);
        QVERIFY2(button, qPrintable(buttonName));
        QVERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Closes the topmost overlay without pressing any of its buttons, and requires that it agrees
    // to close. A dialog with typed text refuses, so dialogsKeepWhatWasTyped calls dismiss itself
    // and looks at the result.
    void dismissTop()
    {
        OverlayEntry *top = OverlayHost::of(screen)->topEntry();
        QVERIFY(top);
        QVERIFY(top->dismiss());
    }
    // Looks only inside the selection toolbar, so a button of the same name elsewhere in the
    // window cannot be hit.
    void toolbar(const char *name)
    {
        auto *b = pane()->selectionToolbar()->findChild<IconButton *>(QLatin1String(name));
        QVERIFY(b);
        QTest::mouseClick(b, Qt::LeftButton);
    }
};

// Call this before building a Screen. The demo chats are merged into the server first and the
// sign-in follows, so the signed-in state can load them.
void startDemo(Fixture &f)
{
    f.server.mergeSeed(QStringLiteral("demo_chats"));
    f.startSignedIn(kArben);
}

// Lists the logged requests in the order they came, as "METHOD /path", keeping those that start
// with one of the kinds. A kind may be just a method. The kinds should not overlap, because a line
// that matches two of them is added twice.
QStringList requestLines(const Fixture &f, const QStringList &kinds)
{
    QStringList out;
    for (const DevRequest &r : f.server.requests()) {
        // Drops the four characters of "/api": a DELETE of "/api/messages/9102" becomes "DELETE
        // /messages/9102", the form used in the expected lists.
        const QString line = r.method + QLatin1Char(' ') + r.path.mid(4);
        for (const QString &kind : kinds) {
            if (line.startsWith(kind)) {
                out.append(line);
            }
        }
    }
    return out;
}

} // namespace

// Every test builds its own Fixture, runs startDemo and then creates a Screen, so chats, marks and
// request logs do not carry over between tests. What is shared by the whole process is put back by
// init. A slot ending in _data fills the table for the test of the same name, which Qt Test runs
// once for each row.
class TstChatActions : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test and each data row. Theme, language and clipboard belong
    // to the process, and the screenshots rows leave them dark or Albanian, while other tests
    // compare English texts.
    void init()
    {
        Theme::instance().setBrightness(Brightness::light, false);
        LocalizationScope::instance().setLanguage(QStringLiteral("en"));
        // The report row of messageActions expects an empty clipboard, which would fail with text
        // left there by an earlier copy.
        QGuiApplication::clipboard()->clear();
    }

    void reportDialog_data()
    {
        QTest::addColumn<QString>("reason");  // chosen in the drop-down; empty: untouched
        QTest::addColumn<QString>("details"); // typed
        QTest::addColumn<QString>("close");   // "submit", "cancel" or "dismiss"
        QTest::addColumn<QString>("sentReason");
        QTest::addColumn<QString>("sentDetails");
        // Submitting without touching anything is allowed: the preselected reason goes out with
        // empty details.
        QTest::newRow("untouched") << QString() << QString() << "submit"
                                   << "Fake load or scam" << QString();
        // The details are sent without the spaces and the line break around them; the spaces
        // between the words stay.
        QTest::newRow("chosen and typed") << "Suspicious company"
                                          << "  Asked for payment in advance. \n"
                                          << "submit"
                                          << "Suspicious company"
                                          << "Asked for payment in advance.";
        // A reason and details are filled in before cancelling, so the row shows that choices
        // already made are dropped, not just that an empty dialog sends nothing.
        QTest::newRow("cancelled") << "Other"
                                   << "x"
                                   << "cancel" << QString() << QString();
        // Left untouched on purpose: with details typed the dialog would refuse to be dismissed.
        QTest::newRow("dismissed") << QString() << QString() << "dismiss" << QString() << QString();
    }
    // Opens the dialog from the tile with no chat selected, so the reported user and chat have to
    // come from the tile's conversation.
    void reportDialog()
    {
        QFETCH(QString, reason);
        QFETCH(QString, details);
        QFETCH(QString, close);
        QFETCH(QString, sentReason);
        QFETCH(QString, sentDetails);
        Fixture f;
        startDemo(f);
        Screen s(f, false);
        s.chatAction(kChat, QStringLiteral("report"));
        DialogCard *dialog = nullptr;
        QTRY_VERIFY((dialog = s.dialog(QStringLiteral("report-dialog"))));
        QCOMPARE(dialog->findChild<QWidget *>(QStringLiteral("dialogTitle"))
                     ->property("text")
                     .toString(),
                 QStringLiteral("Report Dragan Petrović"));
        auto *field = dialog->findChild<DropdownField *>(QStringLiteral("report-reason"));
        QCOMPARE(field->value(), QStringLiteral("Fake load or scam"));
        QStringList offered;
        for (const DropdownField::Option &o : field->options()) {
            offered << o.label;
        }
        // The comparison includes the order, so the drop-down must list the reasons just as
        // reportReasons gives them.
        QCOMPARE(offered, ChatActions::reportReasons());
        if (!reason.isEmpty()) {
            field->openMenu();
            QVERIFY(field->isMenuOpen());
            PopupMenu *menu = nullptr;
            for (PopupMenu *each : s.window.findChildren<PopupMenu *>()) {
                // The drop-down's menu is recognised by its content: the id of an entry is the
                // text of the reason itself, for example "Suspicious company". That is also the
                // value the field holds afterwards.
                if (std::any_of(each->items().begin(), each->items().end(),
                                [&](const PopupMenu::Item &item) { return item.id == reason; })) {
                    menu = each;
                }
            }
            QVERIFY(menu);
            QVERIFY(menu->trigger(reason));
            QCOMPARE(field->value(), reason);
        }
        dialog->findChild<TextField *>(QStringLiteral("report-details"))->setText(details);
        if (close == QLatin1String("submit")) {
            s.press(QStringLiteral("report-submit"));
            QTRY_COMPARE(f.count("POST", "/reports"), 1);
            const boost::json::object body = f.lastBody("POST", "/reports");
            // All four keys are expected, details too when nothing was typed. The untouched row
            // then reads details as a string, so it has to be an empty string and not null.
            QCOMPARE(Fixture::keys(body),
                     QStringList({"reported_user_id", "chat_room_id", "reason", "details"}));
            QCOMPARE(body.at("reported_user_id").as_int64(), kDragan);
            QCOMPARE(body.at("chat_room_id").as_int64(), kChat);
            QCOMPARE(Json::toQString(body.at("reason").as_string()), sentReason);
            QCOMPARE(Json::toQString(body.at("details").as_string()), sentDetails);
            QTRY_VERIFY(!s.dialog(QStringLiteral("report-dialog")));
            QTRY_COMPARE(s.snack(), QStringLiteral("Report submitted for admin review."));
        } else {
            if (close == QLatin1String("cancel")) {
                s.press(QStringLiteral("report-cancel"));
            } else {
                s.dismissTop();
            }
            QTRY_VERIFY(!s.dialog(QStringLiteral("report-dialog")));
            // Without waiting here, the count of zero could be taken before an unwanted request
            // had reached the server.
            settle(f);
            QCOMPARE(f.count("POST", "/reports"), 0);
            QCOMPARE(s.snack(), QString());
        }
    }

    // The submit button is off while its report is sent; a refused report leaves the dialog
    // open with its choices and no snack bar, and the user can send it again.
    void reportFailureKeepsTheDialog()
    {
        Fixture f;
        startDemo(f);
        Screen s(f, false);
        // Refuses one request only, so the second attempt further down gets the normal reply. The
        // delay of 150 ms keeps the first report under way long enough to see the button off and
        // to click it again.
        f.server.overrideRoute(QStringLiteral("POST"), QStringLiteral("/api/reports"),
                               delayed(DevReply::error(500, QStringLiteral("Server error")), 150),
                               1);
        s.chatAction(kChat, QStringLiteral("report"));
        DialogCard *dialog = nullptr;
        QTRY_VERIFY((dialog = s.dialog(QStringLiteral("report-dialog"))));
        dialog->findChild<TextField *>(QStringLiteral("report-details"))
            ->setText(QStringLiteral("spam"));
        auto *submit = dialog->findChild<Button *>(QStringLiteral("report-submit"));
        QTest::mouseClick(submit, Qt::LeftButton);
        QVERIFY(!submit->isEnabled());
        // This click lands while the first report is still being sent and must have no effect; the
        // count of 1 below confirms it.
        QTest::mouseClick(submit, Qt::LeftButton);
        // The button coming back on marks the arrival of the refusal, so the checks after it see
        // the dialog as the failure leaves it.
        QTRY_VERIFY(submit->isEnabled());
        QCOMPARE(f.count("POST", "/reports"), 1);
        QVERIFY(s.dialog(QStringLiteral("report-dialog")));
        QCOMPARE(dialog->findChild<TextField *>(QStringLiteral("report-details"))->text(),
                 QStringLiteral("spam"));
        QCOMPARE(s.snack(), QString());
        QTest::mouseClick(submit, Qt::LeftButton);
        // The log has not been cleared, so 2 is the refused report plus this one.
        QTRY_COMPARE(f.count("POST", "/reports"), 2);
        QTRY_VERIFY(!s.dialog(QStringLiteral("report-dialog")));
        QTRY_COMPARE(s.snack(), QStringLiteral("Report submitted for admin review."));
    }

    // What was typed in a dialog stays on a press outside; untouched, the press closes it.
    void dialogsKeepWhatWasTyped_data()
    {
        QTest::addColumn<QString>("dialogName");
        QTest::addColumn<QString>("fieldName");
        QTest::addColumn<bool>("typed");
        // Three dialogs, each typed in and untouched, give six rows, such as "report, typed" and
        // "note, untouched".
        for (const bool typed : {true, false}) {
            const char *how = typed ? "typed" : "untouched";
            QTest::addRow("report, %s", how) << "report-dialog"
                                             << "report-details" << typed;
            QTest::addRow("note, %s", how) << "note-dialog"
                                           << "note-field" << typed;
            QTest::addRow("edit, %s", how) << "edit-message-dialog"
                                           << "edit-message-field" << typed;
        }
    }
    void dialogsKeepWhatWasTyped()
    {
        QFETCH(QString, dialogName);
        QFETCH(QString, fieldName);
        QFETCH(bool, typed);
        Fixture f;
        startDemo(f);
        Screen s(f);
        if (dialogName == QLatin1String("report-dialog")) {
            s.chatAction(kChat, QStringLiteral("report"));
        } else if (dialogName == QLatin1String("note-dialog")) {
            s.messageAction(9103, QStringLiteral("note"));
        } else {
            // The edit case works on a message sent here. The server gives it its id, so the id is
            // read from the end of the open chat afterwards.
            TestSupport::await(f.state->sendMessage(kChat, QStringLiteral("Sent for editing")));
            const qint64 mine = f.state->activeChat()->messages.last().id;
            QTRY_VERIFY(s.bubble(mine));
            s.messageAction(mine, QStringLiteral("edit"));
        }
        DialogCard *dialog = nullptr;
        QTRY_VERIFY((dialog = s.dialog(dialogName)));
        auto *field = dialog->findChild<TextField *>(fieldName);
        QVERIFY(field);
        if (typed) {
            // Uses key events in the focused editor instead of setText, so that the text really is
            // typed.
            field->focusEditor();
            QTest::keyClicks(field->textEdit(), QStringLiteral(" with pallets"));
        }
        OverlayEntry *top = OverlayHost::of(s.screen)->topEntry();
        QVERIFY(top);
        // dismiss reports whether the entry agreed to close: false once something was typed, true
        // for an untouched dialog.
        QCOMPARE(top->dismiss(), !typed);
        if (typed) {
            // Lets queued events run first, so that a close put off until later would show up in
            // the next check.
            QCoreApplication::processEvents();
            QVERIFY(s.dialog(dialogName));
            // Looks for the typed part only, since the edit dialog already starts with the text of
            // the message.
            QVERIFY(field->text().contains(QStringLiteral(" with pallets")));
        } else {
            QTRY_VERIFY(!s.dialog(dialogName));
        }
    }

    // After "Reply" the composer has the focus: what is typed next is the reply.
    void replyFocusesTheComposer()
    {
        Fixture f;
        startDemo(f);
        Screen s(f);
        s.messageAction(9103, QStringLiteral("reply"));
        QTRY_VERIFY(s.pane()->composer()->replyPreview()->isVisible());
        QTRY_VERIFY(s.pane()->composer()->field()->textEdit()->hasFocus());
        // The keys go to whichever widget has the focus, not to the composer directly. The text
        // reaches the composer's field only if "Reply" really moved the focus there.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Yes"));
        QCOMPARE(s.pane()->composer()->field()->text(), QStringLiteral("Yes"));
    }

    // Deleted for everyone: the placeholder keeps its reactions, its react and actions
    // buttons and the whole menu; its delete offers only "Delete for me". A reply quoting it
    // shows "Deleted message" at once.
    void deletedForEveryonePlaceholder()
    {
        Fixture f;
        startDemo(f);
        Screen s(f);
        // Gives 9102 a reaction and a reply that quotes it, so there are chips to keep and a quote
        // to change once it is deleted.
        TestSupport::await(f.state->reactToMessage(9102, QStringLiteral("👍")));
        TestSupport::await(f.state->sendMessage(kChat, QStringLiteral("About that"), 9102));
        const qint64 reply = f.state->activeChat()->messages.last().id;
        QTRY_VERIFY(s.bubble(9102) && s.bubble(reply));
        const QStringList chips = s.bubble(9102)->content().reactions;
        QVERIFY(!chips.isEmpty());
        // A starting check: without it the later wait for "Deleted message" could pass on a quote
        // that read so all along.
        QVERIFY(s.bubble(reply)->content().quotePreview != QStringLiteral("Deleted message"));
        // The list reload after the send is over.
        QTRY_COMPARE(f.count("GET", "/chats"), 1);
        settle(f);
        // Starts the count of list loads at zero, so that the check after the deletion covers only
        // what the deletion itself causes.
        f.clearLogs();
        s.messageAction(9102, QStringLiteral("delete"));
        s.press(QStringLiteral("delete-for-everyone"));
        QTRY_COMPARE(f.count("DELETE", "/messages/9102/everyone"), 1);
        // The bubble has to stay, marked as deleted. Deleting for everyone replaces the message,
        // while "Delete for me" at the end of this test removes the bubble.
        QTRY_VERIFY(s.bubble(9102) && s.bubble(9102)->content().deleted);
        QTRY_COMPARE(s.bubble(reply)->content().quotePreview, QStringLiteral("Deleted message"));
        // Without a list reload.
        QCOMPARE(f.count("GET", "/chats"), 0);
        MessageBubble *placeholder = s.bubble(9102);
        QCOMPARE(placeholder->content().reactions, chips);
        QVERIFY(placeholder->actionsButton()->isVisible());
        QVERIFY(placeholder->reactButton()->isVisible());

        QTest::mouseClick(placeholder->actionsButton(), Qt::LeftButton);
        PopupMenu *menu = s.lastMenu(QStringLiteral("message-actions-menu"));
        QVERIFY(menu);
        QStringList entries;
        for (const PopupMenu::Item &item : menu->items()) {
            if (!item.divider) {
                // Entries that are off get " (off)" appended, so one list comparison covers ids,
                // order and state. Dividers are left out.
                entries.append(item.id + (item.enabled ? QString() : QStringLiteral(" (off)")));
            }
        }
        QCOMPARE(entries, (QStringList{"reply", "copy", "forward", "pin", "star", "edit (off)",
                                       "note", "select", "report (off)", "delete"}));
        QVERIFY(menu->trigger(QStringLiteral("delete")));
        DialogCard *dialog = nullptr;
        QTRY_VERIFY((dialog = s.dialog(QStringLiteral("delete-message-dialog"))));
        const QList<TextLabel *> labels = dialog->findChildren<TextLabel *>();
        QVERIFY(std::any_of(labels.begin(), labels.end(), [](TextLabel *label) {
            return label->fullText() ==
                   QStringLiteral("Deleted-message placeholders can only be removed for you.");
        }));
        QVERIFY(!dialog->findChild<Button *>(QStringLiteral("delete-for-everyone"))->isEnabled());
        s.press(QStringLiteral("delete-for-me"));
        // The log still holds the earlier DELETE of /messages/9102/everyone. The count of 1
        // therefore also depends on count matching the whole path and not just its beginning.
        QTRY_COMPARE(f.count("DELETE", "/messages/9102"), 1);
        QTRY_VERIFY(!s.bubble(9102));
        QCOMPARE(f.count("DELETE", "/messages/9102/everyone"), 1);
    }

    void blockDialog_data()
    {
        // Holds the name of the button to press; an empty string means the dialog is dismissed
        // without a button.
        QTest::addColumn<QString>("close");
        QTest::addColumn<int>("sent");
        QTest::newRow("blocked") << "block-dialog-confirm" << 1;
        QTest::newRow("cancelled") << "block-dialog-cancel" << 0;
        QTest::newRow("dismissed") << QString() << 0;
    }
    void blockDialog()
    {
        QFETCH(QString, close);
        QFETCH(int, sent);
        Fixture f;
        startDemo(f);
        Screen s(f, false);
        s.chatAction(kChat, QStringLiteral("block"));
        DialogCard *dialog = nullptr;
        QTRY_VERIFY((dialog = s.dialog(QStringLiteral("block-dialog"))));
        QCOMPARE(dialog->findChild<QWidget *>(QStringLiteral("dialogTitle"))
                     ->property("text")
                     .toString(),
                 QStringLiteral("Block Dragan Petrović?"));
        if (close.isEmpty()) {
            s.dismissTop();
        } else {
            s.press(close);
        }
        QTRY_VERIFY(!s.dialog(QStringLiteral("block-dialog")));
        if (sent) {
            // The request names the person (31), not the chat (404) whose tile was used.
            QTRY_COMPARE(f.count("POST", "/users/31/block"), 1);
            QTRY_COMPARE(s.snack(), QStringLiteral("User blocked."));
        } else {
            settle(f);
            QCOMPARE(f.count("POST", "/users/31/block"), 0);
            QCOMPARE(s.snack(), QString());
        }
    }

    // Clearing another chat from its tile leaves the open chat's marks; clearing the open
    // one drops them all; a refused clear changes nothing.
    void clearDropsOnlyThatChatsMarks()
    {
        Fixture f;
        startDemo(f);
        Screen s(f);
        // Sets one mark of each kind, on four different messages of the open chat, so that a clear
        // which missed one kind would be noticed.
        s.messageAction(9101, QStringLiteral("star"));
        s.messageAction(9104, QStringLiteral("reply"));
        s.messageAction(9105, QStringLiteral("pin"));
        s.messageAction(9103, QStringLiteral("select"));
        QCOMPARE(s.marks().starredIds, QSet<qint64>{9101});
        QVERIFY(s.pane()->pinnedBar()->isVisible());
        QCOMPARE(s.pane()->replyTarget()->id, 9104);
        QCOMPARE(s.pane()->selectedIds(), QSet<qint64>{9103});
        // A copy on purpose: marks() returns a reference, and comparing it with itself would prove
        // nothing.
        const ChatMarks before = s.marks();

        // Chat 405 is not the open one. Its clear is sent and confirmed while the marks of 404
        // must stay exactly as they were.
        s.chatAction(405, QStringLiteral("clear"));
        QTRY_VERIFY(s.dialog(QStringLiteral("clear-chat-dialog")));
        s.press(QStringLiteral("clear-chat-dialog-confirm"));
        QTRY_COMPARE(s.snack(), QStringLiteral("Chat cleared for you."));
        QCOMPARE(f.count("POST", "/chats/405/clear"), 1);
        QVERIFY(s.marks() == before);

        // Refuses just the next clear of 404, which leaves the same action free to succeed when it
        // is repeated below.
        f.server.overrideRoute(QStringLiteral("POST"), QStringLiteral("/api/chats/404/clear"),
                               DevReply::error(500, QStringLiteral("Server error")), 1);
        // The confirmation for chat 405 may still be showing. It has to go, or the check that the
        // refused clear announces nothing would find the old text.
        OverlayHost::of(s.screen)->clearSnackBars();
        s.chatAction(kChat, QStringLiteral("clear"));
        QTRY_VERIFY(s.dialog(QStringLiteral("clear-chat-dialog")));
        s.press(QStringLiteral("clear-chat-dialog-confirm"));
        QTRY_COMPARE(f.count("POST", "/chats/404/clear"), 1);
        settle(f);
        QVERIFY(s.marks() == before);
        QCOMPARE(s.snack(), QString());

        s.chatAction(kChat, QStringLiteral("clear"));
        QTRY_VERIFY(s.dialog(QStringLiteral("clear-chat-dialog")));
        s.press(QStringLiteral("clear-chat-dialog-confirm"));
        QTRY_COMPARE(s.snack(), QStringLiteral("Chat cleared for you."));
        // The marks of the screen and what the pane shows are checked separately, because the pane
        // displays its own view of them.
        QVERIFY(s.marks().isEmpty());
        QVERIFY(!s.pane()->pinnedBar()->isVisible());
        QVERIFY(!s.pane()->replyTarget());
        QVERIFY(s.pane()->starredIds().isEmpty());
        QVERIFY(s.pane()->selectedIds().isEmpty());
    }

    // Menu entries that go to the server without asking, and the copies.
    void messageActions_data()
    {
        QTest::addColumn<qint64>("message");
        QTest::addColumn<QString>("action");
        // An empty request means that nothing may be sent to the server at all.
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("snack");
        QTest::newRow("report") << qint64(9105) << "report"
                                << "POST /reports" << QString()
                                << "Message reported for admin review.";
        QTest::newRow("copy") << qint64(9104) << "copy" << QString()
                              << "What rate are you looking at?"
                              << "Message copied.";
        // Forwarding only copies the text; it differs from "copy" in the announcement.
        QTest::newRow("forward") << qint64(9104) << "forward" << QString()
                                 << "What rate are you looking at?"
                                 << "Message copied for forwarding.";
    }
    void messageActions()
    {
        QFETCH(qint64, message);
        QFETCH(QString, action);
        QFETCH(QString, request);
        QFETCH(QString, clipboard);
        QFETCH(QString, snack);
        Fixture f;
        startDemo(f);
        Screen s(f);
        s.messageAction(message, action);
        QTRY_COMPARE(s.snack(), snack);
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
        settle(f);
        // GET requests are left out, so ordinary loading cannot disturb the comparison, while any
        // other change sent by the action would.
        const QStringList sent = requestLines(f, {"POST", "PUT", "DELETE"});
        QCOMPARE(sent, request.isEmpty() ? QStringList() : QStringList{request});
        if (action == QLatin1String("report")) {
            const boost::json::object body = f.lastBody("POST", "/reports");
            QCOMPARE(body.at("reported_user_id").as_int64(), kDragan);
            QCOMPARE(body.at("chat_room_id").as_int64(), kChat);
            QCOMPARE(Json::toQString(body.at("reason").as_string()),
                     QStringLiteral("Abusive messages"));
            // The details are built from the message, "Message #" with its id and then its text,
            // so that the report points to the exact message without the user typing anything.
            QCOMPARE(Json::toQString(body.at("details").as_string()),
                     QStringLiteral("Message #9105: We could do 1,450 EUR all in."));
            // No dialog was asked for.
            QVERIFY(!s.window.findChild<DialogCard *>());
        }
    }

    // Stars, pins and replies are marks kept on this side: the test ends by checking that none of
    // them sent anything that changes the server.
    void marksFromTheMenu()
    {
        Fixture f;
        startDemo(f);
        Screen s(f);
        s.messageAction(9101, QStringLiteral("star"));
        s.messageAction(9103, QStringLiteral("star"));
        // Starring again takes the star away: the set goes from 9101 and 9103 to 9103 alone.
        s.messageAction(9101, QStringLiteral("star"));
        QCOMPARE(s.pane()->starredIds(), QSet<qint64>{9103});
        s.messageAction(9104, QStringLiteral("pin"));
        // A chat has one pinned message at most, so pinning 9105 replaces 9104.
        s.messageAction(9105, QStringLiteral("pin"));
        QCOMPARE(s.marks().pinnedMessage->id, 9105);
        QCOMPARE(s.pane()->pinnedMessage()->id, 9105);
        // The bar's unpin and the composer's cancelled reply reach the screen's marks.
        QTest::mouseClick(
            s.pane()->pinnedBar()->findChild<IconButton *>(QStringLiteral("pinned-message-unpin")),
            Qt::LeftButton);
        QVERIFY(!s.marks().pinnedMessage);
        s.messageAction(9104, QStringLiteral("reply"));
        QCOMPARE(s.pane()->replyTarget()->id, 9104);
        QVERIFY(s.pane()->composer()->replyPreview()->isVisible());
        // Emits the composer's signal directly in place of a click, so this covers the way from
        // the signal to the marks.
        emit s.pane()->composer()->cancelReplyRequested();
        QVERIFY(!s.marks().replyTo);
        settle(f);
        QCOMPARE(requestLines(f, {"POST", "PUT", "DELETE"}), QStringList());
    }

    void noteDialog_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("note"); // afterwards
        QTest::newRow("saved trimmed") << "  Call at 9  "
                                       << "note-save"
                                       << "Call at 9";
        // Three spaces trim to nothing, and saving an empty note removes the one that was there.
        QTest::newRow("emptied") << "   "
                                 << "note-save" << QString();
        QTest::newRow("cancelled") << "other"
                                   << "note-cancel"
                                   << "earlier";
    }
    void noteDialog()
    {
        QFETCH(QString, typed);
        QFETCH(QString, button);
        QFETCH(QString, note);
        Fixture f;
        startDemo(f);
        Screen s(f);
        // Puts a note in place without the dialog, so that the test can check that the dialog
        // starts with it and that cancelling keeps it.
        s.screen->marks()->edit(
            [](ChatMarks &m) { m.notes.insert(9103, QStringLiteral("earlier")); });
        s.messageAction(9103, QStringLiteral("note"));
        DialogCard *dialog = nullptr;
        QTRY_VERIFY((dialog = s.dialog(QStringLiteral("note-dialog"))));
        auto *field = dialog->findChild<TextField *>(QStringLiteral("note-field"));
        QCOMPARE(field->text(), QStringLiteral("earlier"));
        field->setText(typed);
        s.press(button);
        QTRY_VERIFY(!s.dialog(QStringLiteral("note-dialog")));
        QCOMPARE(s.marks().noteOf(9103), note);
        // The note has to reach the pane as well as the marks. For the emptied row value() finds
        // no entry and gives an empty string, which equals the expected one.
        QCOMPARE(s.pane()->notes().value(9103), note);
        settle(f);
        QCOMPARE(requestLines(f, {"POST", "PUT", "DELETE"}), QStringList());
    }

    void editMessage_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("sent");
        QTest::newRow("changed") << "  Loading between 08:00 and 10:00. " << true;
        // Trimmed, this is the text the message already has, so saving closes the dialog and sends
        // nothing.
        QTest::newRow("same text, other spaces") << "  Sent for editing  " << false;
        // A message cannot be edited to nothing: saving blank text closes the dialog without a
        // request.
        QTest::newRow("only spaces") << "   " << false;
    }
    void editMessage()
    {
        QFETCH(QString, typed);
        QFETCH(bool, sent);
        Fixture f;
        startDemo(f);
        Screen s(f);
        // A message just sent can still be edited.
        TestSupport::await(f.state->sendMessage(kChat, QStringLiteral("Sent for editing")));
        const ChatMessage mine = f.state->activeChat()->messages.last();
        QTRY_VERIFY(s.bubble(mine.id));
        // Drops the POST of the sending and what followed it, so that the log covers the edit
        // alone.
        f.clearLogs();
        s.messageAction(mine.id, QStringLiteral("edit"));
        DialogCard *dialog = nullptr;
        QTRY_VERIFY((dialog = s.dialog(QStringLiteral("edit-message-dialog"))));
        dialog->findChild<TextField *>(QStringLiteral("edit-message-field"))->setText(typed);
        s.press(QStringLiteral("edit-save"));
        QTRY_VERIFY(!s.dialog(QStringLiteral("edit-message-dialog")));
        const QString path = QStringLiteral("/messages/%1").arg(mine.id);
        if (sent) {
            QTRY_COMPARE(f.count("PUT", path), 1);
            QCOMPARE(Json::toQString(f.lastBody("PUT", path).at("body").as_string()),
                     typed.trimmed());
        } else {
            settle(f);
            QCOMPARE(f.count("PUT", path), 0);
        }
        // Editing confirms nothing.
        QCOMPARE(s.snack(), QString());
    }

    void deleteOneMessage_data()
    {
        QTest::addColumn<qint64>("message");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("request");
        // Follows who wrote the message: true for Arben's own 9102, false for 9103.
        QTest::addColumn<bool>("everyoneEnabled");
        QTest::newRow("own, for me") << qint64(9102) << "delete-for-me"
                                     << "DELETE /messages/9102" << true;
        QTest::newRow("own, for everyone") << qint64(9102) << "delete-for-everyone"
                                           << "DELETE /messages/9102/everyone" << true;
        QTest::newRow("other's, for me") << qint64(9103) << "delete-for-me"
                                         << "DELETE /messages/9103" << false;
        QTest::newRow("cancelled") << qint64(9102) << "delete-cancel" << QString() << true;
    }
    void deleteOneMessage()
    {
        QFETCH(qint64, message);
        QFETCH(QString, button);
        QFETCH(QString, request);
        QFETCH(bool, everyoneEnabled);
        Fixture f;
        startDemo(f);
        Screen s(f);
        // Puts every kind of mark on the one message, apart from the selection, so that the
        // deletion has something of each kind to drop. The note is inserted directly to avoid
        // going through its dialog.
        s.messageAction(message, QStringLiteral("star"));
        s.messageAction(message, QStringLiteral("pin"));
        s.messageAction(message, QStringLiteral("reply"));
        s.screen->marks()->edit([message](ChatMarks &m) { m.notes.insert(message, "n"); });
        const ChatMarks before = s.marks();
        s.messageAction(message, QStringLiteral("delete"));
        DialogCard *dialog = nullptr;
        QTRY_VERIFY((dialog = s.dialog(QStringLiteral("delete-message-dialog"))));
        QCOMPARE(dialog->findChild<Button *>(QStringLiteral("delete-for-everyone"))->isEnabled(),
                 everyoneEnabled);
        s.press(button);
        QTRY_VERIFY(!s.dialog(QStringLiteral("delete-message-dialog")));
        // The cancelled row ends here: no DELETE is sent and the marks equal the copy taken
        // before.
        if (request.isEmpty()) {
            settle(f);
            QCOMPARE(requestLines(f, {"DELETE"}), QStringList());
            QVERIFY(s.marks() == before);
            return;
        }
        // Compares the whole list, so choosing one way of deleting must not also send the request
        // of the other.
        QTRY_COMPARE(requestLines(f, {"DELETE"}), QStringList{request});
        // Both choices drop every mark of the message.
        QTRY_VERIFY(!s.marks().starredIds.contains(message));
        QVERIFY(!s.marks().notes.contains(message));
        QVERIFY(!s.marks().pinnedMessage);
        QVERIFY(!s.marks().replyTo);
        QVERIFY(!s.pane()->pinnedBar()->isVisible());
    }

    void copyAndStarTheSelection()
    {
        Fixture f;
        startDemo(f);
        Screen s(f);
        // Chosen newest first; copied oldest first.
        s.messageAction(9105, QStringLiteral("select"));
        s.messageAction(9101, QStringLiteral("select"));
        s.messageAction(9103, QStringLiteral("select"));
        QVERIFY(s.pane()->selectionToolbar()->isVisible());
        QCOMPARE(s.pane()->selectionToolbar()->countText(), QStringLiteral("3 selected"));
        s.toolbar("selection-copy");
        // One line for each message is expected. This holds because the three demo messages have
        // no line breaks in their texts.
        const QStringList lines = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3);
        const ChatRoom room = *f.state->activeChat();
        // Takes the expected text from the loaded chat instead of repeating it here. An id that is
        // not in the chat gives an empty string, which then fails the comparison.
        auto preview = [&room](qint64 id) {
            for (const ChatMessage &m : room.messages) {
                if (m.id == id) {
                    return m.body->trimmed();
                }
            }
            return QString();
        };
        QCOMPARE(lines, QStringList({preview(9101), preview(9103), preview(9105)}));
        QCOMPARE(s.snack(), QStringLiteral("Message copied."));
        // Copying ends the selection, so the next part of the test starts with nothing selected.
        QVERIFY(s.marks().selectedIds.isEmpty());
        QVERIFY(s.pane()->composer());

        // Starring a selection with one already starred leaves all of them starred.
        s.messageAction(9102, QStringLiteral("star"));
        s.messageAction(9102, QStringLiteral("select"));
        s.messageAction(9104, QStringLiteral("select"));
        // 9102 already has a star and 9104 has none. Switching each one over would leave only 9104
        // starred; the expected result is both.
        s.toolbar("selection-star");
        QCOMPARE(s.marks().starredIds, (QSet<qint64>{9102, 9104}));
        QVERIFY(s.marks().selectedIds.isEmpty());
        s.messageAction(9101, QStringLiteral("select"));
        s.toolbar("selection-cancel");
        QVERIFY(s.marks().selectedIds.isEmpty());
        settle(f);
        QCOMPARE(requestLines(f, {"POST", "PUT", "DELETE"}), QStringList());
    }

    void deleteTheSelection_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("failing"); // path that is refused, or empty
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<bool>("selectionKept");
        QTest::addColumn<bool>("marksKept"); // stars and notes
        // The messages are selected as 9105, 9101, 9103, yet the requests follow the order of the
        // chat.
        QTest::newRow("for me") << "delete-for-me" << QString()
                                << QStringList({"DELETE /messages/9101", "DELETE /messages/9103",
                                                "DELETE /messages/9105"})
                                << false << false;
        // 9101 is deleted, 9103 is refused and 9105 is never asked for. The selection and all
        // stars and notes stay, even the star of 9101, so the marks are dropped only when the
        // whole run succeeds.
        QTest::newRow("stops at the first failure")
            << "delete-for-me"
            << "/api/messages/9103"
            << QStringList({"DELETE /messages/9101", "DELETE /messages/9103"}) << true << true;
        QTest::newRow("cancelled") << "delete-cancel" << QString() << QStringList() << true << true;
    }
    void deleteTheSelection()
    {
        QFETCH(QString, button);
        QFETCH(QString, failing);
        QFETCH(QStringList, requests);
        QFETCH(bool, selectionKept);
        QFETCH(bool, marksKept);
        Fixture f;
        startDemo(f);
        Screen s(f);
        // Selects and stars each message, so the number of stars left shows how the marks fared: 3
        // when they are kept, 0 when they are dropped.
        for (qint64 id : {9105, 9101, 9103}) {
            s.messageAction(id, QStringLiteral("select"));
            s.messageAction(id, QStringLiteral("star"));
        }
        s.screen->marks()->edit([](ChatMarks &m) { m.notes.insert(9103, "n"); });
        if (!failing.isEmpty()) {
            f.server.overrideRoute(QStringLiteral("DELETE"), failing,
                                   DevReply::error(500, QStringLiteral("Server error")), 1);
        }
        s.toolbar("selection-delete");
        DialogCard *dialog = nullptr;
        QTRY_VERIFY((dialog = s.dialog(QStringLiteral("delete-message-dialog"))));
        // Two of the three are other people's: only for me.
        QVERIFY(!dialog->findChild<Button *>(QStringLiteral("delete-for-everyone"))->isEnabled());
        s.press(button);
        QTRY_VERIFY(!s.dialog(QStringLiteral("delete-message-dialog")));
        // Waits until the expected requests are there. The same comparison after settling catches
        // one sent too many, such as a DELETE of 9105 after the failure.
        QTRY_COMPARE(requestLines(f, {"DELETE"}), requests);
        settle(f);
        QCOMPARE(requestLines(f, {"DELETE"}), requests);
        QCOMPARE(s.marks().selectedIds.isEmpty(), !selectionKept);
        QCOMPARE(s.marks().starredIds.size(), marksKept ? 3 : 0);
        QCOMPARE(s.marks().notes.contains(9103), marksKept);
    }

    // For everyone, the placeholders keep their stars and notes; the selection goes.
    void deleteOwnSelectionForEveryone()
    {
        Fixture f;
        startDemo(f);
        Screen s(f);
        TestSupport::await(f.state->sendMessage(kChat, QStringLiteral("First")));
        TestSupport::await(f.state->sendMessage(kChat, QStringLiteral("Second")));
        const ChatMessages messages = f.state->activeChat()->messages;
        // The server gives the ids, so they are read from the end of the chat: a is "First" and b
        // is "Second".
        const qint64 a = messages.at(messages.size() - 2).id;
        const qint64 b = messages.last().id;
        QTRY_VERIFY(s.bubble(b) && s.bubble(a));
        f.clearLogs();
        // Selected newest first, while the requests below are expected oldest first.
        for (qint64 id : {b, a}) {
            s.messageAction(id, QStringLiteral("select"));
            s.messageAction(id, QStringLiteral("star"));
        }
        s.toolbar("selection-delete");
        QTRY_VERIFY(s.dialog(QStringLiteral("delete-message-dialog")));
        s.press(QStringLiteral("delete-for-everyone"));
        QTRY_COMPARE(requestLines(f, {"DELETE"}),
                     QStringList({QStringLiteral("DELETE /messages/%1/everyone").arg(a),
                                  QStringLiteral("DELETE /messages/%1/everyone").arg(b)}));
        QTRY_VERIFY(s.marks().selectedIds.isEmpty());
        // Differs from deleteOneMessage, where deleting a single message for everyone takes its
        // star away too.
        QCOMPARE(s.marks().starredIds, (QSet<qint64>{a, b}));
    }

    void selectionIsClearedOnAChatSwitch()
    {
        Fixture f;
        startDemo(f);
        Screen s(f);
        s.messageAction(9103, QStringLiteral("select"));
        s.messageAction(9103, QStringLiteral("star"));
        s.messageAction(9104, QStringLiteral("reply"));
        QVERIFY(s.pane()->selectionToolbar()->isVisible());
        // Switches through the state and not by a click on a tile, so the screen has to react to
        // the change of the open chat itself.
        f.state->selectChat(405);
        QTRY_VERIFY(s.marks().selectedIds.isEmpty());
        QVERIFY(!s.marks().replyTo);
        QVERIFY(s.pane()->selectedIds().isEmpty());
        QVERIFY(!s.pane()->selectionToolbar()->isVisible());
        // Back in the first chat: the star is still there, the selection is not.
        f.state->selectChat(kChat);
        QTRY_VERIFY(s.bubble(9103));
        // Stars belong to a chat and come back with it. The selection and the started reply end
        // with the switch.
        QCOMPARE(s.pane()->starredIds(), QSet<qint64>{9103});
        QVERIFY(s.pane()->selectedIds().isEmpty());
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        QTest::newRow("light") << false << "en";
        QTest::newRow("dark") << true << "en";
        QTest::newRow("light-sq") << false << "sq";
    }
    void screenshots()
    {
        QFETCH(bool, dark);
        QFETCH(QString, language);
        Fixture f;
        startDemo(f);
        // Set after init has put back the light theme and English, and before the Screen is built,
        // so its widgets are created with the look and language of the row.
        Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
        LocalizationScope::instance().setLanguage(language);
        Screen s(f);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        // Waits for a dialog, takes the picture and cancels it. Cancelling leaves the demo data
        // unchanged and makes sure the next dialog is not drawn on top of this one. The checks
        // need the lambda to return nothing.
        const auto shot = [&](const QString &dialogName, const QString &file,
                              const QString &cancel) {
            QTRY_VERIFY(s.dialog(dialogName));
            // The row's name is part of the file name, as in "chat_action_report_light-sq.png", so
            // the rows do not overwrite each other's pictures.
            VARNEL_SCREENSHOT(s.window, QStringLiteral("chat_action_%1_%2.png").arg(file, tag));
            s.press(cancel);
            QTRY_VERIFY(!s.dialog(dialogName));
        };
        s.chatAction(kChat, QStringLiteral("report"));
        shot(QStringLiteral("report-dialog"), QStringLiteral("report"),
             QStringLiteral("report-cancel"));
        s.chatAction(kChat, QStringLiteral("block"));
        shot(QStringLiteral("block-dialog"), QStringLiteral("block"),
             QStringLiteral("block-dialog-cancel"));
        s.chatAction(kChat, QStringLiteral("clear"));
        shot(QStringLiteral("clear-chat-dialog"), QStringLiteral("clear"),
             QStringLiteral("clear-chat-dialog-cancel"));
        // Only the look of the dialog for deleting a whole chat is covered here: it is opened and
        // cancelled, and no test in this class confirms it.
        s.chatAction(kChat, QStringLiteral("delete"));
        shot(QStringLiteral("delete-chat-dialog"), QStringLiteral("delete_chat"),
             QStringLiteral("delete-chat-dialog-cancel"));
        // Uses Arben's own message, so the picture shows the dialog with "delete for everyone"
        // enabled.
        s.messageAction(9102, QStringLiteral("delete"));
        shot(QStringLiteral("delete-message-dialog"), QStringLiteral("delete_message"),
             QStringLiteral("delete-cancel"));
        s.messageAction(9103, QStringLiteral("note"));
        shot(QStringLiteral("note-dialog"), QStringLiteral("note"), QStringLiteral("note-cancel"));
    }
};

VARNEL_TEST_MAIN(TstChatActions)

} // namespace tst_chat_actions

#include "tst_chat_actions.moc"
