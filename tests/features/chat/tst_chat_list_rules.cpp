// The pure rules of the conversation list: the chip filters over a small fixture, what a
// tile shows (preview precedence, badge, time fallbacks), the empty texts and the entries
// of the chat actions menu per flags.

#include "base/clock.h"
#include "base/preview_line.h"
#include "features/chat/chat_list_rules.h"
#include "l10n/app_localizations.h"
#include "support/test_support.h"

namespace tst_chat_list_rules {

using TestSupport::object;

namespace {

// Five chats: plain, unread, pinned, via an ad-context message, via an "Advertisement:"
// body in another letter case.
ChatRooms fixture()
{
    // The ids run from 1 to 6 in list order, so a test can state its expected result as a plain id
    // list. Chat 3 is both pinned and unread and has to turn up under two chips. Chat 6 is the
    // counter-case for the ads chip: its body holds the advertisement phrase but does not start
    // with it.
    const char *json[] = {
        R"({"id":1,"unread_count":0,"messages":[{"id":10,"body":"Hello"}]})",
        R"({"id":2,"unread_count":1,"messages":[{"id":11,"body":"Are you there?"}]})",
        R"({"id":3,"is_pinned":true,"unread_count":250})",
        R"({"id":4,"messages":[{"id":12,"message_type":"ad_context","body":null}]})",
        R"({"id":5,"messages":[{"id":13,"body":"Hi"},{"id":14,"body":"ADVERTISEMENT: Weekly groupage"}]})",
        R"({"id":6,"messages":[{"id":15,"body":"See the advertisement: groupage"}]})",
    };
    ChatRooms out;
    for (const char *j : json) {
        // Built through fromJson, so keys a chat leaves out, such as unread_count in chats 4 to 6
        // or messages in chat 3, take the model's own defaults. The expected lists rely on that: a
        // missing count must not read as unread.
        out.append(ChatRoom::fromJson(object(j)));
    }
    return out;
}

// Keeps the order of the list, so a comparison checks the order as well as the members. An empty
// list gives an empty string, which QString compares as equal to QString().
QString ids(const ChatRooms &chats)
{
    QStringList out;
    for (const ChatRoom &c : chats) {
        out << QString::number(c.id);
    }
    return out.join(',');
}

// A fixed moment with UTC as the display zone, so the times in the JSON can be read off directly:
// 10:05Z is expected as "10:05", while a time on 13 December is already another day and is
// expected as "12/13".
ManualClock noon()
{
    return ManualClock(QDateTime(QDate(2026, 12, 14), QTime(12, 0), QTimeZone::utc()),
                       QTimeZone::utc());
}

} // namespace

// Qt Test runs each private slot as a test, and a slot named like another plus "_data" fills the
// table that the other one reads row by row. The class has no members, so nothing carries over
// between tests. Q_OBJECT inside a .cpp needs the meta-object code included at the end of the same
// file.
class TstChatListRules : public QObject
{
    Q_OBJECT
private slots:
    void chips()
    {
        const AppLocalizations &en = AppLocalizations::of(QStringLiteral("en"));
        const AppLocalizations &de = AppLocalizations::of(QStringLiteral("de"));
        // The order matters as well as the keys: the labels below are collected in this order and
        // compared by position.
        QCOMPARE(ChatList::filterKeys(),
                 QStringList({"all", "unread", "favorite", "ads", "archived"}));
        QStringList english, german;
        for (const QString &key : ChatList::filterKeys()) {
            english << ChatList::filterLabel(key, en);
            german << ChatList::filterLabel(key, de);
        }
        QCOMPARE(english,
                 QStringList({"All", "Unread", "Favorite", "Messages via ad", "Archived"}));
        // In German only the first two labels differ from the English ones. Translating one of the
        // other three means changing this list too.
        QCOMPARE(german,
                 QStringList({"Alle", "Ungelesen", "Favorite", "Messages via ad", "Archived"}));
    }

    void filter_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("listed");
        QTest::newRow("all") << "all"
                             << "1,2,3,4,5,6";
        // Chat 1 states a count of 0 and stays out, chat 2 with 1 is the smallest count that gets
        // in, and chat 3 comes along with its 250 although it is there for the pin.
        QTest::newRow("unread: 0 hidden, 1 listed") << "unread"
                                                    << "2,3";
        QTest::newRow("favorite: pinned") << "favorite"
                                          << "3";
        // Chat 4 matches by its message type although its body is null, so the check has to cope
        // with a missing body. Chat 5 matches by the capitalised prefix of its second message.
        // Chat 6 stays out because the phrase stands in the middle of its body.
        QTest::newRow("ads: type or body prefix in any case") << "ads"
                                                              << "4,5";
        // This chip drops nothing: the archived chats come from the server as a list of their own,
        // so filtering here a second time could only lose some of them.
        QTest::newRow("archived: the store's list as it is") << "archived"
                                                             << "1,2,3,4,5,6";
    }
    void filter()
    {
        QFETCH(QString, key);
        QFETCH(QString, listed);
        ChatList::FilteredChats filtered;
        // A new FilteredChats for each row starts without a cached result, so the same revision
        // number 1 in every row cannot bring back the list of the row before.
        QCOMPARE(ids(filtered.update(fixture(), 1, key)), listed);
    }

    // Follows runs(), the count of real filter passes, through four updates: same revision and
    // chip, another chip, then another revision. A result that is right but computed again without
    // need would fail here.
    void filterIsCachedOnRevisionAndChip()
    {
        const ChatRooms chats = fixture();
        ChatList::FilteredChats filtered;
        filtered.update(chats, 7, QStringLiteral("unread"));
        filtered.update(chats, 7, QStringLiteral("unread"));
        // The second call repeats both revision and chip and is answered from the cache, so two
        // updates make one run.
        QCOMPARE(filtered.runs(), 1);
        filtered.update(chats, 7, QStringLiteral("favorite"));
        // The revision is still 7; the other chip alone has to bring on a new run, or the unread
        // chats would be shown under the favorite chip.
        QCOMPARE(filtered.runs(), 2);
        QCOMPARE(ids(filtered.chats()), QStringLiteral("3"));
        ChatRooms fewer = chats;
        // Index 2 is chat 3, the only pinned chat of the fixture, so the favorite list has to
        // become empty.
        fewer.removeAt(2);
        // The chip stays the same and the revision goes from 7 to 8, which has to be enough for a
        // third run. A cache that looked at the chip alone would still hold chat 3 here.
        QCOMPARE(ids(filtered.update(fewer, 8, QStringLiteral("favorite"))), QString());
        QCOMPARE(filtered.runs(), 3);
    }

    void emptyTexts()
    {
        const AppLocalizations &en = AppLocalizations::of(QStringLiteral("en"));
        const AppLocalizations &sq = AppLocalizations::of(QStringLiteral("sq"));
        // The search text decides between the two messages: with an empty one the user has no
        // chats yet, with any text there are just none that match.
        QCOMPARE(ChatList::emptyText(QString(), en), QStringLiteral("No chats yet"));
        QCOMPARE(ChatList::emptyText(QStringLiteral("munich"), en),
                 QStringLiteral("No matching chats"));
        QCOMPARE(ChatList::emptyText(QString(), sq), QStringLiteral("Nuk ka ende biseda"));
        QCOMPARE(ChatList::emptyText(QStringLiteral("x"), sq),
                 QStringLiteral("Nuk ka biseda që përputhen"));
    }

    void preview_data()
    {
        QTest::addColumn<QString>("draft");
        QTest::addColumn<QStringList>("typing");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("text");
        using P = ChatList::TileContent::Preview;
        // A null draft means that the chat gets no draft at all, which preview() tells apart from
        // a draft that is there but blank.
        QTest::newRow("last message") << QString() << QStringList() << int(P::message) << ""
                                      << "Confirmed for 08:00.";
        // The spaces around the draft are cut for display, and "Draft: " is kept apart from the
        // text, so a tile can draw the two differently.
        QTest::newRow("draft over last message")
            << "  Call me at 9  " << QStringList() << int(P::draft) << "Draft: "
            << "Call me at 9";
        // Trimmed, this draft is empty. It must not win over the last message, or the tile would
        // show a bare "Draft: ".
        QTest::newRow("spaces-only draft ignored")
            << "    " << QStringList() << int(P::message) << ""
            << "Confirmed for 08:00.";
        // With all three sources present the order is typing, then draft, then last message. The
        // prefix belongs to the draft alone and is empty here.
        QTest::newRow("typing over draft")
            << "Call me at 9" << QStringList{"Miriam"} << int(P::typing) << ""
            << "Miriam is typing...";
        QTest::newRow("two typing")
            << QString() << QStringList{"Miriam", "Katrin"} << int(P::typing) << ""
            << "Miriam and Katrin are typing...";
    }
    void preview()
    {
        QFETCH(QString, draft);
        QFETCH(QStringList, typing);
        QFETCH(int, kind);
        QFETCH(QString, prefix);
        QFETCH(QString, text);
        // The newer message stands first in the array, so the expected text also shows that the
        // last message is not simply the last element of the JSON.
        ChatRoom room = ChatRoom::fromJson(object(R"({"id":1,"messages":[
            {"id":3,"body":"Confirmed for 08:00.","created_at":"2026-12-14T10:05:00Z"},
            {"id":2,"body":"Earlier","created_at":"2026-12-14T09:05:00Z"}]})"));
        // isNull() and not isEmpty(): the row with spaces, and an empty but non-null string too,
        // would still set a draft, while QString() leaves the chat without one.
        if (!draft.isNull()) {
            room.draft = ChatDraft{draft};
        }
        const ManualClock clock = noon();
        const ChatList::TileContent c = ChatList::tileContent(
            room, UserProfile(), typing, clock, AppLocalizations::of(QStringLiteral("en")));
        QCOMPARE(int(c.previewKind), kind);
        QCOMPARE(c.previewPrefix, prefix);
        QCOMPARE(c.previewText, text);
        // The time stays that of the last message, 10:05, in every row, also when a draft or
        // somebody typing has taken over the preview text.
        QCOMPARE(c.time, QStringLiteral("10:05"));
    }
    // The row's preview is one line: a message or a draft over several lines shows its first
    // line with an ellipsis, and a very long one only its head.
    void previewIsOneLine_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("draft");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("text");
        // Taken from the constant, so the table follows a change of the limit. The ellipsis comes
        // on top: a cut text is kMaxLength characters plus one.
        const QString head(PreviewLine::kMaxLength, u'x');
        QTest::newRow("message with a line feed") << "Hello there\nsecond line" << QString() << ""
                                                  << "Hello there…";
        // Both characters of the line break have to go. A cut at the line feed alone would leave a
        // carriage return before the ellipsis and make the text one character longer than
        // expected.
        QTest::newRow("message with CR LF") << "Hello there\r\nsecond line" << QString() << ""
                                            << "Hello there…";
        QTest::newRow("draft with a line feed") << "Confirmed"
                                                << "Call me\nat 9"
                                                << "Draft: "
                                                << "Call me…";
        QTest::newRow("message of a million characters")
            << QString(1000000, u'x') << QString() << "" << head + QStringLiteral("…");
        QTest::newRow("draft of a million characters")
            << "Confirmed" << QString(1000000, u'x') << "Draft: " << head + QStringLiteral("…");
    }
    void previewIsOneLine()
    {
        QFETCH(QString, body);
        QFETCH(QString, draft);
        QFETCH(QString, prefix);
        QFETCH(QString, text);
        ChatRoom room = ChatRoom::fromJson(object(R"({"id":1,"messages":[{"id":3}]})"));
        // The body is set on the parsed message, so line breaks and a million characters need no
        // escaping or parsing as JSON.
        room.messages.edit(0).body = body;
        if (!draft.isNull()) {
            room.draft = ChatDraft{draft};
        }
        const ManualClock clock = noon();
        const ChatList::TileContent c = ChatList::tileContent(
            room, UserProfile(), {}, clock, AppLocalizations::of(QStringLiteral("en")));
        QCOMPARE(c.previewPrefix, prefix);
        // The sizes come first: a cut at the wrong place then fails with two numbers instead of
        // two very long strings.
        QCOMPARE(c.previewText.size(), text.size());
        QCOMPARE(c.previewText, text);
    }
    void draftPrefixIsLocalised()
    {
        ChatRoom room = ChatRoom::fromJson(object(R"({"id":1})"));
        room.draft = ChatDraft{QStringLiteral("Bis morgen")};
        const ManualClock clock = noon();
        const auto c = ChatList::tileContent(room, UserProfile(), {}, clock,
                                             AppLocalizations::of(QStringLiteral("de")));
        // The space after the colon is part of the localised prefix, since the preview text itself
        // starts without one.
        QCOMPARE(c.previewPrefix, QStringLiteral("Entwurf: "));
    }

    void tileLines_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("preview");
        // Without a message the time falls back to the chat's last_message_at. The 13th is the day
        // before the clock's noon on the 14th, so it shows as month and day and not as 08:00.
        QTest::newRow("no messages, chat time")
            << R"({"id":1,"last_message_at":"2026-12-13T08:00:00Z"})"
            << "12/13"
            << ""
            << "No messages yet";
        // The message is there but has no created_at, so the text comes from the message and the
        // time from the chat.
        QTest::newRow("message without time: chat time")
            << R"({"id":1,"last_message_at":"2026-12-14T07:30:00Z","messages":[{"id":4,"body":"Hi"}]})"
            << "07:30"
            << ""
            << "Hi";
        QTest::newRow("neither has a time") << R"({"id":1,"messages":[{"id":4,"body":"Hi"}]})"
                                            << ""
                                            << ""
                                            << "Hi";
        QTest::newRow("unread 1") << R"({"id":1,"unread_count":1})"
                                  << ""
                                  << "1"
                                  << "No messages yet";
        // The count is not shortened to something like "99+".
        QTest::newRow("unread 250 in full") << R"({"id":1,"unread_count":250})"
                                            << ""
                                            << "250"
                                            << "No messages yet";
        // Id 9 stands first in the array and is two days older than id 5, yet it supplies both the
        // text and the time. Neither the position nor the date decides which message is the last
        // one.
        QTest::newRow("the highest id is the last message")
            << R"({"id":1,"messages":[{"id":9,"body":"Last","created_at":"2026-12-12T08:00:00Z"},
                  {"id":5,"body":"First","created_at":"2026-12-14T08:00:00Z"}]})"
            << "12/12"
            << ""
            << "Last";
    }
    void tileLines()
    {
        QFETCH(QString, json);
        QFETCH(QString, time);
        QFETCH(QString, badge);
        QFETCH(QString, preview);
        const ChatRoom room = ChatRoom::fromJson(object(json.toUtf8().constData()));
        const ManualClock clock = noon();
        const auto c = ChatList::tileContent(room, UserProfile(), {}, clock,
                                             AppLocalizations::of(QStringLiteral("en")));
        QCOMPARE(c.time, time);
        QCOMPARE(c.badge, badge);
        QCOMPARE(c.previewText, preview);
    }

    void tileTitleAndMarks()
    {
        const ChatRoom room = ChatRoom::fromJson(object(R"({"id":1,"is_pinned":true,"is_muted":true,
            "load":{"id":3,"origin_city":"Munich","destination_city":"Prishtina"}})"));
        const UserProfile other = UserProfile::fromJson(object(
            R"({"id":2,"name":"Miriam Vogel","company":{"company_name":"Donau Freight GmbH"}})"));
        const ManualClock clock = noon();
        const auto c = ChatList::tileContent(room, other, {}, clock,
                                             AppLocalizations::of(QStringLiteral("en")));
        // The initials come from the person, "Miriam Vogel", and not from the company that leads
        // the title.
        QCOMPARE(c.initials, QStringLiteral("MV"));
        QCOMPARE(c.title, QStringLiteral("Donau Freight GmbH - Miriam Vogel"));
        // The context line is put together from the two cities of the load.
        QCOMPARE(c.context, QStringLiteral("Munich to Prishtina"));
        QVERIFY(c.pinned);
        QVERIFY(c.muted);
    }

    void menu_data()
    {
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("archived");
        QTest::addColumn<bool>("handlers");
        QTest::addColumn<QString>("labels");
        QTest::addColumn<QString>("disabled");
        // The part of the menu that no flag changes, with "-" standing for the divider, so each
        // row spells out just its first three entries.
        const QString tail = "|Mark as unread|Report user|-|Block|Clear chat|Delete chat?";
        QTest::newRow("plain") << false << false << false << true
                               << "Archive chat|Pin chat|Mute notifications" + tail << "";
        QTest::newRow("pinned, muted")
            << true << true << false << true
            << "Archive chat|Unpin chat|Unmute notifications" + tail << "";
        QTest::newRow("archived") << false << false << true << true
                                  << "Move to inbox|Pin chat|Mute notifications" + tail << "";
        // Without handlers the two entries keep their place in the menu and are merely disabled,
        // so the labels read the same as with them.
        QTest::newRow("no report or block handler")
            << false << true << true << false
            << "Move to inbox|Pin chat|Unmute notifications" + tail << "report,block";
    }
    void menu()
    {
        QFETCH(bool, pinned);
        QFETCH(bool, muted);
        QFETCH(bool, archived);
        QFETCH(bool, handlers);
        QFETCH(QString, labels);
        QFETCH(QString, disabled);
        const QList<PopupMenu::Item> items =
            ChatList::actionsMenuItems(pinned, muted, archived, handlers, handlers,
                                       AppLocalizations::of(QStringLiteral("en")));
        // One pass gathers three views of the menu: the labels with dividers, the ids of disabled
        // entries and the ids of all real entries. Dividers are left out of the last two because
        // they have no id to act on.
        QStringList shown, off, values;
        for (const PopupMenu::Item &item : items) {
            shown << (item.divider ? QStringLiteral("-") : item.label);
            if (!item.divider && !item.enabled) {
                off << item.id;
            }
            if (!item.divider) {
                values << item.id;
                QVERIFY2(!item.icon.isEmpty(), qPrintable(item.id));
            }
        }
        QCOMPARE(shown.join('|'), labels);
        QCOMPARE(off.join(','), disabled);
        // The ids are what a caller triggers, so they stay the same whatever the label says: "pin"
        // also stands for unpinning. Just the first entry changes its id, between "close" and
        // "unarchive".
        QCOMPARE(values.join(','), QStringLiteral("%1,pin,mute,unread,report,block,clear,delete")
                                       .arg(archived ? "unarchive" : "close"));
    }
    void menuIconsFollowTheFlags()
    {
        const AppLocalizations &en = AppLocalizations::of(QStringLiteral("en"));
        const auto on = ChatList::actionsMenuItems(true, true, true, true, true, en);
        const auto off = ChatList::actionsMenuItems(false, false, false, true, true, en);
        QCOMPARE(on.at(0).icon, QStringLiteral("unarchive"));
        QCOMPARE(off.at(0).icon, QStringLiteral("archive"));
        // The icon shows what the entry will do and not the present state: a muted chat offers
        // notifications_active.
        QCOMPARE(on.at(2).icon, QStringLiteral("notifications_active"));
        QCOMPARE(off.at(2).icon, QStringLiteral("notifications_off"));
        // Localised entries; the English-only ones stay English.
        const auto de = ChatList::actionsMenuItems(false, false, true, true, true,
                                                   AppLocalizations::of(QStringLiteral("de")));
        // "Move to inbox" is expected in English under German too, while the pin and delete
        // entries beside it are translated.
        QCOMPARE(de.at(0).label, QStringLiteral("Move to inbox"));
        QCOMPARE(de.at(1).label, QStringLiteral("Chat anheften"));
        QCOMPARE(de.last().label, QStringLiteral("Chat löschen?"));
    }
};

VARNEL_TEST_MAIN(TstChatListRules)

} // namespace tst_chat_list_rules

#include "tst_chat_list_rules.moc"
