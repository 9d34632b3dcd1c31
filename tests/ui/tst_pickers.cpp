/*
 * Checks the date and time pickers in two ways. Some tests build a dialog directly and drive its
 * setters to see that the selection never leaves the range. The others call the static pick
 * functions and wait for the answer while a single-shot timer plays the user. That timer must be
 * started before the wait, because the test goes no further until the dialog has answered. An
 * accepted dialog answers with its value, a dismissed one with an empty optional.
 */
#include "support/test_support.h"
#include "ui/date_picker_dialog.h"
#include "ui/fonts.h"
#include "ui/overlay_host.h"
#include "ui/surface.h"
#include "ui/time_picker_dialog.h"

#include <QTimer>

namespace tst_pickers {

class TstPickers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Fonts::load(); }
    void clampDate_data();
    void clampDate();
    void dateDialogStaysInRange();
    void datePickAnswers();
    void timeStaysInRange();
    void timePickAnswers();
};

void TstPickers::clampDate_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::addColumn<QDate>("expected");
    const QDate a(2024, 3, 10), b(2024, 5, 20);
    QTest::newRow("inside") << QDate(2024, 4, 1) << a << b << QDate(2024, 4, 1);
    QTest::newRow("before the range") << QDate(2023, 12, 31) << a << b << a;
    QTest::newRow("after the range") << QDate(2025, 1, 1) << a << b << b;
    QTest::newRow("on the edges") << b << a << b << b;
    // Here the range runs backwards, from 20 May to 10 March. 1 April is before the first day, and
    // the first day wins.
    QTest::newRow("first after last gives first") << QDate(2024, 4, 1) << b << a << b;
    // A default QDate is null and must still give a usable day.
    QTest::newRow("no day gives first") << QDate() << a << b << a;
}

void TstPickers::clampDate()
{
    QFETCH(QDate, day);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QFETCH(QDate, expected);
    QCOMPARE(DatePickerDialog::clampDate(day, first, last), expected);
}

void TstPickers::dateDialogStaysInRange()
{
    const QDate first(2024, 6, 14), last(2024, 8, 2);
    // An initial day before the range opens on the first day (and its month).
    DatePickerDialog picker(QDate(2024, 5, 1), first, last);
    QCOMPARE(picker.selectedDate(), first);
    QCOMPARE(picker.shownMonth(), QDate(2024, 6, 1));
    QVERIFY(!picker.setSelectedDate(QDate(2024, 6, 13)));
    QVERIFY(!picker.setSelectedDate(QDate(2024, 8, 3)));
    QCOMPARE(picker.selectedDate(), first);
    // The last day itself belongs to the range.
    QVERIFY(picker.setSelectedDate(QDate(2024, 8, 2)));
    // Choosing 2 August left June on show; had the month followed, one step back would give July
    // here.
    picker.showPreviousMonth();
    QCOMPARE(picker.shownMonth(), QDate(2024, 6, 1)); // no month before the range
    // From June the first two steps reach July and August, and the third is ignored.
    picker.showNextMonth();
    picker.showNextMonth();
    picker.showNextMonth();
    QCOMPARE(picker.shownMonth(), QDate(2024, 8, 1)); // nor after it

    // Reversed limits leave 2 August selected, and 14 June cannot be chosen.
    DatePickerDialog reversed(QDate(2024, 7, 1), last, first);
    QCOMPARE(reversed.selectedDate(), last);
    QVERIFY(!reversed.isSelectable(first));
}

void TstPickers::datePickAnswers()
{
    Surface window;
    window.resize(800, 700);
    window.show();
    const QDate first(2024, 1, 1), last(2024, 12, 31);
    // Runs while await() below is waiting, when the dialog is open. 29 February exists because
    // 2024 is a leap year.
    QTimer::singleShot(30, &window, [&] {
        auto *picker = window.findChild<DatePickerDialog *>();
        QVERIFY(picker);
        picker->setSelectedDate(QDate(2024, 2, 29));
        picker->accept();
    });
    auto chosen =
        TestSupport::await(DatePickerDialog::pick(&window, QDate(2024, 2, 1), first, last));
    QCOMPARE(chosen, std::optional<QDate>(QDate(2024, 2, 29)));

    QTimer::singleShot(30, &window, [&] {
        OverlayEntry *entry = OverlayHost::of(&window)->topEntry();
        QVERIFY(entry);
        // Clicks near the corner of the widget around the dialog's content, which dismisses the
        // picker without an answer.
        QTest::mouseClick(entry->content()->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
    });
    chosen = TestSupport::await(DatePickerDialog::pick(&window, QDate(2024, 2, 1), first, last));
    QVERIFY(!chosen.has_value());
}

void TstPickers::timeStaysInRange()
{
    TimePickerDialog picker(QTime(6, 15));
    // 6:15 lies before the new range, so setting the range moves the time to its start.
    picker.setRange(QTime(8, 0), QTime(20, 30));
    QCOMPARE(picker.selectedTime(), QTime(8, 0));
    QVERIFY(!picker.isHourAllowed(7));
    // Hour 20 is allowed because part of it, 20:00 to 20:30, is in range.
    QVERIFY(picker.isHourAllowed(20));
    QVERIFY(!picker.isHourAllowed(21));
    // A refused hour leaves the time untouched; it is not moved to the nearest limit.
    picker.setHour(21);
    QCOMPARE(picker.selectedTime(), QTime(8, 0));
    // Makes 8:45, so the next hour change asks for 20:45 and is cut to 20:30.
    picker.setMinute(45);
    picker.setHour(20);
    QCOMPARE(picker.selectedTime(), QTime(20, 30)); // 20:45 is past the end
    picker.setMinute(40);
    QCOMPARE(picker.selectedTime(), QTime(20, 30));
    picker.setMinute(5);
    // 20:05 is within the last hour's allowed part, so it stands as given.
    QCOMPARE(picker.selectedTime(), QTime(20, 5));
    picker.setHour(0);
    QCOMPARE(picker.selectedTime(), QTime(20, 5));

    TimePickerDialog open(QTime(23, 59, 30));
    QCOMPARE(open.selectedTime(), QTime(23, 59)); // whole minutes
    // With no range set hour 0 is accepted, and the minute stays 59.
    open.setHour(0);
    QCOMPARE(open.selectedTime(), QTime(0, 59));
}

void TstPickers::timePickAnswers()
{
    Surface window;
    window.resize(800, 700);
    window.show();
    QTimer::singleShot(30, &window, [&] {
        auto *picker = window.findChild<TimePickerDialog *>();
        QVERIFY(picker);
        picker->setHour(13);
        picker->setMinute(7);
        picker->accept();
    });
    // Starts at 9:00, so 13:07 can only come from the timer's two setters.
    const auto chosen = TestSupport::await(TimePickerDialog::pick(&window, QTime(9, 0)));
    QCOMPARE(chosen, std::optional<QTime>(QTime(13, 7)));
}

VARNEL_TEST_MAIN(TstPickers)

} // namespace tst_pickers

#include "tst_pickers.moc"
