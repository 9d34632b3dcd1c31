// AutocompleteField: the debounced look-up, stale answers, the focus rules of the list and
// choosing a suggestion. Waits run on a ManualKitClock; look-ups are answered by hand.

#include "base/errors.h"
#include "support/animations.h"
#include "support/test_support.h"
#include "ui/autocomplete_field.h"
#include "ui/kit.h"
#include "ui/kit_clock.h"
#include "ui/list_tile.h"
#include "ui/surface.h"
#include "ui/text_field.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <coroutine>
#include <memory>

namespace tst_autocomplete_field {

namespace {

// Lets each test decide when a look-up of the field ends, in what order and with what result. A
// look-up started by the field adds a Reply to _replies and suspends on it; _answer later fills
// that Reply and resumes the coroutine, so two look-ups can be finished newest first. Time moves
// only when a test advances _clock, which makes the waits exact to the millisecond. init builds a
// new window for every test function and data row, with a second line edit to take the focus away,
// and cleanup must finish whatever look-ups the test left waiting.
struct Reply
{
    QString query;
    QList<AutocompleteSuggestion> items;
    bool fail = false;
    bool done = false;
    // Null until the look-up has suspended. _answer does not reset it after resuming, so a reply
    // may be answered only once: a second resume would act on a coroutine that has already ended.
    std::coroutine_handle<> waiter;
};

// Suspends a look-up until its Reply is answered. A Reply that is already done does not suspend at
// all, so an answer given before the co_await is not lost. The shared pointer keeps the Reply
// alive while the coroutine waits.
struct ReplyAwaiter
{
    std::shared_ptr<Reply> reply;
    bool await_ready() const noexcept { return reply->done; }
    void await_suspend(std::coroutine_handle<> handle) { reply->waiter = handle; }
    // Hands nothing over: the coroutine reads fail and items from the Reply itself once it runs
    // again.
    void await_resume() const {}
};

// The name goes in as both the first and the last member, so a test can compare the value a choice
// delivers with the title it writes into the field.
QList<AutocompleteSuggestion> cities(std::initializer_list<const char *> names)
{
    QList<AutocompleteSuggestion> list;
    for (const char *name : names) {
        list.append({QString::fromUtf8(name), QStringLiteral("Germany"), QString::fromUtf8(name)});
    }
    return list;
}

} // namespace

class TstAutocompleteField : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Kit::initialise(); }
    void init();
    void cleanup();

    void shortQuerySendsNothingAndClears_data();
    void shortQuerySendsNothingAndClears();
    void typingDebounce_data();
    void typingDebounce();
    void cursorMoveRestartsTheWait();
    void staleAnswersAreDropped();
    void failedLookupKeepsPreviousSuggestions();
    void listShowsOnlyWithFocusAndClearsAfterFocusLoss();
    void clickWithinTheGraceStillChooses();
    void choosingWritesTheTitleAndHidesTheList();
    void keyboardChoosesAHighlightedRow();
    void gallery_data();
    void gallery();

private:
    // Sends one key click per character and moves the clock by pauseMs after each, the last one
    // included. With 301 ms the wait of the last letter is therefore over before this returns;
    // with 0 the wait is still open and the caller has to advance the clock.
    void _type(const QString &text, int pauseMs = 0)
    {
        for (QChar ch : text) {
            QTest::keyClick(_field->textField()->lineEdit(), ch.toLatin1());
            _clock->advance(pauseMs);
        }
    }
    // Ends look-up number index, counted from 0 in the order they started. The result has to be
    // stored before the resume, because the coroutine runs on inside that call and reads fail and
    // items at once. With fail set the items are never returned.
    void _answer(int index, const QList<AutocompleteSuggestion> &items, bool fail = false)
    {
        // A copy of the pointer, not a reference into _replies: the list may grow if the resumed
        // code starts another look-up.
        const std::shared_ptr<Reply> reply = _replies.at(index);
        reply->items = items;
        reply->fail = fail;
        reply->done = true;
        if (reply->waiter) {
            reply->waiter.resume();
        }
    }
    // Focus in the field, text typed, list open with the given cities.
    void _openWith(const QList<AutocompleteSuggestion> &items)
    {
        // Has to come before any other look-up of the test, since it expects exactly one reply and
        // answers number 0. Later look-ups of the same test then start at index 1.
        _field->textField()->focusEditor();
        _type(QStringLiteral("Be"));
        _clock->advance(AutocompleteField::kDebounceMs);
        QCOMPARE(_replies.size(), 1);
        _answer(0, items);
        QVERIFY(_field->isPopupVisible());
    }
    // Lists the texts in the order their look-ups started, whether answered or not.
    QStringList _queries() const
    {
        QStringList out;
        for (const auto &reply : _replies) {
            out << reply->query;
        }
        return out;
    }

    // The field gets a bare pointer to this clock, so the clock has to outlive the window. It is
    // declared first and so destroyed last, and cleanup drops the window before the next init
    // replaces the clock.
    std::unique_ptr<ManualKitClock> _clock;
    std::unique_ptr<Surface> _window;
    // Owned by the window through its layout, as is _other; both pointers dangle between cleanup
    // and the next init.
    AutocompleteField *_field = nullptr;
    QLineEdit *_other = nullptr;
    QList<std::shared_ptr<Reply>> _replies;
};

void TstAutocompleteField::init()
{
    _clock = std::make_unique<ManualKitClock>();
    _window = std::make_unique<Surface>();
    _window->resize(420, 360);
    auto *layout = new QVBoxLayout(_window.get());
    layout->setContentsMargins(24, 24, 24, 24);
    _field = new AutocompleteField(QStringLiteral("Origin city"));
    _field->setClock(_clock.get());
    _field->setIdleIcon(QStringLiteral("location_city"));
    _field->setFixedWidth(290);
    _field->setLookup([this](QString query) -> QCoro::Task<QList<AutocompleteSuggestion>> {
        // After the co_await the coroutine uses only this local pointer, not the captured this.
        // That lets cleanup resume it when the field that started it no longer exists.
        auto reply = std::make_shared<Reply>();
        reply->query = query;
        _replies.append(reply);
        // A named awaiter: GCC 12 destroys a braced temporary in co_await twice.
        ReplyAwaiter waiting{reply};
        co_await waiting;
        if (reply->fail) {
            throw VarnelError(QStringLiteral("offline"));
        }
        co_return reply->items;
    });
    _other = new QLineEdit;
    layout->addWidget(_field);
    layout->addWidget(_other);
    layout->addStretch(1);
    _window->show();
    // The focus rules need an active window: without one, setFocus gives the line edits no real
    // keyboard focus.
    QApplication::setActiveWindow(_window.get());
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
}

void TstAutocompleteField::cleanup()
{
    // Look-ups still waiting finish into a field that is gone.
    _window.reset();
    // Answers only what is not done yet, so that no coroutine stays suspended for good.
    // typingDebounce, for one, leaves all its look-ups open: one in the first two rows, three in
    // the last.
    for (int i = 0; i < _replies.size(); ++i) {
        if (!_replies.at(i)->done) {
            _answer(i, cities({"Berlin"}));
        }
    }
    _replies.clear();
}

void TstAutocompleteField::shortQuerySendsNothingAndClears_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("one character") << QStringLiteral("B");
    // Blanks around the text do not count towards its length, so this row is as short as the
    // first.
    QTest::newRow("one character between blanks") << QStringLiteral("  B  ");
    QTest::newRow("empty") << QString();
}

void TstAutocompleteField::shortQuerySendsNothingAndClears()
{
    QFETCH(QString, text);
    _openWith(cities({"Berlin", "Bern"}));
    // Replaces the two letters that opened the list. The clock has not moved when the next two
    // checks run, so the list must empty at once and not after the debounce.
    _field->setText(text);
    QVERIFY(_field->suggestions().isEmpty());
    QVERIFY(!_field->isPopupVisible());
    // Far beyond the debounce: a look-up that was only delayed would show up in the queries by
    // now.
    _clock->advance(5000);
    QCOMPARE(_queries(), QStringList{QStringLiteral("Be")});
}

void TstAutocompleteField::typingDebounce_data()
{
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<QStringList>("queries");
    // Each letter restarts the wait, so pauses of 100 or 299 ms never let it run out while typing;
    // the single look-up starts in the advance the test makes afterwards.
    QTest::newRow("quick succession") << 100 << QStringList{QStringLiteral("Bern")};
    QTest::newRow("just under the wait") << 299 << QStringList{QStringLiteral("Bern")};
    // The first letter alone is too short to look up.
    QTest::newRow("pauses longer than the wait")
        << 301 << QStringList{QStringLiteral("Be"), QStringLiteral("Ber"), QStringLiteral("Bern")};
}

void TstAutocompleteField::typingDebounce()
{
    QFETCH(int, pauseMs);
    QFETCH(QStringList, queries);
    _field->textField()->focusEditor();
    _type(QStringLiteral("Bern"), pauseMs);
    // Starts the look-up for the first two rows. In the 301 ms row the last one began inside
    // _type, and this further wait must not repeat it.
    _clock->advance(AutocompleteField::kDebounceMs);
    QCOMPARE(_queries(), queries);
    QVERIFY(_field->isLoading());
    QVERIFY(_field->findChild<QWidget *>(QStringLiteral("lookupProgress"))->isVisible());
}

void TstAutocompleteField::cursorMoveRestartsTheWait()
{
    _field->textField()->focusEditor();
    _type(QStringLiteral("Bern"));
    _clock->advance(200);
    // Home changes the cursor and not the text. The look-up is then due 300 ms after this key:
    // nothing at 200 ms, although 400 ms have passed since the typing, and one query at 300 ms.
    QTest::keyClick(_field->textField()->lineEdit(), Qt::Key_Home);
    _clock->advance(200);
    QVERIFY(_replies.isEmpty());
    _clock->advance(100);
    QCOMPARE(_queries(), QStringList{QStringLiteral("Bern")});
}

void TstAutocompleteField::staleAnswersAreDropped()
{
    _field->textField()->focusEditor();
    _type(QStringLiteral("Be"));
    _clock->advance(AutocompleteField::kDebounceMs);
    _type(QStringLiteral("r"));
    _clock->advance(AutocompleteField::kDebounceMs);
    QCOMPARE(_queries(), (QStringList{QStringLiteral("Be"), QStringLiteral("Ber")}));
    // The newer answer arrives first; the older one must not replace it.
    _answer(1, cities({"Berlin"}));
    QCOMPARE(_field->suggestions().size(), 1);
    // Look-up 0 is still running, so the field stays loading although the newest answer is in.
    QVERIFY(_field->isLoading());
    _answer(0, cities({"Belgrade", "Bergamo", "Berlin"}));
    QCOMPARE(_field->suggestions().size(), 1);
    QCOMPARE(_field->suggestions().at(0).title, QStringLiteral("Berlin"));
    QVERIFY(!_field->isLoading());

    // An answer for a text that changed after the look-up started is dropped too.
    _type(QStringLiteral("g"));
    _clock->advance(AutocompleteField::kDebounceMs);
    // Typed without a pause, so no look-up for the new text has started. Look-up 2 is still the
    // newest, which means its answer has to be refused because the text differs, not because of
    // its order.
    _type(QStringLiteral("x"));
    _answer(2, cities({"Bergen"}));
    QCOMPARE(_field->suggestions().at(0).title, QStringLiteral("Berlin"));
}

void TstAutocompleteField::failedLookupKeepsPreviousSuggestions()
{
    _openWith(cities({"Berlin", "Bern"}));
    _type(QStringLiteral("r"));
    _clock->advance(AutocompleteField::kDebounceMs);
    QVERIFY(_field->isLoading());
    // The empty list plays no part here: the look-up throws before it would return the items, and
    // the two earlier suggestions have to stay.
    _answer(1, {}, true);
    QVERIFY(!_field->isLoading());
    QVERIFY(!_field->findChild<QWidget *>(QStringLiteral("lookupProgress"))->isVisible());
    QCOMPARE(_field->suggestions().size(), 2);
    QVERIFY(_field->isPopupVisible());
}

void TstAutocompleteField::listShowsOnlyWithFocusAndClearsAfterFocusLoss()
{
    _openWith(cities({"Berlin", "Bern"}));
    auto *popup = _window->findChild<QWidget *>(QStringLiteral("suggestionPopup"));
    QVERIFY(popup);
    QVERIFY(popup->height() <= AutocompleteField::kPopupMaxHeight + 8);
    // The field's top is mapped into the window and the bottom of its box added, so the list must
    // begin below the box and not cover the text.
    QVERIFY(popup->geometry().top() >= _field->mapTo(_window.get(), QPoint(0, 0)).y() +
                                           _field->textField()->boxRect().bottom());

    // Focus that comes back within the grace keeps the list.
    _other->setFocus();
    _clock->advance(100);
    _field->textField()->focusEditor();
    // The clearing that the focus loss set going must not happen late, now that the focus is back.
    _clock->advance(500);
    QCOMPARE(_field->suggestions().size(), 2);
    QVERIFY(_field->isPopupVisible());

    _other->setFocus();
    // Checks the limit from both sides: one millisecond before the end the suggestions are still
    // there, and the next one clears them.
    _clock->advance(AutocompleteField::kBlurClearMs - 1);
    QCOMPARE(_field->suggestions().size(), 2);
    _clock->advance(1);
    QVERIFY(_field->suggestions().isEmpty());
    QVERIFY(!_field->isPopupVisible());
}

void TstAutocompleteField::clickWithinTheGraceStillChooses()
{
    _openWith(cities({"Berlin", "Bern"}));
    QSignalSpy selected(_field, &AutocompleteField::selected);
    _other->setFocus();
    // The editor has lost the focus, but 20 ms of the grace are left, so the row is still shown
    // and has to take the click.
    _clock->advance(AutocompleteField::kBlurClearMs - 20);
    auto *row = _window->findChild<ListTile *>(QStringLiteral("suggestion1"));
    QVERIFY(row && row->isVisible());
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.at(0).at(0).value<AutocompleteSuggestion>().value.toString(),
             QStringLiteral("Bern"));
    QCOMPARE(_field->text(), QStringLiteral("Bern"));
}

void TstAutocompleteField::choosingWritesTheTitleAndHidesTheList()
{
    _openWith(cities({"Berlin", "Bern"}));
    QSignalSpy selected(_field, &AutocompleteField::selected);
    auto *row = _window->findChild<ListTile *>(QStringLiteral("suggestion0"));
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    QCOMPARE(selected.count(), 1);
    QCOMPARE(_field->text(), QStringLiteral("Berlin"));
    QVERIFY(!_field->textField()->lineEdit()->hasFocus());
    QVERIFY(!_field->isPopupVisible());
    QVERIFY(_field->suggestions().isEmpty());

    // The chosen name is looked up like any text; the answer waits for the focus.
    _clock->advance(AutocompleteField::kDebounceMs);
    // Writing the title counts as a change of text, so a second look-up follows the one for "Be".
    QCOMPARE(_queries().last(), QStringLiteral("Berlin"));
    _answer(int(_replies.size()) - 1, cities({"Berlin"}));
    QCOMPARE(_field->suggestions().size(), 1);
    QVERIFY(!_field->isPopupVisible());
    _field->textField()->focusEditor();
    QVERIFY(_field->isPopupVisible());
}

void TstAutocompleteField::keyboardChoosesAHighlightedRow()
{
    _openWith(cities({"Berlin", "Bern", "Bernau"}));
    QSignalSpy selected(_field, &AutocompleteField::selected);
    QLineEdit *line = _field->textField()->lineEdit();
    // Return without a highlighted row chooses nothing.
    QTest::keyClick(line, Qt::Key_Return);
    QCOMPARE(selected.count(), 0);
    QTest::keyClick(line, Qt::Key_Down);
    // From no highlight, the first Down goes to row 0 and the second to row 1.
    QTest::keyClick(line, Qt::Key_Down);
    QCOMPARE(_field->highlightedRow(), 1);
    QVERIFY(_window->findChild<ListTile *>(QStringLiteral("suggestion1"))->isSelected());
    QTest::keyClick(line, Qt::Key_Up);
    // Up goes from row 1 to 0, then wraps round to the last of the three rows, number 2.
    QTest::keyClick(line, Qt::Key_Up);
    QCOMPARE(_field->highlightedRow(), 2);
    QTest::keyClick(line, Qt::Key_Return);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(_field->text(), QStringLiteral("Bernau"));

    _field->textField()->focusEditor();
    // The clock has stood still since the choice, so this letter restarts the wait for "Bernau"
    // and the only new look-up is for "Bernaux".
    _type(QStringLiteral("x"));
    _clock->advance(AutocompleteField::kDebounceMs);
    _answer(int(_replies.size()) - 1, cities({"Bernaux"}));
    QVERIFY(_field->isPopupVisible());
    QTest::keyClick(line, Qt::Key_Escape);
    QVERIFY(!_field->isPopupVisible());
}

void TstAutocompleteField::gallery_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TstAutocompleteField::gallery()
{
    QFETCH(bool, dark);
    Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
    auto *loading = new AutocompleteField(QStringLiteral("Destination city"));
    loading->setClock(_clock.get());
    loading->setIdleIcon(QStringLiteral("location_city"));
    loading->setFixedWidth(290);
    // Answered once the picture is taken, so that the look-up does not wait for good.
    const auto pending = std::make_shared<Reply>();
    loading->setLookup([pending](QString) -> QCoro::Task<QList<AutocompleteSuggestion>> {
        ReplyAwaiter waiting{pending};
        co_await waiting;
        co_return {};
    });
    static_cast<QVBoxLayout *>(_window->layout())->insertWidget(0, loading);
    loading->setText(QStringLiteral("Mun"));
    // Both fields share this clock. This look-up is started before anything is typed into the
    // other field, so advancing moves only this one on.
    _clock->advance(AutocompleteField::kDebounceMs);
    QVERIFY(loading->isLoading());

    _openWith(
        QList<AutocompleteSuggestion>{{QStringLiteral("Berlin"), QStringLiteral("Germany"), {}},
                                      {QStringLiteral("Bern"), QStringLiteral("Switzerland"), {}},
                                      {QStringLiteral("Bergamo"), QStringLiteral("Italy"), {}},
                                      {QStringLiteral("Bergen"), QStringLiteral("Norway"), {}}});
    // The field inserted above is laid out before the picture: nothing else runs the event
    // loop while the label settles.
    QCoreApplication::sendPostedEvents();
    QTRY_VERIFY(TestSupport::animationsSettled(_field->textField())); // the label float settles
    const QString path =
        QDir(TestSupport::screenshotDir())
            .filePath(QStringLiteral("kit_autocomplete_%1.png")
                          .arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
    QVERIFY(_window->grab().save(path));
    // Comes after the grab, so that the picture shows the field while it is loading. The resume
    // runs the look-up to its end, which is why the loading state can be checked right after it.
    pending->done = true;
    if (pending->waiter) {
        pending->waiter.resume();
    }
    QVERIFY(!loading->isLoading());
    // The theme is shared by everything in the process, so it goes back to light for the tests
    // that follow.
    Theme::instance().setBrightness(Brightness::light, false);
}

VARNEL_TEST_MAIN(TstAutocompleteField)

} // namespace tst_autocomplete_field

#include "tst_autocomplete_field.moc"
