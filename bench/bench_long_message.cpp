// A conversation holding one very long text: a 100,000-character run without a space and
// 100,000 characters of ordinary words, against a short message. Prints, for the support
// ticket (the customer's screen), the console's ticket and the chat, the UI thread's time
// to open the conversation to its first painted frame, to resize it and to scroll it; and
// the pointer coming over the chat's message (which makes its text selectable), and the
// number of text layouts an opening made; then the time to paste such a text into the
// ticket's reply field and the chat's composer, and to send it as a reply (reloaded and
// shown). Then the chat list with a chat whose last message has 1,000,000 characters
// against a short one: opening the chat screen, switching chats and narrowing the window.
// Each long figure is checked against the short text's plus 200 ms (a paste plus 400 ms,
// the send against 400 ms).

#include "bench_main.h"
#include "core/app_state_fixture.h"
#include "devserver/support_store.h"
#include "features/admin/admin_support_rules.h"
#include "features/admin/admin_ticket_detail.h"
#include "features/chat/chat_screen.h"
#include "features/chat/conversation_list.h"
#include "features/chat/conversation_pane.h"
#include "features/chat/conversation_tile.h"
#include "features/chat/message_bubble.h"
#include "features/chat/message_composer.h"
#include "features/chat/message_list.h"
#include "features/support/support_screen.h"
#include "features/support/ticket_conversation.h"
#include "platform/file_dialogs.h"
#include "ui/kit.h"
#include "ui/kit_clock.h"
#include "ui/scroll_area.h"
#include "ui/text_field.h"
#include "ui/virtual_list.h"
#include "ui/wrapped_text.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextEdit>
#include <cstdio>
#include <vector>

namespace bench_long_message {

namespace json = boost::json;

namespace {

constexpr qint64 kMe = 1;
constexpr int kLong = 100'000;
constexpr double kAllowanceMs = 200;
// The editor lays a pasted text out itself, twice (its scroll bar shows after the first).
constexpr double kPasteAllowanceMs = 400;

int failures = 0;
void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "bench_long_message: check failed: %s\n", what);
        ++failures;
    }
}

// The three texts, named as the figures print them.
struct Text
{
    const char *name;
    QString body;
};

std::vector<Text> texts()
{
    QString words;
    const QString sentence =
        QStringLiteral("The truck leaves Munich at six with twenty pallets for Prishtina. ");
    while (words.size() < kLong) {
        words += sentence;
    }
    words.truncate(kLong - 4);
    words += QStringLiteral(" END");
    QString run(kLong - 3, QLatin1Char('x'));
    run += QStringLiteral("END");
    return {{"short", QStringLiteral("Loading at seven tomorrow, gate four.")},
            {"100,000 chars of words", words},
            {"100,000 chars, no space", run}};
}

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// What the event loop does before the user sees the result: posted events (layout
// requests, the store's notifications), then the window painted.
void settle(QWidget *window)
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // What a page built anew replaced goes as the event loop's turn ends.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window->repaint();
}

void row(const char *what, const char *text, double value)
{
    std::printf("%-34s %-26s %10.1f ms\n", what, text, value);
}

void compare(const char *what, double longMs, double shortMs, double allowance = kAllowanceMs)
{
    const bool ok = longMs <= shortMs + allowance;
    if (!ok) {
        std::printf("  OVER: %s takes %.1f ms against %.1f ms for a short text\n", what, longMs,
                    shortMs);
    }
    check(ok, what);
}

// Pastes each text into an emptied field, timing the paste to the painted frame against the
// short text's; the field keeps the last one.
void pasteEach(QWidget *window, TextField *field, const std::vector<Text> &all, const char *what)
{
    double shortPaste = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        field->setText(QString());
        settle(window);
        QApplication::clipboard()->setText(all[i].body);
        field->textEdit()->setFocus();
        QElapsedTimer t;
        t.start();
        QTest::keyClick(field->textEdit(), Qt::Key_V, Qt::ControlModifier);
        settle(window);
        const double pasted = ms(t);
        row(what, all[i].name, pasted);
        check(field->text() == all[i].body, "the field holds the pasted text");
        if (i == 0) {
            shortPaste = pasted;
        } else {
            compare(what, pasted, shortPaste, kPasteAllowanceMs);
        }
    }
}

// The figures of one place for each text: open, resize, scroll.
struct Figures
{
    double open = 0;
    double resize = 0;
    double scroll = 0;
    quint64 layouts = 0; // texts laid out while opening
    double pointer = -1; // the pointer coming over the message (the chat)
};

void report(const char *place, const std::vector<Text> &all, const std::vector<Figures> &f)
{
    for (size_t i = 0; i < all.size(); ++i) {
        row((QByteArray(place) + " open").constData(), all[i].name, f[i].open);
        row((QByteArray(place) + " resize (2 steps)").constData(), all[i].name, f[i].resize);
        row((QByteArray(place) + " scroll (10 steps)").constData(), all[i].name, f[i].scroll);
        std::printf("%-34s %-26s %10llu\n", (QByteArray(place) + " layouts to open").constData(),
                    all[i].name, f[i].layouts);
        if (f[i].pointer >= 0) {
            row((QByteArray(place) + " pointer over it").constData(), all[i].name, f[i].pointer);
        }
    }
    for (size_t i = 1; i < all.size(); ++i) {
        const QByteArray what = QByteArray(place) + ", " + all[i].name;
        compare((what + ": open").constData(), f[i].open, f[0].open);
        compare((what + ": resize").constData(), f[i].resize, f[0].resize);
        compare((what + ": scroll").constData(), f[i].scroll, f[0].scroll);
        if (f[i].pointer >= 0) {
            compare((what + ": pointer").constData(), f[i].pointer, f[0].pointer);
        }
    }
}

double resizeSteps(QWidget *window)
{
    QElapsedTimer t;
    t.start();
    const QSize size = window->size();
    window->resize(size.width() - 240, size.height());
    settle(window);
    window->resize(size);
    settle(window);
    return ms(t);
}

double scrollSteps(QWidget *window, QScrollBar *bar)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 10; ++i) {
        bar->setValue(bar->value() + (i < 5 ? -300 : 300));
        window->repaint();
    }
    return ms(t);
}

// The support screen, wide, opening a ticket whose one message holds the text.
std::vector<Figures> supportTicket(StoreTest::Fixture &f, const std::vector<Text> &all,
                                   FileDialogs &files)
{
    std::vector<qint64> ids;
    for (const Text &text : all) {
        ids.push_back(SupportStore::createTicket(f.server, kMe, QStringLiteral("Long text"),
                                                 QStringLiteral("other"), QStringLiteral("normal"),
                                                 text.body));
    }
    QWidget window;
    window.resize(1500, 900);
    auto *screen = new SupportScreen(
        *f.state, [] {}, false, &files, &window);
    screen->resize(window.size());
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(screen);
    window.show();
    check(QTest::qWaitForWindowExposed(&window), "the support window was exposed");
    check(QTest::qWaitFor([&] { return !screen->isLoading(); }, 20000), "the tickets loaded");
    settle(&window);

    std::vector<Figures> out;
    for (size_t i = 0; i < all.size(); ++i) {
        screen->selectTicket(std::nullopt);
        settle(&window);
        Figures fig;
        QElapsedTimer t;
        t.start();
        const quint64 layouts = WrappedLayout::layoutsMade();
        screen->selectTicket(ids[i]);
        settle(&window);
        fig.open = ms(t);
        fig.layouts = WrappedLayout::layoutsMade() - layouts;
        auto *messages = screen->findChild<ScrollArea *>(QStringLiteral("support-messages"));
        check(messages != nullptr, "the ticket's messages show");
        if (messages) {
            fig.resize = resizeSteps(&window);
            QScrollBar *bar = messages->verticalScrollBar();
            bar->setValue(bar->maximum());
            settle(&window);
            fig.scroll = scrollSteps(&window, bar);
        }
        out.push_back(fig);
    }

    // Pasting the long texts into the reply field of the short ticket, then sending one.
    screen->selectTicket(ids[0]);
    settle(&window);
    pasteEach(&window, screen->findChild<TextField *>(QStringLiteral("support-reply-field")), all,
              "support reply paste");
    {
        auto *send = screen->findChild<QWidget *>(QStringLiteral("support-reply-send"));
        const int before =
            screen->findChildren<QWidget *>(QRegularExpression("^support-message-\\d+$")).size();
        QElapsedTimer t;
        t.start();
        QTest::mouseClick(send, Qt::LeftButton);
        const bool sent = QTest::qWaitFor(
            [&] {
                return screen->findChildren<QWidget *>(QRegularExpression("^support-message-\\d+$"))
                           .size() > before;
            },
            60000);
        settle(&window);
        const double sending = ms(t);
        check(sent, "the reply shows in the ticket");
        row("support reply send", all.back().name, sending);
        compare("support reply send", sending, kAllowanceMs);
    }
    return out;
}

// The console's ticket detail, opened (built and shown) with the text as its one message.
std::vector<Figures> consoleTicket(const std::vector<Text> &all)
{
    Admin::TicketDrafts drafts;
    std::vector<Figures> out;
    for (size_t i = 0; i < all.size(); ++i) {
        SupportTicket ticket;
        ticket.id = qint64(700 + i);
        ticket.reference = QStringLiteral("SUP-%1").arg(ticket.id);
        ticket.subject = QStringLiteral("Long text");
        SupportMessage m;
        m.id = qint64(900 + i);
        m.senderId = 5;
        m.senderName = QStringLiteral("Miriam Vogel");
        m.body = all[i].body;
        m.createdAt = QStringLiteral("2026-12-14T09:40:00Z");
        ticket.messages = {m};
        QWidget window;
        window.resize(1100, 900);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        window.show();
        check(QTest::qWaitForWindowExposed(&window), "the console window was exposed");
        settle(&window);
        Figures fig;
        QElapsedTimer t;
        t.start();
        const quint64 layouts = WrappedLayout::layoutsMade();
        auto *detail = new AdminTicketDetail(
            ticket, 9, drafts,
            [](SupportTicket t, Json::Object) -> QCoro::Task<SupportTicket> { co_return t; },
            [](SupportTicket t, QString, bool) -> QCoro::Task<SupportTicket> { co_return t; });
        column->addWidget(detail);
        settle(&window);
        fig.open = ms(t);
        fig.layouts = WrappedLayout::layoutsMade() - layouts;
        fig.resize = resizeSteps(&window);
        auto *scroll = detail->findChild<ScrollArea *>();
        check(scroll != nullptr, "the console's ticket scrolls");
        if (scroll) {
            QScrollBar *bar = scroll->verticalScrollBar();
            bar->setValue(bar->maximum());
            settle(&window);
            fig.scroll = scrollSteps(&window, bar);
        }
        out.push_back(fig);
    }
    return out;
}

// The chat screen, wide, opening a chat whose newest message holds the text.
// A chat about load 101 between the demo user (1) and user 2, with the user's unread count.
void addChatRoom(json::object &data, qint64 chatId, int unread)
{
    json::object chatRoom;
    chatRoom["id"] = chatId;
    chatRoom["context_type"] = "load";
    chatRoom["load_id"] = 101;
    chatRoom["started_by_id"] = 2;
    chatRoom["participant_ids"] = json::array{1, 2};
    chatRoom["unread_counts"] = json::object{{"1", unread}, {"2", 0}};
    chatRoom["reference"] = "Munich → Prishtina, long text";
    data["chat_rooms"].as_array().push_back(chatRoom);
}

std::vector<Figures> chat(StoreTest::Fixture &f, const std::vector<Text> &all, FileDialogs &files)
{
    json::object &data = f.server.data();
    std::vector<qint64> ids;
    for (size_t i = 0; i < all.size(); ++i) {
        const qint64 chatId = 4100 + qint64(i);
        addChatRoom(data, chatId, 0);
        json::array &messages = data["messages"].as_array();
        for (int k = 0; k < 3; ++k) {
            json::object m;
            m["id"] = 60000 + chatId * 10 + k;
            m["chat_room_id"] = chatId;
            m["sender_id"] = k == 1 ? 1 : 2;
            m["message_type"] = "text";
            m["body"] =
                k == 2 ? all[i].body.toStdString() : std::string("Is the load still available?");
            m["created_at"] = "2026-12-14T09:40:00Z";
            messages.push_back(m);
        }
        for (const char *mark : {"read", "delivered"}) {
            f.server.overrideRoute(QStringLiteral("POST"),
                                   QStringLiteral("/api/chats/%1/%2").arg(chatId).arg(mark),
                                   DevReply::json(json::object()));
        }
        ids.push_back(chatId);
    }
    TestSupport::await(f.state->refreshChats(), 60000);

    ManualKitClock kitClock;
    QWidget window;
    window.resize(1500, 900);
    auto *screen = new ChatScreen(*f.state, {}, false, nullptr, &window);
    screen->setKitClock(&kitClock);
    screen->setFileDialogs(&files);
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(screen);
    window.show();
    check(QTest::qWaitForWindowExposed(&window), "the chat window was exposed");
    settle(&window);

    std::vector<Figures> out;
    for (size_t i = 0; i < all.size(); ++i) {
        // Opened from another chat, as a user goes from one to the next.
        f.state->selectChat(401);
        settle(&window);
        Figures fig;
        QElapsedTimer t;
        t.start();
        const quint64 layouts = WrappedLayout::layoutsMade();
        f.state->selectChat(ids[i]);
        settle(&window);
        fig.open = ms(t);
        fig.layouts = WrappedLayout::layoutsMade() - layouts;
        MessageList *list = screen->conversationPane()->messageList();
        check(list->room().id == ids[i], "the chosen chat shows");
        // The pointer over the message makes its text selectable.
        if (MessageBubble *bubble = list->bubbleFor(60000 + ids[i] * 10 + 2)) {
            QElapsedTimer h;
            h.start();
            QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
            QApplication::sendEvent(bubble, &enter);
            settle(&window);
            fig.pointer = ms(h);
            check(bubble->findChild<QWidget *>(QStringLiteral("message-text")) != nullptr,
                  "the message's text is selectable under the pointer");
        } else {
            check(false, "the long message is in view");
        }
        fig.resize = resizeSteps(&window);
        list->list()->scrollToBottom();
        settle(&window);
        QElapsedTimer s;
        s.start();
        for (int k = 0; k < 10; ++k) {
            list->list()->scrollBy(k < 5 ? -300 : 300);
            window.repaint();
        }
        fig.scroll = ms(s);
        out.push_back(fig);
    }

    // Pasting the texts into the composer.
    TextField *composer = screen->conversationPane()->composer()->field();
    pasteEach(&window, composer, all, "chat composer paste");
    composer->setText(QString());
    return out;
}

// The chat list with a chat whose last message holds the text, its row in view: opening
// the chat screen to its first painted frame, switching from that chat to another and on
// to a third, and narrowing the window step by step to the narrow layout (the worst step).
struct ListFigures
{
    double open = 0;
    double switching = 0;
    double narrowing = 0;
};

ListFigures chatList(const QString &lastMessage, FileDialogs &files)
{
    StoreTest::Fixture f;
    f.timings = Timings();
    f.makeState();
    f.startSignedIn(kMe);
    json::object &data = f.server.data();
    constexpr qint64 chatId = 4200;
    addChatRoom(data, chatId, 1);
    json::object m;
    m["id"] = 70000;
    m["chat_room_id"] = chatId;
    m["sender_id"] = 2;
    m["message_type"] = "text";
    m["body"] = lastMessage.toStdString();
    m["created_at"] = "2026-12-14T09:40:00Z";
    data["messages"].as_array().push_back(m);
    TestSupport::await(f.state->refreshChats(), 60000);

    ListFigures out;
    ManualKitClock kitClock;
    QWidget window;
    window.resize(1500, 900);
    window.show();
    check(QTest::qWaitForWindowExposed(&window), "the chat list window was exposed");
    settle(&window);
    QElapsedTimer t;
    t.start();
    auto *screen = new ChatScreen(*f.state, {}, false, nullptr, &window);
    screen->setKitClock(&kitClock);
    screen->setFileDialogs(&files);
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(screen);
    settle(&window);
    out.open = ms(t);
    check(screen->wideList() && screen->wideList()->tileFor(chatId) &&
              screen->wideList()->tileFor(chatId)->isVisible(),
          "the long chat's row shows");
    check(
        screen->wideList()->tileFor(chatId)->content().previewText.startsWith(lastMessage.left(20)),
        "the row previews the last message");

    // From the chat itself (its row gives up the selection) to another, then to a third.
    f.state->selectChat(chatId);
    settle(&window);
    t.restart();
    f.state->selectChat(401);
    settle(&window);
    f.state->selectChat(403);
    settle(&window);
    out.switching = ms(t);

    for (int width = 1400; width >= 700; width -= 100) {
        t.restart();
        window.resize(width, 900);
        settle(&window);
        out.narrowing = std::max(out.narrowing, ms(t));
    }
    return out;
}

void reportChatList(FileDialogs &files)
{
    QString million;
    const QString sentence =
        QStringLiteral("The truck leaves Munich at six with twenty pallets for Prishtina. ");
    while (million.size() < 1'000'000) {
        million += sentence;
    }
    million.truncate(1'000'000);
    const ListFigures shortOne =
        chatList(QStringLiteral("Loading at seven tomorrow, gate four."), files);
    const ListFigures longOne = chatList(million, files);
    const char *names[] = {"short", "1,000,000 chars"};
    const ListFigures *figures[] = {&shortOne, &longOne};
    for (int i = 0; i < 2; ++i) {
        row("chat list open", names[i], figures[i]->open);
        row("chat list switch (2 chats)", names[i], figures[i]->switching);
        row("chat list narrow (worst step)", names[i], figures[i]->narrowing);
    }
    compare("chat list, 1,000,000 chars: open", longOne.open, shortOne.open);
    compare("chat list, 1,000,000 chars: switch", longOne.switching, shortOne.switching);
    compare("chat list, 1,000,000 chars: narrow", longOne.narrowing, shortOne.narrowing);
}

} // namespace

int runBench(int argc, char **argv)
{
    QApplication app(argc, argv);
    Kit::initialise();
    const std::vector<Text> all = texts();
    StoreTest::Fixture f;
    f.timings = Timings();
    f.makeState();
    f.startSignedIn(kMe);
    MemoryFileDialogs files;

    report("support ticket", all, supportTicket(f, all, files));
    report("console ticket", all, consoleTicket(all));
    report("chat", all, chat(f, all, files));
    reportChatList(files);
    return failures == 0 ? 0 : 1;
}

VARNEL_BENCH_MAIN(runBench)

} // namespace bench_long_message
