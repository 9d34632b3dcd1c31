// A private chat about a post: contacting it opens the chat, a message goes out, and the
// publisher (signed in to the stand-in over its REST API, as their own phone would be)
// answers: the answer shows live, the unread count and the taskbar badge move, and the
// desktop shows a notification for it. A message and a document whose answers the server
// drops are in the chat once and not offered back.
#include "core/api/api_client.h"
#include "core/models/chat_models.h"
#include "core/state/app_state.h"
#include "devserver/dev_routes.h"
#include "devserver/dev_server.h"
#include "journeys/journey.h"
#include "root/varnel_app.h"
#include "support/replies_settled.h"
#include "support/test_support.h"
#include "ui/kit_texts.h"

#include "platform/file_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace tst_chat_journey {

namespace {
bool showsText(Journey::App &app, const QString &text)
{
    return !app.findAll([&](const Journey::Control &c) {
                   return c.name.contains(text) || c.description.contains(text);
               })
                .isEmpty();
}

qint64 unreadOf(Journey::App &app, qint64 chatId)
{
    for (const ChatRoom &room : app.state().chats()) {
        if (room.id == chatId) {
            return room.unreadCount;
        }
    }
    return -1;
}

qint64 unreadTotal(Journey::App &app)
{
    qint64 total = 0;
    for (const ChatRoom &room : app.state().chats()) {
        total += room.unreadCount;
    }
    return total;
}

// The last count the app sent to the taskbar badge.
qint64 taskbarBadge(Journey::App &app)
{
    const QStringList sent = app.desktop().calls.filter(QStringLiteral("setUnreadBadge "));
    return sent.isEmpty() ? -1 : sent.last().section(QLatin1Char(' '), 1).toLongLong();
}
} // namespace

class TstChatJourney : public QObject
{
    Q_OBJECT
private slots:
    void contactSendAndAnswer_data() { Journey::addRows(); }
    void contactSendAndAnswer()
    {
        Journey::runSignedIn(
            QStringLiteral("chat"), 1, [&](Journey::App &app, const Journey::Row &) {
                const AppLocalizations &t = app.l10n();
                if (!app.isShown(t.searchLoadsHint())) {
                    app.click(KitTexts::search());
                }
                app.type(t.searchLoadsHint(), QStringLiteral("VL-2612-0102"));
                app.waitForName(QStringLiteral("Tirana, Albania"));
                app.step("the load found");
                app.click(app.wide() ? QStringLiteral("Contact privately")
                                     : QStringLiteral("Contact"));
                app.waitForName(t.writePrivateMessage());
                app.step("the chat opened");
                const std::optional<qint64> chatId = app.state().activeChatId();
                QVERIFY(chatId);
                QCOMPARE(app.server().requestsTo("POST", "/api/chats/contact-load/102").size(), 1);

                // Arben writes; the message goes to the chat and shows in it.
                app.type(t.writePrivateMessage(), QStringLiteral("Is the load still free?"));
                app.click(t.sendMessage());
                const QString messages = QStringLiteral("/api/chats/%1/messages").arg(*chatId);
                app.waitFor([&] { return app.server().requestsTo("POST", messages).size() == 1; },
                            "the message sent");
                QVERIFY(app.server()
                            .requestsTo("POST", messages)
                            .first()
                            .body.contains("Is the load still free?"));
                app.waitFor([&] { return showsText(app, "Is the load still free?"); },
                            "the message in the conversation");
                app.step("message sent");

                // The publisher answers from their phone while the conversation is on screen: it
                // shows at once, and nothing becomes unread.
                qint64 publisher = 0;
                for (const ChatRoom &room : app.state().chats()) {
                    if (room.id == *chatId) {
                        for (const UserProfile &p : room.participants) {
                            if (p.id != 1) {
                                publisher = p.id;
                            }
                        }
                    }
                }
                QVERIFY(publisher != 0);
                const QString phone = DevData::text(*app.server().user(publisher), "phone");
                Journey::RestUser peer(app.server(), phone);
                QCOMPARE(peer.id(), publisher);
                peer.sendMessage(*chatId, QStringLiteral("Yes, it is. Loading on Tuesday."));
                app.waitFor([&] { return showsText(app, "Yes, it is. Loading on Tuesday."); },
                            "the answer live in the conversation");
                QCOMPARE(unreadOf(app, *chatId), 0);
                app.step("the answer arrived live");

                // Back in the list, the next answer counts as unread: on the chat's tile, on the
                // Chats badge and on the taskbar, and the desktop shows a notification.
                app.click(t.backToChats());
                // The conversation has left the screen (the narrow page slides away first).
                app.waitUntilGone(t.writePrivateMessage());
                app.waitFor([&] { return !app.state().activeChatId(); }, "no chat open");
                app.step("back to the chat list");
                // (other chats' counts may still settle: the badge is compared with the
                // total of the moment, which counts the new message)
                const int badgesBefore = app.desktop().count(QStringLiteral("setUnreadBadge"));
                const int toastsBefore = app.desktop().count(QStringLiteral("showNotification"));
                peer.sendMessage(*chatId, QStringLiteral("The rate is 3100 EUR."));
                app.waitFor([&] { return unreadOf(app, *chatId) == 1; }, "one unread message");
                // A chat list answer that left the server before the message may still come in
                // after it and take the chat's count back for a moment: the badge is read once
                // it agrees with a total in which the chat counts the message.
                app.waitFor(
                    [&] {
                        return app.desktop().count(QStringLiteral("setUnreadBadge")) >
                                   badgesBefore &&
                               unreadOf(app, *chatId) == 1 && taskbarBadge(app) == unreadTotal(app);
                    },
                    "the taskbar badge counting the new message");
                const qint64 badgeWithAnswer = taskbarBadge(app);
                app.waitFor(
                    [&] { return app.desktop().count("showNotification") == toastsBefore + 1; },
                    "a notification request to the desktop");
                QVERIFY(app.desktop()
                            .calls.filter("showNotification")
                            .last()
                            .contains("The rate is 3100 EUR."));
                app.waitFor([&] { return showsText(app, "The rate is 3100 EUR."); },
                            "the answer's preview on the tile");
                app.step("unread answer in the list");

                // Opening the chat reads it: the count and the badge go back.
                // The unread chats, and ours among them, with the answer as its preview.
                app.click(app.find(t.unread(), QAccessible::RadioButton));
                const auto ours = [&] {
                    return app.findAll([](const Journey::Control &c) {
                        return (c.role == QAccessible::ListItem ||
                                c.role == QAccessible::PushButton) &&
                               c.name.contains(QLatin1String("The rate is 3100 EUR."));
                    });
                };
                app.waitFor([&] { return !ours().isEmpty(); }, "the chat among the unread ones");
                app.step("unread chats");
                app.click(ours().first());
                app.waitFor([&] { return unreadOf(app, *chatId) == 0; }, "the chat read");
                app.waitFor([&] { return taskbarBadge(app) == badgeWithAnswer - 1; },
                            "the taskbar badge one lower");
                app.step("chat read again");
            });
    }

    // The server stores the message sent with Enter and the connection breaks before its
    // answer: the message is in the chat once, and its text is neither lost nor offered back.
    void answerLostAfterEnter_data() { Journey::addRows(); }
    void answerLostAfterEnter()
    {
        Journey::runSignedIn(
            QStringLiteral("chat_answer_lost"), 1, [&](Journey::App &app, const Journey::Row &) {
                const AppLocalizations &t = app.l10n();
                if (!app.isShown(t.searchLoadsHint())) {
                    app.click(KitTexts::search());
                }
                app.type(t.searchLoadsHint(), QStringLiteral("VL-2612-0102"));
                app.waitForName(QStringLiteral("Tirana, Albania"));
                app.click(app.wide() ? QStringLiteral("Contact privately")
                                     : QStringLiteral("Contact"));
                app.waitForName(t.writePrivateMessage());
                const std::optional<qint64> chatId = app.state().activeChatId();
                QVERIFY(chatId);
                const QString messages = QStringLiteral("/api/chats/%1/messages").arg(*chatId);
                app.server().dropAnswerOf(QStringLiteral("POST"), messages);

                const QString text = QStringLiteral("Can you load on Monday?");
                app.type(t.writePrivateMessage(), text);
                app.key(Qt::Key_Return);
                app.waitFor([&] { return showsText(app, text); }, "the message in the chat");
                app.step("message sent, its answer lost");
                // Qt's own resend would come before the request's reply ends.
                app.waitFor(
                    [&] {
                        return TestSupport::repliesToPathEnded(app.state().api().client(),
                                                               messages);
                    },
                    "the send ended");
                QCOMPARE(app.server().requestsTo("POST", messages).size(), 1);
                QCOMPARE(app.textIn(t.writePrivateMessage()), QString());
                QVERIFY(!showsText(app, QStringLiteral("ClientException")));
                int inChat = 0;
                for (const ChatRoom &room : app.state().chats()) {
                    for (const ChatMessage &message : room.messages) {
                        inChat += room.id == *chatId && message.body == text ? 1 : 0;
                    }
                }
                QCOMPARE(inChat, 1);

                // A document with a caption, its answer lost the same way.
                QTemporaryDir dir;
                const QString file = dir.filePath(QStringLiteral("cmr.pdf"));
                FileAccess::write(file, QByteArray(300 * 1024, 'c'));
                app.server().dropAnswerOf(QStringLiteral("POST"), messages);
                const QString caption = QStringLiteral("The signed CMR");
                app.type(t.writePrivateMessage(), caption);
                app.click(app.find(t.attach(), QAccessible::PushButton));
                app.click(app.find(t.document()));
                QFileDialog *dialog = nullptr;
                app.waitFor(
                    [&] {
                        for (QWidget *top : QApplication::topLevelWidgets()) {
                            if (auto *d = top->findChild<QFileDialog *>("openFileDialog")) {
                                dialog = d;
                            } else if (top->objectName() == QLatin1String("openFileDialog")) {
                                dialog = qobject_cast<QFileDialog *>(top);
                            }
                        }
                        return dialog && dialog->isVisible();
                    },
                    "the file dialog");
                dialog->setDirectory(dir.path());
                // As the user types it into the dialog's name field.
                auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                QVERIFY(name);
                name->setText(file);
                QMetaObject::invokeMethod(dialog, "accept");
                app.waitFor(
                    [&] {
                        for (const ChatRoom &room : app.state().chats()) {
                            for (const ChatMessage &message : room.messages) {
                                if (room.id == *chatId && message.attachmentName == "cmr.pdf") {
                                    return true;
                                }
                            }
                        }
                        return false;
                    },
                    "the document in the chat");
                app.step("document sent, its answer lost");
                app.waitFor(
                    [&] {
                        return TestSupport::repliesToPathEnded(app.state().api().client(),
                                                               messages);
                    },
                    "the send ended");
                QCOMPARE(app.server().requestsTo("POST", messages).size(), 2);
                QCOMPARE(app.textIn(t.writePrivateMessage()), QString());
                QVERIFY(!showsText(app, QStringLiteral("ClientException")));
                QCOMPARE(app.state().chatComposerText(*chatId).value_or(QString()), QString());
            });
    }
};

VARNEL_TEST_MAIN(TstChatJourney)

} // namespace tst_chat_journey

#include "tst_chat_journey.moc"
