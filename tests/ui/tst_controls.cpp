/*
 * Checks the kit's small controls one at a time: real mouse and key events, or direct setter
 * calls, go in, and the resulting state, sizes and signal counts are compared. Most tests build
 * their own widget on the stack and put a QSignalSpy on it before acting, so that changes made by
 * code can be told from changes made by the user. Fonts and the tooltip handler are set up once,
 * before the first test. The theme is shared by the whole process, so the test that switches it
 * returns it to light at its end.
 */
#include "support/test_support.h"
#include "ui/badge.h"
#include "ui/button.h"
#include "ui/card.h"
#include "ui/chip.h"
#include "ui/fonts.h"
#include "ui/radio_group.h"
#include "ui/segmented_button.h"
#include "ui/switch.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tooltip.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTextEdit>

namespace tst_controls {

class TstControls : public QObject
{
    Q_OBJECT
private slots:
    // Fonts come first because the tests size widgets by their sizeHint(), which depends on the
    // font. The tooltip test needs the handler installed here to answer the event it sends.
    void initTestCase()
    {
        Fonts::load();
        Tooltip::install();
    }
    void busyButtonCannotBePressedTwice_data();
    void busyButtonCannotBePressedTwice();
    void badgeText_data();
    void badgeText();
    void chipsToggleByKind();
    void inputChipRemoves();
    void switchEmitsForUserChangesOnly();
    void segmentedSingleChoiceKeepsOne();
    void radioArrowsSkipDisabled();
    void textFieldLimitsAndEdits();
    void multiLineGrowsToItsMaximum();
    void tooltipsArePlainText();
    void widgetsFollowThemeChanges();
};

// Both starting states are tried because leaving the busy state must bring back the earlier one,
// not simply enable the button.
void TstControls::busyButtonCannotBePressedTwice_data()
{
    QTest::addColumn<bool>("enabledBefore");
    QTest::newRow("enabled") << true;
    QTest::newRow("disabled") << false;
}

void TstControls::busyButtonCannotBePressedTwice()
{
    QFETCH(bool, enabledBefore);
    Button button(QStringLiteral("Publish"));
    button.setEnabled(enabledBefore);
    button.resize(button.sizeHint());
    button.show();
    QSignalSpy clicked(&button, &Button::clicked);
    button.setBusy(true);
    QVERIFY(!button.isEnabled());
    // Two ways to press are tried while busy: a mouse event and the click() call. Neither may emit
    // clicked.
    QTest::mouseClick(&button, Qt::LeftButton);
    button.click();
    QCOMPARE(clicked.count(), 0);
    // For the "disabled" row the button is still disabled after this, so the last click counts 0;
    // for "enabled" it counts 1.
    button.setBusy(false);
    QCOMPARE(button.isEnabled(), enabledBefore);
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicked.count(), enabledBefore ? 1 : 0);
}

// 99 is the last count written out and 100 the first that becomes "99+". A count of 0 gives an
// empty text and hides the badge.
void TstControls::badgeText_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("visible");
    QTest::newRow("none") << 0 << "" << false;
    QTest::newRow("one") << 1 << "1" << true;
    QTest::newRow("99") << 99 << "99" << true;
    QTest::newRow("100") << 100 << "99+" << true;
    QTest::newRow("5000") << 5000 << "99+" << true;
}

void TstControls::badgeText()
{
    QFETCH(int, count);
    QFETCH(QString, text);
    QFETCH(bool, visible);
    QWidget target;
    target.resize(40, 40);
    target.show();
    Badge *badge = Badge::attach(&target);
    badge->setCount(count);
    QCOMPARE(badge->text(), text);
    QCOMPARE(badge->isVisible(), visible);
    if (visible) {
        // The badge must lie wholly inside the 40 by 40 target, even with its longest text "99+",
        // or its edge would be cut off.
        QVERIFY(target.rect().contains(badge->geometry()));
    }
}

void TstControls::chipsToggleByKind()
{
    Chip filter(QStringLiteral("Unread"), Chip::Kind::filter);
    QSignalSpy filterToggled(&filter, &Chip::toggled);
    filter.click();
    filter.click();
    // One click selects and the next deselects, so a filter chip reports two changes and ends
    // where it began.
    QCOMPARE(filterToggled.count(), 2);
    QVERIFY(!filter.isSelected());

    Chip choice(QStringLiteral("All"), Chip::Kind::choice);
    QSignalSpy choiceToggled(&choice, &Chip::toggled);
    choice.click();
    choice.click();
    QVERIFY(choice.isSelected()); // a chosen choice stays chosen
    // The second click changes nothing and so emits nothing; only the first one counts.
    QCOMPARE(choiceToggled.count(), 1);
}

void TstControls::inputChipRemoves()
{
    Chip chip(QStringLiteral("Berlin"), Chip::Kind::input);
    chip.resize(chip.sizeHint());
    chip.show();
    QSignalSpy removed(&chip, &Chip::removed);
    QSignalSpy clicked(&chip, &Chip::clicked);
    // One chip has two press areas. A point 14 pixels from the right edge hits the remove part,
    // while 20 pixels from the left hits the body; each must emit its own signal and not the
    // other's.
    QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(chip.width() - 14, chip.height() / 2));
    QCOMPARE(removed.count(), 1);
    QCOMPARE(clicked.count(), 0);
    QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(20, chip.height() / 2));
    QCOMPARE(removed.count(), 1);
    QCOMPARE(clicked.count(), 1);
}

void TstControls::switchEmitsForUserChangesOnly()
{
    Switch toggle;
    toggle.resize(toggle.sizeHint());
    toggle.show();
    QSignalSpy toggled(&toggle, &Switch::toggled);
    // Setting the state by code stays silent. The click that follows therefore starts from true,
    // and the one signal it emits carries the new state, false.
    toggle.setChecked(true);
    QCOMPARE(toggled.count(), 0);
    QTest::mouseClick(&toggle, Qt::LeftButton);
    QCOMPARE(toggled.count(), 1);
    QCOMPARE(toggled.first().first().toBool(), false);
    QVERIFY(!toggle.isChecked());
    toggle.setEnabled(false);
    QTest::mouseClick(&toggle, Qt::LeftButton);
    QCOMPARE(toggled.count(), 1);
}

void TstControls::segmentedSingleChoiceKeepsOne()
{
    SegmentedButton seg;
    seg.setSegments({{QStringLiteral("loads"), QStringLiteral("Loads"), {}},
                     {QStringLiteral("vehicles"), QStringLiteral("Vehicles"), {}}});
    seg.setValue(QStringLiteral("loads"));
    seg.resize(300, 40);
    seg.show();
    QSignalSpy changed(&seg, &SegmentedButton::valueChanged);
    // Two segments share 300 pixels, so x = 75 is the middle of "loads" and x = 225 the middle of
    // "vehicles".
    QTest::mouseClick(&seg, Qt::LeftButton, {}, QPoint(75, 20));
    QCOMPARE(seg.value(), QStringLiteral("loads")); // the only selected segment stays
    QCOMPARE(changed.count(), 0);
    QTest::mouseClick(&seg, Qt::LeftButton, {}, QPoint(225, 20));
    QCOMPARE(seg.value(), QStringLiteral("vehicles"));
    QCOMPARE(changed.count(), 1);

    // The switch to multi-select keeps "vehicles" selected. Adding "loads" puts it second in the
    // selection although it is the first segment, so the list follows the order of choosing, not
    // that of the segments.
    seg.setMultiSelect(true);
    seg.setEmptySelectionAllowed(true);
    QTest::mouseClick(&seg, Qt::LeftButton, {}, QPoint(75, 20));
    QCOMPARE(seg.selection(), (QStringList{"vehicles", "loads"}));
    // Clicking each selected segment again removes it. The last one can go as well only because an
    // empty selection was allowed above.
    QTest::mouseClick(&seg, Qt::LeftButton, {}, QPoint(75, 20));
    QTest::mouseClick(&seg, Qt::LeftButton, {}, QPoint(225, 20));
    QVERIFY(seg.selection().isEmpty());
}

void TstControls::radioArrowsSkipDisabled()
{
    RadioGroup group;
    // The false in the second option disables it.
    group.setOptions({{QStringLiteral("a"), QStringLiteral("A")},
                      {QStringLiteral("b"), QStringLiteral("B"), false},
                      {QStringLiteral("c"), QStringLiteral("C")}});
    group.setValue(QStringLiteral("a"));
    QSignalSpy changed(&group, &RadioGroup::valueChanged);
    // Down from "a" passes over the disabled "b" and lands on "c". A second Down finds nothing
    // further and does not wrap round to "a", so there is just one change in total.
    QTest::keyClick(&group, Qt::Key_Down);
    QCOMPARE(group.value(), QStringLiteral("c"));
    QTest::keyClick(&group, Qt::Key_Down);
    QCOMPARE(group.value(), QStringLiteral("c"));
    QCOMPARE(changed.count(), 1);
}

void TstControls::textFieldLimitsAndEdits()
{
    TextField field(QStringLiteral("Subject"));
    field.resize(300, field.sizeHint().height());
    field.show();
    QSignalSpy edited(&field, &TextField::textEdited);
    QSignalSpy changed(&field, &TextField::textChanged);
    // textChanged reports a change by code too, whereas textEdited is kept for the user's typing.
    field.setText(QStringLiteral("set by code"));
    QCOMPARE(edited.count(), 0);
    QCOMPARE(changed.count(), 1);
    field.setMaxLength(5);
    field.clear();
    // Eight keys are typed against a limit of 5, so "fgh" is dropped. The field was cleared first,
    // as the text set before is longer than the limit.
    QTest::keyClicks(field.lineEdit(), QStringLiteral("abcdefgh"));
    QCOMPARE(field.text(), QStringLiteral("abcde"));
    QVERIFY(edited.count() >= 1);

    // The error line takes the helper's place and adds no height of its own.
    field.setHelperText(QStringLiteral("Short subject"));
    const int withHelper = field.sizeHint().height();
    field.setErrorText(QStringLiteral("Required"));
    QVERIFY(field.hasError());
    QCOMPARE(field.sizeHint().height(), withHelper);
    field.setErrorText({});
    QVERIFY(!field.hasError());

    field.setObscured(true, true);
    QCOMPARE(field.lineEdit()->echoMode(), QLineEdit::Password);
    QVERIFY(field.trailingWidget());

    // Multi-line fields keep the limit too, also for pasted text.
    TextField notes(QStringLiteral("Notes"));
    notes.setMultiLine(1, 3);
    notes.setMaxLength(10);
    // Inserting through the editor does not pass through key presses, as with a paste. Of 13
    // characters the first 10 stay.
    notes.textEdit()->insertPlainText(QStringLiteral("0123456789ABC"));
    QCOMPARE(notes.text(), QStringLiteral("0123456789"));
}

// Heights are compared with each other rather than with fixed pixels, so the test does not depend
// on font metrics. With a maximum of 4 lines, a text of 7 lines must be exactly as tall as one of
// 4.
void TstControls::multiLineGrowsToItsMaximum()
{
    TextField field(QStringLiteral("Message"));
    field.setMultiLine(1, 4);
    field.resize(320, 56);
    field.show();
    const int one = field.heightForWidth(320);
    field.setText(QStringLiteral("a\nb"));
    const int two = field.heightForWidth(320);
    field.setText(QStringLiteral("a\nb\nc\nd"));
    const int four = field.heightForWidth(320);
    field.setText(QStringLiteral("a\nb\nc\nd\ne\nf\ng"));
    const int seven = field.heightForWidth(320);
    QVERIFY2(two > one, qPrintable(QStringLiteral("%1 %2").arg(one).arg(two)));
    QVERIFY(four > two);
    QCOMPARE(seven, four);
    // A long line wraps and counts as several lines at a narrow width.
    field.setText(QStringLiteral("word ").repeated(20));
    QVERIFY(field.heightForWidth(200) > field.heightForWidth(900));
}

void TstControls::tooltipsArePlainText()
{
    QWidget window;
    window.resize(300, 200);
    auto *target = new QWidget(&window);
    target->setGeometry(20, 20, 40, 40);
    // Qt's own tooltips would take this text for rich text and render the tags; here they must
    // come back as typed.
    target->setToolTip(QStringLiteral("<b>ACME</b> & Co"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The event is sent directly, so the test need not hover and wait for the tooltip delay.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), target->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(target, &help);
    QVERIFY(Tooltip::current());
    QCOMPARE(Tooltip::current()->text(), QStringLiteral("<b>ACME</b> & Co"));
    QCOMPARE(Tooltip::current()->parentWidget(), &window);
    // Tooltip and target are both children of the window, so their geometries share one coordinate
    // system. The target ends at y = 59 and the tooltip must start below that.
    QVERIFY(Tooltip::current()->geometry().top() > target->geometry().bottom());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(target, &leave);
    QVERIFY(!Tooltip::current());
}

void TstControls::widgetsFollowThemeChanges()
{
    Theme &theme = Theme::instance();
    theme.setBrightness(Brightness::light, false);
    Button button(QStringLiteral("Publish"));
    Card card;
    TextField field(QStringLiteral("City"));
    field.setText(QStringLiteral("Hamburg"));
    // Full blocks fill the middle of the label, so the sampled centre pixel shows the text colour
    // and not a gap between letters.
    TextLabel label(QStringLiteral("██████"), TextRole::headlineLarge);
    QList<QWidget *> widgets{&button, &card, &field, &label};
    for (QWidget *w : widgets) {
        w->resize(std::max(120, w->sizeHint().width()), std::max(40, w->sizeHint().height()));
        w->show();
    }
    // Takes the one pixel at the centre of the rendered widget, which is enough to see whether it
    // was painted in the new colours.
    auto sample = [](QWidget *w) {
        const QImage image = w->grab().toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2).rgb();
    };
    QList<QRgb> light;
    for (QWidget *w : widgets) {
        light << sample(w);
    }
    theme.setBrightness(Brightness::dark, false);
    for (int i = 0; i < widgets.size(); ++i) {
        QVERIFY2(sample(widgets[i]) != light[i], widgets[i]->metaObject()->className());
    }
    // Going back must restore the very same pixels, which shows that no widget holds on to a dark
    // colour. It also leaves the shared theme light.
    theme.setBrightness(Brightness::light, false);
    for (int i = 0; i < widgets.size(); ++i) {
        QCOMPARE(sample(widgets[i]), light[i]);
    }
}

VARNEL_TEST_MAIN(TstControls)

} // namespace tst_controls

#include "tst_controls.moc"
