// The open conversation against the in-process stand-in with the demo chats and the long
// conversation with real files, signed in as Arben Krasniqi: the list opens at the newest
// message with few live bubbles, the search, the bubbles' buttons and menu, the reaction
// picker, the attachment preview (PDF, picture, other) and download, the token kept from a
// foreign attachment host, the selection toolbar in the composer's place, and the
// screenshots.

#include "base/clock.h"
#include "core/app_state_fixture.h"
#include "devserver/message_seed.h"
#include "features/chat/attachment_view.h"
#include "features/chat/chat_helpers.h"
#include "features/chat/chat_screen.h"
#include "features/chat/conversation_bars.h"
#include "features/chat/conversation_pane.h"
#include "features/chat/message_bubble.h"
#include "features/chat/message_composer.h"
#include "features/chat/message_list.h"
#include "l10n/localization_scope.h"
#include "platform/file_dialogs.h"
#include "shared/preview_sheet.h"
#include "support/animations.h"
#include "ui/button.h"
#include "ui/checkbox.h"
#include "ui/icon_button.h"
#include "ui/image_viewer.h"
#include "ui/overlay_host.h"
#include "ui/pdf_viewer.h"
#include "ui/popup_menu.h"
#include "ui/snack_bar.h"
#include "ui/text_field.h"

#include <QLineEdit>
#include <QTextEdit>

namespace tst_conversation_pane {

using namespace StoreTest;

namespace {

// The user id init signs in with. deliverIncoming also uses it to tell the other participant from
// the signed-in one.
constexpr qint64 kArben = 1;
// The id under which the history chat is looked up. It has to equal the one
// MessageSeed::addHistoryChat puts on the server, or roomOf ends the run.
constexpr qint64 kHistory = 480;

// Returns a reference to the chat inside the state, not a copy. Tests that change the chat
// therefore copy the id, count or message they need before the change.
const ChatRoom &roomOf(const AppState &state, qint64 id)
{
    for (const ChatRoom &room : state.chats()) {
        if (room.id == id) {
            return room;
        }
    }
    // qFatal ends the process, so no return value is needed after it, and a wrong seed stops the
    // run here rather than in a later, less clear comparison.
    qFatal("chat %lld is missing", qint64(id));
}

// The message of the chat whose attachment has this name.
ChatMessage withAttachment(const AppState &state, const QString &name)
{
    // The first message with the name wins. It is returned by value, so tokenOnlyForTheApiHost can
    // rewrite its attachmentUrl without touching the state.
    for (const ChatMessage &m : roomOf(state, kHistory).messages) {
        if (m.attachmentName == name) {
            return m;
        }
    }
    qFatal("no attachment %s", qPrintable(name));
}

// A message of the other participant arriving in the chat.
void deliverIncoming(Fixture &f, qint64 id, const char *body)
{
    // Builds a message.sent event and hands it to the fixture's realtime channel, so no request to
    // the server is involved. The caller picks the id, which must not be in the chat yet.
    const ChatRoom &room = roomOf(*f.state, kHistory);
    qint64 other = 0;
    // There is no break, so with several other participants the last one becomes the sender. With
    // none, the sender id stays 0.
    for (const UserProfile &u : room.participants) {
        if (u.id != kArben) {
            other = u.id;
        }
    }
    boost::json::object sender{{"id", other}, {"name", "Anna Kowalska"}};
    // The fixed time is one hour after the 08:00 UTC that Pane's clock shows.
    boost::json::object m{{"id", id},         {"chat_room_id", kHistory},
                          {"sender", sender}, {"message_type", "text"},
                          {"body", body},     {"created_at", "2026-12-15T09:00:00Z"}};
    f.realtime.deliver(QStringLiteral("message.sent"), boost::json::object{{"message", m}});
}

// The conversation pane alone in a window, with a manual clock and in-memory file dialogs in place
// of the real ones. It keeps only a reference to the fixture, so the fixture must outlive it;
// cleanup runs after a test's locals are gone, which ensures that.
struct Pane
{
    Fixture &f;
    // 08:00 UTC in December is 09:00 in Berlin. Both the time and the zone are fixed, so nothing
    // the pane derives from them depends on the machine.
    ManualClock clock{QDateTime(QDate(2026, 12, 15), QTime(8, 0), QTimeZone::utc()),
                      QTimeZone("Europe/Berlin")};
    ManualKitClock kitClock;
    MemoryFileDialogs dialogs;
    // Declared after the clocks and the dialogs because members are destroyed in reverse order:
    // the window goes first and takes its child pane along while the objects the pane was given
    // still exist.
    QWidget window;
    // Owned by the window as its Qt parent, so it is never deleted here.
    ConversationPane *pane;

    explicit Pane(Fixture &fixture, QSize size = {1000, 900}) : f(fixture)
    {
        window.resize(size);
        // The chat is selected before the pane is built, so the pane finds it open from the start.
        // The screenshots test takes the other order and has to wait for the pane to show the
        // chat.
        f.state->selectChat(kHistory);
        pane = new ConversationPane(*f.state, dialogs, clock, &window);
        pane->setKitClock(&kitClock);
        pane->setGeometry(QRect(QPoint(0, 0), size));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
    }
    MessageList *list() const { return pane->messageList(); }
    // Null while the message has no live row widget, for example when it is scrolled out of view.
    // Tests therefore wait for a bubble or scroll to it before they use it.
    MessageBubble *bubble(qint64 id) const { return list()->bubbleFor(id); }
    // Null when no snack bar is showing, which is how the cancelled download is checked.
    SnackBar *snack() const { return OverlayHost::of(pane)->currentSnackBar(); }
    template <class T> T *inSheet(const char *name) const
    {
        return window.findChild<T *>(QLatin1String(name));
    }
};

} // namespace

// Qt Test runs init and cleanup around each test function and each of its data rows, so every case
// starts with its own server and state. The theme and the language are application-wide and are
// not part of the fixture; a test that changes them sets them back.
class TestConversationPane : public QObject
{
    Q_OBJECT

    std::unique_ptr<Fixture> f;

private slots:
    // The seeds go into the server before signing in, because the tests select and read the
    // history chat right after it without waiting for another load.
    void init()
    {
        f = std::make_unique<Fixture>();
        f->server.mergeSeed(QStringLiteral("demo_chats"));
        MessageSeed::addHistoryChat(f->server.data());
        f->startSignedIn(kArben);
    }
    void cleanup() { f.reset(); }

    void opensAtTheNewestWithFewBubbles()
    {
        Pane p(*f);
        const ChatRoom &room = roomOf(*f->state, kHistory);
        VirtualList *rows = p.list()->list();
        // One row per message: the list adds no rows of its own, so row counts and message counts
        // can be compared directly.
        QCOMPARE(rows->rowCount(), room.messages.size());
        // The list reaches its end through the event loop, as rows are measured, hence the
        // retrying check.
        QTRY_VERIFY(rows->isAtBottom());
        QCOMPARE(rows->lastVisibleRow(), rows->rowCount() - 1);
        QVERIFY(p.bubble(room.messages.last().id));
        // Rows outside the view must not keep widgets. The limit of 40 is loose on purpose for the
        // exact number in view, but a list that made a widget for each message of a long chat
        // would exceed it.
        QVERIFY2(rows->liveRowWidgetCount() < 40,
                 qPrintable(QString::number(rows->liveRowWidgetCount())));
        QCOMPARE(p.pane->contextBox()->contextText(),
                 QStringLiteral("Prishtina → Poznań, 12 pallets, 8.4 t"));
        QCOMPARE(p.pane->contextBox()->secondLine(),
                 QStringLiteral("Anna Kowalska started this conversation"));
        QVERIFY(p.pane->composer() && p.pane->composer()->isVisible());
    }

    void newMessageKeepsTheListAtTheBottom()
    {
        Pane p(*f);
        VirtualList *rows = p.list()->list();
        QTRY_VERIFY(rows->isAtBottom());
        const int before = rows->rowCount();
        p.pane->composer()->field()->setText(QStringLiteral("Booked for Thursday."));
        QTest::mouseClick(p.pane->composer()->sendButton(), Qt::LeftButton);
        // Sending goes through the server, so the row is awaited. Only then is the last message
        // read from the state; read earlier, it would still be the one before.
        QTRY_COMPARE(rows->rowCount(), before + 1);
        const ChatMessage &sent = roomOf(*f->state, kHistory).messages.last();
        QCOMPARE(sent.body, QStringLiteral("Booked for Thursday."));
        QTRY_VERIFY(p.bubble(sent.id));
        QTRY_VERIFY(rows->isAtBottom());
        // An own message sits on the right with its buttons before it.
        MessageBubble *b = p.bubble(sent.id);
        QVERIFY(b->state().isMine);
        // Allows a one-pixel overlap: with the bubble's left edge at 600, the button's right edge
        // may be at most 601.
        QVERIFY(b->actionsButton()->geometry().right() < b->bubbleGeometry().left() + 2);
    }

    // Messages that arrive join the rows below the others: shown when they match the
    // search, and a list scrolled away from the newest keeps what it shows in place.
    void incomingMessagesJoinTheRows_data()
    {
        // Every row delivers the same body, "At gate four now". It contains "gate four" but not
        // "CMR-2026", so only the last row expects the message to stay hidden.
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("scrolledAway");
        QTest::addColumn<bool>("shown");
        QTest::newRow("at the newest") << QString() << false << true;
        QTest::newRow("scrolled away") << QString() << true << true;
        QTest::newRow("matching the search") << QStringLiteral("gate four") << false << true;
        QTest::newRow("not matching the search") << QStringLiteral("CMR-2026") << false << false;
    }
    void incomingMessagesJoinTheRows()
    {
        QFETCH(QString, search);
        QFETCH(bool, scrolledAway);
        QFETCH(bool, shown);
        Pane p(*f);
        VirtualList *rows = p.list()->list();
        QTRY_VERIFY(rows->isAtBottom());
        // The search is applied before the counts below are taken, so shownBefore counts the
        // filtered rows. If n rows match "gate four" beforehand, n + 1 are expected afterwards.
        if (!search.isEmpty()) {
            p.pane->setSearchOpen(true);
            QTest::keyClicks(p.pane->searchField()->lineEdit(), search);
        }
        if (scrolledAway) {
            // A negative distance scrolls towards older messages. The check after it makes sure
            // the list really left the end, as the comparisons for this case would otherwise mean
            // nothing.
            rows->scrollBy(-1500);
            QVERIFY(!rows->isAtBottom());
        }
        const int shownBefore = int(p.list()->shownRows().size());
        // The place in the list is remembered as the first visible row's id together with its top,
        // since an index alone would not show whether the content moved.
        const int first = rows->firstVisibleRow();
        const QString firstId = rows->rowId(first);
        const qint64 firstTop = rows->rowTop(first);
        const ChatRoom &room = roomOf(*f->state, kHistory);
        const qint64 id = room.messages.last().id + 1000;
        // Copied now because room refers to the live state, whose message list grows with the
        // delivery.
        const qsizetype count = room.messages.size();
        deliverIncoming(*f, id, "At gate four now");
        // Waits on the list's own copy of the chat, not on its rows: a message the search hides
        // still joins the chat but changes no row, so the rows would give nothing to wait for.
        QTRY_COMPARE(p.list()->room().messages.size(), count + 1);
        QCOMPARE(p.list()->shownRows().size(), shownBefore + (shown ? 1 : 0));
        QCOMPARE(rows->rowCount(), shownBefore + (shown ? 1 : 0));
        // indexOfId gives a negative number for an id without a row, so this covers both the shown
        // and the hidden case.
        QCOMPARE(rows->indexOfId(QString::number(id)) >= 0, shown);
        if (shown) {
            QCOMPARE(p.list()->messageAt(rows->rowCount() - 1).id, id);
        }
        if (scrolledAway) {
            // The same message must still be first and at the same top, to the pixel. The list
            // must not follow the new message as it does when it stands at the end.
            QCOMPARE(rows->rowId(rows->firstVisibleRow()), firstId);
            QCOMPARE(rows->rowTop(rows->firstVisibleRow()), firstTop);
            QVERIFY(!rows->isAtBottom());
        } else if (shown) {
            QTRY_VERIFY(p.bubble(id));
            QTRY_VERIFY(rows->isAtBottom());
            QCOMPARE(p.bubble(id)->content().text, QStringLiteral("At gate four now"));
        }
    }

    // A bubble is bound again only when what it shows changed: a message that arrives binds
    // its own row, not the others in view; a new language binds them all.
    void bubblesBindAgainOnlyForAChange()
    {
        Pane p(*f);
        VirtualList *rows = p.list()->list();
        QTRY_VERIFY(rows->isAtBottom());
        // Lets binds that are still pending happen before the counts are taken, so they are not
        // blamed on the new message.
        QCoreApplication::processEvents();
        // The rows well inside the view (a row at its top edge may leave it and come back
        // while the new row is measured).
        QHash<qint64, quint64> binds;
        for (const ChatMessage &m : roomOf(*f->state, kHistory).messages) {
            MessageBubble *b = p.bubble(m.id);
            // Only rows whose top is at 200 or lower down are recorded: one at 150 is skipped, one
            // at 200 counts.
            if (b && rows->rowTop(rows->indexOfId(QString::number(m.id))) >= 200) {
                binds.insert(m.id, b->bindCount());
            }
        }
        // At least three recorded rows, so that the comparison below has something to compare.
        QVERIFY(binds.size() > 2);
        const qint64 id = roomOf(*f->state, kHistory).messages.last().id + 1000;
        deliverIncoming(*f, id, "Unloading started");
        QTRY_VERIFY(p.bubble(id));
        QCOMPARE(p.bubble(id)->content().text, QStringLiteral("Unloading started"));
        int kept = 0;
        for (auto it = binds.cbegin(); it != binds.cend(); ++it) {
            // The new row pushes others up, and a recorded one may have lost its bubble by now.
            // Such a row is skipped, and the check on kept demands that at least two were really
            // compared.
            if (MessageBubble *b = p.bubble(it.key())) {
                QCOMPARE(b->bindCount(), it.value());
                ++kept;
            }
        }
        QVERIFY(kept > 1);

        // The tooltips are compared right after the call with no waiting, so bubbles in view must
        // take the new language at once, not on a later pass of the event loop.
        LocalizationScope::instance().setLanguage(QStringLiteral("de"));
        QCOMPARE(p.bubble(id)->reactButton()->toolTip(), QStringLiteral("Reagieren"));
        QCOMPARE(p.bubble(id)->actionsButton()->toolTip(), QStringLiteral("Nachrichtenaktionen"));
        // The language belongs to the whole application, and later tests compare English texts, so
        // it is set back here.
        LocalizationScope::instance().setLanguage(QStringLiteral("en"));
        QCOMPARE(p.bubble(id)->reactButton()->toolTip(), QStringLiteral("React"));
    }

    // The shown number is compared only in rows with noMatch set. For the others, each listed
    // message is checked against the search instead.
    void search_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("noMatch");
        // The blanks around the name are typed too. The test passes the same raw text through
        // MessageRules::searchQuery before matching, so the pane has to treat it the same way.
        QTest::newRow("attachment name in capitals") << QStringLiteral(" CMR-2026 ") << 2 << false;
        QTest::newRow("nothing matches") << QStringLiteral("zzzz") << 0 << true;
    }
    void search()
    {
        QFETCH(QString, search);
        QFETCH(int, shown);
        QFETCH(bool, noMatch);
        Pane p(*f);
        p.pane->setSearchOpen(true);
        QTest::keyClicks(p.pane->searchField()->lineEdit(), search);
        // The CMR itself and the reply that quotes it? Only the CMR and messages naming it.
        if (!noMatch) {
            QVERIFY(p.list()->shownRows().size() >= 1);
            for (int i = 0; i < p.list()->shownRows().size(); ++i) {
                // messageAt counts shown rows, not messages of the chat, so this walks exactly
                // what the search left over.
                const ChatMessage &m = p.list()->messageAt(i);
                QVERIFY(MessageRules::matchesSearch(m, MessageRules::searchQuery(search)));
            }
        } else {
            QCOMPARE(p.list()->shownRows().size(), shown);
        }
        QCOMPARE(p.list()->showsNoMatch(), noMatch);
        // Closing the search must also drop its filter: all messages are back at once, without the
        // text having been cleared by hand.
        p.pane->setSearchOpen(false);
        QCOMPARE(p.list()->shownRows().size(), roomOf(*f->state, kHistory).messages.size());
        QVERIFY(!p.list()->showsNoMatch());
    }

    void reactionPickerSendsTheChoice()
    {
        Pane p(*f);
        // A copy, since the reaction changes this message in the state while the test still needs
        // its id.
        const ChatMessage last = roomOf(*f->state, kHistory).messages.last();
        QTRY_VERIFY(p.bubble(last.id));
        QTest::mouseClick(p.bubble(last.id)->reactButton(), Qt::LeftButton);
        ReactionPicker *picker = p.window.findChild<ReactionPicker *>();
        QVERIFY(picker);
        const QList<Control *> choices =
            picker->findChildren<Control *>(QStringLiteral("reaction-choice"));
        QCOMPARE(choices.size(), 5);
        // The choices are taken by position, so the second one has to be the heart that the
        // request body and the bubble are compared with below.
        QTest::mouseClick(choices.at(1), Qt::LeftButton);
        const QString path = QStringLiteral("/messages/%1/reactions").arg(last.id);
        QTRY_COMPARE(f->count(QStringLiteral("POST"), path), 1);
        QCOMPARE(f->lastBody(QStringLiteral("POST"), path).at("reaction").as_string(), "❤️");
        // The request being logged does not mean the answer has arrived, so the bubble is awaited
        // separately.
        QTRY_COMPARE(p.bubble(last.id)->content().reactions, QStringList{QStringLiteral("❤️")});
        // The plus button closes the picker with nothing sent.
        QTest::mouseClick(p.bubble(last.id)->reactButton(), Qt::LeftButton);
        picker = p.window.findChild<ReactionPicker *>();
        QTest::mouseClick(picker->findChild<IconButton *>(QStringLiteral("reaction-more")),
                          Qt::LeftButton);
        QTRY_VERIFY(!p.window.findChild<ReactionPicker *>());
        QCoreApplication::processEvents();
        // The log was not cleared, so the count still holds the first reaction. It staying at 1
        // shows that the second opening sent nothing.
        QCOMPARE(f->count(QStringLiteral("POST"), path), 1);
    }

    void actionsMenuAnnouncesTheChoice()
    {
        Pane p(*f);
        const ChatMessage last = roomOf(*f->state, kHistory).messages.last();
        QTRY_VERIFY(p.bubble(last.id));
        QList<qint64> replied;
        // Only onReply is set. The missing report handler is what makes the menu show "report"
        // disabled below.
        MessageActionHandlers handlers;
        handlers.onReply = [&replied](const ChatMessage &m) { replied.append(m.id); };
        p.pane->setHandlers(handlers);
        QSignalSpy actions(p.pane, &ConversationPane::messageAction);
        QTest::mouseClick(p.bubble(last.id)->actionsButton(), Qt::LeftButton);
        auto *menu = p.window.findChild<PopupMenu *>(QStringLiteral("message-actions-menu"));
        QVERIFY(menu);
        QVERIFY(menu->width() >= 245);
        // Another user's message: no edit; no report without a report handler.
        for (const PopupMenu::Item &item : menu->items()) {
            if (item.id == QLatin1String("edit") || item.id == QLatin1String("report")) {
                QVERIFY(!item.enabled);
            }
        }
        QVERIFY(menu->trigger(QStringLiteral("reply")));
        // One choice has to arrive twice over: as the pane's signal with the action's id as first
        // argument, and through the handler with the message itself.
        QTRY_COMPARE(actions.size(), 1);
        QCOMPARE(actions.first().at(0).toString(), QStringLiteral("reply"));
        QCOMPARE(replied, QList<qint64>{last.id});
    }

    void selectionReplacesTheComposer()
    {
        Pane p(*f);
        const ChatMessage last = roomOf(*f->state, kHistory).messages.last();
        // With a selection the pane has no composer at all, so composer() gives null rather than a
        // hidden widget. Code that reaches for the composer must check for that.
        p.pane->setSelectedIds({last.id});
        QVERIFY(!p.pane->composer());
        QVERIFY(p.pane->selectionToolbar()->isVisible());
        QCOMPARE(p.pane->selectionToolbar()->countText(), QStringLiteral("1 selected"));
        QTRY_VERIFY(p.bubble(last.id));
        QVERIFY(p.bubble(last.id)->selectBox()->isVisible());
        bool cancelled = false;
        MessageActionHandlers handlers;
        // The toolbar's cancel button reports through this handler. The selection itself is set
        // from outside, so the test then empties it with setSelectedIds, which brings the composer
        // back.
        handlers.onSelectionCancel = [&] { cancelled = true; };
        p.pane->setHandlers(handlers);
        QTest::mouseClick(
            p.pane->selectionToolbar()->findChild<IconButton *>(QStringLiteral("selection-cancel")),
            Qt::LeftButton);
        QVERIFY(cancelled);
        p.pane->setSelectedIds({});
        QVERIFY(p.pane->composer());
        QVERIFY(!p.pane->selectionToolbar()->isVisible());
    }

    // The expected value is the object name of the widget the preview body chose, so each row pins
    // one kind of preview.
    void preview_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("pdf") << QStringLiteral("CMR-2026-1214.pdf")
                             << QStringLiteral("attachment-preview-pdf");
        QTest::newRow("picture") << QStringLiteral("truck-at-border.png")
                                 << QStringLiteral("attachment-preview-image");
        QTest::newRow("other") << QStringLiteral("pallet-list.csv")
                               << QStringLiteral("attachment-preview-other");
    }
    void preview()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        Pane p(*f);
        const ChatMessage m = withAttachment(*f->state, name);
        // Started directly instead of through a tile, so no row has to be scrolled into view. The
        // file is fetched first, hence the wait for the sheet's body.
        AttachmentFlows::preview(QPointer<QWidget>(p.pane), f->state.get(), &p.dialogs, m);
        QTRY_VERIFY(p.window.findChild<AttachmentPreviewBody *>());
        auto *body = p.window.findChild<AttachmentPreviewBody *>();
        QCOMPARE(body->preview()->objectName(), shown);
        if (auto *pdf = qobject_cast<PdfViewer *>(body->preview())) {
            QTRY_VERIFY(pdf->isLoaded());
            QCOMPARE(pdf->pageCount(), 1);
        }
        if (auto *image = qobject_cast<ImageViewer *>(body->preview())) {
            QCOMPARE(image->image().size(), QSize(480, 320));
            // Half to five times the fitted picture.
            QTest::keyClick(image, Qt::Key_0);
            // Twenty presses are meant to run past the upper limit, and forty then cross the whole
            // range to the lower one. With a fitted zoom of 0.8 the limits are 4.0 and 0.4. A
            // smaller step per key would need more presses here.
            for (int i = 0; i < 20; ++i) {
                QTest::keyClick(image, Qt::Key_Plus);
            }
            QCOMPARE(image->zoom(), image->fitZoom() * 5);
            for (int i = 0; i < 40; ++i) {
                QTest::keyClick(image, Qt::Key_Minus);
            }
            QCOMPARE(image->zoom(), image->fitZoom() * 0.5);
        }
        // The sheet's Download saves the bytes already fetched.
        p.dialogs.nextSavePath = QStringLiteral("/tmp/") + name;
        // Cleared after the preview has fetched the file, so that the zero GET requests expected
        // below speak of the save alone.
        f->server.clearLog();
        QTest::mouseClick(body->downloadButton(), Qt::LeftButton);
        QTRY_VERIFY(p.dialogs.files.contains(QStringLiteral("/tmp/") + name));
        QCOMPARE(p.dialogs.files.value(QStringLiteral("/tmp/") + name).size(), *m.attachmentSize);
        QCOMPARE(p.dialogs.requests.last().suggestedName, name);
        QCOMPARE(f->server.requestsTo(QStringLiteral("GET"), *m.attachmentUrl).size(), 0);
        QTRY_VERIFY(p.snack());
        QCOMPARE(p.snack()->text(), QStringLiteral("File saved."));
    }

    // "Edit" follows the edit window as it is when the menu opens, not when the row was bound.
    void editOfferedByTheWindowAtMenuOpen()
    {
        Pane p(*f);
        // Moves the pane's clock from the fixed December morning to the real time before sending,
        // so that the new message's edit window is open when the menu is first asked.
        p.clock.set(QDateTime::currentDateTimeUtc());
        TestSupport::await(f->state->sendMessage(kHistory, QStringLiteral("Sent for editing")));
        const ChatMessage mine = f->state->activeChat()->messages.last();
        QVERIFY(mine.canEditUntil);
        // The comma expression scrolls to the row when it has no bubble yet and then looks again.
        // As the macro retries the whole expression, the scrolling is repeated until the bubble
        // exists.
        QTRY_VERIFY(p.bubble(mine.id) || (p.list()->list()->scrollToId(QString::number(mine.id)),
                                          p.bubble(mine.id) != nullptr));
        // Opens the menu anew on each call, reads whether "edit" is enabled and closes it again,
        // so two calls compare two separate openings.
        const auto editEnabled = [&] {
            QTest::mouseClick(p.bubble(mine.id)->actionsButton(), Qt::LeftButton);
            const QList<PopupMenu *> menus =
                p.window.findChildren<PopupMenu *>(QStringLiteral("message-actions-menu"));
            bool enabled = false;
            // A closed menu may still be a child of the window until it is deleted, so the last
            // one found is taken as the one just opened.
            for (const PopupMenu::Item &item : menus.last()->items()) {
                if (item.id == QLatin1String("edit")) {
                    enabled = item.enabled;
                }
            }
            menus.last()->close();
            QCoreApplication::processEvents();
            return enabled;
        };
        QVERIFY(editEnabled());
        const QDateTime until = QDateTime::fromString(*mine.canEditUntil, Qt::ISODate);
        // One second past the end: if the window closes at 10:15:00, the clock now says 10:15:01.
        // Nothing binds the row again in between, so the menu itself has to read the clock.
        p.clock.set(until.addSecs(1));
        QVERIFY(!editEnabled());
    }

    void downloadFromTheTile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("failWrite");
        // An empty text means that no snack bar may appear, and "*" stands for any text that is
        // neither empty nor the success message.
        QTest::addColumn<QString>("snack");
        const QString pdf = QStringLiteral("CMR-2026-1214.pdf");
        const QString png = QStringLiteral("truck-at-border.png");
        QTest::newRow("saved") << pdf << "Document" << false << false << "File saved.";
        QTest::newRow("cancelled") << pdf << "Document" << true << false << QString();
        QTest::newRow("write fails") << pdf << "Document" << false << true << "*";
        // A picture's tile offers the same view and save.
        QTest::newRow("picture saved") << png << "Image" << false << false << "File saved.";
        QTest::newRow("picture, write fails") << png << "Image" << false << true << "*";
    }
    void downloadFromTheTile()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(bool, cancel);
        QFETCH(bool, failWrite);
        QFETCH(QString, snack);
        Pane p(*f);
        const ChatMessage m = withAttachment(*f->state, name);
        QTRY_VERIFY(p.bubble(m.id) || (p.list()->list()->scrollToId(QString::number(m.id)),
                                       p.bubble(m.id) != nullptr));
        AttachmentTile *tile = p.bubble(m.id)->attachmentTile();
        QVERIFY(tile->isVisible() && tile->opens());
        QVERIFY(tile->downloadButton()->isVisible());
        // The size goes through the application's own formatter, so this checks how the line is
        // put together and not how a size is written.
        QCOMPARE(tile->metaLine(),
                 ChatHelpers::_formatBytes(*m.attachmentSize) + QStringLiteral(" - ") + kind);
        // Without a next path the dialog answers as if the user had cancelled it.
        if (!cancel) {
            p.dialogs.nextSavePath = QStringLiteral("/tmp/cmr.pdf");
        }
        p.dialogs.failWrites = failWrite;
        QTest::mouseClick(tile->downloadButton(), Qt::LeftButton);
        // The dialog is asked in every case, also when it is cancelled or the write fails, and it
        // suggests the attachment's own name whatever path is chosen.
        QTRY_COMPARE(p.dialogs.requests.size(), 1);
        QCOMPARE(p.dialogs.requests.first().suggestedName, name);
        if (snack.isEmpty()) {
            QCoreApplication::processEvents();
            QVERIFY(!p.snack());
        } else {
            QTRY_VERIFY(p.snack());
            if (snack == QLatin1String("*")) {
                QVERIFY(p.snack()->text() != QStringLiteral("File saved."));
                QVERIFY(!p.snack()->text().isEmpty());
            } else {
                QCOMPARE(p.snack()->text(), snack);
                QCOMPARE(p.dialogs.files.value(QStringLiteral("/tmp/cmr.pdf")).size(),
                         *m.attachmentSize);
            }
        }
        // A tap on the tile opens the preview, as for a document.
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(30, tile->height() / 2));
        QTRY_VERIFY(p.window.findChild<AttachmentPreviewBody *>());
    }

    // A double click on a tile, or Download pressed twice, fetches once: one preview sheet,
    // one save. Once it has ended, the tile opens again.
    void oneAttachmentFlowPerTile_data()
    {
        QTest::addColumn<bool>("download");
        QTest::newRow("double click on the tile") << false;
        QTest::newRow("Download twice") << true;
    }
    void oneAttachmentFlowPerTile()
    {
        QFETCH(bool, download);
        Pane p(*f);
        const ChatMessage m = withAttachment(*f->state, QStringLiteral("CMR-2026-1214.pdf"));
        QTRY_VERIFY(p.bubble(m.id) || (p.list()->list()->scrollToId(QString::number(m.id)),
                                       p.bubble(m.id) != nullptr));
        AttachmentTile *tile = p.bubble(m.id)->attachmentTile();
        // The server logs paths, so any host part of the attachment's address is dropped before
        // comparing.
        const QString path = QUrl(*m.attachmentUrl).path();
        const auto fetches = [&] {
            return f->server.requestsTo(QStringLiteral("GET"), path).size();
        };
        // The bytes take a while: the second press comes while the first still waits.
        f->server.replyDelay = [path](const DevRequest &r) { return r.path == path ? 150 : 0; };
        f->server.clearLog();
        p.dialogs.nextSavePath = QStringLiteral("/tmp/cmr.pdf");
        // One press of the kind under test. It is used again at the end to show that the tile
        // accepts a new flow.
        const auto press = [&] {
            if (download) {
                QTest::mouseClick(tile->downloadButton(), Qt::LeftButton);
            } else {
                QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(30, tile->height() / 2));
            }
        };
        if (download) {
            press();
            press();
        } else {
            // What the window system sends for a double click: press, release, double
            // click (which a widget takes as a press), release.
            const QPoint at(30, tile->height() / 2);
            QTest::mouseClick(tile, Qt::LeftButton, {}, at);
            // Left is given both as the button that caused the event and as held down, as in a
            // real press. The event goes straight to the tile while the first click's fetch is
            // still waiting.
            QMouseEvent twice(QEvent::MouseButtonDblClick, at, tile->mapToGlobal(at),
                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(tile, &twice);
            QTest::mouseRelease(tile, Qt::LeftButton, {}, at);
        }
        QTRY_COMPARE(fetches(), 1);
        if (download) {
            QTRY_VERIFY(p.snack());
            QCOMPARE(p.snack()->text(), QStringLiteral("File saved."));
        } else {
            QTRY_VERIFY(p.window.findChild<AttachmentPreviewBody *>());
        }
        // The retrying check passes as soon as it sees one fetch, when a second could still be on
        // its way. After settling, the count is checked again, and with it the dialogs and sheets.
        settle(*f);
        QCOMPARE(fetches(), 1);
        QCOMPARE(p.dialogs.requests.size(), download ? 1 : 0);
        QCOMPARE(p.window.findChildren<AttachmentPreviewBody *>().size(), download ? 0 : 1);
        if (!download) {
            // The preview flow lasts as long as its sheet, so the sheet is dismissed and awaited
            // gone before the next press. The download flow has already ended with its snack bar.
            OverlayEntry *top = OverlayHost::of(p.pane)->topEntry();
            QVERIFY(top && top->dismiss());
            QTRY_VERIFY(!p.window.findChild<AttachmentPreviewBody *>());
        }
        press();
        // Two in total, as the log was not cleared: a new flow fetches the file again instead of
        // keeping the earlier bytes.
        QTRY_COMPARE(fetches(), 2);
    }

    // A save from the preview sheet that cannot be written says so.
    void previewSaveFailureIsShown()
    {
        Pane p(*f);
        const ChatMessage m = withAttachment(*f->state, QStringLiteral("CMR-2026-1214.pdf"));
        AttachmentFlows::preview(QPointer<QWidget>(p.pane), f->state.get(), &p.dialogs, m);
        QTRY_VERIFY(p.window.findChild<AttachmentPreviewBody *>());
        auto *body = p.window.findChild<AttachmentPreviewBody *>();
        p.dialogs.nextSavePath = QStringLiteral("/tmp/cmr.pdf");
        p.dialogs.failWrites = true;
        QTest::mouseClick(body->downloadButton(), Qt::LeftButton);
        QTRY_VERIFY(p.snack());
        // The text names the file from the chosen path, cmr.pdf, and not the attachment's longer
        // name that was suggested.
        QCOMPARE(p.snack()->text(), QStringLiteral("Could not save cmr.pdf"));
        QVERIFY(!p.dialogs.files.contains(QStringLiteral("/tmp/cmr.pdf")));
    }

    void tokenOnlyForTheApiHost_data()
    {
        QTest::addColumn<bool>("foreign");
        QTest::newRow("the API's own file") << false;
        QTest::newRow("a foreign file host") << true;
    }
    void tokenOnlyForTheApiHost()
    {
        QFETCH(bool, foreign);
        DevServer other;
        other.loadSeed(QStringLiteral("demo"));
        // Port 0 lets the system pick a free one, so this second server can run beside the
        // fixture's. The check below confirms that the two differ, since the port is part of what
        // makes the host foreign.
        other.start(0);
        QVERIFY(other.port() != f->server.port());
        Pane p(*f);
        ChatMessage m = withAttachment(*f->state, QStringLiteral("truck-at-border.png"));
        DevServer &host = foreign ? other : f->server;
        if (foreign) {
            // The seeded address is joined to the other server's base, which gives an absolute
            // one. Only this copy of the message changes.
            m.attachmentUrl = other.baseUrl() + *m.attachmentUrl;
        }
        host.clearLog();
        AttachmentFlows::preview(QPointer<QWidget>(p.pane), f->state.get(), &p.dialogs, m);
        // The host's log was cleared just before, so the one request found is the preview's own,
        // and its headers can be read safely from the first entry.
        QTRY_COMPARE(host.requestsTo(QStringLiteral("GET"), QUrl(*m.attachmentUrl).path()).size(),
                     1);
        const DevRequest r =
            host.requestsTo(QStringLiteral("GET"), QUrl(*m.attachmentUrl).path()).first();
        QCOMPARE(r.hasHeader("Authorization"), !foreign);
        // The foreign host refuses without a token: its error shows, no sheet opens.
        if (foreign) {
            QTRY_VERIFY(p.snack());
            QVERIFY(!p.window.findChild<AttachmentPreviewBody *>());
        } else {
            QTRY_VERIFY(p.window.findChild<AttachmentPreviewBody *>());
        }
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        QTest::newRow("light") << false << QStringLiteral("en");
        QTest::newRow("dark") << true << QStringLiteral("en");
        QTest::newRow("light-de") << false << QStringLiteral("de");
    }
    void screenshots()
    {
        QFETCH(bool, dark);
        QFETCH(QString, language);
        // Theme and language are set before the screen is built, so every widget starts out with
        // them. Both are set back at the end, as they outlast this test.
        Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
        LocalizationScope::instance().setLanguage(language);
        ManualClock clock(QDateTime(QDate(2026, 12, 15), QTime(8, 0), QTimeZone::utc()),
                          QTimeZone("Europe/Berlin"));
        ManualKitClock kitClock;
        MemoryFileDialogs dialogs;
        // As in Pane, declared after the clocks and dialogs so that the window and the screen
        // inside it are destroyed before them.
        QWidget window;
        window.resize(1500, 900);
        auto *screen = new ChatScreen(*f->state, {}, false, &clock, &window);
        screen->setKitClock(&kitClock);
        screen->setFileDialogs(&dialogs);
        screen->resize(1500, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        f->state->selectChat(kHistory);
        ConversationPane *pane = screen->conversationPane();
        QTRY_VERIFY(pane->isVisible() && pane->chatId() == kHistory);
        const ChatRoom &room = roomOf(*f->state, kHistory);
        const qint64 lastId = room.messages.last().id;
        // The second newest message gets the star and the note, and the third newest joins the
        // selection later, so the chat needs at least three messages.
        const qint64 starred = room.messages.at(room.messages.size() - 2).id;
        pane->setStarredIds({starred});
        pane->setNotes({{starred, QStringLiteral("Ask about Thursday")}});
        pane->setPinnedMessage(withAttachment(*f->state, QStringLiteral("CMR-2026-1214.pdf")));
        pane->setReplyTarget(room.messages.last());
        pane->composer()->field()->setText(QStringLiteral("Yes, Thursday works"));
        QTRY_VERIFY(pane->messageList()->bubbleFor(lastId));
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        VARNEL_SCREENSHOT(window, QStringLiteral("conversation_%1.png").arg(tag));
        pane->setSelectedIds({lastId, room.messages.at(room.messages.size() - 3).id});
        // The selection is drawn once the check box shows, so the picture waits for that and not
        // merely for the bubble.
        QTRY_VERIFY(pane->messageList()->bubbleFor(lastId) &&
                    pane->messageList()->bubbleFor(lastId)->selectBox()->isVisible());
        VARNEL_SCREENSHOT(window, QStringLiteral("conversation_selection_%1.png").arg(tag));
        pane->setSelectedIds({});
        for (const QString &name :
             {QStringLiteral("CMR-2026-1214.pdf"), QStringLiteral("truck-at-border.png")}) {
            AttachmentFlows::preview(QPointer<QWidget>(pane), f->state.get(), &dialogs,
                                     withAttachment(*f->state, name));
            QTRY_VERIFY(window.findChild<AttachmentPreviewBody *>());
            auto *body = window.findChild<AttachmentPreviewBody *>();
            if (auto *pdf = qobject_cast<PdfViewer *>(body->preview())) {
                QTRY_VERIFY(pdf->isLoaded());
            }
            // A picture taken while the sheet still moves would differ from run to run.
            QTRY_VERIFY(TestSupport::animationsSettled(PreviewSheet::of(body)));
            // section with -1 takes the part after the last dot: "CMR-2026-1214.pdf" in the row
            // "dark" gives attachment_preview_pdf_dark.png.
            VARNEL_SCREENSHOT(window, QStringLiteral("attachment_preview_%1_%2.png")
                                          .arg(name.section(QLatin1Char('.'), -1), tag));
            PreviewSheet::of(body)->close({});
            // The old body must be gone before the next round, or findChild could return it in
            // place of the new one.
            QTRY_VERIFY(!window.findChild<AttachmentPreviewBody *>());
        }
        Theme::instance().setBrightness(Brightness::light, false);
        LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    }
};

VARNEL_TEST_MAIN(TestConversationPane)

} // namespace tst_conversation_pane

#include "tst_conversation_pane.moc"
