// The composer against the in-process stand-in with the demo chats, signed in as Arben
// Krasniqi, its delays on a manual clock: the typing signal on and off, the draft saved or
// deleted after the pause, Enter and Shift+Enter by the preference, attachments (an empty
// file, the trimmed caption), a failed send that keeps the text, a failed draft deletion
// that still sends, and a chat switch that writes the pending draft.

#include "base/clock.h"
#include "core/app_state_fixture.h"
#include "features/chat/chat_helpers.h"
#include "features/chat/chat_list_rules.h"
#include "features/chat/message_composer.h"
#include "l10n/app_localizations.h"
#include "platform/file_dialogs.h"
#include "ui/icon_button.h"
#include "ui/overlay_host.h"
#include "ui/snack_bar.h"
#include "ui/text_field.h"
#include "ui/text_label.h"

#include <QElapsedTimer>
#include <QTextEdit>

namespace tst_message_composer {

using namespace StoreTest;

namespace {

constexpr qint64 kArben = 1;
constexpr qint64 kChat = 404;
constexpr qint64 kOtherChat = 405;

// Builds the path without the "/api" prefix: chatPath(404, "draft") gives "/chats/404/draft". The
// fixture's count and lastBody take it in this form, while requestsTo and overrideRoute on the
// server are given the prefix as well.
QString chatPath(qint64 chat, const char *tail)
{
    return QStringLiteral("/chats/%1/").arg(chat) + QLatin1String(tail);
}

// The typing flags the server received for the chat, in order.
QList<bool> typingSent(const Fixture &f, qint64 chat = kChat)
{
    QList<bool> out;
    for (const DevRequest &r : f.server.requestsTo(
             QStringLiteral("POST"), QStringLiteral("/api") + chatPath(chat, "typing"))) {
        out.append(r.json().at("typing").as_bool());
    }
    return out;
}

// Returns a copy of the room as the client's state holds it now. Later changes do not show in that
// copy, so a test that waits for one calls roomOf again inside the QTRY macro. An unknown id ends
// the whole run through qFatal, which also is why no return follows it.
ChatRoom roomOf(const Fixture &f, qint64 id)
{
    for (const ChatRoom &room : f.state->chats()) {
        if (room.id == id) {
            return room;
        }
    }
    qFatal("chat %lld is not in the demo data", qint64(id));
}

// A composer in a shown window, built for one chat with its clock and file dialogs under the
// test's control. It keeps a reference to the fixture and builds the composer on the fixture's
// state, so it has to be gone before either is replaced or reset.
struct Composer
{
    Fixture &f;
    // Members are destroyed in reverse order, so the clock and the dialogs have to stay declared
    // before the window. The window deletes the composer, its child, and the composer was handed
    // both of them.
    ManualKitClock clock;
    MemoryFileDialogs dialogs;
    QWidget window;
    MessageComposer *composer;

    explicit Composer(Fixture &fixture, qint64 chat = kChat) : f(fixture)
    {
        window.resize(700, 300);
        composer = new MessageComposer(*f.state, dialogs, roomOf(f, chat), &window);
        // The manual clock goes in before any key is typed, so the typing and draft delays run on
        // it. From then on they pass only when a test calls advance, however long a QTRY macro
        // waits in real time.
        composer->setKitClock(&clock);
        composer->setGeometry(0, 150, 700, 150);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        composer->field()->focusEditor();
    }
    QTextEdit *editor() const { return composer->field()->textEdit(); }
    void type(const QString &text) { QTest::keyClicks(editor(), text); }
};

} // namespace

// Each test gets a fresh fixture from init and builds its composer as a local, which is destroyed
// before cleanup resets the fixture. The tests move the manual clock to trigger a delay, then use
// the QTRY macros for what has to travel to the server or back.
class TestMessageComposer : public QObject
{
    Q_OBJECT

    std::unique_ptr<Fixture> f;

private slots:
    void init()
    {
        f = std::make_unique<Fixture>();
        // The demo chats are merged before the sign-in, so they are on the server when the client
        // starts its session; roomOf aborts the run if chat 404 or 405 is missing from the state.
        f->server.mergeSeed(QStringLiteral("demo_chats"));
        f->startSignedIn(kArben);
    }
    void cleanup() { f.reset(); }

    void oneLetterTypesSavesAndStops()
    {
        Composer c(*f);
        c.type(QStringLiteral("a"));
        QTRY_COMPARE(typingSent(*f), QList<bool>{true});
        // Pins the edge of the pause: one millisecond short of the delay there is no save, and the
        // last millisecond brings exactly one.
        c.clock.advance(MessageComposer::kDraftDelayMs - 1);
        QCOMPARE(f->count(QStringLiteral("PUT"), chatPath(kChat, "draft")), 0);
        c.clock.advance(1);
        QTRY_COMPARE(f->count(QStringLiteral("PUT"), chatPath(kChat, "draft")), 1);
        QCOMPARE(
            f->lastBody(QStringLiteral("PUT"), chatPath(kChat, "draft")).at("body").as_string(),
            "a");
        // The clock already stands at the draft delay, so this difference brings it to exactly the
        // idle time since the letter. The stop signal is due at that point, and the further second
        // below must not repeat it.
        c.clock.advance(MessageComposer::kTypingIdleMs - MessageComposer::kDraftDelayMs);
        QTRY_COMPARE(typingSent(*f), (QList<bool>{true, false}));
        c.clock.advance(1000);
        QCOMPARE(typingSent(*f), (QList<bool>{true, false}));
        QCOMPARE(f->count(QStringLiteral("DELETE"), chatPath(kChat, "draft")), 0);
    }

    void emptiedFieldStopsAtOnceAndDeletesTheDraft()
    {
        Composer c(*f);
        c.type(QStringLiteral("a"));
        c.clock.advance(300);
        // The letter goes while its save is still pending. The stop signal has to follow without
        // any move of the clock; the draft request waits for the pause and is then a deletion,
        // with no save of "a" before it.
        QTest::keyClick(c.editor(), Qt::Key_Backspace);
        QTRY_COMPARE(typingSent(*f), (QList<bool>{true, false}));
        c.clock.advance(MessageComposer::kDraftDelayMs);
        QTRY_COMPARE(f->count(QStringLiteral("DELETE"), chatPath(kChat, "draft")), 1);
        QCOMPARE(f->count(QStringLiteral("PUT"), chatPath(kChat, "draft")), 0);
    }

    // Three spaces count as no text for the typing signal, the draft and the send button, yet the
    // field itself keeps them: nothing rewrites what the user typed.
    void blanksAreEmpty()
    {
        Composer c(*f);
        c.type(QStringLiteral("   "));
        c.clock.advance(MessageComposer::kDraftDelayMs);
        QTRY_COMPARE(f->count(QStringLiteral("DELETE"), chatPath(kChat, "draft")), 1);
        QTest::mouseClick(c.composer->sendButton(), Qt::LeftButton);
        // Gives a wrongly started request the chance to leave before the counts of zero are
        // checked.
        QCoreApplication::processEvents();
        QVERIFY(typingSent(*f).isEmpty());
        QCOMPARE(f->count(QStringLiteral("POST"), chatPath(kChat, "messages")), 0);
        QCOMPARE(c.composer->field()->text(), QStringLiteral("   "));
    }

    // The same text goes out in two forms: the draft keeps " hi " with its blanks, so that it
    // comes back as typed, and the message is cut to "hi".
    void draftKeepsBlanksMessageIsTrimmed()
    {
        Composer c(*f);
        c.type(QStringLiteral(" hi "));
        c.clock.advance(MessageComposer::kDraftDelayMs);
        QTRY_COMPARE(f->count(QStringLiteral("PUT"), chatPath(kChat, "draft")), 1);
        QCOMPARE(
            f->lastBody(QStringLiteral("PUT"), chatPath(kChat, "draft")).at("body").as_string(),
            " hi ");
        QSignalSpy sent(c.composer, &MessageComposer::sent);
        QTest::mouseClick(c.composer->sendButton(), Qt::LeftButton);
        QTRY_COMPARE(sent.size(), 1);
        QCOMPARE(
            f->lastBody(QStringLiteral("POST"), chatPath(kChat, "messages")).at("body").as_string(),
            "hi");
        // The draft is deleted with the send. The send does not wait for the deletion (a
        // stalled one must not hold the message back), and the deletion waits for the chat's
        // draft requests before it, so the two may reach the server in either order.
        QTRY_COMPARE(f->count(QStringLiteral("DELETE"), chatPath(kChat, "draft")), 1);
        QCOMPARE(f->count(QStringLiteral("POST"), chatPath(kChat, "messages")), 1);
        QVERIFY(c.composer->field()->text().isEmpty());
        // The clock has moved by the draft delay alone, so the stop signal here comes from the
        // send and not from the idle time.
        QCOMPARE(typingSent(*f), (QList<bool>{true, false}));
    }

    // Key and modifiers travel as int columns and are cast back in enterKeys. Qt names the main
    // key Key_Return and the keypad one Key_Enter; of the four rows, just the plain main key with
    // the preference on sends.
    void enterKeys_data()
    {
        QTest::addColumn<bool>("enterIsSend");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("sends");
        QTest::newRow("Enter sends") << true << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
        QTest::newRow("Shift+Enter breaks the line")
            << true << int(Qt::Key_Return) << int(Qt::ShiftModifier) << false;
        QTest::newRow("keypad Enter breaks the line")
            << true << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false;
        QTest::newRow("Enter breaks the line when off")
            << false << int(Qt::Key_Return) << int(Qt::NoModifier) << false;
    }
    void enterKeys()
    {
        QFETCH(bool, enterIsSend);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, sends);
        // The preference is awaited before the composer is built, so the key press already meets
        // the value of this row.
        TestSupport::await(f->state->setEnterIsSend(enterIsSend));
        Composer c(*f);
        c.type(QStringLiteral("Loading at 7"));
        QTest::keyClick(c.editor(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        if (sends) {
            QTRY_COMPARE(f->count(QStringLiteral("POST"), chatPath(kChat, "messages")), 1);
            QVERIFY(c.composer->field()->text().isEmpty());
        } else {
            // A key that does not send must still do its work in the editor: the text gains one
            // line break at the end, which an ignored key press would not give.
            QCOMPARE(c.composer->field()->text(), QStringLiteral("Loading at 7\n"));
            QCoreApplication::processEvents();
            QCOMPARE(f->count(QStringLiteral("POST"), chatPath(kChat, "messages")), 0);
        }
    }

    // An empty body column means that the request must carry no body part at all. In the last row
    // it is not looked at, since the test returns before the request is examined.
    void attachments_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("body");
        QTest::newRow("caption trimmed")
            << QStringLiteral("  CMR signed  ") << QByteArray("%PDF-1.4") << true
            << QStringLiteral("CMR signed");
        QTest::newRow("blank caption: no body")
            << QStringLiteral("   ") << QByteArray("%PDF-1.4") << true << QString();
        QTest::newRow("empty file: nothing")
            << QStringLiteral("keep me") << QByteArray() << false << QString();
    }
    void attachments()
    {
        QFETCH(QString, typed);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, sent);
        QFETCH(QString, body);
        Composer c(*f);
        c.type(typed);
        // The dialog hands out nextOpenPath as the picked file, and its bytes come from the files
        // map under the same path, so the two strings have to match.
        c.dialogs.files.insert(QStringLiteral("/tmp/cmr.pdf"), bytes);
        c.dialogs.nextOpenPath = QStringLiteral("/tmp/cmr.pdf");
        QSignalSpy done(c.composer, &MessageComposer::sent);
        TestSupport::await(c.composer->pickAttachment(QStringLiteral("document")));
        QCOMPARE(c.dialogs.requests.size(), 1);
        if (!sent) {
            QCOMPARE(f->count(QStringLiteral("POST"), chatPath(kChat, "messages")), 0);
            QCOMPARE(c.composer->field()->text(), typed);
            // Said, not dropped without a word.
            QVERIFY(OverlayHost::of(&c.window)->currentSnackBar());
            QCOMPARE(OverlayHost::of(&c.window)->currentSnackBar()->text(),
                     AppLocalizations::current().emptyFileNotSent());
            return;
        }
        // The signal has been emitted by the time the awaited task ends, so a plain compare is
        // enough here.
        QCOMPARE(done.size(), 1);
        const QList<DevRequest> posts = f->server.requestsTo(
            QStringLiteral("POST"), QStringLiteral("/api") + chatPath(kChat, "messages"));
        QCOMPARE(posts.size(), 1);
        QString sentBody;
        // Kept apart from sentBody, because an absent part and an empty one would both leave that
        // string empty. For the caption of three blanks the part has to be absent.
        bool hasBody = false;
        for (const DevPart &part : posts.first().parts) {
            if (part.name == "body") {
                hasBody = true;
                sentBody = QString::fromUtf8(part.data);
            }
            if (part.name == "message_type") {
                QCOMPARE(part.data, QByteArray("document"));
            }
            if (part.name == "attachment") {
                QCOMPARE(part.filename.value_or(QByteArray()), QByteArray("cmr.pdf"));
                QCOMPARE(part.data, bytes);
            }
        }
        QCOMPARE(hasBody, !body.isEmpty());
        QCOMPARE(sentBody, body);
        QVERIFY(c.composer->field()->text().isEmpty());
        QVERIFY(!c.composer->isUploading());
        QVERIFY(c.composer->sendButton()->isEnabled());
    }

    void failedSendKeepsTheText()
    {
        f->server.overrideRoute(QStringLiteral("POST"), QStringLiteral("/api/chats/404/messages"),
                                jsonReply(QStringLiteral(R"({"message":"Chat is closed."})"), 422),
                                1);
        Composer c(*f);
        c.type(QStringLiteral("Are you there?"));
        QTest::mouseClick(c.composer->sendButton(), Qt::LeftButton);
        QTRY_COMPARE(c.composer->field()->text(), QStringLiteral("Are you there?"));
        // The snack bar appears once the 422 answer is in, and shows the server's own message and
        // not a general text.
        QTRY_VERIFY(OverlayHost::of(&c.window)->currentSnackBar());
        QCOMPARE(OverlayHost::of(&c.window)->currentSnackBar()->text(),
                 QStringLiteral("Chat is closed."));
        // The text is the draft again.
        c.clock.advance(MessageComposer::kDraftDelayMs);
        QTRY_COMPARE(f->count(QStringLiteral("PUT"), chatPath(kChat, "draft")), 1);
    }

    void draftDeletionNeverHoldsTheSendBack_data()
    {
        QTest::addColumn<bool>("attachment");
        QTest::addColumn<bool>("stalls");
        QTest::newRow("message, deletion fails") << false << false;
        QTest::newRow("message, deletion stalls") << false << true;
        QTest::newRow("attachment, deletion fails") << true << false;
        QTest::newRow("attachment, deletion stalls") << true << true;
    }
    // No time passes on the manual clock, so no draft was ever saved here; the deletion goes out
    // with the send all the same. The rows cover a text and a file, each with a deletion that
    // fails at once or one that is answered after 60 seconds.
    void draftDeletionNeverHoldsTheSendBack()
    {
        QFETCH(bool, attachment);
        QFETCH(bool, stalls);
        DevReply deletion = jsonReply(QStringLiteral(R"({"message":"Server error"})"), 500);
        if (stalls) {
            deletion = delayed(DevReply::noContent(), 60000);
        }
        f->server.overrideRoute(QStringLiteral("DELETE"), QStringLiteral("/api/chats/404/draft"),
                                deletion, 1);
        Composer c(*f);
        c.type(QStringLiteral("Rate is fine"));
        QSignalSpy sent(c.composer, &MessageComposer::sent);
        // Measures real time, unlike the composer's manual clock. A send that waited for the
        // stalled deletion would need 60 s, far over the 3 s allowed below.
        QElapsedTimer took;
        took.start();
        if (attachment) {
            c.dialogs.files.insert(QStringLiteral("/tmp/cmr.pdf"), "%PDF-1.4");
            c.dialogs.nextOpenPath = QStringLiteral("/tmp/cmr.pdf");
            // The task is not awaited: a QCoro task starts when called and runs on after the
            // returned object is dropped. The sent signal tells when it is through, as it does for
            // the button.
            c.composer->pickAttachment(QStringLiteral("document"));
        } else {
            QTest::mouseClick(c.composer->sendButton(), Qt::LeftButton);
        }
        QTRY_COMPARE(sent.size(), 1);
        QVERIFY2(took.elapsed() < 3000, "the send waited for the draft deletion");
        QCOMPARE(f->count(QStringLiteral("POST"), chatPath(kChat, "messages")), 1);
        if (stalls) {
            QCOMPARE(f->count(QStringLiteral("DELETE"), chatPath(kChat, "draft")), 1);
        } else {
            // The failed deletion is sent again once the server answers, whenever that is.
            QTRY_COMPARE(f->count(QStringLiteral("DELETE"), chatPath(kChat, "draft")), 2);
        }
        QVERIFY(c.composer->field()->text().isEmpty());
        QVERIFY(!c.composer->isUploading());
    }

    // The server took the message and its answer came only after the client gave up: the
    // chat holds it, so the text does not come back to be sent a second time.
    void sendWithoutAnswerIsLookedForBeforeItComesBack()
    {
        // The state from init was built with the old timings, so it has to be made anew and signed
        // in again for the 700 ms to count. The server's 5000 ms delay is well beyond that, so the
        // client gives up first.
        f->timings.requestTimeout = std::chrono::milliseconds(700);
        f->makeState();
        f->startSignedIn(kArben);
        // Delays the answer to the message request alone. The look into the chat that follows the
        // timeout must be answered at once, or it would time out as well.
        f->server.replyDelay = [](const DevRequest &request) {
            return request.method == QLatin1String("POST") &&
                           request.path == QLatin1String("/api/chats/404/messages")
                       ? 5000
                       : 0;
        };
        Composer c(*f);
        c.type(QStringLiteral("Loading at 7"));
        QSignalSpy sent(c.composer, &MessageComposer::sent);
        QTest::mouseClick(c.composer->sendButton(), Qt::LeftButton);
        QTRY_COMPARE(sent.size(), 1);
        f->server.replyDelay = nullptr;
        QVERIFY(c.composer->field()->text().isEmpty());
        QVERIFY(!OverlayHost::of(&c.window)->currentSnackBar());
        // Exactly one is expected: zero would mean the message was lost from view, and two that a
        // local copy stayed beside the server's.
        int shown = 0;
        for (const ChatMessage &message : roomOf(*f, kChat).messages) {
            shown += message.body == QStringLiteral("Loading at 7") ? 1 : 0;
        }
        QCOMPARE(shown, 1);
        QCOMPARE(f->count(QStringLiteral("POST"), chatPath(kChat, "messages")), 1);
    }

    // The server stored the file and its answer was lost with the connection: the chat holds
    // it, so the caption does not come back to be sent with the file a second time.
    void attachmentWithoutAnswerIsLookedForBeforeItsCaptionComesBack()
    {
        f->server.dropAnswerOf(QStringLiteral("POST"), QStringLiteral("/api/chats/404/messages"));
        Composer c(*f);
        c.type(QStringLiteral("Signed CMR"));
        c.dialogs.files.insert(QStringLiteral("/tmp/cmr.pdf"), QByteArray(200000, 'c'));
        c.dialogs.nextOpenPath = QStringLiteral("/tmp/cmr.pdf");
        QSignalSpy sent(c.composer, &MessageComposer::sent);
        TestSupport::await(c.composer->pickAttachment(QStringLiteral("document")));
        QCOMPARE(sent.size(), 1);
        QVERIFY(c.composer->field()->text().isEmpty());
        QVERIFY(!OverlayHost::of(&c.window)->currentSnackBar());
        // The state also keeps composer text by chat. A caption left there would turn up in the
        // next composer for this chat even though the field on screen is empty.
        QCOMPARE(f->state->chatComposerText(kChat).value_or(QString()), QString());
        int shown = 0;
        for (const ChatMessage &message : roomOf(*f, kChat).messages) {
            shown += message.attachmentName == QStringLiteral("cmr.pdf") ? 1 : 0;
        }
        QCOMPARE(shown, 1);
        // A caption that had come back would be saved as a draft after this pause, so the count of
        // zero below means something only once it has passed.
        c.clock.advance(MessageComposer::kDraftDelayMs);
        settle(*f);
        QCOMPARE(f->count(QStringLiteral("PUT"), chatPath(kChat, "draft")), 0);
        QCOMPARE(f->count(QStringLiteral("POST"), chatPath(kChat, "messages")), 1);
    }

    // The server restarted while the file went: the session it knew is gone. The caption is
    // the user's again at the next sign-in, and the file is named as not sent.
    void uploadCutWhenTheSessionEndsNamesTheFileAndKeepsTheCaption()
    {
        // The connection is cut 300 ms after the request, without an answer. The token is revoked
        // in that gap, so by the time the upload fails there may be no session left to look the
        // message up with.
        DevReply cut;
        cut.drop = true;
        f->server.overrideRoute(QStringLiteral("POST"), QStringLiteral("/api/chats/404/messages"),
                                delayed(cut, 300), 1);
        // Held by pointer so that it can be destroyed before the next sign-in. The caption must
        // then come from what the client stored, not from a widget that is still alive.
        auto c = std::make_unique<Composer>(*f);
        c->type(QStringLiteral("CMR for Monday"));
        c->dialogs.files.insert(QStringLiteral("/tmp/cmr.pdf"), QByteArray(8 * 1024 * 1024, 'c'));
        c->dialogs.nextOpenPath = QStringLiteral("/tmp/cmr.pdf");
        QCoro::Task<void> picking = c->composer->pickAttachment(QStringLiteral("document"));
        QTRY_COMPARE(f->count(QStringLiteral("POST"), chatPath(kChat, "messages")), 1);
        f->server.revokeToken(*f->state->api().tokens().token());
        // Drops the result of the request, so that failureOf gets a task of type void. The client
        // comes in as a parameter and not as a capture, because captures live in the lambda object
        // and not in the coroutine.
        const auto me = [](ApiClient &api) -> QCoro::Task<void> {
            co_await api.get(QStringLiteral("/me"));
        };
        QCOMPARE(TestSupport::failureOf(me(f->state->api())), QStringLiteral("Unauthenticated."));
        QTRY_VERIFY(!f->state->user());
        TestSupport::await(std::move(picking));
        QVERIFY(OverlayHost::of(&c->window)->currentSnackBar());
        QCOMPARE(OverlayHost::of(&c->window)->currentSnackBar()->text(),
                 AppLocalizations::current().fileNotSent().arg(QStringLiteral("cmr.pdf")));
        c.reset();

        f->startSignedIn(kArben);
        Composer again(*f);
        QCOMPARE(again.composer->field()->text(), QStringLiteral("CMR for Monday"));
    }

    // Typed while the server was away, then the app quit: the next start shows it again.
    void textTypedWhileServerAwayIsThereAfterARestart()
    {
        {
            // The inner block ends the composer's life before makeState replaces the state it was
            // built on. That new state plays the restart: the text can come back only from what
            // outlived the old one.
            Composer c(*f);
            f->server.goAway();
            c.type(QStringLiteral("Half a sentence"));
            c.clock.advance(MessageComposer::kDraftDelayMs);
            // The save has failed before the server comes back.
            QTRY_VERIFY(!clientBusy(*f));
        }
        f->makeState();
        QVERIFY(f->server.comeBack());
        f->startSignedIn(kArben);
        Composer again(*f);
        QCOMPARE(again.composer->field()->text(), QStringLiteral("Half a sentence"));
    }

    // The server stored the message and only its answer is unreadable: sent, not again.
    void acceptedButUnreadableIsSent_data()
    {
        QTest::addColumn<QByteArray>("body");
        // Both replies have status 201, which alone has to decide that the message was sent. The
        // first body fails as JSON; the second parses, but its id is a string where a number is
        // needed.
        QTest::newRow("not JSON") << QByteArray("<html>Created</html>");
        QTest::newRow("not a message") << QByteArray(R"({"data": {"id": "x"}})");
    }
    void acceptedButUnreadableIsSent()
    {
        QFETCH(QByteArray, body);
        DevReply accepted;
        accepted.status = 201;
        accepted.body = body;
        f->server.overrideRoute(QStringLiteral("POST"), QStringLiteral("/api/chats/404/messages"),
                                accepted, 1);
        Composer c(*f);
        c.type(QStringLiteral("Sent once"));
        QSignalSpy sent(c.composer, &MessageComposer::sent);
        QTest::mouseClick(c.composer->sendButton(), Qt::LeftButton);
        QTRY_COMPARE(sent.size(), 1);
        QVERIFY(c.composer->field()->text().isEmpty());
        QVERIFY(!OverlayHost::of(&c.window)->currentSnackBar());
        // The chat is read again, so that the message shows.
        QTRY_COMPARE(f->count(QStringLiteral("GET"), QStringLiteral("/chats/404")), 1);
        c.clock.advance(MessageComposer::kDraftDelayMs);
        QCoreApplication::processEvents();
        QCOMPARE(f->count(QStringLiteral("PUT"), chatPath(kChat, "draft")), 0);
        QCOMPARE(f->count(QStringLiteral("POST"), chatPath(kChat, "messages")), 1);
    }

    // A saved draft is the chat's draft: the chat list and a composer built later show it.
    void savedDraftIsTheChatsDraft()
    {
        Composer c(*f);
        c.type(QStringLiteral("Pickup at 7"));
        c.clock.advance(MessageComposer::kDraftDelayMs);
        QTRY_COMPARE(f->count(QStringLiteral("PUT"), chatPath(kChat, "draft")), 1);
        // The count above rises when the request reaches the server, while the room gets its draft
        // on the client's side, so this needs a wait of its own.
        QTRY_VERIFY(roomOf(*f, kChat).draft);
        QCOMPARE(roomOf(*f, kChat).draft->body,
                 std::optional<QString>(QStringLiteral("Pickup at 7")));
        const ChatRoom room = roomOf(*f, kChat);
        const ChatList::TileContent tile =
            ChatList::tileContent(room, ChatHelpers::_other(room, *f->state), {}, *Clock::system(),
                                  AppLocalizations::current());
        QCOMPARE(tile.previewText, QStringLiteral("Pickup at 7"));
        // Sent: the draft is gone with it.
        QSignalSpy sent(c.composer, &MessageComposer::sent);
        QTest::mouseClick(c.composer->sendButton(), Qt::LeftButton);
        QTRY_COMPARE(sent.size(), 1);
        QTRY_VERIFY(!roomOf(*f, kChat).draft);
    }

    void typingIsRepeatedWhileItLasts()
    {
        Composer c(*f);
        c.type(QStringLiteral("a"));
        QTRY_COMPARE(typingSent(*f), QList<bool>{true});
        // Each letter comes a second after the one before, which keeps pushing the idle stop back.
        // With the first signal at 0 s and repeats at 3 s and 6 s, three are expected for seven
        // letters.
        for (int step = 0; step < 6; ++step) {
            c.clock.advance(1000);
            c.type(QStringLiteral("b"));
        }
        // Six seconds of typing: said again at 3 s and 6 s.
        QTRY_COMPARE(typingSent(*f), (QList<bool>{true, true, true}));
        c.clock.advance(MessageComposer::kTypingIdleMs);
        QTRY_COMPARE(typingSent(*f), (QList<bool>{true, true, true, false}));
        // After the stop the repeats must have ended too: ten idle seconds would have room for
        // three more.
        c.clock.advance(10000);
        QCoreApplication::processEvents();
        QCOMPARE(typingSent(*f), (QList<bool>{true, true, true, false}));
    }

    void switchingChatsWritesThePendingDraft()
    {
        Composer c(*f);
        c.type(QStringLiteral("x"));
        QTRY_COMPARE(typingSent(*f), QList<bool>{true});
        c.clock.advance(300);
        const ChatRoom other = roomOf(*f, kOtherChat);
        // At 300 ms neither the draft pause nor the idle time is over. The switch itself must send
        // both the save and the stop signal, and address them to the chat being left.
        c.composer->setRoom(other);
        QTRY_COMPARE(f->count(QStringLiteral("PUT"), chatPath(kChat, "draft")), 1);
        QCOMPARE(
            f->lastBody(QStringLiteral("PUT"), chatPath(kChat, "draft")).at("body").as_string(),
            "x");
        QTRY_COMPARE(typingSent(*f), (QList<bool>{true, false}));
        // Either the draft or its body may be missing; both cases mean an empty field.
        const QString otherDraft = other.draft ? other.draft->body.value_or(QString()) : QString();
        QCOMPARE(c.composer->field()->text(), otherDraft);
        // Nothing more is written for either chat later on.
        c.clock.advance(5000);
        QCoreApplication::processEvents();
        QCOMPARE(f->count(QStringLiteral("PUT"), chatPath(kChat, "draft")), 1);
        QCOMPARE(f->count(QStringLiteral("PUT"), chatPath(kOtherChat, "draft")), 0);
        QVERIFY(typingSent(*f, kOtherChat).isEmpty());
    }

    // The reply bar over the field shows one line of the message answered.
    void replyBarShowsOneLine()
    {
        Composer c(*f);
        // A copy, so the two-line body exists in this test alone. The chat must have at least one
        // message, since last() on an empty list is not allowed.
        ChatMessage target = roomOf(*f, kChat).messages.last();
        target.body = QStringLiteral("Happy journey\nsecond line");
        c.composer->setReplyTo(target);
        // Found by its object name; a renamed or missing label gives null, which the check below
        // catches before it is used.
        auto *preview =
            c.composer->findChild<TextLabel *>(QStringLiteral("composer-reply-preview"));
        QVERIFY(preview);
        QCOMPARE(preview->fullText(), QStringLiteral("Happy journey…"));
    }

    void startsFromTheDraftWithoutSignals()
    {
        // The refresh brings the saved draft into the room that the composer is built from. The
        // log is then cleared, so that this save is not counted as the composer's own.
        TestSupport::await(f->state->saveChatDraft(kChat, QStringLiteral("Half written")));
        TestSupport::await(f->state->refreshChats());
        f->clearLogs();
        Composer c(*f);
        QCOMPARE(c.composer->field()->text(), QStringLiteral("Half written"));
        // Filling the field from the draft changes its text without a key press. It must start
        // neither delay, so nothing may go out even after three seconds.
        c.clock.advance(3000);
        QCoreApplication::processEvents();
        QVERIFY(typingSent(*f).isEmpty());
        QCOMPARE(f->count(QStringLiteral("PUT"), chatPath(kChat, "draft")), 0);
        QCOMPARE(f->count(QStringLiteral("DELETE"), chatPath(kChat, "draft")), 0);
    }
};

VARNEL_TEST_MAIN(TestMessageComposer)

} // namespace tst_message_composer

#include "tst_message_composer.moc"
