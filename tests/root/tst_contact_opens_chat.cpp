// Contacting a post from the board, end to end through the shell with the app's own screens
// against the in-process stand-in: from 1500 px the board's side panel opens on the new chat,
// from 1080 to 1499 px the shell switches to its chats section with the chat open beside the
// list, and in narrow windows the chat's page opens over the list. The archived view left on
// in the chat list does not keep the new chat from opening.

#include "core/app_state_fixture.h"
#include "features/board/board_view.h"
#include "features/board/diruzada_screen.h"
#include "features/board/post_cards.h"
#include "features/chat/chat_screen.h"
#include "features/chat/conversation_header.h"
#include "features/chat/conversation_pane.h"
#include "features/chat/message_composer.h"
#include "ui/text_field.h"

#include "features/chat/mobile_chat_conversation_page.h"
#include "l10n/localization_scope.h"
#include "root/section_screens.h"
#include "shared/app_shell.h"
#include "ui/button.h"
#include "ui/kit.h"
#include "ui/page_stack.h"
#include "ui/virtual_list.h"
#include <QTextEdit>

namespace tst_contact_opens_chat {

using namespace StoreTest;

namespace {

constexpr qint64 kArben = 1;
// A load of another company that Arben has no chat about yet.
constexpr qint64 kLoad = 102;

LoadCard *loadCard(QWidget *board, qint64 id)
{
    for (BoardView *view : board->findChildren<BoardView *>()) {
        if (view->mode() == BoardMode::loads && view->isVisible() &&
            view->list()->scrollToId(QStringLiteral("l%1").arg(id))) {
            QCoreApplication::processEvents();
            for (LoadCard *card : board->findChildren<LoadCard *>()) {
                if (card->isVisible() && card->loadId() == id) {
                    return card;
                }
            }
        }
    }
    return nullptr;
}

} // namespace

class TstContactOpensChat : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Kit::initialise(); }
    void init()
    {
        Theme::instance().setBrightness(Brightness::light, false);
        LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    }

    void contactOpensTheNewChat_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("archived");
        QTest::addColumn<QString>("where");
        QTest::newRow("1500: side panel") << 1500 << false << "panel";
        QTest::newRow("1500: side panel, archived view") << 1500 << true << "panel";
        QTest::newRow("1499: chats section") << 1499 << false << "section";
        QTest::newRow("1200: chats section") << 1200 << false << "section";
        QTest::newRow("1200: chats section, archived view") << 1200 << true << "section";
        QTest::newRow("800: conversation page") << 800 << false << "page";
        QTest::newRow("800: conversation page, archived view") << 800 << true << "page";
    }
    void contactOpensTheNewChat()
    {
        QFETCH(int, width);
        QFETCH(bool, archived);
        QFETCH(QString, where);
        Fixture f;
        f.server.mergeSeed(QStringLiteral("demo_chats"));
        f.startSignedIn(kArben);
        if (archived) {
            TestSupport::await(f.state->setArchivedChatsVisible(true));
        }
        AppShell shell(*f.state, varnelShellScreens());
        shell.resize(width, 900);
        shell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shell));
        QCOMPARE(shell.section(), ShellSection::diruzada);
        auto *board = qobject_cast<DiruzadaScreen *>(shell.sectionScreen());
        QVERIFY(board);
        if (where == QLatin1String("panel")) {
            // The side panel shows the chat list beside the board until the contact.
            auto *panel = board->findChild<ChatScreen *>();
            QTRY_VERIFY(panel && panel->isVisible());
            QCOMPARE(panel->currentLayout(), ChatScreen::Layout::sidePanel);
            QCOMPARE(panel->chatFilter(), archived ? QStringLiteral("archived") : "all");
        }
        const QList<qint64> before = [&] {
            QList<qint64> ids;
            for (const ChatRoom &room : f.state->chats()) {
                ids << room.id;
            }
            return ids;
        }();
        f.clearLogs();

        LoadCard *card = loadCard(board, kLoad);
        QVERIFY(card);
        QTest::mouseClick(card->contactButton(), Qt::LeftButton);
        QTRY_VERIFY(f.state->activeChatId());
        const qint64 chatId = *f.state->activeChatId();
        QVERIFY(!before.contains(chatId));
        QCOMPARE(f.count("POST", QStringLiteral("/chats/contact-load/%1").arg(kLoad)), 1);
        QVERIFY(!f.state->showArchivedChats());

        ChatScreen *chats = nullptr;
        if (where == QLatin1String("panel")) {
            QCOMPARE(shell.section(), ShellSection::diruzada);
            QVERIFY(board->chatPanelShown());
            chats = board->findChild<ChatScreen *>();
        } else {
            QTRY_COMPARE(shell.section(), ShellSection::chats);
            chats = qobject_cast<ChatScreen *>(shell.sectionScreen());
        }
        QVERIFY(chats);
        // The screen follows the store's notification, which comes one turn after the reply.
        QTRY_COMPARE(chats->chatFilter(), QStringLiteral("all"));
        QTRY_VERIFY(f.state->activeChat());
        if (where == QLatin1String("page")) {
            QCOMPARE(chats->currentLayout(), ChatScreen::Layout::narrow);
            QTRY_VERIFY(chats->conversationPage());
            QCOMPARE(chats->conversationPage()->chatId(), chatId);
            QCOMPARE(chats->narrowPages()->count(), 2);
            QTRY_VERIFY(!chats->narrowPages()->isAnimating());
            QVERIFY(chats->conversationPage()->isVisible());
            QVERIFY(!shell.barShown());
            QCoreApplication::processEvents();
            // Opened once, however often the store notified meanwhile.
            QCOMPARE(chats->narrowPages()->count(), 2);
        } else {
            QCOMPARE(chats->currentLayout(), where == QLatin1String("panel")
                                                 ? ChatScreen::Layout::sidePanel
                                                 : ChatScreen::Layout::twoPane);
            QTRY_VERIFY(chats->conversationHeader()->isVisible());
            QVERIFY(!chats->conversationHeader()->title().isEmpty());
        }
        // The focus is in the conversation, ready for the first message, not on a board card.
        ConversationPane *pane = where == QLatin1String("page") ? chats->conversationPage()->pane()
                                                                : chats->conversationPane();
        QTRY_VERIFY(pane->composer() && pane->composer()->field()->textEdit()->hasFocus());
    }

    // The board with its side panel: the list, and the conversation opened by a contact.
    void screenshotsBoardPanel_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void screenshotsBoardPanel()
    {
        QFETCH(bool, dark);
        Fixture f;
        f.server.mergeSeed(QStringLiteral("demo_chats"));
        f.startSignedIn(kArben);
        Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
        AppShell shell(*f.state, varnelShellScreens());
        shell.resize(1500, 900);
        shell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shell));
        auto *board = qobject_cast<DiruzadaScreen *>(shell.sectionScreen());
        QVERIFY(board);
        QTRY_VERIFY(board->chatPanelShown());
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        VARNEL_SCREENSHOT(shell, QStringLiteral("board_chat_panel_list_%1.png").arg(tag));
        LoadCard *card = loadCard(board, kLoad);
        QVERIFY(card);
        QTest::mouseClick(card->contactButton(), Qt::LeftButton);
        auto *panel = board->findChild<ChatScreen *>();
        QTRY_VERIFY(panel && panel->conversationHeader()->isVisible());
        VARNEL_SCREENSHOT(shell, QStringLiteral("board_chat_panel_chat_%1.png").arg(tag));
    }
};

VARNEL_TEST_MAIN(TstContactOpensChat)

} // namespace tst_contact_opens_chat

#include "tst_contact_opens_chat.moc"
