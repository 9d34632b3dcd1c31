// The exchange board against the in-process stand-in server with the demo data: its
// layouts on both sides of each width breakpoint, the contact flow with its advertising
// events, the sponsored banner, the saved filters, and a load posted by another user
// reaching an open board by itself.

#include "core/app_state_fixture.h"
#include "core/realtime/websocket_realtime_service.h"
#include "features/board/board_filters_panel.h"
#include "features/board/board_state.h"
#include "features/board/board_view.h"
#include "features/board/diruzada_screen.h"
#include "features/board/post_cards.h"
#include "features/board/sponsored_banner.h"
#include "l10n/localization_scope.h"
#include "platform/url_launcher.h"
#include "shared/app_shell.h"
#include "shared/collapsible_page_search.h"
#include "support/animations.h"
#include "support/live_client.h"
#include "support/widget_lookup.h"
#include "ui/button.h"
#include "ui/dialog_card.h"
#include "ui/dropdown_field.h"
#include "ui/form_dialog.h"
#include "ui/icon_button.h"
#include "ui/kit.h"
#include "ui/overlay_host.h"
#include "ui/popup_menu.h"
#include "ui/segmented_button.h"
#include "ui/snack_bar.h"
#include "ui/switch.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tonal_palette.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QScopeGuard>

namespace tst_diruzada_screen {

using namespace StoreTest;

namespace {

// A screen shown as its own window at a width, and what its callbacks were asked.
struct Screen
{
    // Both counters are raised by the callbacks that the constructor hands to the screen, so a
    // test can tell "asked the shell to open the chats" from "handled inside the screen", which
    // leaves the count at 0.
    int openChats = 0;
    int createPost = 0;
    // Declared before `screen`, so it is destroyed after it: members go in reverse order, and the
    // screen is given a plain pointer to this launcher.
    RecordingUrlLauncher launcher;
    std::unique_ptr<DiruzadaScreen> screen;

    // The two lambdas capture `this`, so the object has to stay where it was built; tests keep it
    // as a local or behind a unique_ptr. The fixture must outlive it, since the screen gets a
    // reference to its state. One round of events follows show(), with no wait for exposure or
    // activation, so a test about keyboard focus has to activate the window and wait for that
    // itself.
    Screen(Fixture &f, int width, int height = 900)
    {
        screen = std::make_unique<DiruzadaScreen>(
            *f.state, 0, [this] { ++openChats; }, [this] { ++createPost; }, &launcher);
        screen->resize(width, height);
        screen->show();
        QCoreApplication::processEvents();
    }

    // Lets a test write `s->mode()` for the screen itself and `s.board(...)` for the helpers of
    // this struct.
    DiruzadaScreen *operator->() const { return screen.get(); }

    // Finds a board by mode whether or not it is visible. The pager holds both, so the one on the
    // hidden page is returned too; the wide layout holds one, so the other mode gives null until
    // the screen has switched to it.
    BoardView *board(BoardMode mode) const
    {
        for (BoardView *b : screen->boards()) {
            if (b->mode() == mode) {
                return b;
            }
        }
        return nullptr;
    }

    // The card of a load, scrolled into view first.
    LoadCard *loadCard(qint64 id) const
    {
        // The list builds widgets for the rows around its view, so a card far down has no widget
        // to find. The row is therefore scrolled to by its list id (load 101 is "l101"), events
        // run so that it gets built, and the visible cards are searched by load id. Null means no
        // loads board, a failed scroll or no visible card. The call moves the list, which a test
        // that cares about the scroll position has to undo.
        BoardView *b = board(BoardMode::loads);
        if (!b || !b->list()->scrollToId(QStringLiteral("l%1").arg(id))) {
            return nullptr;
        }
        QCoreApplication::processEvents();
        for (LoadCard *card : screen->findChildren<LoadCard *>()) {
            if (card->isVisible() && card->loadId() == id) {
                return card;
            }
        }
        return nullptr;
    }

    // Gives an empty string when no snack bar is up, so a test can compare with "" to say that no
    // message was shown.
    QString snackText() const
    {
        SnackBar *snack = OverlayHost::of(screen.get())->currentSnackBar();
        return snack ? snack->text() : QString();
    }

    // Filters the loads from Munich and opens the dialog that saves the filter.
    FormDialog *openSaveFilterDialog() const
    {
        // The order matters: the filters are opened first, then the origin is typed, because the
        // save button stays disabled while no filter is set. The keys go to the inner line edit,
        // as a user's would. The dialog is searched from the window, since it lives in the overlay
        // above the board and not inside it. Nothing is waited for, so callers check the result
        // for null.
        BoardView *loads = board(BoardMode::loads);
        loads->findChild<Control *>(QStringLiteral("filtersToggle"))->click();
        auto *panel = loads->findChild<BoardFiltersPanel *>();
        QTest::keyClicks(panel->findChild<TextField *>(QStringLiteral("filterOrigin"))->lineEdit(),
                         QStringLiteral("Munich"));
        panel->findChild<Button *>(QStringLiteral("saveFilterButton"))->click();
        return screen->window()->findChild<FormDialog *>(QStringLiteral("saveFilterDialog"));
    }
};

// A board list of `count` loads, ids 1 … count, none of them the user's; the first also
// has the `extra` fields.
QString plainLoads(int count, const char *extra = nullptr)
{
    // The literal leaves the JSON object open, and the closing brace is added after the optional
    // fields. `extra` is therefore given as bare members without a leading comma, such as
    // `"active_advertisement_id": 501`, which turns load 1 into `{"id": 1, ...,
    // "active_advertisement_id": 501}`. Both %1 are filled by the one arg(), so load 3 is also
    // "P-3". A count of 0 gives an empty data list.
    QStringList loads;
    for (int id = 1; id <= count; ++id) {
        QString load = QStringLiteral(R"({"id": %1, "reference_number": "P-%1",
            "origin_city": "Graz", "origin_country": "Austria", "destination_city": "Split",
            "destination_country": "Croatia", "status": "open",
            "company": {"id": 99, "company_name": "Adria"})")
                           .arg(id);
        if (extra && id == 1) {
            load += QStringLiteral(", ") + QString::fromLatin1(extra);
        }
        loads.append(load + QLatin1Char('}'));
    }
    return QStringLiteral(R"({"data": [)") + loads.join(QLatin1Char(',')) + QStringLiteral("]}");
}

// A board list of `count` vehicles, ids 1 … count, none of them the user's; vehicle
// `sponsored` carries advertisement 502.
QString plainVehicles(int count, int sponsored)
{
    // Built like plainLoads, with the object closed after the optional field. A `sponsored`
    // outside 1 … count matches no vehicle, and the list then carries no advertisement.
    QStringList vehicles;
    for (int id = 1; id <= count; ++id) {
        QString vehicle = QStringLiteral(R"({"id": %1, "truck_type": "Reefer",
            "current_city": "Graz", "status": "available",
            "company": {"id": 99, "company_name": "Adria"})")
                              .arg(id);
        if (id == sponsored) {
            vehicle += QStringLiteral(R"(, "active_advertisement_id": 502)");
        }
        vehicles.append(vehicle + QLatin1Char('}'));
    }
    return QStringLiteral(R"({"data": [)") + vehicles.join(QLatin1Char(',')) + QStringLiteral("]}");
}

// Position of the first matching request in the server's log, with the path compared whole, "/api"
// included. A request that was not made gives -1, which is smaller than any real position, so a
// test of the order "a before b" must first make sure that a was sent at all.
int requestIndex(const DevServer &server, const QString &method, const QString &path)
{
    const QList<DevRequest> &log = server.requests();
    for (int i = 0; i < log.size(); ++i) {
        if (log[i].method == method && log[i].path == path) {
            return i;
        }
    }
    return -1;
}

} // namespace

class TstDiruzadaScreen : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void breakpoints_data();
    void breakpoints();
    void chatPanelClosesAndReopens();
    void narrowPillAndSearch();
    void narrowPillKeepsItsPlace_data();
    void narrowPillKeepsItsPlace();
    void narrowPillComesBeforeTheCards();
    void narrowPillRingStandsOut_data();
    void narrowPillRingStandsOut();
    void wideSearchAndSwitchAreNamed();
    void resizeGivesThePageOpenedAtThatWidth_data();
    void resizeGivesThePageOpenedAtThatWidth();
    void narrowPagerFollowsAMouseDrag_data();
    void narrowPagerFollowsAMouseDrag();
    void contactFlow_data();
    void contactFlow();
    void ownPostsCannotBeContacted();
    void cardImpressionPerCardBuilt();
    void bannerImpressionPerBannerView();
    void chatStartedAfterLeavingTheBoard();
    void bannerImpressionOncePerId();
    void narrowBannerImpressionWhenItsPageShows();
    void narrowCardImpressionWhenItsPageShows();
    void narrowCardImpressionFirstTimeInView_data();
    void narrowCardImpressionFirstTimeInView();
    void filterPanelFadesIn();
    void compactNotesEndAtTwoLines();
    void previewBannerSendsNothing();
    void bannerLinks_data();
    void bannerLinks();
    void typingRefiltersAndCounts();
    void loadingUntilTheFirstRefresh_data();
    void loadingUntilTheFirstRefresh();
    void bannerPlaceholderOnlyAfterTheAnswer_data();
    void bannerPlaceholderOnlyAfterTheAnswer();
    void savingAFilter();
    void saveFilterDialogOutlivesRebuild();
    void applyingAndDeletingSavedFilters();
    void postedLoadAppearsByItself();
    void screenshotsBoard_data();
    void screenshotsRefusedSaveFilter_data();
    void screenshotsRefusedSaveFilter();
    void screenshotsBoard();
};

void TstDiruzadaScreen::initTestCase()
{
    Kit::initialise();
}

// Qt Test runs this before each test function and data row. Theme and language live in
// process-wide singletons, so what one test sets would otherwise reach the next, and many tests
// compare English texts. The text scale is not reset here; the test that changes it restores it
// itself.
void TstDiruzadaScreen::init()
{
    Theme::instance().setBrightness(Brightness::light, false);
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
}

// The widths come in pairs, one pixel on either side of a limit: 719/720 swaps the compact card
// for the full one, 1079/1080 swaps the pager for the wide layout, and 1499/1500 adds the chat
// panel. A limit that moves by one pixel fails one row of its pair.
void TstDiruzadaScreen::breakpoints_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<bool>("panel");
    QTest::addColumn<QString>("loadCard");
    QTest::newRow("719: pager, compact cards") << 719 << false << false << "loadCardCompact";
    QTest::newRow("720: pager, wide cards") << 720 << false << false << "loadCard";
    QTest::newRow("1079: pager") << 1079 << false << false << "loadCard";
    QTest::newRow("1080: wide, no panel") << 1080 << true << false << "loadCard";
    QTest::newRow("1499: wide, no panel") << 1499 << true << false << "loadCard";
    QTest::newRow("1500: wide with the panel") << 1500 << true << true << "loadCard";
}

void TstDiruzadaScreen::breakpoints()
{
    QFETCH(int, width);
    QFETCH(bool, wide);
    QFETCH(bool, panel);
    QFETCH(QString, loadCard);
    Fixture f;
    f.startSignedIn(1);
    Screen s(f, width);
    QCOMPARE(s->isWide(), wide);
    QCOMPARE(s->chatPanelShown(), panel);
    // The pager keeps a page for each mode, while the wide layout has just the board of the
    // current mode. The mode control differs too: a switch when wide, the pill when narrow, and
    // not both at once.
    QCOMPARE(s->boards().size(), wide ? 1 : 2);
    QCOMPARE(s->findChild<QWidget *>(QStringLiteral("modeSwitch")) != nullptr, wide);
    QCOMPARE(s->findChild<QWidget *>(QStringLiteral("mobileModeBar")) != nullptr, !wide);
    QVERIFY(s.loadCard(101));
    QCOMPARE(s.loadCard(101)->objectName(), loadCard);
    // The Chats button and every contact: the side panel where it shows, else the shell's
    // chats section.
    if (wide) {
        // At 1500 px the panel answers the button and the callback count stays 0; at 1080 and 1499
        // px there is no panel, so the shell is asked once.
        s->findChild<Button *>(QStringLiteral("chatsButton"))->click();
        QCOMPARE(s.openChats, panel ? 0 : 1);
    }
    // Crossing a breakpoint keeps what was typed.
    s->boardState().setSearch(QStringLiteral("munich"));
    // A wide screen goes to 900 px and a narrow one to 1300 px, so each row crosses 1080 px in its
    // own direction. The search has to survive in the shared state and also be applied by the
    // board of the other layout, which then shows the single load that matches "munich".
    s->resize(wide ? 900 : 1300, 900);
    QCoreApplication::processEvents();
    QCOMPARE(s->isWide(), !wide);
    QCOMPARE(s->boardState().values().search, QStringLiteral("munich"));
    QCOMPARE(s.board(BoardMode::loads)->shownCount(), 1);
}

void TstDiruzadaScreen::chatPanelClosesAndReopens()
{
    Fixture f;
    f.startSignedIn(1);
    Screen s(f, 1500);
    QVERIFY(s->chatPanelShown());
    s->findChild<Control *>(QStringLiteral("chat-panel-close"))->click();
    QVERIFY(!s->chatPanelShown());
    // Shown and open are asked separately: the first is what is on screen now, the second the
    // state that the close button changes.
    QVERIFY(!s->chatPanelOpen());
    // Contacting a post opens it again.
    s.loadCard(102)->contactButton()->click();
    // Polled, because the panel comes back once the contact request has been answered. The
    // callback count stays at 0, as the panel takes the chat and the shell is not needed.
    QTRY_VERIFY(s->chatPanelShown());
    QCOMPARE(s.openChats, 0);
}

void TstDiruzadaScreen::narrowPillAndSearch()
{
    Fixture f;
    f.startSignedIn(1);
    Screen s(f, 700);
    auto *pill = s->findChild<MobileModeBar *>(QStringLiteral("mobileModeBar"));
    QVERIFY(pill && pill->isVisible());
    QCOMPARE(s->currentPage(), 0);
    // The click goes to the middle of the vehicles item. Mode and page number change at once,
    // before any animation has run, so the checks that follow need no waiting.
    QTest::mouseClick(pill, Qt::LeftButton, {}, pill->itemRect(BoardMode::vehicles).center());
    QCOMPARE(s->mode(), BoardMode::vehicles);
    QCOMPARE(s->currentPage(), 1);
    // The highlight slides to the chosen item over 180 ms.
    QVERIFY(pill->isAnimating());
    QCOMPARE(MobileModeBar::kHighlightMs, 180);
    // Just after the click the highlight still lies to the left of its target, coming from the
    // loads item. This shows that it slides and does not jump.
    QVERIFY(pill->highlightRect().left() < pill->itemRect(BoardMode::vehicles).left());
    QTRY_VERIFY(!pill->isAnimating());
    QCOMPARE(pill->highlightRect(), QRectF(pill->itemRect(BoardMode::vehicles)));
    // The pager has an animation of its own, apart from the pill's. While it runs both pages can
    // be in view, so the loads board is required to be hidden only after it has ended.
    QTRY_VERIFY(!s->findChild<BoardPager *>()->isAnimating());
    QVERIFY(s.board(BoardMode::vehicles)->isVisible());
    QVERIFY(!s.board(BoardMode::loads)->isVisible());
    // A swipe back to the first page sets the mode, and the pill follows.
    QWheelEvent swipe(QPointF(100, 300), QPointF(100, 300), QPoint(), QPoint(120, 0), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // The event carries a horizontal angle delta of 120, one step of a standard wheel, and no
    // vertical part, so it reads as a sideways swipe. It is sent straight to the pager, and the
    // mode is expected to have changed by the time the call returns.
    QCoreApplication::sendEvent(s->findChild<BoardPager *>(), &swipe);
    QCOMPARE(s->mode(), BoardMode::loads);
    QCOMPARE(pill->mode(), BoardMode::loads);

    // The search opens focused, filters, and closing it clears the text.
    s->toggleMobileSearch();
    QVERIFY(s->mobileSearchOpen());
    QVERIFY(!pill->isVisible());
    auto *field = s->findChild<ExpandingSearchAction *>(QStringLiteral("mobileSearch"))->field();
    // Focus is given by the window system and may arrive later, so it is polled before typing; the
    // typed letters must filter the board without any further step.
    QTRY_VERIFY(field->hasFocus());
    QTest::keyClicks(field, QStringLiteral("munich"));
    QCOMPARE(s.board(BoardMode::loads)->shownCount(), 1);
    // Closing has to empty both the field and the filter behind it. If the field alone were
    // cleared, the board would go on showing the one match with nothing on screen to explain it.
    s->closeMobileSearch();
    QCOMPARE(field->text(), QString());
    QCOMPARE(s.board(BoardMode::loads)->shownCount(), f.state->loads().size());
    QVERIFY(pill->isVisible());

    // The title collapses past 34 px of scrolling.
    s->syncCompactTitle(35);
    QVERIFY(s->compactTitle());
    s->syncCompactTitle(34);
    QVERIFY(!s->compactTitle());

    s->findChild<Control *>(QStringLiteral("createPostButton"))->click();
    QCOMPARE(s.createPost, 1);
}

void TstDiruzadaScreen::narrowPillKeepsItsPlace_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("textSize"); // per cent, after the change
    QTest::newRow("English to Albanian") << "en"
                                         << "sq" << 100;
    QTest::newRow("Albanian to English") << "sq"
                                         << "en" << 100;
    QTest::newRow("English to German") << "en"
                                       << "de" << 100;
    QTest::newRow("larger text") << "sq"
                                 << "sq" << 125;
}

void TstDiruzadaScreen::narrowPillKeepsItsPlace()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, textSize);
    // The text scale is global and init() does not reset it. The guard runs on every way out,
    // including the early return of a failed check.
    const auto reset = qScopeGuard([] { Theme::instance().setTextScale(1.0); });
    LocalizationScope::instance().setLanguage(from);
    Fixture f;
    f.startSignedIn(1);
    Screen s(f, 700, 950);
    auto *pill = s->findChild<MobileModeBar *>(QStringLiteral("mobileModeBar"));
    QVERIFY(pill && pill->isVisible());
    // Kept to prove that the change reached the pill. If the width stayed the same, the checks of
    // its size and place would pass on an untouched pill.
    const int before = pill->width();
    LocalizationScope::instance().setLanguage(to);
    // Three rows change the language at normal size. The last one keeps Albanian and raises the
    // text to 125 per cent, so there the scale alone has to make the pill wider.
    if (textSize != 100) {
        Theme::instance().setTextScale(Theme::textScaleFactor(textSize));
    }
    QCoreApplication::processEvents();
    // Whole, as wide as its labels, 20 px in from the right edge.
    QVERIFY(pill->width() != before);
    QCOMPARE(pill->width(), pill->sizeHint().width());
    // QRect::right() is the last pixel inside, one less than the edge, hence the + 1. On a 700 px
    // screen the pill therefore ends at 680.
    QCOMPARE(pill->geometry().right() + 1, s->width() - 20);
    const AppLocalizations &t = AppLocalizations::current();
    QCOMPARE(pill->accessibleName(), t.loadsOrVehicles());
    for (BoardMode mode : {BoardMode::loads, BoardMode::vehicles}) {
        MobileModePill *item = pill->pill(mode);
        // After the relayout the items must lie inside the pill and where itemRect() says they
        // are, because clicks and the highlight go by that rectangle. The accessible names are
        // compared with the current language, so a name left over from the old one fails.
        QVERIFY(pill->rect().contains(item->geometry()));
        QCOMPARE(item->geometry(), pill->itemRect(mode));
        QCOMPARE(item->accessibleName(), mode == BoardMode::loads ? t.loads() : t.vehicles());
    }
}

void TstDiruzadaScreen::narrowPillComesBeforeTheCards()
{
    Fixture f;
    f.startSignedIn(1);
    Screen s(f, 700);
    QApplication::setActiveWindow(s.screen.get());
    // QApplication::focusWidget() names a widget only while one of the application's windows is
    // active, so the Tab checks cannot begin before this.
    QVERIFY(QTest::qWaitForWindowActive(s.screen.get()));
    auto *create = s->findChild<QWidget *>(QStringLiteral("createPostButton"));
    auto *bar = s->findChild<MobileModeBar *>(QStringLiteral("mobileModeBar"));
    QVERIFY(create && bar && s.loadCard(101));
    // Looking up the card scrolled the list; it is put back so that the test starts from the page
    // as it is opened.
    s.board(BoardMode::loads)->list()->scrollToTop();
    QCoreApplication::processEvents();
    // Tab goes as the page shows from the top: the header, the pill, then the board.
    create->setFocus(Qt::TabFocusReason);
    for (BoardMode mode : {BoardMode::loads, BoardMode::vehicles}) {
        // The key is sent to whichever widget has the focus at that moment, as the window system
        // would do, because the target moves on with each press.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), bar->pill(mode));
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget());
    // It does not matter which control of the board comes first, just that it belongs to the loads
    // board; the message names the widget that got the focus instead.
    QVERIFY2(s.board(BoardMode::loads)->isAncestorOf(QApplication::focusWidget()),
             qPrintable(QApplication::focusWidget()->objectName()));
    // Going back from the board has to land on the vehicles item, the last of the pill, so the
    // order holds in both directions.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), bar->pill(BoardMode::vehicles));
}

void TstDiruzadaScreen::narrowPillRingStandsOut_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("chosen");
    QTest::newRow("light, the chosen item") << false << true;
    QTest::newRow("light, the other item") << false << false;
    QTest::newRow("dark, the chosen item") << true << true;
    QTest::newRow("dark, the other item") << true << false;
}

// The ring of a pill item the keyboard reaches stands out by 3 : 1 from what lies on either
// side of it: the item's fill (tinted on the chosen one) and the pill around it.
void TstDiruzadaScreen::narrowPillRingStandsOut()
{
    QFETCH(bool, dark);
    QFETCH(bool, chosen);
    Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
    const auto light =
        qScopeGuard([] { Theme::instance().setBrightness(Brightness::light, false); });
    Fixture f;
    f.startSignedIn(1);
    Screen s(f, 700);
    QApplication::setActiveWindow(s.screen.get());
    QVERIFY(QTest::qWaitForWindowActive(s.screen.get()));
    auto *bar = s->findChild<MobileModeBar *>(QStringLiteral("mobileModeBar"));
    QVERIFY(bar && bar->isVisible());
    QCOMPARE(bar->mode(), BoardMode::loads);
    MobileModePill *item = bar->pill(chosen ? BoardMode::loads : BoardMode::vehicles);
    // The bar without any focus ring. It serves twice: to prove that the ring's pixels changed,
    // and to read the colours beside the ring as they are at rest.
    const QImage before = bar->grab().toImage();
    s->findChild<QWidget *>(QStringLiteral("createPostButton"))->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // From "Create post" the first Tab reaches the loads item, which is the chosen one here; the
    // vehicles item takes one more.
    if (!chosen) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(QApplication::focusWidget(), item);
    const QImage ringed = bar->grab().toImage();
    // A grabbed image is in device pixels while the geometry is in logical ones. At a ratio of 2
    // the point (50, 10) is read from pixel (100, 20).
    const double dpr = ringed.devicePixelRatio();
    const auto at = [dpr](const QImage &image, int x, int y) {
        return image.pixelColor(int(x * dpr), int(y * dpr));
    };
    // Down the middle of the item's top edge: the pill, the ring, the item's fill.
    const int x = item->geometry().center().x();
    // Three samples are taken in one column: one pixel above the item is the pill, one pixel below
    // its top edge is the ring, and six pixels below is the fill. The middle of the width keeps
    // clear of the rounded corners. A thicker ring or another inset would need other distances.
    const int top = item->geometry().top();
    const QColor ring = at(ringed, x, top + 1);
    QVERIFY(ring != at(before, x, top + 1));
    const QColor fill = at(before, x, top + 6);
    const QColor pill = at(before, x, top - 1);
    // The fill must be the same with and without the focus; otherwise the contrast would be
    // measured against a colour that is not there while the ring is shown.
    QCOMPARE(at(ringed, x, top + 6), fill);
    for (const auto &[what, colour] : {std::pair{"the item's fill", fill}, {"the pill", pill}}) {
        // The contrast ratio runs from 1 for equal colours up to 21 for black on white. The ring
        // has to reach 3 against both neighbours, and the message prints the colours and the
        // ratio.
        const double ratio = TonalPalette::contrast(ring, colour);
        QVERIFY2(ratio >= 3.0, qPrintable(QStringLiteral("%1: %2 against %3, %4")
                                              .arg(what, ring.name(), colour.name())
                                              .arg(ratio)));
    }
}

void TstDiruzadaScreen::resizeGivesThePageOpenedAtThatWidth_data()
{
    // Where the keyboard is before the first resize, what is typed there, the widths the
    // window goes through, and where the keyboard is at the end.
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<QString>("end");
    // The rows end at 700 px, so one set of checks for the narrow page serves them all. Rows with
    // two widths start narrow and pass through the wide layout; rows with one width start wide.
    QTest::newRow("nothing touched, widened and narrowed")
        << ""
        << "" << QList<int>{1500, 700} << "mobile-nav-exchange";
    QTest::newRow("the Chats button, narrowed") << "chatsButton"
                                                << "" << QList<int>{700} << "search button";
    QTest::newRow("the empty wide search, narrowed") << "boardSearch"
                                                     << "" << QList<int>{700} << "search button";
    QTest::newRow("the narrow search opened empty, widened and narrowed")
        << "mobileSearch"
        << "" << QList<int>{1500, 700} << "search button";
    QTest::newRow("the wide search with text, narrowed")
        << "boardSearch"
        << "Graz" << QList<int>{700} << "search field";
}

void TstDiruzadaScreen::resizeGivesThePageOpenedAtThatWidth()
{
    QFETCH(QString, start);
    QFETCH(QString, typed);
    QFETCH(QList<int>, widths);
    QFETCH(QString, end);
    Fixture f;
    f.startSignedIn(1);
    ShellScreens screens;
    // Just the board's section gets the real screen; the others are empty widgets, enough for the
    // shell to build its navigation. The board runs inside the shell here because the focus may
    // have to move to the shell's own entries.
    screens.build = [](ShellSection section, const ShellSectionContext &context) -> QWidget * {
        if (section == ShellSection::diruzada) {
            return new DiruzadaScreen(context.state, context.shellRequest, context.onOpenChats,
                                      context.onCreatePost);
        }
        return new QWidget;
    };
    AppShell shell(*f.state, screens);
    // The start is taken from the first target, so that the first resize crosses the limit: {1500,
    // 700} starts at 700 px, and {700} starts at 1500 px.
    const bool narrowStart = widths.first() > 1000;
    shell.resize(narrowStart ? 700 : 1500, 900);
    shell.show();
    QApplication::setActiveWindow(&shell);
    QVERIFY(QTest::qWaitForWindowActive(&shell));
    // Asked for on each use, so that no pointer to the screen is held across a resize of the
    // shell.
    const auto screen = [&shell] { return qobject_cast<DiruzadaScreen *>(shell.sectionScreen()); };
    QVERIFY(screen());
    // An empty `start` matches none of the branches and leaves the focus where the shell put it.
    // The two search rows open or click the search as a user would; any other name is taken as an
    // object name and focused directly.
    if (start == QLatin1String("mobileSearch")) {
        screen()->toggleMobileSearch();
        QTRY_VERIFY(screen()->findChild<ExpandingSearchAction *>()->field()->hasFocus());
    } else if (start == QLatin1String("boardSearch")) {
        auto *search = screen()->findChild<TextField *>(QStringLiteral("boardSearch"));
        QTest::mouseClick(search->editor(), Qt::LeftButton);
        QTRY_VERIFY(search->editor()->hasFocus());
        QTest::keyClicks(search->editor(), typed);
    } else if (!start.isEmpty()) {
        screen()->findChild<QWidget *>(start)->setFocus(Qt::TabFocusReason);
    }

    for (int width : widths) {
        shell.resize(width, 900);
        // The layout may switch a little after the resize, so it is polled. The limit comes from
        // the screen's own constant, and the loop goes on to the next width only when this one has
        // taken effect.
        QTRY_COMPARE(screen()->isWide(), width >= DiruzadaScreen::kWideMinWidth);
        QCoreApplication::processEvents();
        if (width >= DiruzadaScreen::kWideMinWidth && start.isEmpty()) {
            // The bar's entry the focus was on went: the rail's entry of the section takes it,
            // not the first control that follows.
            QCOMPARE(QApplication::focusWidget(),
                     shell.findChild<QWidget *>(QStringLiteral("rail-diruzada")));
        }
    }

    // As opened at 700 px: the title, the pill and "Create post", the search closed unless it
    // holds a search.
    DiruzadaScreen *s = screen();
    // Text typed in the wide search has to arrive in the narrow one and hold it open. Without text
    // the search is closed, even in the row that opened it before widening the window.
    const bool open = !typed.isEmpty();
    QCOMPARE(s->mobileSearchOpen(), open);
    auto *search = s->findChild<ExpandingSearchAction *>(QStringLiteral("mobileSearch"));
    QTRY_COMPARE(search->isExpanded(), open);
    QCOMPARE(search->text(), typed);
    for (const char *name : {"mobileModeBar", "createPostButton"}) {
        // Part of the page (hidden while the search is open), not left without a parent.
        auto *shown = s->findChild<QWidget *>(QString::fromLatin1(name));
        QVERIFY2(shown, name);
        // The two controls and the open search share the same space: with the search open both
        // must be hidden, with it closed both must be visible.
        QVERIFY2(shown->isVisible() == !open, name);
    }
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    if (end == QLatin1String("search button")) {
        // The search button has no name of its own to compare, so it is recognised by its type and
        // by being a direct child of the search action. Focus on a hidden button would be lost to
        // the user, hence the visibility check.
        QVERIFY2(qobject_cast<IconButton *>(focus) && focus->parentWidget() == search,
                 qPrintable(focus->objectName()));
        QVERIFY(focus->isVisible());
    } else if (end == QLatin1String("search field")) {
        QCOMPARE(focus, static_cast<QWidget *>(search->field()));
    } else {
        QCOMPARE(focus->objectName(), end);
    }
}

void TstDiruzadaScreen::wideSearchAndSwitchAreNamed()
{
    Fixture f;
    f.startSignedIn(1);
    Screen s(f, 1500);
    QApplication::setActiveWindow(s.screen.get());
    QVERIFY(QTest::qWaitForWindowActive(s.screen.get()));
    // The search, focused: every node that reports the focus says it is the search.
    auto *search = s->findChild<TextField *>(QStringLiteral("boardSearch"));
    QTest::mouseClick(search->editor(), Qt::LeftButton);
    QTRY_VERIFY(search->editor()->hasFocus());
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(search->editor());
    QCOMPARE(node->role(), QAccessible::EditableText);
    int focused = 0;
    // Walks from the editor up through its accessible parents to the screen. A wrapper around the
    // editor may report the focus as well, and a screen reader could then read out a nameless
    // node, so each focused node on the way must carry the search's name.
    for (; node && node->object() != s.screen.get(); node = node->parent()) {
        if (node->state().focused) {
            ++focused;
            QCOMPARE(node->text(QAccessible::Name),
                     QStringLiteral("Search city, company, reference"));
        }
    }
    // Without this the test would pass when no node reports the focus, since the name check would
    // then not have run at all.
    QVERIFY(focused > 0);

    // The switch: what it chooses, and which is chosen now.
    for (BoardMode mode : {BoardMode::loads, BoardMode::vehicles}) {
        s->setModeValue(mode);
        // The wide layout has one board, so the board of the new mode exists only after the
        // switch. It is waited for, and the switch is looked up afresh in each pass.
        QTRY_COMPARE(s.board(mode) != nullptr, true);
        auto *modeSwitch = s->findChild<QWidget *>(QStringLiteral("modeSwitch"));
        QAccessibleInterface *sw = QAccessible::queryAccessibleInterface(modeSwitch);
        QCOMPARE(sw->text(QAccessible::Name), QStringLiteral("Loads or vehicles"));
        const QString current =
            mode == BoardMode::loads ? QStringLiteral("Loads") : QStringLiteral("Vehicles");
        QCOMPARE(sw->text(QAccessible::Value), current);
        // A screen reader has to find two radio buttons and a value. The checked state must agree
        // with the name: with "Vehicles" current, the segment of that name is checked and the
        // other is not.
        QCOMPARE(sw->childCount(), 2);
        for (int i = 0; i < 2; ++i) {
            QAccessibleInterface *segment = sw->child(i);
            QCOMPARE(segment->role(), QAccessible::RadioButton);
            QCOMPARE(segment->state().checked, segment->text(QAccessible::Name) == current);
        }
    }
    LocalizationScope::instance().setLanguage(QStringLiteral("sq"));
    // The name has to follow a change of language while the screen is open. The widget is looked
    // up on each try, because the change may build it again.
    QTRY_COMPARE(
        QAccessible::queryAccessibleInterface(s->findChild<QWidget *>(QStringLiteral("modeSwitch")))
            ->text(QAccessible::Name),
        QStringLiteral("Ngarkesat ose automjetet"));
}

void TstDiruzadaScreen::narrowPagerFollowsAMouseDrag_data()
{
    QTest::addColumn<QPoint>("by");
    QTest::addColumn<bool>("follows");
    QTest::addColumn<int>("page");
    // `by` is the whole way of the pointer from press to release, on a page 700 px wide. The first
    // row goes far enough to turn the page in spite of a slight slope, the second is taken up but
    // falls back, and in the third the vertical part outweighs the sideways one, so the pager must
    // leave it alone.
    QTest::newRow("dragged left across a card: vehicles") << QPoint(-300, 10) << true << 1;
    QTest::newRow("a short drag springs back") << QPoint(-60, 0) << true << 0;
    QTest::newRow("a vertical drag is the list's") << QPoint(-40, -300) << false << 0;
}

void TstDiruzadaScreen::narrowPagerFollowsAMouseDrag()
{
    QFETCH(QPoint, by);
    QFETCH(bool, follows);
    QFETCH(int, page);
    Fixture f;
    f.startSignedIn(1);
    Screen s(f, 700);
    LoadCard *card = s.loadCard(102);
    QVERIFY(card);
    auto *pager = s->findChild<BoardPager *>();
    // Cleared after the card was found, so the count at the end covers the drag alone.
    f.server.clearLog();
    // Press, ten moves 16 ms apart, release, as a mouse sends them to what was pressed (which
    // moves with its page meanwhile).
    const QPoint from(card->width() / 2, card->height() / 2);
    // Where the card was at the press, taken once. The card moves with its page during the drag,
    // so the pointer's global position is worked out from this fixed point, and the local one is
    // mapped back at the moment of sending. Using the card's current place for both would add the
    // page's own movement to the pointer's.
    const QPoint origin = card->mapToGlobal(QPoint(0, 0));
    ulong time = 1000;
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        const QPoint global = origin + at;
        QMouseEvent event(type, card->mapFromGlobal(global), global, Qt::LeftButton, buttons,
                          Qt::NoModifier);
        // Events sent in a tight loop have no natural spacing, so the times are set by hand: the
        // press at 1016, the moves from 1032 to 1176, the release at 1192. Anything that works out
        // a speed from them sees a steady drag of 16 ms steps.
        event.setTimestamp(time += 16);
        QCoreApplication::sendEvent(card, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int step = 1; step <= 10; ++step) {
        // The moves split the way into tenths: for (-300, 10) the first is at (-30, 1) from the
        // press and the last at the full distance, where the release follows.
        send(QEvent::MouseMove, from + by * step / 10, Qt::LeftButton);
    }
    QCOMPARE(pager->isDragging(), follows);
    if (follows) {
        // The pages follow the pointer.
        QVERIFY(s.board(BoardMode::vehicles)->isVisible());
    }
    send(QEvent::MouseButtonRelease, from + by, Qt::NoButton);
    // After the release the pages slide to rest, forward or back; the page number, the mode and
    // the pill are compared when that is over and must agree with each other.
    QTRY_VERIFY(!pager->isAnimating());
    QCOMPARE(s->currentPage(), page);
    QCOMPARE(s->mode(), page == 1 ? BoardMode::vehicles : BoardMode::loads);
    QCOMPARE(s->findChild<MobileModeBar *>()->mode(), s->mode());
    // The card under the drag was not tapped.
    settle(f);
    // The release happens on the card that was pressed, so a drag taken for a tap would have sent
    // a contact request for load 102.
    QCOMPARE(f.count(QStringLiteral("POST"), QStringLiteral("/chats/contact-load/102")), 0);
}

void TstDiruzadaScreen::contactFlow_data()
{
    QTest::addColumn<qint64>("load");
    QTest::addColumn<int>("status"); // of the contact request; 0 = the server's own answer
    QTest::addColumn<QStringList>("adEvents");
    QTest::addColumn<QString>("snack");
    // Load 101 carries advertisement 501 and load 102 carries none. Crossed with an accepted and a
    // refused request, this gives four cases: the click is sent with the press whatever the
    // answer, while "chat-started" needs a contact that succeeded.
    QTest::newRow("sponsored: click, contact, chat started")
        << qint64(101) << 0 << QStringList{"click", "chat-started"} << "";
    QTest::newRow("not sponsored: no events") << qint64(102) << 0 << QStringList{} << "";
    QTest::newRow("refused: the error, no chat-started")
        << qint64(101) << 422 << QStringList{"click"} << "You cannot contact this post.";
    QTest::newRow("refused without an ad id")
        << qint64(102) << 500 << QStringList{} << "You cannot contact this post.";
}

void TstDiruzadaScreen::contactFlow()
{
    QFETCH(qint64, load);
    QFETCH(int, status);
    QFETCH(QStringList, adEvents);
    QFETCH(QString, snack);
    Fixture f;
    f.startSignedIn(1);
    const QString contactPath = QStringLiteral("/api/chats/contact-load/%1").arg(load);
    // Slow enough to see the busy button.
    DevReply reply =
        status ? jsonReply(R"({"message": "You cannot contact this post."})", status) : DevReply();
    // With status 0 the server's own answer stands and nothing is overridden. A refusal is held
    // back for 150 ms.
    if (status) {
        f.server.overrideRoute(QStringLiteral("POST"), contactPath, delayed(reply, 150));
    }
    Screen s(f, 1200);
    LoadCard *card = s.loadCard(load);
    QVERIFY(card);
    // Finding the card has already caused requests, among them impressions; the log starts afresh
    // with the press.
    f.server.clearLog();
    card->contactButton()->click();
    // The button has to be disabled by the time click() returns. Waiting for the server before
    // disabling it would leave room for a second request, which the next press tries to provoke.
    QVERIFY(!card->contactButton()->isEnabled());
    // A second press while the request runs sends nothing.
    card->contactButton()->click();
    QTRY_VERIFY(card->contactButton()->isEnabled());
    // The button may be enabled again before the last advertising event has gone out, so the
    // remaining traffic is let through before the log is read.
    settle(f);
    QCOMPARE(f.count(QStringLiteral("POST"), QStringLiteral("/chats/contact-load/%1").arg(load)),
             1);
    QStringList sent;
    for (const DevRequest &r : f.server.requests()) {
        // Impressions of the cards in view are the subject of their own test.
        if (r.path.startsWith(QLatin1String("/api/ads/")) &&
            !r.path.endsWith(QLatin1String("/impression"))) {
            // Split at the slashes, "/api/ads/501/click" gives an empty part, "api", "ads", "501"
            // and "click": the last part is the event and part 3 the advertisement.
            sent.append(r.path.section(QLatin1Char('/'), -1));
            QCOMPARE(r.path.section(QLatin1Char('/'), 3, 3), QStringLiteral("501"));
            QCOMPARE(r.body.trimmed(), QByteArray("{}"));
        }
    }
    QCOMPARE(sent, adEvents);
    // The list compared just above proves that a click was sent, so requestIndex() cannot return
    // -1 for it here, and the comparison really is about the order: first the click, then the
    // contact.
    if (!adEvents.isEmpty()) {
        QVERIFY(
            requestIndex(f.server, QStringLiteral("POST"), QStringLiteral("/api/ads/501/click")) <
            requestIndex(f.server, QStringLiteral("POST"), contactPath));
    }
    QCOMPARE(s.snackText(), snack);
    // At 1200 px there is no chat panel, so a successful contact goes through the callback once
    // and leaves an active chat in the store. A refusal does neither and shows the server's
    // message.
    QCOMPARE(s.openChats, snack.isEmpty() ? 1 : 0);
    QCOMPARE(f.state->activeChatId().has_value(), snack.isEmpty());
}

void TstDiruzadaScreen::ownPostsCannotBeContacted()
{
    Fixture f;
    f.startSignedIn(1);
    // The full card and the compact card word the disabled button differently, so both widths are
    // tried on the same fixture. The log is not cleared between them, so the last count covers
    // both.
    for (int width : {1200, 700}) {
        Screen s(f, width);
        LoadCard *own = s.loadCard(104); // published by the user's company
        QVERIFY(own);
        QVERIFY(!own->contactButton()->isEnabled());
        QCOMPARE(own->contactButton()->text(),
                 width < 720 ? QStringLiteral("Yours") : QStringLiteral("Your load"));
        // The click lands near the corner of the card and not on the button, because a tap on the
        // card is another way to contact. The disabled button alone would not prove that this way
        // is closed too.
        QTest::mouseClick(own, Qt::LeftButton, {}, QPoint(20, 20));
        settle(f);
        QCOMPARE(f.count(QStringLiteral("POST"), QStringLiteral("/chats/contact-load/104")), 0);
    }
}

void TstDiruzadaScreen::cardImpressionPerCardBuilt()
{
    Fixture f;
    // The banner's own campaign stays out of the count.
    f.server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/advertisements/banners"),
                           jsonReply(R"({"data": []})"));
    f.server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/loads"),
                           jsonReply(plainLoads(30, R"("active_advertisement_id": 501)")));
    // The sponsored load is load 1 of 30, in a window just 600 px high, so the list is long enough
    // for its card to be scrolled away and dropped.
    f.startSignedIn(2);
    Screen s(f, 1200, 600);
    const QString impression = QStringLiteral("/ads/501/impression");
    QVERIFY(s.loadCard(1));
    // The impression is sent without being waited for anywhere, so the count is polled. After a
    // step that must send nothing, settle() runs first, so that a late request would still be
    // seen.
    QTRY_COMPARE(f.count(QStringLiteral("POST"), impression), 1);
    // Bound again while in view (a busy button, a refreshed list): still the same card.
    s.board(BoardMode::loads)->list()->rebindVisibleRows();
    TestSupport::await(f.state->refreshDiruzadaBoard());
    settle(f);
    QCOMPARE(f.count(QStringLiteral("POST"), impression), 1);
    // Scrolled out and back, the card is built anew and records again.
    BoardView *loads = s.board(BoardMode::loads);
    // True while some visible card shows load 1. It is used to wait until the card has really left
    // the view, as the scroll call alone does not prove it.
    const auto cardShown = [&s] {
        const QList<LoadCard *> cards = s->findChildren<LoadCard *>();
        return std::any_of(cards.begin(), cards.end(),
                           [](LoadCard *card) { return card->isVisible() && card->loadId() == 1; });
    };
    VirtualList *list = loads->list();
    // The order of the list decides where load 1 sits, so the test scrolls to the end farther from
    // it: a card in the first half is left by going to the bottom, one in the second half, such as
    // row 29 of 30, by going to the top.
    if (list->indexOfId(QStringLiteral("l1")) < list->rowCount() / 2) {
        list->scrollToBottom();
    } else {
        list->scrollToTop();
    }
    QTRY_VERIFY(!cardShown());
    settle(f);
    QCOMPARE(f.count(QStringLiteral("POST"), impression), 1);
    QVERIFY(s.loadCard(1));
    // loadCard() scrolled the row back into view, so its card was built a second time, and that
    // counts as a second showing.
    QTRY_COMPARE(f.count(QStringLiteral("POST"), impression), 2);
    // So does the board built for the other mode and back.
    s->setModeValue(BoardMode::vehicles);
    // On the wide layout the loads board goes away with the mode and is built again on the way
    // back, and its card with it. Both switches are waited for, so the two steps cannot collapse
    // into none.
    QTRY_VERIFY(s.board(BoardMode::vehicles));
    s->setModeValue(BoardMode::loads);
    QTRY_VERIFY(s.board(BoardMode::loads));
    QVERIFY(s.loadCard(1));
    QTRY_COMPARE(f.count(QStringLiteral("POST"), impression), 3);
    settle(f);
    // Checked once more after everything has settled: the poll above stops as soon as it sees 3
    // and would miss a fourth request.
    QCOMPARE(f.count(QStringLiteral("POST"), impression), 3);
}

void TstDiruzadaScreen::bannerImpressionPerBannerView()
{
    Fixture f;
    // Plain cards, enough to scroll the narrow board's banner out of view.
    f.server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/loads"),
                           jsonReply(plainLoads(30)));
    f.startSignedIn(2);
    const QString impression = QStringLiteral("/ads/501/impression");
    Screen s(f, 1200);
    QTRY_COMPARE(f.count(QStringLiteral("POST"), impression), 1);
    // A QPointer turns null when its widget is destroyed. If it is still set after the trips, the
    // same banner widget was carried through the changes and not just replaced by an equal one.
    QPointer<SponsoredBanner> banner =
        s->findChild<SponsoredBanner *>(QStringLiteral("sponsoredBanner"));
    QVERIFY(banner);
    // Three round trips through the mode switch and a change of language keep the view.
    for (int trip = 0; trip < 3; ++trip) {
        for (BoardMode mode : {BoardMode::vehicles, BoardMode::loads}) {
            auto *modeSwitch = s->findChild<SegmentedButton *>(QStringLiteral("modeSwitch"));
            // The switch has two segments of equal width, so a quarter of the width is the middle
            // of the first and three quarters the middle of the second: 50 and 150 on a switch 200
            // px wide.
            const int x =
                mode == BoardMode::loads ? modeSwitch->width() / 4 : modeSwitch->width() * 3 / 4;
            QTest::mouseClick(modeSwitch, Qt::LeftButton, {}, QPoint(x, modeSwitch->height() / 2));
            QTRY_VERIFY(s.board(mode));
        }
    }
    LocalizationScope::instance().setLanguage(QStringLiteral("de"));
    QCoreApplication::processEvents();
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    settle(f);
    QCOMPARE(f.count(QStringLiteral("POST"), impression), 1);
    QVERIFY(banner && banner->isVisible());
    // The banner must also have ended up in the loads board that is current now, not in one left
    // over from an earlier trip.
    QVERIFY(s.board(BoardMode::loads)->isAncestorOf(banner));

    // Across 1080 px the board is built anew: a new view.
    s->resize(900, 900);
    QTRY_COMPARE(f.count(QStringLiteral("POST"), impression), 2);
    // The narrow board's banner scrolled out of the list and back is seen anew.
    BoardView *loads = s.board(BoardMode::loads);
    loads->list()->scrollToBottom();
    // More than two rows have to be gone from the top before the banner can be called out of view;
    // the visibility check that follows confirms it.
    QTRY_VERIFY(loads->list()->firstVisibleRow() > 2);
    QVERIFY(!loads->findChild<SponsoredBanner *>()->isVisible());
    settle(f);
    QCOMPARE(f.count(QStringLiteral("POST"), impression), 2);
    loads->list()->scrollToTop();
    // The count goes up for each fresh sight of the banner: 1 at the start, 2 after narrowing, 3
    // after scrolling back, and 4 when the window is widened again.
    QTRY_COMPARE(f.count(QStringLiteral("POST"), impression), 3);
    s->resize(1200, 900);
    QTRY_COMPARE(f.count(QStringLiteral("POST"), impression), 4);
    settle(f);
    QCOMPARE(f.count(QStringLiteral("POST"), impression), 4);
}

void TstDiruzadaScreen::chatStartedAfterLeavingTheBoard()
{
    Fixture f;
    f.startSignedIn(1);
    // Just the contact request is slowed, by 300 ms, which leaves time to close the screen between
    // the request and its answer. Other requests are answered without delay, so the click is not
    // held up.
    f.server.replyDelay = [](const DevRequest &r) {
        return r.path.endsWith(QLatin1String("/contact-load/101")) ? 300 : 0;
    };
    // Held by a pointer so that the test can destroy the screen in the middle; the fixture and its
    // store stay alive.
    auto s = std::make_unique<Screen>(f, 1200);
    LoadCard *card = s->loadCard(101);
    QVERIFY(card);
    f.server.clearLog();
    card->contactButton()->click();
    QTRY_COMPARE(f.count(QStringLiteral("POST"), QStringLiteral("/chats/contact-load/101")), 1);
    // The user leaves the board while the contact request runs.
    s.reset();
    // The event has to go out although the screen that began the contact is gone. Whatever follows
    // the answer must therefore depend on the store and not on the screen, its card or its
    // callbacks.
    QTRY_COMPARE(f.count(QStringLiteral("POST"), QStringLiteral("/ads/501/chat-started")), 1);
    QCOMPARE(f.count(QStringLiteral("POST"), QStringLiteral("/ads/501/click")), 1);
    settle(f);
    QCOMPARE(f.count(QStringLiteral("POST"), QStringLiteral("/ads/501/chat-started")), 1);
}

void TstDiruzadaScreen::narrowBannerImpressionWhenItsPageShows()
{
    Fixture f;
    // Both lists are empty, so no sponsored card can add an impression for campaign 501 and the
    // count is the banners' alone.
    f.server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/loads"),
                           jsonReply(R"({"data": []})"));
    f.server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/vehicles"),
                           jsonReply(R"({"data": []})"));
    f.startSignedIn(2);
    Screen s(f, 700);
    // The pager builds both boards; only the loads page is in view.
    QTRY_COMPARE(f.count(QStringLiteral("POST"), QStringLiteral("/ads/501/impression")), 1);
    settle(f);
    // One and not two: the vehicles board already exists beside the loads board with a banner of
    // its own, but a page that is not shown must not record it.
    QCOMPARE(f.count(QStringLiteral("POST"), QStringLiteral("/ads/501/impression")), 1);
    QVERIFY(s.board(BoardMode::loads)->isPageShown());
    QVERIFY(!s.board(BoardMode::vehicles)->isPageShown());
    auto *search = s->findChild<ExpandingSearchAction *>(QStringLiteral("mobileSearch"));
    QCOMPARE(search->hintText(), QStringLiteral("Search city, company, reference"));
    // The vehicles page shows: its banner is seen now, and the hint follows the mode.
    auto *pill = s->findChild<MobileModeBar *>(QStringLiteral("mobileModeBar"));
    QTest::mouseClick(pill, Qt::LeftButton, {}, pill->itemRect(BoardMode::vehicles).center());
    QTRY_COMPARE(f.count(QStringLiteral("POST"), QStringLiteral("/ads/501/impression")), 2);
    QCOMPARE(search->hintText(), QStringLiteral("Search city, company, truck"));
    // Back and forth again: each board view records its banner once.
    QTest::mouseClick(pill, Qt::LeftButton, {}, pill->itemRect(BoardMode::loads).center());
    // The second click follows at once, without waiting for the pages to come to rest, so quick
    // turning back and forth is covered as well.
    QTest::mouseClick(pill, Qt::LeftButton, {}, pill->itemRect(BoardMode::vehicles).center());
    settle(f);
    QCOMPARE(f.count(QStringLiteral("POST"), QStringLiteral("/ads/501/impression")), 2);
    QCOMPARE(search->hintText(), QStringLiteral("Search city, company, truck"));
}

void TstDiruzadaScreen::narrowCardImpressionWhenItsPageShows()
{
    Fixture f;
    // The banner's campaign stays out of the count; one sponsored card on each page.
    f.server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/advertisements/banners"),
                           jsonReply(R"({"data": []})"));
    f.server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/loads"),
                           jsonReply(plainLoads(1, R"("active_advertisement_id": 501)")));
    // The vehicle carries advertisement 502 and the load 501, so the two pages can be counted
    // apart.
    f.server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/vehicles"),
                           jsonReply(R"({"data": [{"id": 7, "truck_type": "Reefer",
                               "current_city": "Graz", "status": "available",
                               "active_advertisement_id": 502,
                               "company": {"id": 99, "company_name": "Adria"}}]})"));
    f.startSignedIn(2);
    const QString loadImpression = QStringLiteral("/ads/501/impression");
    const QString vehicleImpression = QStringLiteral("/ads/502/impression");
    Screen s(f, 700);
    QVERIFY(s.board(BoardMode::vehicles) && !s.board(BoardMode::vehicles)->isPageShown());
    // The vehicle's card must exist already. Without this check, a count of 0 for it could simply
    // mean that it had not been built yet.
    QVERIFY(!s->findChildren<VehicleCard *>().isEmpty());
    // The loads page is in view: its card records; the card on the page beside it is built
    // but not shown yet.
    QTRY_COMPARE(f.count(QStringLiteral("POST"), loadImpression), 1);
    settle(f);
    QCOMPARE(f.count(QStringLiteral("POST"), vehicleImpression), 0);

    // Turned to the vehicles page: its card is shown now.
    auto *pill = s->findChild<MobileModeBar *>(QStringLiteral("mobileModeBar"));
    QTest::mouseClick(pill, Qt::LeftButton, {}, pill->itemRect(BoardMode::vehicles).center());
    QTRY_COMPARE(f.count(QStringLiteral("POST"), vehicleImpression), 1);
    // Back and forth: the same cards, recorded once each.
    QTest::mouseClick(pill, Qt::LeftButton, {}, pill->itemRect(BoardMode::loads).center());
    // Each page is waited for, so both turns really happen and the cards are shown a second time
    // before the counts are compared.
    QTRY_VERIFY(s.board(BoardMode::loads)->isPageShown());
    QTest::mouseClick(pill, Qt::LeftButton, {}, pill->itemRect(BoardMode::vehicles).center());
    QTRY_VERIFY(s.board(BoardMode::vehicles)->isPageShown());
    settle(f);
    QCOMPARE(f.count(QStringLiteral("POST"), loadImpression), 1);
    QCOMPARE(f.count(QStringLiteral("POST"), vehicleImpression), 1);
}

void TstDiruzadaScreen::narrowCardImpressionFirstTimeInView_data()
{
    // The pager's vehicles page, 900 px high, the newest vehicle first: vehicle 12 is the
    // first card in view, vehicle 7 is built in the band laid out below the view, vehicle 6
    // below that. Each step is followed by where the sponsored card is ("in view", "below":
    // built below the view, "none": not built) and how many impressions it recorded.
    QTest::addColumn<int>("sponsored");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("places");
    // The three lists run side by side: after steps[i] the card has to be at places[i] and the
    // total so far is counts[i]. In the last row "down, up, down" brings the card in, out and in
    // again, and the total stays at 1.
    QTest::addColumn<QList<int>>("counts");
    QTest::newRow("in view when its page is turned to")
        << 12 << QStringList{"turn"} << QStringList{"in view"} << QList<int>{1};
    QTest::newRow("below the view when its page is turned to, then scrolled in")
        << 7 << QStringList{"turn", "down"} << QStringList{"below", "in view"} << QList<int>{0, 1};
    QTest::newRow("below the view when its page is turned to, then a taller window")
        << 7 << QStringList{"turn", "taller"} << QStringList{"below", "in view"}
        << QList<int>{0, 1};
    QTest::newRow("built below the view of the page shown, then scrolled in")
        << 6 << QStringList{"turn", "down", "down"} << QStringList{"none", "below", "in view"}
        << QList<int>{0, 0, 1};
    QTest::newRow("scrolled out of view and back while built: once")
        << 7 << QStringList{"turn", "down", "up", "down"}
        << QStringList{"below", "in view", "below", "in view"} << QList<int>{0, 1, 1, 1};
}

void TstDiruzadaScreen::narrowCardImpressionFirstTimeInView()
{
    QFETCH(int, sponsored);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, places);
    QFETCH(QList<int>, counts);
    Fixture f;
    // The banner's campaign stays out of the count.
    f.server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/advertisements/banners"),
                           jsonReply(R"({"data": []})"));
    f.server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/vehicles"),
                           jsonReply(plainVehicles(12, sponsored)));
    f.startSignedIn(2);
    const QString impression = QStringLiteral("/ads/502/impression");
    Screen s(f, 700, 900);
    // The pointer is kept through all the steps. They change the height at most, not the width, so
    // no layout limit is crossed and the board is not replaced.
    VirtualList *list = s.board(BoardMode::vehicles)->list();
    const QString id = QStringLiteral("v%1").arg(sponsored);
    // Tells where the sponsored row is, from its top measured against the view. With a view 600 px
    // high, a top of 600 is "below" and one of 599 is already "in view"; a card 150 px high with
    // its top at -150 is "above". No row expects "above", so a step that scrolls too far fails
    // with a readable word.
    const auto place = [list, &id] {
        const int row = list->indexOfId(id);
        QWidget *card = list->rowWidget(row);
        if (!card) {
            return QStringLiteral("none");
        }
        const qint64 top = list->rowTop(row);
        if (top >= list->viewportHeight()) {
            return QStringLiteral("below");
        }
        return top + card->height() > 0 ? QStringLiteral("in view") : QStringLiteral("above");
    };
    settle(f);
    // Before the first step the loads page is in front, so nothing may have been recorded,
    // wherever the sponsored card is.
    QCOMPARE(f.count(QStringLiteral("POST"), impression), 0);
    for (int i = 0; i < steps.size(); ++i) {
        const QString &step = steps[i];
        if (step == QLatin1String("turn")) {
            auto *pill = s->findChild<MobileModeBar *>(QStringLiteral("mobileModeBar"));
            QTest::mouseClick(pill, Qt::LeftButton, {},
                              pill->itemRect(BoardMode::vehicles).center());
            // While the pages slide, the list is only partly in view, so its rows are judged after
            // the movement has ended.
            QTRY_VERIFY(!s->findChild<BoardPager *>()->isAnimating());
            QVERIFY(list->isVisible());
        } else if (step == QLatin1String("down") || step == QLatin1String("up")) {
            list->scrollBy(step == QLatin1String("down") ? 100 : -100);
        } else if (step == QLatin1String("taller")) {
            s->resize(700, 1100);
        }
        // The place is compared before the count. If a card's height changes and the rows shift,
        // the test fails here and says so, and not with a puzzling number of impressions.
        QTRY_COMPARE(place(), places[i]);
        // A positive total can be polled for. An expected 0 would be met at once and prove
        // nothing, so there the test relies on settle() and the comparison after it, which also
        // catches an impression too many.
        if (counts[i] > 0) {
            QTRY_COMPARE(f.count(QStringLiteral("POST"), impression), counts[i]);
        }
        settle(f);
        QCOMPARE(f.count(QStringLiteral("POST"), impression), counts[i]);
    }
}

void TstDiruzadaScreen::filterPanelFadesIn()
{
    Fixture f;
    f.startSignedIn(1);
    Screen s(f, 1500);
    BoardView *board = s.board(BoardMode::loads);
    QVERIFY(board && !board->filtersPanel()->isVisible());
    s->boardState().toggleFilters();
    // The panel is visible from the first moment of the fade; showing it only at the end would
    // leave the fade unseen.
    QVERIFY(board->filtersPanel()->isVisible());
    QVERIFY(board->filtersFading());
    QCOMPARE(BoardView::kFiltersFadeMs, 180);
    // The fade works through a graphics effect on the panel. It is needed just while fading, and
    // the test waits for its removal below, since an effect left behind would make each repaint of
    // the panel go through it.
    QVERIFY(board->filtersPanel()->graphicsEffect());
    QTRY_VERIFY(!board->filtersFading());
    // At rest the panel paints without an effect.
    QTRY_VERIFY(!board->filtersPanel()->graphicsEffect());
    // Hiding is at once.
    s->boardState().toggleFilters();
    QVERIFY(!board->filtersPanel()->isVisible() && !board->filtersFading());
}

void TstDiruzadaScreen::compactNotesEndAtTwoLines()
{
    Fixture f;
    const QString notes = QStringLiteral(
        "Tail lift needed at both ends. Two drivers, ADR papers on board, pallets exchanged at "
        "the ramp, call the dispatcher an hour before arrival, no weekend unloading, customs "
        "papers travel with the driver and the seal number is checked at the gate.");
    f.server.overrideRoute(
        QStringLiteral("GET"), QStringLiteral("/api/loads"),
        jsonReply(QStringLiteral(R"({"data": [{"id": 77, "reference_number": "N-77",
            "origin_city": "Graz", "origin_country": "Austria", "destination_city": "Split",
            "destination_country": "Croatia", "status": "open", "notes": "%1",
            "company": {"id": 99, "company_name": "Adria"}}]})")
                      .arg(notes)));
    f.startSignedIn(1);
    Screen s(f, 700);
    LoadCard *card = s.loadCard(77);
    // 700 px is under the limit of 720, so the card has to be the compact one; the full card is
    // not the subject here.
    QVERIFY(card && card->isCompact());
    // U+2026 is the ellipsis character. Where the text is cut depends on the width the card ends
    // up with, so it is polled until the layout has settled.
    QTRY_VERIFY(card->shownNotes().endsWith(QChar(0x2026)));
    // Without the ellipsis, what remains must be the beginning of the notes, unchanged. It is
    // trimmed because the cut may fall just after a word and leave a space.
    QVERIFY(notes.startsWith(card->shownNotes().chopped(1).trimmed()));
}

void TstDiruzadaScreen::bannerImpressionOncePerId()
{
    Fixture f;
    // No cards: a sponsored card's impression would count for the same campaign.
    f.server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/loads"),
                           jsonReply(R"({"data": []})"));
    f.startSignedIn(2); // Donau Freight: the first banner is another company's
    Screen s(f, 1200);
    auto *banner = s->findChild<SponsoredBanner *>(QStringLiteral("sponsoredBanner"));
    QVERIFY(banner && banner->isVisible());
    QCOMPARE(banner->findChild<PostTag *>(QStringLiteral("bannerChip"))->label(),
             QStringLiteral("Advertisement"));
    QVERIFY(banner->findChild<Button *>(QStringLiteral("bannerChat"))->isEnabled());
    QTRY_COMPARE(f.count(QStringLiteral("POST"), QStringLiteral("/ads/501/impression")), 1);
    // The same banner after a refresh is not recorded again.
    TestSupport::await(f.state->refreshDiruzadaBoard());
    settle(f);
    // The refresh brings advertisement 501 again. The record goes by the id of the advertisement,
    // so an equal banner read afresh from the server does not count as another view.
    QCOMPARE(f.count(QStringLiteral("POST"), QStringLiteral("/ads/501/impression")), 1);
    // Another first banner is, in the same view.
    f.server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/advertisements/banners"),
                           jsonReply(R"({"data": [{"id": 503, "title": "Reefer capacity"}]})"));
    TestSupport::await(f.state->refreshDiruzadaBoard());
    QTRY_COMPARE(f.count(QStringLiteral("POST"), QStringLiteral("/ads/503/impression")), 1);
    // Read through the pointer taken at the start: the same banner widget takes on the next
    // advertisement, so its record of what was seen has to follow the id and not the widget.
    QCOMPARE(banner->findChild<TextLabel *>(QStringLiteral("bannerTitle"))->fullText(),
             QStringLiteral("Reefer capacity"));
    // With no banner, the placeholder.
    f.server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/advertisements/banners"),
                           jsonReply(R"({"data": []})"));
    TestSupport::await(f.state->refreshDiruzadaBoard());
    QCoreApplication::processEvents();
    // With the list empty, the space for the banner is not left blank; the placeholder takes it.
    QVERIFY(s->findChild<QWidget *>(QStringLiteral("bannerPlaceholder"))->isVisible());
}

void TstDiruzadaScreen::previewBannerSendsNothing()
{
    Fixture f;
    f.server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/loads"),
                           jsonReply(R"({"data": []})"));
    f.startSignedIn(1); // Alpentrans: the first banner is its own, shown as a preview
    Screen s(f, 1200);
    auto *banner = s->findChild<SponsoredBanner *>(QStringLiteral("sponsoredBanner"));
    QVERIFY(banner);
    // The flag comes with the banner's data and drives the rest: another chip, another sentence, a
    // disabled chat button and no advertising events.
    QVERIFY(banner->banner().previewOnly);
    QCOMPARE(banner->findChild<PostTag *>(QStringLiteral("bannerChip"))->label(),
             QStringLiteral("Your banner preview"));
    QCOMPARE(banner->findChild<TextLabel *>(QStringLiteral("bannerSentence"))->fullText(),
             QStringLiteral("Other users will see this sponsored banner here."));
    auto *chat = banner->findChild<Button *>(QStringLiteral("bannerChat"));
    QVERIFY(!chat->isEnabled());
    banner->findChild<Button *>(QStringLiteral("bannerOpen"))->click();
    // The link of a preview still opens, so the owner can try it. The wait for the launcher also
    // makes sure that the click has been handled before the requests are counted.
    QTRY_COMPARE(s.launcher.opened.size(), 1);
    QCOMPARE(s.launcher.opened.first().toString(),
             QStringLiteral("https://alpentrans.example/groupage"));
    settle(f);
    QCOMPARE(f.count(QStringLiteral("POST"), QStringLiteral("/ads/501/click")), 0);
    // The impression is checked together with the click, as the banner has been on screen since
    // the start and had the time to record one.
    QCOMPARE(f.count(QStringLiteral("POST"), QStringLiteral("/ads/501/impression")), 0);
}

void TstDiruzadaScreen::bannerLinks_data()
{
    QTest::addColumn<QString>("destination");
    QTest::addColumn<bool>("clickSent");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QString>("snack");
    // "clickSent" and "opened" are separate because a link is judged twice. An empty or unreadable
    // address counts as no link, and nothing is sent. A readable one sends the click, and then the
    // scheme decides: https is opened, while file and javascript are refused with a message.
    QTest::newRow("https opens after the click")
        << "https://donau.example/offer" << true << true << "";
    QTest::newRow("no link") << "" << false << false << "This advertisement has no link yet.";
    QTest::newRow("not a link") << "http://exa mple.com/%zz" << false << false
                                << "This advertisement has no link yet.";
    QTest::newRow("file link refused")
        << "file:///etc/passwd" << true << false << "Exception: Could not open advertisement link.";
    QTest::newRow("script link refused") << "javascript:alert(1)" << true << false
                                         << "Exception: Could not open advertisement link.";
}

void TstDiruzadaScreen::bannerLinks()
{
    QFETCH(QString, destination);
    QFETCH(bool, clickSent);
    QFETCH(bool, opened);
    QFETCH(QString, snack);
    Fixture f;
    // The address is put into the JSON as it is, without escaping, so a row with a quote or a
    // backslash would break the reply instead of testing the link.
    f.server.overrideRoute(
        QStringLiteral("GET"), QStringLiteral("/api/advertisements/banners"),
        jsonReply(
            QStringLiteral(R"({"data": [{"id": 503, "title": "Reefer", "destination_url": "%1"}]})")
                .arg(destination)));
    f.startSignedIn(2);
    Screen s(f, 1200);
    auto *banner = s->findChild<SponsoredBanner *>(QStringLiteral("sponsoredBanner"));
    QVERIFY(banner);
    banner->findChild<Button *>(QStringLiteral("bannerOpen"))->click();
    // opening() covers the whole course from the click event to the launcher, and it ends for
    // refused links too, so the results are read when it is over.
    QTRY_VERIFY(!banner->opening());
    settle(f);
    QCOMPARE(f.count(QStringLiteral("POST"), QStringLiteral("/ads/503/click")), clickSent ? 1 : 0);
    QCOMPARE(s.launcher.opened.size(), opened ? 1 : 0);
    QCOMPARE(s.snackText(), snack);
}

void TstDiruzadaScreen::typingRefiltersAndCounts()
{
    Fixture f;
    f.startSignedIn(1);
    Screen s(f, 1200);
    BoardView *board = s.board(BoardMode::loads);
    auto *count = board->findChild<TextLabel *>(QStringLiteral("boardCount"));
    const qint64 total = f.state->loads().size();
    // One arg() fills both places, so with 8 loads the text would be "8 of 8 shown".
    QCOMPARE(count->fullText(), QStringLiteral("%1 of %1 shown").arg(total));
    auto *search = board->findChild<TextField *>(QStringLiteral("boardSearch"));
    // The count and the empty text are compared right after typing, without waiting: filtering
    // happens within the key press and not after a delay.
    QTest::keyClicks(search->lineEdit(), QStringLiteral("zzz"));
    QCOMPARE(count->fullText(), QStringLiteral("0 of %1 shown").arg(total));
    auto *empty = board->findChild<TextLabel *>(QStringLiteral("emptyMessage"));
    QVERIFY(empty->isVisible());
    QCOMPARE(empty->fullText(), QStringLiteral("No loads match the selected filters."));
    // The statistics count the store, not the filtered list.
    board->findChild<Control *>(QStringLiteral("statsToggle"))->click();
    const QList<StatCard *> stats = board->findChildren<StatCard *>();
    QCOMPARE(stats.size(), 4);
    // The list is filtered down to nothing at this point, so a figure equal to the full total can
    // come only from the store.
    QCOMPARE(stats[0]->valueText(), QString::number(total));
    // Unrelated notifications do not re-filter.
    const quint64 runs = s->boardState().filterRuns();
    TestSupport::await(f.state->refreshInbox());
    f.state->selectChat(401);
    QCoreApplication::processEvents();
    QCOMPARE(s->boardState().filterRuns(), runs);
    search->lineEdit()->clear();
    QTest::keyClick(search->lineEdit(), Qt::Key_M);
    // Emptying the field from code and typing one letter may cost one run between them; the
    // counter was last compared with "zzz" still in the field.
    QCOMPARE(s->boardState().filterRuns(), runs + 1);
}

void TstDiruzadaScreen::loadingUntilTheFirstRefresh_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("wide") << 1200;
    QTest::newRow("pager") << 700;
}

void TstDiruzadaScreen::loadingUntilTheFirstRefresh()
{
    QFETCH(int, width);
    Fixture f;
    // As after a QR sign-in: the user is in, the full refresh's lists are still on their way.
    f.server.replyDelay = [](const DevRequest &r) {
        return r.path == QLatin1String("/api/loads") ? 300 : 0;
    };
    // With a token in the secure store, bootstrap() takes the path of a returning user and needs
    // no sign-in form.
    f.secure.values.insert(QStringLiteral("jwt"), f.server.issueToken(1));
    // The coroutine runs up to its first wait and then returns a task, so the test can look at the
    // screen while the refresh is under way. The task is kept and awaited later; it works on the
    // fixture's state and must finish before the fixture goes.
    QCoro::Task<void> starting = f.state->bootstrap();
    QTRY_VERIFY(f.state->user());
    Screen s(f, width);
    BoardView *board = s.board(BoardMode::loads);
    QCoreApplication::processEvents();
    // Several widgets of one name can exist, some of them hidden, so the first one found says
    // little; a visible one among them counts.
    const auto visibleNamed = [&](const QString &name) {
        for (QWidget *w : board->findChildren<QWidget *>(name)) {
            if (w->isVisible()) {
                return true;
            }
        }
        return false;
    };
    QVERIFY(f.state->awaitingFirstRefresh());
    QVERIFY(visibleNamed(QStringLiteral("boardLoading")));
    // An empty list before the first answer does not mean that there are no loads, so the empty
    // text must not show yet.
    QVERIFY(!visibleNamed(QStringLiteral("emptyMessage")));
    auto *loading = board->findChild<QWidget *>(QStringLiteral("boardLoading"));
    QCOMPARE(loading->accessibleName(), QStringLiteral("Loading…"));

    TestSupport::await(std::move(starting));
    QCoreApplication::processEvents();
    QVERIFY(!f.state->awaitingFirstRefresh());
    QVERIFY(!visibleNamed(QStringLiteral("boardLoading")));
    QVERIFY(board->shownCount() > 0);

    // Filtered down to nothing after the refresh: the empty text, not the loading state.
    if (width >= 1080) {
        // The search field in the board belongs to the wide layout, so the pager's row leaves this
        // part out.
        auto *search = board->findChild<TextField *>(QStringLiteral("boardSearch"));
        QTest::keyClicks(search->lineEdit(), QStringLiteral("zzz"));
        QVERIFY(visibleNamed(QStringLiteral("emptyMessage")));
        QVERIFY(!visibleNamed(QStringLiteral("boardLoading")));
    }
}

void TstDiruzadaScreen::bannerPlaceholderOnlyAfterTheAnswer_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("hasBanner");
    // Alpentrans's own banner comes as a preview.
    QTest::newRow("own preview, wide") << 1200 << true;
    QTest::newRow("own preview, pager") << 700 << true;
    QTest::newRow("no banner, wide") << 1200 << false;
    QTest::newRow("no banner, pager") << 700 << false;
}

void TstDiruzadaScreen::bannerPlaceholderOnlyAfterTheAnswer()
{
    QFETCH(int, width);
    QFETCH(bool, hasBanner);
    Fixture f;
    if (!hasBanner) {
        f.server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/advertisements/banners"),
                               jsonReply(R"({"data": []})"));
    }
    // The user is in; the full refresh's answers are still on their way.
    f.server.replyDelay = [](const DevRequest &r) {
        return r.path == QLatin1String("/api/advertisements/banners") ? 300 : 0;
    };
    f.secure.values.insert(QStringLiteral("jwt"), f.server.issueToken(1));
    QCoro::Task<void> starting = f.state->bootstrap();
    // The user arrives before the lists do. The screen is built in this gap, which is the state
    // under test.
    QTRY_VERIFY(f.state->user());
    Screen s(f, width);
    QCoreApplication::processEvents();
    const auto shown = [&s](const QString &name) {
        for (QWidget *w : s->findChildren<QWidget *>(name)) {
            if (w->isVisible()) {
                return true;
            }
        }
        return false;
    };
    QVERIFY(f.state->awaitingFirstRefresh());
    // Nothing is said about banners before the answer.
    QVERIFY(!shown(QStringLiteral("bannerPlaceholder")));
    QVERIFY(!shown(QStringLiteral("sponsoredBanner")));

    TestSupport::await(std::move(starting));
    QCoreApplication::processEvents();
    QVERIFY(!f.state->awaitingFirstRefresh());
    // After the answer exactly one of the two is on screen: the banner when there is one,
    // otherwise the placeholder. The first check polls, and the second then has to hold at once,
    // so they may not show side by side.
    QTRY_COMPARE(shown(QStringLiteral("sponsoredBanner")), hasBanner);
    QCOMPARE(shown(QStringLiteral("bannerPlaceholder")), !hasBanner);
}

void TstDiruzadaScreen::savingAFilter()
{
    Fixture f;
    f.startSignedIn(1);
    Screen s(f, 1200);
    BoardView *board = s.board(BoardMode::loads);
    board->findChild<Control *>(QStringLiteral("filtersToggle"))->click();
    auto *panel = board->findChild<BoardFiltersPanel *>();
    QVERIFY(panel->isVisible());
    auto *save = panel->findChild<Button *>(QStringLiteral("saveFilterButton"));
    // With no filter set there is nothing to save, and the button says so by being disabled.
    QVERIFY(!save->isEnabled());
    // The spaces around the name are on purpose: the board must still find the one load from
    // Munich, the suggested name must come out without doubled spaces, and the request must carry
    // "Munich".
    QTest::keyClicks(panel->findChild<TextField *>(QStringLiteral("filterOrigin"))->lineEdit(),
                     QStringLiteral(" Munich "));
    QVERIFY(save->isEnabled());
    QCOMPARE(board->shownCount(), 1);

    // Cancel saves nothing.
    save->click();
    auto *dialog = s->window()->findChild<DialogCard *>(QStringLiteral("saveFilterDialog"));
    QVERIFY(dialog);
    auto *name = dialog->findChild<TextField *>(QStringLiteral("filterNameField"));
    // The dialog suggests a name made from the filters themselves, here from the origin alone.
    QCOMPARE(name->text(), QStringLiteral("Loads from Munich"));
    OverlayEntry::of(dialog)->dismiss();
    // The dialog has to be gone before the button is pressed again; otherwise the lookup after it
    // could find the old one on its way out.
    QTRY_VERIFY(!s->window()->findChild<DialogCard *>(QStringLiteral("saveFilterDialog")));
    settle(f);
    QCOMPARE(f.count(QStringLiteral("POST"), QStringLiteral("/saved-load-filters")), 0);

    // A blank name keeps the dialog open; Save with a name sends the filters taken before.
    save->click();
    QTRY_VERIFY(s->window()->findChild<DialogCard *>(QStringLiteral("saveFilterDialog")));
    dialog = s->window()->findChild<DialogCard *>(QStringLiteral("saveFilterDialog"));
    name = dialog->findChild<TextField *>(QStringLiteral("filterNameField"));
    name->setText(QStringLiteral("   "));
    auto *confirm = dialog->findChild<Button *>(QStringLiteral("saveFilterConfirm"));
    confirm->click();
    // A name of three spaces counts as empty. The dialog stays open, so nothing typed is lost, and
    // the one request checked below is the one with a real name.
    QVERIFY(OverlayEntry::of(dialog)->isOpen());
    name->setText(QStringLiteral(" Bavaria "));
    // The switch starts on, so one click turns the alerts off and the request must say false.
    dialog->findChild<Switch *>(QStringLiteral("pushAlertsSwitch"))->click();
    confirm->click();
    QTRY_COMPARE(s.snackText(), QStringLiteral("Saved load filter created."));
    // The body holds the trimmed name and just the filter that was set; fields left at their
    // defaults are not sent.
    QCOMPARE(
        compact(f.lastBody(QStringLiteral("POST"), QStringLiteral("/saved-load-filters"))),
        QStringLiteral(R"({"name":"Bavaria","push_enabled":false,"filters":{"origin":"Munich"}})"));
    // The saved filter has to be in the store without another refresh by the test, and at the
    // front of the list.
    QCOMPARE(f.state->savedLoadFilters().first().name, QStringLiteral("Bavaria"));
}

void TstDiruzadaScreen::saveFilterDialogOutlivesRebuild()
{
    Fixture f;
    f.startSignedIn(1);
    Screen s(f, 1200);
    // Both the dialog and the panel below are watched through QPointers, because the point is
    // which of them survives: the panel must be destroyed with its board, the dialog must not.
    QPointer<FormDialog> dialog = s.openSaveFilterDialog();
    QVERIFY(dialog);
    QPointer<BoardFiltersPanel> panel = s.board(BoardMode::loads)->findChild<BoardFiltersPanel *>();
    auto *name = dialog->findChild<TextField *>(QStringLiteral("filterNameField"));
    name->lineEdit()->selectAll();
    QTest::keyClicks(name->lineEdit(), QStringLiteral("Bavaria"));
    // Once a name has been typed, the overlay must report that it cannot be dismissed, so a stray
    // click beside the dialog does not throw the text away.
    QVERIFY(!OverlayEntry::of(dialog)->isDismissible());

    // The window narrows past the wide layout: the board is built again under the dialog.
    s->resize(900, 900);
    // Widgets given up during the change of layout may be deleted later from the event loop, so
    // that is let run before the panel is expected to be gone.
    TestSupport::pump();
    QVERIFY(!panel);
    QVERIFY(dialog && OverlayEntry::of(dialog)->isOpen());
    QCOMPARE(name->text(), QStringLiteral("Bavaria"));

    // Refused: still open with the name and the reason.
    f.server.overrideRoute(QStringLiteral("POST"), QStringLiteral("/api/saved-load-filters"),
                           DevReply::error(422, QStringLiteral("The name is taken.")), 1);
    auto *confirm = dialog->findChild<Button *>(QStringLiteral("saveFilterConfirm"));
    confirm->click();
    QTRY_COMPARE(dialog->failureText(), QStringLiteral("The name is taken."));
    QCOMPARE(name->text(), QStringLiteral("Bavaria"));
    QVERIFY(OverlayEntry::of(dialog)->isOpen());

    // Taken the second time: the store has it, whatever became of the board.
    confirm->click();
    QTRY_COMPARE(s.snackText(), QStringLiteral("Saved load filter created."));
    QTRY_VERIFY(!dialog);
    // Two requests: the refused one counts as well. The dialog closes by itself after the accepted
    // one.
    QCOMPARE(f.count(QStringLiteral("POST"), QStringLiteral("/saved-load-filters")), 2);
    QCOMPARE(f.state->savedLoadFilters().first().name, QStringLiteral("Bavaria"));
    // The origin is still "Munich" although the panel it was typed into no longer exists, so the
    // dialog must carry its own copy of the filters and not read them back when saving. The push
    // switch was left alone and is sent as true.
    QCOMPARE(
        compact(f.lastBody(QStringLiteral("POST"), QStringLiteral("/saved-load-filters"))),
        QStringLiteral(R"({"name":"Bavaria","push_enabled":true,"filters":{"origin":"Munich"}})"));
}

void TstDiruzadaScreen::applyingAndDeletingSavedFilters()
{
    Fixture f;
    f.startSignedIn(1);
    Screen s(f, 1200);
    s->setModeValue(BoardMode::vehicles);
    QTRY_VERIFY(s.board(BoardMode::vehicles));
    BoardState &state = s->boardState();
    BoardFilterValues typed = state.values();
    // Neither field is among those that the saved filter below sets, so both must come through its
    // use unchanged.
    typed.search = QStringLiteral("kept");
    typed.capacity = QStringLiteral("100");
    state.setValues(typed);
    s.board(BoardMode::vehicles)->findChild<Control *>(QStringLiteral("filtersToggle"))->click();
    QCoreApplication::processEvents();
    // Applying switches to loads and sets the panel; search and Min kg stay.
    f.server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/saved-load-filters"),
                           jsonReply(R"({"data": [{"id": 9, "name": "Odd", "push_enabled": true,
                               "filters": {"origin": "Graz", "equipment": "Tanker", "urgent_only": "1",
                                           "sort": "lowest_rate"}}]})"));
    TestSupport::await(f.state->refreshAll());
    QCoreApplication::processEvents();
    auto *panel = s.board(BoardMode::loads)
                      ? s.board(BoardMode::loads)->findChild<BoardFiltersPanel *>()
                      : nullptr;
    auto *vehiclesPanel = s.board(BoardMode::vehicles)->findChild<BoardFiltersPanel *>();
    // The menu's entries are identified by an action and an id joined by a colon. The test hands
    // such a text straight to the panel; the vehicles board is replaced when the mode changes, so
    // this panel is not used again afterwards.
    vehiclesPanel->handleSavedFilterAction(QStringLiteral("apply:9"));
    QCOMPARE(s->mode(), BoardMode::loads);
    QTRY_VERIFY(s.board(BoardMode::loads));
    // The loads board has just been built, so its panel is fetched now; at 1200 px there was none
    // while the vehicles were shown.
    panel = s.board(BoardMode::loads)->findChild<BoardFiltersPanel *>();
    QCOMPARE(panel->findChild<TextField *>(QStringLiteral("filterOrigin"))->text(),
             QStringLiteral("Graz"));
    // "Tanker" is kept in the state and goes on filtering, but the dropdown has no such entry and
    // shows itself as empty. The two are compared separately because they differ on purpose.
    QCOMPARE(state.values().equipment, QStringLiteral("Tanker"));
    QCOMPARE(panel->findChild<DropdownField *>(QStringLiteral("filterEquipment"))->value(),
             QString());
    // The saved value is the text "1" and not a JSON true; both forms have to be understood.
    QVERIFY(state.values().urgentOnly);
    QCOMPARE(state.values().search, QStringLiteral("kept"));
    QCOMPARE(state.values().capacity, QStringLiteral("100"));
    // Malformed values and unknown ids do nothing.
    panel->handleSavedFilterAction(QStringLiteral("delete:77"));
    // Saved filter 9 exists, so this text without its colon would delete it if it were read
    // carelessly. The count of 0 shows that the form is checked first.
    panel->handleSavedFilterAction(QStringLiteral("delete9"));
    settle(f);
    QCOMPARE(f.count(QStringLiteral("DELETE"), QStringLiteral("/saved-load-filters/9")), 0);
    // Back to the demo data, whose saved filters 301 and 302 are used by the menu checks below.
    f.server.clearOverrides();
    TestSupport::await(f.state->refreshAll());
    // The menu lists two entries per saved filter.
    auto *menuChip = panel->findChild<Control *>(QStringLiteral("savedFiltersMenu"));
    QVERIFY(menuChip->isEnabled());
    menuChip->click();
    QTRY_VERIFY(s->window()->findChild<PopupMenu *>(QStringLiteral("savedFiltersPopup")));
    auto *menu = s->window()->findChild<PopupMenu *>(QStringLiteral("savedFiltersPopup"));
    // The entries come in pairs, "apply" and then "delete" for one filter: entry 0 applies the
    // first filter and entry 1 deletes it.
    QCOMPARE(menu->items().size(), 2 * f.state->savedLoadFilters().size());
    QCOMPARE(menu->items().first().id, QStringLiteral("apply:301"));
    // Two-line rows: the name, and below it the push state; the delete row names the filter.
    const SavedLoadFilter &first = f.state->savedLoadFilters().first();
    QCOMPARE(menu->items().first().label, first.name);
    QCOMPARE(menu->items().first().subtitle, first.pushEnabled ? QStringLiteral("Push alerts on")
                                                               : QStringLiteral("Push alerts off"));
    QCOMPARE(menu->items().at(1).label, QStringLiteral("Delete ") + first.name);
    QVERIFY(menu->items().at(1).subtitle.isEmpty());
    QVERIFY(menu->itemRect(QStringLiteral("apply:301")).height() == 48);
    // The second filter is deleted, not the first, so an entry that acted on the wrong row would
    // show in both the message and the path of the request.
    menu->trigger(QStringLiteral("delete:302"));
    QTRY_COMPARE(s.snackText(), QStringLiteral("Reefer only deleted."));
    QCOMPARE(f.count(QStringLiteral("DELETE"), QStringLiteral("/saved-load-filters/302")), 1);
}

void TstDiruzadaScreen::postedLoadAppearsByItself()
{
    // The server is declared first and so outlives the client and the screen that are connected to
    // it. Unlike the other tests, this one listens on a port, given as 0 so that the system picks
    // a free one.
    DevServer server;
    server.loadSeed(QStringLiteral("demo"));
    server.start(0);
    TestSupport::LiveClient client(server, 1, {.timings = fastTimings()});
    AppState &state = *client.state;
    // The load may be posted only when the live connection is up; the test asks for no refresh
    // afterwards, so the board depends on being told.
    QTRY_VERIFY(client.realtime->connected());

    RecordingUrlLauncher launcher;
    // The callbacks are empty functions: nothing in this test contacts a post or creates one.
    DiruzadaScreen screen(state, 0, {}, {}, &launcher);
    screen.resize(1200, 900);
    screen.show();
    QCoreApplication::processEvents();
    BoardView *board = screen.boards().first();
    const qint64 before = board->totalCount();

    // Another company's dispatcher posts a load.
    MemorySecureStore otherSecure;
    // A second client with its own secure store and a token for user 2, quite apart from the
    // screen's client, so the posting cannot touch the store under test directly. The token has to
    // be in the store before loadToken() reads it.
    ApiClient other(server.baseUrl(), &otherSecure);
    otherSecure.values.insert(QStringLiteral("jwt"), server.issueToken(2));
    TestSupport::await(other.tokens().loadToken());
    Json::Object form = TestSupport::object(R"({"origin_country": "Austria", "origin_city": "Graz",
        "destination_country": "Croatia", "destination_city": "Split",
        "pickup_at": "2027-02-01 08:00:00", "expires_at": "2027-02-01 23:59:00",
        "equipment_type": "Reefer", "weight": 12000, "rate": 900})");
    const Json::Object reply = TestSupport::await(other.post(QStringLiteral("/loads"), form));
    // The server's answer gives the id of the posted load, which is used to find this very card
    // later on.
    const qint64 posted = AppState::dataOrBody(reply).at("id").as_int64();

    // The total counts the unfiltered list. It is polled, as the notice and the fetch that follows
    // take a moment, and it must go up by exactly one.
    QTRY_COMPARE(board->totalCount(), before + 1);
    const auto showsGraz = [&screen, posted] {
        const QList<LoadCard *> cards = screen.findChildren<LoadCard *>();
        return std::any_of(cards.cbegin(), cards.cend(), [posted](LoadCard *card) {
            return card->isVisible() && card->loadId() == posted;
        });
    };
    // Newest first, at the top; the cards in view stay where they were.
    QTRY_COMPARE(board->list()->indexOfId(QStringLiteral("l%1").arg(posted)), 0);
    // The list keeps its place when a row is added above, so the posted load may lie just out of
    // view. Scrolling up brings its card into being, which the check then waits for.
    board->list()->scrollToTop();
    QTRY_VERIFY(showsGraz());
}

void TstDiruzadaScreen::screenshotsBoard_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("vehicles");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("extra"); // filters, menu, empty, stats
    // The row's name becomes the name of the picture file, so renaming a row renames its
    // screenshot.
    QTest::newRow("wide-loads-light") << 1500 << false << false << "en"
                                      << "";
    QTest::newRow("wide-loads-dark") << 1500 << false << true << "en"
                                     << "";
    QTest::newRow("wide-vehicles-light") << 1500 << true << false << "en"
                                         << "";
    QTest::newRow("middle-loads-filters") << 1200 << false << false << "en"
                                          << "filters";
    QTest::newRow("middle-vehicles-dark") << 1200 << true << true << "en"
                                          << "stats";
    QTest::newRow("middle-saved-menu") << 1200 << false << false << "en"
                                       << "menu";
    QTest::newRow("middle-empty-de") << 1200 << false << false << "de"
                                     << "empty";
    QTest::newRow("narrow-loads-light") << 700 << false << false << "en"
                                        << "";
    QTest::newRow("narrow-loads-dark") << 700 << false << true << "en"
                                       << "";
    QTest::newRow("narrow-vehicles-light") << 700 << true << false << "en"
                                           << "";
    QTest::newRow("narrow-vehicles-dark-de") << 700 << true << true << "de"
                                             << "";
    QTest::newRow("narrow-filters") << 700 << false << false << "en"
                                    << "filters";
    QTest::newRow("middle-loading") << 1200 << false << false << "en"
                                    << "loading";
    QTest::newRow("narrow-loading-dark") << 700 << false << true << "en"
                                         << "loading";
}

void TstDiruzadaScreen::screenshotsRefusedSaveFilter_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("language");
    QTest::newRow("light en") << false << "en";
    QTest::newRow("dark de") << true << "de";
}

void TstDiruzadaScreen::screenshotsRefusedSaveFilter()
{
    QFETCH(bool, dark);
    QFETCH(QString, language);
    Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
    LocalizationScope::instance().setLanguage(language);
    Fixture f;
    f.startSignedIn(1);
    Screen s(f, 1200);
    FormDialog *dialog = s.openSaveFilterDialog();
    QVERIFY(dialog);
    // Set after the dialog is open and before Save is pressed, and for one request, so the picture
    // shows the reason given by the server inside the dialog.
    f.server.overrideRoute(QStringLiteral("POST"), QStringLiteral("/api/saved-load-filters"),
                           DevReply::error(422, QStringLiteral("The name is taken.")), 1);
    dialog->findChild<Button *>(QStringLiteral("saveFilterConfirm"))->click();
    QTRY_VERIFY(!dialog->failureText().isEmpty());
    // The text of the refusal appears before the dialog has finished making room for it. Queued
    // events and running animations are let finish, or the picture would differ from run to run.
    QVERIFY(TestSupport::drainPostedEvents());
    QTRY_VERIFY(TestSupport::animationsSettled(s.screen.get()));
    VARNEL_SCREENSHOT(*s.screen, QStringLiteral("board_save_filter_refused_%1_%2.png")
                                     .arg(dark ? "dark" : "light", language));
    LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    Theme::instance().setBrightness(Brightness::light, false);
}

void TstDiruzadaScreen::screenshotsBoard()
{
    QFETCH(int, width);
    QFETCH(bool, vehicles);
    QFETCH(bool, dark);
    QFETCH(QString, language);
    QFETCH(QString, extra);
    Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
    LocalizationScope::instance().setLanguage(language);
    Fixture f;
    // Holds the unfinished start in the two "loading" rows and stays empty in the others; the end
    // of the function goes by that.
    std::optional<QCoro::Task<void>> starting;
    if (extra == QLatin1String("loading")) {
        // Signed in, the first refresh's board still on its way.
        f.server.replyDelay = [](const DevRequest &r) {
            return r.path == QLatin1String("/api/loads") ? 300 : 0;
        };
        f.secure.values.insert(QStringLiteral("jwt"), f.server.issueToken(2));
        starting.emplace(f.state->bootstrap());
        QTRY_VERIFY(f.state->user());
    } else {
        f.startSignedIn(2);
    }
    Screen s(f, width);
    if (vehicles) {
        s->setModeValue(BoardMode::vehicles);
        QTRY_VERIFY(s.board(BoardMode::vehicles));
        // The wide layout has no pager, and the first half of the condition covers that; in the
        // narrow one the pages have to be at rest before the picture is taken.
        QTRY_VERIFY(!s->findChild<BoardPager *>() || !s->findChild<BoardPager *>()->isAnimating());
    }
    BoardView *board = s.board(vehicles ? BoardMode::vehicles : BoardMode::loads);
    if (extra == QLatin1String("filters") || extra == QLatin1String("menu")) {
        board->findChild<Control *>(QStringLiteral("filtersToggle"))->click();
        // The values are set twice, first with the equipment and then without it. The picture
        // shows the origin "Mun", the highest rate first and no equipment chosen.
        BoardFilterValues v = s->boardState().values();
        v.origin = QStringLiteral("Mun");
        v.equipment = QStringLiteral("Reefer");
        v.urgentOnly = false;
        v.sort = QStringLiteral("highest_rate");
        s->boardState().setValues(v);
        v.equipment.clear();
        s->boardState().setValues(v);
    }
    if (extra == QLatin1String("stats")) {
        board->findChild<Control *>(QStringLiteral("statsToggle"))->click();
    }
    if (extra == QLatin1String("empty")) {
        s->boardState().setSearch(QStringLiteral("nothing like this"));
    }
    QCoreApplication::processEvents();
    if (extra == QLatin1String("menu")) {
        TestSupport::await(f.state->refreshAll());
        QCoreApplication::processEvents();
        // The menu needs entries of a known kind for the picture: one filter with push alerts on
        // and one with them off. The override takes effect with the second refresh, and the menu
        // is opened after that.
        f.server.overrideRoute(
            QStringLiteral("GET"), QStringLiteral("/api/saved-load-filters"),
            jsonReply(
                R"({"data": [{"id": 1, "name": "Munich to Prishtina", "push_enabled": true, "filters": {"origin": "Munich"}},
                                                      {"id": 2, "name": "Reefers", "push_enabled": false, "filters": {"equipment": "Reefer"}}]})"));
        TestSupport::await(f.state->refreshAll());
        QCoreApplication::processEvents();
        board->findChild<Control *>(QStringLiteral("savedFiltersMenu"))->click();
        QTRY_VERIFY(s->window()->findChild<PopupMenu *>(QStringLiteral("savedFiltersPopup")));
    }
    VARNEL_SCREENSHOT(
        *s.screen,
        QStringLiteral("diruzada-%1.png").arg(QString::fromLatin1(QTest::currentDataTag())));
    // The picture of the loading state is taken while the loads are still held back. The start is
    // then awaited, because its coroutine uses the fixture, which is destroyed when this function
    // returns.
    if (starting) {
        TestSupport::await(std::move(*starting));
    }
}

VARNEL_TEST_MAIN(TstDiruzadaScreen)

} // namespace tst_diruzada_screen

#include "tst_diruzada_screen.moc"
