// The chat helpers: times against an injected clock and zone, typing lines, previews, the
// other participant, context labels, titles, initials, sizes, attachment icons, the edit
// window, and the delete-choice and edit dialogs driven through their buttons.

#include "base/clock.h"
#include "features/chat/chat_helpers.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "support/test_support.h"
#include "ui/button.h"
#include "ui/dialog_card.h"
#include "ui/overlay_host.h"
#include "ui/text_field.h"
#include "ui/text_label.h"

#include <QLineEdit>
#include <QTextEdit>

// Runs the ChatHelpers functions under Qt Test, mostly in pairs of slots: the _data slot fills a
// table, and the slot of the same base name runs once per row and fetches the columns by name.
// Rooms and messages mostly start as JSON text and go through their own fromJson, so a row depends
// on that parsing too. Time comes from a ManualClock, and the language is set back before every
// run. The dialog slots start a coroutine on a shown window, find the card by object name, click,
// and wait for the awaited answer. The optional types declared here serve as column types.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace tst_chat_helpers {

using namespace ChatHelpers;
using TestSupport::object;

namespace {

// Goes through ChatMessage::fromJson instead of setting fields, so a key left out of the JSON
// tests what the helper does with a field that was not sent.
ChatMessage message(const char *json)
{
    return ChatMessage::fromJson(object(json));
}

ChatRoom room(const char *json)
{
    return ChatRoom::fromJson(object(json));
}

// Noon UTC on 14 December 2026, seen from Berlin (UTC+1).
ManualClock berlinNoon()
{
    // The clock stands at 13:00 local time, as December has no summer time. "Today" in Berlin
    // therefore runs from 23:00 UTC on the 13th to 23:00 UTC on the 14th, and the rows near
    // midnight depend on that.
    return ManualClock(QDateTime(QDate(2026, 12, 14), QTime(12, 0), QTimeZone::utc()),
                       QTimeZone("Europe/Berlin"));
}

} // namespace

// Qt Test finds the tests through the meta object, so a test must stay a private slot and a data
// slot must carry the exact name of its test plus "_data". With Q_OBJECT in a .cpp file, the moc
// output has to be included at the end.
class TstChatHelpers : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init() before every test function and every data row. displayTitle() switches
    // the shared scope to German and Albanian, and without this reset the English texts expected
    // elsewhere would depend on the order of the tests.
    void init() { LocalizationScope::instance().setLanguage(QStringLiteral("en")); }

    void chatTime_data()
    {
        // Rows stream their values in the order of the addColumn calls, and QFETCH looks them up
        // by name and type. A change to a column has to be made here, in the rows and in the
        // fetching slot together.
        QTest::addColumn<std::optional<QString>>("time");
        QTest::addColumn<QString>("expected");
        using T = std::optional<QString>;
        QTest::newRow("today 09:05 local") << T("2026-12-14T08:05:00Z") << "09:05";
        // The time 09:05 local is the same as in the row above, but the local day is the 13th, so
        // month/day takes the place of the clock time.
        QTest::newRow("yesterday, same clock time") << T("2026-12-13T08:05:00Z") << "12/13";
        // Text that is no time, empty text and no value at all give an empty string, so a caller
        // can show the result without checking it first.
        QTest::newRow("unparsable") << T("yesterday at nine") << "";
        QTest::newRow("empty") << T("") << "";
        QTest::newRow("none") << T() << "";
        // The year is dropped even when it is not the current one: 7 March 2025 becomes 3/7.
        QTest::newRow("earlier year, no padding") << T("2025-03-07T10:00:00Z") << "3/7";
        // The calendar day decides, not the distance from now. This moment is 12 h 50 min before
        // noon UTC and still shows as a time, 23:10 + 1 h = 00:10 on the 14th; the next one is
        // only 11 h 30 min ahead but falls on the 15th and shows as a date.
        QTest::newRow("just after local midnight") << T("2026-12-13T23:10:00Z") << "00:10";
        QTest::newRow("late UTC is tomorrow here") << T("2026-12-14T23:30:00+00:00") << "12/15";
        // 10:05 at +03:00 is 07:05 UTC, which is 08:05 in Berlin.
        QTest::newRow("other offset") << T("2026-12-14T10:05:00+03:00") << "08:05";
        // Without an offset the text is taken as Berlin wall time and stays 09:05. Read as UTC it
        // would come out as 10:05.
        QTest::newRow("no offset: a time of the zone") << T("2026-12-14T09:05:00") << "09:05";
        QTest::newRow("microseconds") << T("2026-12-14T08:05:00.000000Z") << "09:05";
        // Seconds and their fraction are dropped: 08:05:07.250 UTC shows as 09:05.
        QTest::newRow("milliseconds") << T("2026-12-14T08:05:07.250Z") << "09:05";
    }
    void chatTime()
    {
        QFETCH(std::optional<QString>, time);
        QFETCH(QString, expected);
        const ManualClock clock = berlinNoon();
        QCOMPARE(_chatTime(time, clock), expected);
    }

    void chatTimeFollowsTheClocksZone()
    {
        // 23:30 UTC is still today in New York, already tomorrow in Berlin.
        const QDateTime noon(QDate(2026, 12, 14), QTime(12, 0), QTimeZone::utc());
        // Both clocks hold the same instant, so only the zone can make the results differ. In
        // December New York is UTC-5, giving 18:30 on the 14th, while Berlin gets 00:30 on the
        // 15th and so a date.
        const ManualClock newYork(noon, QTimeZone("America/New_York"));
        const ManualClock berlin(noon, QTimeZone("Europe/Berlin"));
        const std::optional<QString> late(QStringLiteral("2026-12-14T23:30:00Z"));
        QCOMPARE(_chatTime(late, newYork), QStringLiteral("18:30"));
        QCOMPARE(_chatTime(late, berlin), QStringLiteral("12/15"));
    }

    void typingText_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nobody") << QStringList() << "";
        QTest::newRow("one") << QStringList{"Miriam"} << "Miriam is typing...";
        QTest::newRow("two") << QStringList{"Miriam", "Luca"} << "Miriam and Luca are typing...";
        // From three names on, the text gives the length of the list and no names.
        QTest::newRow("three") << QStringList{"Miriam", "Luca", "Jan"} << "3 people are typing...";
    }
    void typingText()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, expected);
        QCOMPARE(_typingText(names), expected);
    }

    void messagePreview_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        // An empty json column stands for "no message"; messagePreview() turns it into a null
        // pointer instead of parsing it.
        QTest::newRow("none") << ""
                              << "No messages yet";
        // The deleted flag wins over the content: the body "hello" is still in the data but must
        // not show up in the preview.
        QTest::newRow("deleted for everyone")
            << R"({"id":1,"body":"hello","is_deleted_for_everyone":true})"
            << "Deleted message";
        QTest::newRow("body trimmed") << R"({"id":1,"body":"  See you at 8  "})"
                                      << "See you at 8";
        // A body of spaces counts as no body. The attachment name comes next and goes before the
        // type, so this gives "scan.pdf" and not "Document".
        QTest::newRow("blank body, attachment name")
            << R"({"id":1,"body":"   ","attachment_name":"scan.pdf","message_type":"document"})"
            << "scan.pdf";
        // Only the body is trimmed; the leading space of the attachment name is kept.
        QTest::newRow("attachment name kept untrimmed")
            << R"({"id":1,"attachment_name":" scan.pdf"})"
            << " scan.pdf";
        QTest::newRow("image") << R"({"id":1,"message_type":"image"})"
                               << "Image";
        QTest::newRow("document") << R"({"id":1,"message_type":"document"})"
                                  << "Document";
        QTest::newRow("voice") << R"({"id":1,"message_type":"voice"})"
                               << "Voice note";
        // A type without a label of its own is shown as the raw type text.
        QTest::newRow("other type") << R"({"id":1,"message_type":"ad_context"})"
                                    << "ad_context";
    }
    void messagePreview()
    {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        if (json.isEmpty()) {
            QCOMPARE(_messagePreview(nullptr), expected);
            return;
        }
        const ChatMessage m = message(json.toUtf8().constData());
        QCOMPARE(_messagePreview(&m), expected);
    }

    void lastMessage_data()
    {
        // The highest id, the later one of equal ids; the messages given in any order, or in
        // the order of their ids and then changed.
        QTest::addColumn<QString>("json");
        // The id of a message to append after parsing; 0 means that nothing is appended.
        QTest::addColumn<qint64>("appended");
        QTest::addColumn<QString>("expected");
        // The expected text is a null QString, which lastMessage() reads as "a null pointer must
        // come back". An empty but non-null string would instead demand a message with an empty
        // body.
        QTest::newRow("none") << R"({"id":1})" << qint64(0) << QString();
        // The ids are 5, 9, 7, 9. The highest is 9 and occurs twice, so the later one wins: "d",
        // neither the first 9 ("b") nor a lower id.
        QTest::newRow("out of order, equal ids")
            << R"({"id":1,"messages":[{"id":5,"body":"a"},{"id":9,"body":"b"},
                  {"id":7,"body":"c"},{"id":9,"body":"d"}]})"
            << qint64(0) << "d";
        QTest::newRow("in order, equal ids at the end")
            << R"({"id":1,"messages":[{"id":5,"body":"a"},{"id":9,"body":"b"},
                  {"id":9,"body":"c"}]})"
            << qint64(0) << "c";
        // The list is in order until 7 lands behind 9. Taking the last element would now give
        // "appended", but 9 is still the highest id, so "b" is expected.
        QTest::newRow("in order, then a lower id appended")
            << R"({"id":1,"messages":[{"id":5,"body":"a"},{"id":9,"body":"b"}]})" << qint64(7)
            << "b";
        // Here the appended message has the highest id, so a result fixed while the room was
        // parsed would wrongly stay at "b".
        QTest::newRow("in order, then a higher id appended")
            << R"({"id":1,"messages":[{"id":5,"body":"a"},{"id":9,"body":"b"}]})" << qint64(12)
            << "appended";
    }
    void lastMessage()
    {
        QFETCH(QString, json);
        QFETCH(qint64, appended);
        QFETCH(QString, expected);
        // The room is parsed first and changed afterwards, so _lastMessage has to work on the list
        // as it stands at the call.
        ChatRoom r = room(json.toUtf8().constData());
        if (appended != 0) {
            ChatMessage m;
            m.id = appended;
            m.body = QStringLiteral("appended");
            r.messages.append(m);
        }
        const ChatMessage *last = _lastMessage(r);
        QCOMPARE(last == nullptr, expected.isNull());
        if (last) {
            QCOMPARE(last->body.value_or(QString()), expected);
        }
    }

    void selectedMessages()
    {
        // Both the room and the selection name 9 before 5, yet 5 comes back first: the result is
        // sorted by rising id. An id the room does not hold, such as 4, is simply left out.
        const ChatRoom picked = room(R"({"id":1,"messages":[{"id":9},{"id":5},{"id":7}]})");
        QCOMPARE(_selectedMessages(picked, {9, 5}).size(), 2);
        QCOMPARE(_selectedMessages(picked, {9, 5}).first().id, 5);
        QCOMPARE(_selectedMessages(picked, {9, 5}).last().id, 9);
        QVERIFY(_selectedMessages(picked, {4}).isEmpty());
    }

    void other_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<std::optional<qint64>>("userId");
        QTest::addColumn<QString>("expected");
        // The starter, id 7, is not among the participants, so the expected name shows whether the
        // result came from the list or from the fallback.
        const QString two = R"({"id":1,"started_by":{"id":7,"name":"Starter"},
            "participants":[{"id":1,"name":"Me"},{"id":2,"name":"Miriam"}]})";
        QTest::newRow("the one who is not me") << two << std::optional<qint64>(1) << "Miriam";
        QTest::newRow("me second") << two << std::optional<qint64>(2) << "Me";
        // Without a user id there is nobody to exclude, so the first participant is taken, not the
        // starter.
        QTest::newRow("nobody signed in: first") << two << std::optional<qint64>() << "Me";
        // Once the user is excluded the list has nobody left, which is handled like a room without
        // participants: the starter is returned.
        QTest::newRow("only me: the starter")
            << R"({"id":1,"started_by":{"id":7,"name":"Starter"},"participants":[{"id":1}]})"
            << std::optional<qint64>(1) << "Starter";
        QTest::newRow("no participants: the starter")
            << R"({"id":1,"started_by":{"id":7,"name":"Starter"}})" << std::optional<qint64>(1)
            << "Starter";
    }
    void other()
    {
        QFETCH(QString, json);
        QFETCH(std::optional<qint64>, userId);
        QFETCH(QString, expected);
        const ChatRoom r = room(json.toUtf8().constData());
        QCOMPARE(_other(r, userId).name, expected);
    }

    void contextLabel_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("subtitleWithRole");
        // The summary goes before the load. The arrow and the date exist only in the summary,
        // while a label built from the load says "Munich to Prishtina".
        QTest::newRow("reference summary")
            << R"({"id":1,"latest_reference":{"summary":"Munich → Prishtina, 4 Jan"},
                  "load":{"id":3,"origin_city":"Munich","destination_city":"Prishtina"}})"
            << "Munich → Prishtina, 4 Jan"
            << "Munich → Prishtina, 4 Jan - Dispatcher";
        // An empty summary counts as missing, so the label falls through to the route of the load.
        QTest::newRow("load route") << R"({"id":1,"latest_reference":{"summary":""},
                  "load":{"id":3,"origin_city":"Munich","destination_city":"Prishtina"}})"
                                    << "Munich to Prishtina"
                                    << "Munich to Prishtina - Dispatcher";
        QTest::newRow("vehicle with destination")
            << R"({"id":1,"vehicle":{"id":3,"truck_type":"Reefer","destination_preference":"Balkans"}})"
            << "Reefer to Balkans"
            << "Reefer to Balkans - Dispatcher";
        // An empty destination must drop the " to " as well, or the label would end in a dangling
        // "Reefer to".
        QTest::newRow("vehicle, empty destination")
            << R"({"id":1,"vehicle":{"id":3,"truck_type":"Reefer","destination_preference":""}})"
            << "Reefer"
            << "Reefer - Dispatcher";
        QTest::newRow("nothing") << R"({"id":1})"
                                 << "Private conversation"
                                 << "Private conversation - Dispatcher";
    }
    void contextLabel()
    {
        QFETCH(QString, json);
        QFETCH(QString, label);
        QFETCH(QString, subtitleWithRole);
        const ChatRoom r = room(json.toUtf8().constData());
        QCOMPARE(_chatContextLabel(r), label);
        QCOMPARE(_chatHeaderSubtitle(r, nullptr), label);
        UserProfile other;
        // The role is trimmed before it is joined with " - ". A blank role and a missing one,
        // tested below, must leave the plain label without a hanging separator.
        other.companyRoleLabel = QStringLiteral("  Dispatcher ");
        QCOMPARE(_chatHeaderSubtitle(r, &other), subtitleWithRole);
        other.companyRoleLabel = QStringLiteral("   ");
        QCOMPARE(_chatHeaderSubtitle(r, &other), label);
        other.companyRoleLabel.reset();
        QCOMPARE(_chatHeaderSubtitle(r, &other), label);
    }

    void displayTitle_data()
    {
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("person");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("both") << " Donau Freight GmbH "
                              << " Miriam Vogel "
                              << "en"
                              << "Donau Freight GmbH - Miriam Vogel";
        // The two names are compared after trimming, so a company named like the person appears
        // once and not as "Miriam Vogel - Miriam Vogel".
        QTest::newRow("equal after trimming") << "Miriam Vogel "
                                              << "  Miriam Vogel"
                                              << "en"
                                              << "Miriam Vogel";
        QTest::newRow("company only") << "Donau Freight GmbH"
                                      << "  "
                                      << "en"
                                      << "Donau Freight GmbH";
        QTest::newRow("person only") << "   "
                                     << "Miriam Vogel"
                                     << "en"
                                     << "Miriam Vogel";
        QTest::newRow("neither") << ""
                                 << ""
                                 << "en"
                                 << "Private contact";
        QTest::newRow("neither, German") << ""
                                         << ""
                                         << "de"
                                         << "Privater Kontakt";
        QTest::newRow("neither, Albanian") << ""
                                           << " "
                                           << "sq"
                                           << "Kontakt privat";
    }
    void displayTitle()
    {
        QFETCH(QString, company);
        QFETCH(QString, person);
        QFETCH(QString, language);
        QFETCH(QString, expected);
        UserProfile other;
        other.company.companyName = company;
        other.name = person;
        // The scope is still English from init() at this point, so the German and Albanian rows
        // pass only if the strings handed in are used. The scope is switched afterwards for the
        // overload that takes no strings.
        QCOMPARE(_chatDisplayTitle(&other, AppLocalizations::of(language)), expected);
        LocalizationScope::instance().setLanguage(language);
        QCOMPARE(_chatDisplayTitle(&other), expected);
    }
    void displayTitleWithoutParticipant()
    {
        QCOMPARE(_chatDisplayTitle(nullptr), QStringLiteral("Private contact"));
    }

    void initials_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two words") << "Arben Krasniqi"
                                   << "AK";
        // Runs of spaces do not produce empty words, and only the first two words count, so
        // "junior" adds nothing.
        QTest::newRow("first two of three, runs of spaces") << "  arben   krasniqi  junior"
                                                            << "AK";
        QTest::newRow("one word") << "madonna"
                                  << "M";
        QTest::newRow("tabs and new lines") << "anna\t\nkowalska"
                                            << "AK";
        QTest::newRow("accented") << "élan vital"
                                  << "ÉV";
        // This letter takes two UTF-16 units, so "𝒜B" is three QChars long. Taking the first QChar
        // of the word would leave half a character.
        QTest::newRow("outside the basic plane") << "𝒜lpha beta"
                                                 << "𝒜B";
        QTest::newRow("emoji") << "😀 smile"
                               << "😀S";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("blank") << "  \t "
                               << "";
    }
    void initials()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const QString result = _initials(text);
        QCOMPARE(result, expected);
        // Never half of a surrogate pair.
        for (qsizetype i = 0; i < result.size(); ++i) {
            if (result.at(i).isHighSurrogate()) {
                QVERIFY(i + 1 < result.size() && result.at(i + 1).isLowSurrogate());
            }
        }
    }

    void formatBytes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << qint64(0) << "0 B";
        QTest::newRow("1023") << qint64(1023) << "1023 B";
        QTest::newRow("1024") << qint64(1024) << "1.0 KB";
        QTest::newRow("1536") << qint64(1536) << "1.5 KB";
        QTest::newRow("rounded, not cut") << qint64(1996) << "1.9 KB";
        // The unit is chosen from the byte count before rounding. 1048575 is one byte short of a
        // megabyte, so it stays in KB, and 1023.999 rounds up to 1024.0.
        QTest::newRow("1048575") << qint64(1048575) << "1024.0 KB";
        QTest::newRow("1048576") << qint64(1048576) << "1.0 MB";
        // 5000000 / 1048576 is about 4.77, shown as 4.8 with one decimal.
        QTest::newRow("5 million") << qint64(5000000) << "4.8 MB";
    }
    void formatBytes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        QCOMPARE(_formatBytes(bytes), expected);
    }

    void attachmentIcon_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("icon");
        // The message type decides before the MIME type: "pdf" in the MIME text of a voice note
        // must not bring up the PDF icon.
        QTest::newRow("voice") << R"({"id":1,"message_type":"voice","attachment_mime":"audio/pdf"})"
                               << "mic";
        QTest::newRow("image") << R"({"id":1,"message_type":"image"})"
                               << "image";
        QTest::newRow("pdf")
            << R"({"id":1,"message_type":"document","attachment_mime":"application/pdf"})"
            << "picture_as_pdf";
        QTest::newRow("other document")
            << R"({"id":1,"message_type":"document","attachment_mime":"application/msword"})"
            << "description";
        QTest::newRow("no type") << R"({"id":1,"message_type":"document"})"
                                 << "description";
    }
    void attachmentIcon()
    {
        QFETCH(QString, json);
        QFETCH(QString, icon);
        QCOMPARE(_attachmentIcon(message(json.toUtf8().constData())), icon);
    }

    void canEdit_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("expected");
        QTest::newRow("a second left")
            << R"({"id":1,"message_type":"text","can_edit_until":"2026-12-14T12:00:01Z"})" << true;
        QTest::newRow("ended a second ago")
            << R"({"id":1,"message_type":"text","can_edit_until":"2026-12-14T11:59:59Z"})" << false;
        // The end of the window is exclusive: at exactly 12:00:00 editing is already over.
        QTest::newRow("ends now")
            << R"({"id":1,"message_type":"text","can_edit_until":"2026-12-14T12:00:00Z"})" << false;
        // 13:00:30 at +01:00 is 12:00:30 UTC, so 30 seconds are left. The instants are compared,
        // not the written clock times.
        QTest::newRow("other offset, still open")
            << R"({"id":1,"message_type":"text","can_edit_until":"2026-12-14T13:00:30+01:00"})"
            << true;
        QTest::newRow("no window") << R"({"id":1,"message_type":"text"})" << false;
        QTest::newRow("unparsable window")
            << R"({"id":1,"message_type":"text","can_edit_until":"soon"})" << false;
        // The window is open for another day in this row and the next, so the refusal comes from
        // the type here and from the deleted flag there.
        QTest::newRow("image, open window")
            << R"({"id":1,"message_type":"image","can_edit_until":"2026-12-15T12:00:00Z"})"
            << false;
        QTest::newRow("deleted for everyone")
            << R"({"id":1,"message_type":"text","is_deleted_for_everyone":true,
                  "can_edit_until":"2026-12-15T12:00:00Z"})"
            << false;
    }
    void canEdit()
    {
        QFETCH(QString, json);
        QFETCH(bool, expected);
        ManualClock clock = berlinNoon();
        QCOMPARE(_canEditMessage(message(json.toUtf8().constData()), clock), expected);
    }
    void canEditFollowsTheClock()
    {
        ManualClock clock = berlinNoon();
        const ChatMessage m =
            message(R"({"id":1,"message_type":"text","can_edit_until":"2026-12-14T12:15:00Z"})");
        QVERIFY(_canEditMessage(m, clock));
        // One millisecond short of 15 minutes puts the clock at 12:14:59.999, still inside the
        // window. The single millisecond after it reaches the end exactly and closes it.
        clock.advance(15 * 60 * 1000 - 1);
        QVERIFY(_canEditMessage(m, clock));
        clock.advance(1);
        QVERIFY(!_canEditMessage(m, clock));
    }

    void deleteDialog_data()
    {
        QTest::addColumn<QString>("messages");
        QTest::addColumn<std::optional<qint64>>("userId");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("everyoneEnabled");
        // One deleted message in the selection is enough to change the text and to disable
        // deletion for everyone, although both messages are the user's own.
        QTest::newRow("two own, one already deleted")
            << R"([{"id":1,"sender":{"id":1}},{"id":2,"sender":{"id":1},"is_deleted_for_everyone":true}])"
            << std::optional<qint64>(1)
            << "Deleted-message placeholders can only be removed for you." << false;
        QTest::newRow("one of another user")
            << R"([{"id":1,"sender":{"id":2}}])" << std::optional<qint64>(1)
            << "Choose how to delete this message." << false;
        QTest::newRow("one own") << R"([{"id":1,"sender":{"id":1}}])" << std::optional<qint64>(1)
                                 << "Choose how to delete this message." << true;
        QTest::newRow("three own")
            << R"([{"id":1,"sender":{"id":1}},{"id":2,"sender":{"id":1}},{"id":3,"sender":{"id":1}}])"
            << std::optional<qint64>(1) << "Choose how to delete these 3 messages." << true;
        // Without a user id no message counts as one's own, so only deletion for oneself is
        // offered.
        QTest::newRow("nobody signed in")
            << R"([{"id":1,"sender":{"id":1}}])" << std::optional<qint64>()
            << "Choose how to delete this message." << false;
    }
    void deleteDialog()
    {
        QFETCH(QString, messages);
        QFETCH(std::optional<qint64>, userId);
        QFETCH(QString, text);
        QFETCH(bool, everyoneEnabled);
        QList<ChatMessage> list;
        // The parsed value needs a name of its own: as_array() returns a reference into it, and a
        // temporary could be destroyed before the loop reads its elements.
        const boost::json::value parsed = TestSupport::value(messages.toStdString());
        for (const auto &v : parsed.as_array()) {
            list.append(ChatMessage::fromJson(v.as_object()));
        }
        QWidget window;
        window.resize(900, 700);
        window.show();
        // The outer optional tells whether the dialog has finished, the inner one what it
        // returned. A single optional could not tell "still open" from "cancelled".
        std::optional<std::optional<_MessageDeleteAction>> answer;
        // The coroutine reaches its captures through the lambda object, so run, and the variables
        // it refers to, must live until the coroutine has finished.
        auto run = [&]() -> QCoro::Task<void> {
            QCoro::Task<std::optional<_MessageDeleteAction>> dialog =
                _chooseDeleteAction(&window, list, userId);
            answer = co_await std::move(dialog);
        };
        // A QCoro task starts at once and runs to its first suspension, so the card can be looked
        // up right after this line.
        QCoro::Task<void> running = run();
        auto *card = window.findChild<DialogCard *>(QStringLiteral("delete-message-dialog"));
        QVERIFY(card);
        QStringList texts;
        for (TextLabel *label : card->findChildren<TextLabel *>()) {
            // The texts are collected so that a failed check prints all labels of the card, joined
            // by "|".
            texts << label->fullText();
        }
        QVERIFY2(texts.contains(QStringLiteral("Delete message?")), qPrintable(texts.join('|')));
        QVERIFY2(texts.contains(text), qPrintable(texts.join('|')));
        auto *cancel = card->findChild<Button *>(QStringLiteral("delete-cancel"));
        auto *me = card->findChild<Button *>(QStringLiteral("delete-for-me"));
        auto *everyone = card->findChild<Button *>(QStringLiteral("delete-for-everyone"));
        QVERIFY(cancel && me && everyone);
        QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
        QCOMPARE(me->text(), QStringLiteral("Delete for me"));
        QCOMPARE(everyone->text(), QStringLiteral("Delete for everyone"));
        QVERIFY(me->isEnabled());
        QCOMPARE(everyone->isEnabled(), everyoneEnabled);
        // The buttons stand in this order.
        QVERIFY(cancel->mapTo(card, QPoint()).x() < me->mapTo(card, QPoint()).x());
        // Positions are mapped to the card because x() alone is relative to the parent of the
        // button, and the buttons need not share one.
        QVERIFY(me->mapTo(card, QPoint()).x() < everyone->mapTo(card, QPoint()).x());
        // A disabled button ignores clicks, so the rows without deletion for everyone go through
        // "for me", which is enabled in every row.
        QTest::mouseClick(everyoneEnabled ? everyone : me, Qt::LeftButton);
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, everyoneEnabled ? std::optional(_MessageDeleteAction::everyone)
                                          : std::optional(_MessageDeleteAction::me));
    }
    void deleteDialogCancelledOrDismissed()
    {
        const QList<ChatMessage> list = {message(R"({"id":1,"sender":{"id":1}})")};
        QWidget window;
        window.resize(900, 700);
        window.show();
        // Both ways out, the Cancel button and dismissing the overlay entry, must finish the task
        // with an empty action.
        for (const bool dismiss : {false, true}) {
            std::optional<std::optional<_MessageDeleteAction>> answer;
            auto run = [&]() -> QCoro::Task<void> {
                QCoro::Task<std::optional<_MessageDeleteAction>> dialog =
                    _chooseDeleteAction(&window, list, 1);
                answer = co_await std::move(dialog);
            };
            QCoro::Task<void> running = run();
            auto *card = window.findChild<DialogCard *>(QStringLiteral("delete-message-dialog"));
            QVERIFY(card);
            if (dismiss) {
                QVERIFY(OverlayHost::of(&window)->topEntry()->dismiss());
            } else {
                QTest::mouseClick(card->findChild<Button *>(QStringLiteral("delete-cancel")),
                                  Qt::LeftButton);
            }
            QTRY_VERIFY(answer.has_value());
            QVERIFY(!answer->has_value());
            // The window serves both rounds. Unless the old card is gone first, the next findChild
            // could return it instead of the new one.
            QTRY_VERIFY(!window.findChild<DialogCard *>(QStringLiteral("delete-message-dialog")));
        }
    }

    void editedText_data()
    {
        QTest::addColumn<std::optional<QString>>("body");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::optional<QString>>("expected");
        using T = std::optional<QString>;
        QTest::newRow("changed, trimmed")
            << T("See you at 8") << "  See you at 9 " << T("See you at 9");
        // Both sides are trimmed before they are compared, so a difference in outer spaces only is
        // no edit and gives an empty result.
        QTest::newRow("same text, other spaces") << T(" See you at 8") << "See you at 8  " << T();
        // Clearing the text is not an edit either: the result is empty, the same as for unchanged
        // text, and not an empty string.
        QTest::newRow("emptied") << T("See you at 8") << "" << T();
        QTest::newRow("only spaces") << T("See you at 8") << "   " << T();
        // A message without a body, such as a bare attachment, has nothing to match, so text that
        // is not blank counts as a change.
        QTest::newRow("no body before") << T() << "New text" << T("New text");
    }
    void editedText()
    {
        QFETCH(std::optional<QString>, body);
        QFETCH(QString, typed);
        QFETCH(std::optional<QString>, expected);
        ChatMessage m;
        m.body = body;
        QCOMPARE(_editedText(m, typed), expected);
    }

    void editDialog()
    {
        QWidget window;
        window.resize(900, 700);
        window.show();
        const ChatMessage m = message(R"({"id":4,"body":"  See you at 8  "})");
        // "save" and "same" both press Save and differ in the typed text; "cancel" leaves the
        // field alone and presses Cancel.
        for (const char *how : {"save", "same", "cancel"}) {
            std::optional<std::optional<QString>> answer;
            auto run = [&]() -> QCoro::Task<void> {
                QCoro::Task<std::optional<QString>> dialog = _showEditMessageDialog(&window, m);
                answer = co_await std::move(dialog);
            };
            QCoro::Task<void> running = run();
            auto *card = window.findChild<DialogCard *>(QStringLiteral("edit-message-dialog"));
            QVERIFY(card);
            auto *field = card->findChild<TextField *>(QStringLiteral("edit-message-field"));
            QVERIFY(field);
            // The field starts with the trimmed body, without the two spaces on either side in the
            // message.
            QCOMPARE(field->text(), QStringLiteral("See you at 8"));
            QCOMPARE(field->label(), QStringLiteral("Message"));
            QVERIFY(field->isMultiLine());
            // The focus may arrive only after the event loop has run, hence the retry. It is
            // expected on the inner editor, not on the TextField around it.
            QTRY_COMPARE(window.focusWidget(), field->editor());
            // Made into a QString so that the comparisons below look at the text; comparing the
            // char pointers would compare addresses.
            const QString h = QString::fromLatin1(how);
            if (h == QLatin1String("save")) {
                field->setText(QStringLiteral(" See you at 9 "));
            } else if (h == QLatin1String("same")) {
                field->setText(QStringLiteral("See you at 8   "));
            }
            auto *button = card->findChild<Button *>(h == QLatin1String("cancel")
                                                         ? QStringLiteral("edit-cancel")
                                                         : QStringLiteral("edit-save"));
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
            QTRY_VERIFY(answer.has_value());
            // Saving text that equals the old body after trimming gives the same empty answer as
            // Cancel, so the caller has one case for "nothing to send".
            QCOMPARE(*answer, h == QLatin1String("save") ? std::optional<QString>("See you at 9")
                                                         : std::optional<QString>());
            QTRY_VERIFY(!window.findChild<DialogCard *>(QStringLiteral("edit-message-dialog")));
        }
    }
};

VARNEL_TEST_MAIN(TstChatHelpers)

} // namespace tst_chat_helpers

#include "tst_chat_helpers.moc"
