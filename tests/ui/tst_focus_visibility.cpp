// The focus ring shows while the keyboard drives and only then: not where the program moves
// the focus after a click, at once on a Tab after one, and whole on every control that draws
// it.

#include "support/test_support.h"
#include "ui/button.h"
#include "ui/checkbox.h"
#include "ui/chip.h"
#include "ui/focus_keeper.h"
#include "ui/focus_visibility.h"
#include "ui/icon_button.h"
#include "ui/kit.h"
#include "ui/list_tile.h"
#include "ui/navigation_rail.h"
#include "ui/paint.h"
#include "ui/segmented_button.h"
#include "ui/surface.h"
#include "ui/switch.h"
#include "ui/tab_bar.h"
#include "ui/theme.h"
#include "ui/tonal_palette.h"
#include "ui/virtual_list.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScopeGuard>

#include <functional>
#include <memory>

namespace tst_focus_visibility {

namespace {

// Each channel may differ by the tolerance on its own, which lets slightly blended pixels count
// too: 100 against 128 is near, 100 against 129 is not. Alpha is not compared.
bool near(const QColor &a, const QColor &b, int tolerance = 28)
{
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Where the ring colour shows in a rendering of the widget.
struct RingPixels
{
    // The rendering of one widget; x and y in the methods below are pixels of this image, with the
    // widget's top left corner at 0, 0.
    QImage image;
    QColor color;
    // Left out: content of the ring's colour (the rail's white icon).
    QRect content;
    // Points outside the image count as no ring, so callers may probe past an edge without
    // checking the range first.
    bool at(int x, int y) const
    {
        return image.rect().contains(x, y) && !content.contains(x, y) &&
               near(image.pixelColor(x, y), color);
    }
    int count() const
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                n += at(x, y) ? 1 : 0;
            }
        }
        return n;
    }
    // Grows a null rectangle by each ring pixel. Without any ring pixel it stays null, which
    // missingSides() relies on to tell a ring that is absent from one that is broken.
    QRect bounds() const
    {
        QRect r;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (at(x, y)) {
                    r |= QRect(x, y, 1, 1);
                }
            }
        }
        return r;
    }
    // The ring shows along each side of its bounds, not only at the corners: the middle of
    // each side has ring pixels within 3 px of the edge.
    QString missingSides() const
    {
        // If only four corners were painted, the bounds would still span the full ring, but the
        // middle of each side would be empty and the result would be "top bottom left right". An
        // empty result means the ring is whole.
        const QRect b = bounds();
        if (b.isEmpty()) {
            return QStringLiteral("no ring at all");
        }
        // Takes its two ends in either order, so that each side can be given from its edge
        // inwards: downwards from the top, upwards from the bottom.
        auto column = [this](int x, int from, int to) {
            for (int y = std::min(from, to); y <= std::max(from, to); ++y) {
                if (at(x, y)) {
                    return true;
                }
            }
            return false;
        };
        auto row = [this](int y, int from, int to) {
            for (int x = std::min(from, to); x <= std::max(from, to); ++x) {
                if (at(x, y)) {
                    return true;
                }
            }
            return false;
        };
        const int cx = b.center().x();
        const int cy = b.center().y();
        QStringList missing;
        // Both ends are included, so four pixels are probed. That leaves room for a side that
        // curves or is softened at its edge.
        if (!column(cx, b.top(), b.top() + 3)) {
            missing << QStringLiteral("top");
        }
        if (!column(cx, b.bottom(), b.bottom() - 3)) {
            missing << QStringLiteral("bottom");
        }
        if (!row(cy, b.left(), b.left() + 3)) {
            missing << QStringLiteral("left");
        }
        if (!row(cy, b.right(), b.right() - 3)) {
            missing << QStringLiteral("right");
        }
        return missing.join(QLatin1Char(' '));
    }
};

// A control under test with the colour its ring is expected in and the part of it that is not to
// be searched for that colour.
struct Painter
{
    QWidget *widget;
    QColor ring;
    QRect content;
};

// Each control that draws the ring, as a screen lays it out (in a row, no room given).
Painter makePainter(const QString &kind, QBoxLayout *layout)
{
    // Read from the current theme, so the brightness has to be set before the control is made
    // here.
    const QColor ring = Paint::focusRingColor();
    QWidget *w = nullptr;
    QColor color = ring;
    if (kind == QLatin1String("filled button")) {
        w = new Button(QStringLiteral("Contact privately"), Button::Kind::filled);
    } else if (kind == QLatin1String("outlined button")) {
        w = new Button(QStringLiteral("Show filters"), Button::Kind::outlined);
    } else if (kind == QLatin1String("icon button")) {
        w = new IconButton(QStringLiteral("arrow_back"));
    } else if (kind == QLatin1String("tonal icon button")) {
        w = new IconButton(QStringLiteral("attach_file"), IconButton::Kind::tonal);
    } else if (kind == QLatin1String("filter chip")) {
        w = new Chip(QStringLiteral("Unread"), Chip::Kind::filter);
    } else if (kind == QLatin1String("checkbox")) {
        w = new Checkbox;
    } else if (kind == QLatin1String("switch")) {
        w = new Switch;
    } else if (kind == QLatin1String("list tile")) {
        auto *tile =
            new ListTile(QStringLiteral("Alpentrans Logistics"), QStringLiteral("+383 44 123 456"));
        // A tile is given a width of its own, since the left alignment below keeps it from being
        // stretched to the window's width.
        tile->setMinimumWidth(320);
        w = tile;
    } else if (kind == QLatin1String("navigation rail item")) {
        auto *rail =
            new NavigationRailButton(QStringLiteral("local_shipping"), QStringLiteral("Diruzada"));
        // The rail item is tested on a dark surface of its own, where its ring is expected in
        // white and not in the theme's ring colour. The holder becomes its parent, so render()
        // picks up this background as well.
        auto *holder = new Surface;
        holder->setColors(QColor(0xFF0B3F33), QColor(0xFF0B3F33));
        auto *column = new QVBoxLayout(holder);
        column->setContentsMargins(14, 8, 14, 8);
        column->addWidget(rail);
        layout->addWidget(holder, 0, Qt::AlignLeft);
        // Leaves out the inside of the item, where its white icon would pass for ring. The
        // excluded area starts 4 px in from the sides and kPadding + 4 from the top, and its
        // height comes to kHeight - 8; only the frame around it is searched.
        const int inset = NavigationRailButton::kPadding + 4;
        return {
            rail, Qt::white,
            QRect(4, inset, NavigationRailButton::kWidth - 8,
                  NavigationRailButton::kHeight + 2 * NavigationRailButton::kPadding - 2 * inset)};
    } else if (kind == QLatin1String("tab bar")) {
        auto *tabs = new TabBar;
        tabs->addTab(QStringLiteral("Invoices"));
        tabs->addTab(QStringLiteral("Payments"));
        tabs->setMinimumWidth(320);
        w = tabs;
    } else if (kind == QLatin1String("segmented button")) {
        auto *segments = new SegmentedButton;
        segments->setSegments({{QStringLiteral("light"), QStringLiteral("Light")},
                               {QStringLiteral("dark"), QStringLiteral("Dark")}});
        segments->setValue(QStringLiteral("light"));
        w = segments;
    }
    // The layout's window takes ownership. Left alignment keeps the control at its preferred
    // width, so its ring is tested at a natural size.
    layout->addWidget(w, 0, Qt::AlignLeft);
    // An empty content rectangle contains no point, so nothing is left out for these controls.
    return {w, color, {}};
}

RingPixels render(const Painter &painter)
{
    // Grabbed from its parent: over the background it is shown on.
    QWidget *w = painter.widget;
    // Grabbing the widget's geometry from the parent puts the widget's own corner at 0, 0 of the
    // image, which is what lets the content rectangle be given in the widget's coordinates.
    return {w->parentWidget()->grab(w->geometry()).toImage().convertToFormat(QImage::Format_ARGB32),
            painter.ring, painter.content};
}

// The least a list needs to be focused: three rows of 40 px, 120 in all, which fit into the 160 px
// list below.
class Rows : public VirtualListAdapter
{
public:
    int rowCount() const override { return 3; }
    QString rowId(int row) const override { return QString::number(row); }
    QWidget *createRow(int, QWidget *parent) override
    {
        auto *label = new QLabel(parent);
        label->setFixedHeight(40);
        return label;
    }
    void bindRow(QWidget *widget, int row) override
    {
        // The cast holds because createRow() makes nothing but labels.
        static_cast<QLabel *>(widget)->setText(QStringLiteral("Row %1").arg(row));
    }
};

} // namespace

class TstFocusVisibility : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Kit::initialise(); }
    // Qt Test runs init() and cleanup() around each test function and again for each of its data
    // rows, so every row starts from a new window without a focus history.
    void init();
    void cleanup();

    void focusMovedByTheProgram_data();
    void focusMovedByTheProgram();
    void tabAfterAClickShowsTheRingAtOnce();
    void aPointerPressHidesTheRing();
    void everyPainterFollowsTheKeyboard_data();
    void everyPainterFollowsTheKeyboard();
    // Uses the same table, so a control added there is checked for both when its ring shows and
    // whether it is whole.
    void ringIsWholeOnEveryPainter_data() { everyPainterFollowsTheKeyboard_data(); }
    void ringIsWholeOnEveryPainter();
    void listRingFollowsTheKeyboard();
    void ringStandsOutFromTheSurfaces_data();
    void ringStandsOutFromTheSurfaces();
    void ringOnAFillStandsOutFromItToo_data();
    void ringOnAFillStandsOutFromItToo();
    void screenshotsRings();

private:
    void tabTo(QWidget *target);

    // Owns all the widgets the pointers below refer to. Those are valid from init() to cleanup()
    // and are set anew for the next row.
    std::unique_ptr<Surface> _window;
    QVBoxLayout *_layout = nullptr;
    Button *_before = nullptr;
    Button *_actor = nullptr;
    QWidget *_page = nullptr;
    Button *_next = nullptr;
};

void TstFocusVisibility::init()
{
    Theme::instance().setBrightness(Brightness::light, false);
    _window = std::make_unique<Surface>();
    _window->resize(640, 520);
    _layout = new QVBoxLayout(_window.get());
    _before = new Button(QStringLiteral("Before"));
    _before->setObjectName(QStringLiteral("before"));
    _actor = new Button(QStringLiteral("Mark all read"));
    _actor->setObjectName(QStringLiteral("actor"));
    // What the program hands the focus to: the next control, or a page's first one.
    _page = new QWidget;
    auto *pageLayout = new QHBoxLayout(_page);
    _next = new Button(QStringLiteral("Refresh"));
    _next->setObjectName(QStringLiteral("next"));
    pageLayout->addWidget(_next);
    // The order from top to bottom is also the Tab order the tests count on: before, actor, next,
    // and then whatever a test appends.
    _layout->addWidget(_before, 0, Qt::AlignLeft);
    _layout->addWidget(_actor, 0, Qt::AlignLeft);
    _layout->addWidget(_page, 0, Qt::AlignLeft);
    _window->show();
    // A widget has the keyboard focus only in the active window, so the checks of hasFocus() need
    // the window active and not merely visible.
    QApplication::setActiveWindow(_window.get());
    QVERIFY(QTest::qWaitForWindowActive(_window.get()));
}

void TstFocusVisibility::cleanup()
{
    _window.reset();
    // Objects given to deleteLater() would otherwise wait for an event loop to take them.
    // Delivering these events here keeps them from living on into the next row.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Tab from the window's first control until `target` holds the focus.
void TstFocusVisibility::tabTo(QWidget *target)
{
    // Starting from a fixed control makes the path the same whatever had the focus. The key
    // presses that follow are what make the keyboard the driver; a target that is the first
    // control itself would get none.
    _before->setFocus(Qt::OtherFocusReason);
    // The bound ends the walk if the target cannot be reached by Tab, which would otherwise go
    // round the window for ever.
    for (int i = 0; i < 20 && !target->hasFocus(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QVERIFY(target->hasFocus());
}

void TstFocusVisibility::focusMovedByTheProgram_data()
{
    QTest::addColumn<bool>("keyboard");
    QTest::addColumn<QString>("handler");
    // Two ways of acting times three handlers make six rows, named like "mouse, hides itself".
    for (const bool keyboard : {false, true}) {
        for (const char *handler : {"disables itself", "hides itself", "pushes a page"}) {
            QTest::addRow("%s, %s", keyboard ? "keyboard" : "mouse", handler)
                << keyboard << QString::fromLatin1(handler);
        }
    }
}

// Qt hands the focus on with the Tab reason when the focused control is disabled or hidden,
// and a pushed page gives its first control the focus the same way: only the keyboard's
// action leaves a ring there.
void TstFocusVisibility::focusMovedByTheProgram()
{
    QFETCH(bool, keyboard);
    QFETCH(QString, handler);
    // The handler's name is captured by value. The connection ends with the actor, which cleanup()
    // deletes, so the handlers of different rows never add up.
    connect(_actor, &Button::clicked, this, [this, handler] {
        if (handler == QLatin1String("disables itself")) {
            // Disabling or hiding the focused button makes Qt itself pass the focus on; the third
            // branch passes it on by a call instead.
            _actor->setEnabled(false);
        } else if (handler == QLatin1String("hides itself")) {
            _actor->hide();
        } else {
            QVERIFY(focusFirstControl(_page));
        }
    });
    if (keyboard) {
        // Reaching the actor by Tab first shows that its own ring was there. Space then clicks it
        // from the keyboard, so the same handler runs without any pointer event.
        tabTo(_actor);
        QVERIFY(_actor->hasVisibleFocus());
        QTest::keyClick(_actor, Qt::Key_Space);
    } else {
        QTest::mouseClick(_actor, Qt::LeftButton);
    }
    QTRY_VERIFY(_next->hasFocus());
    // The focus lands on the same control in both cases. Only what set it off differs, so the ring
    // has to equal the keyboard flag.
    QCOMPARE(_next->hasVisibleFocus(), keyboard);
}

void TstFocusVisibility::tabAfterAClickShowsTheRingAtOnce()
{
    QTest::mouseClick(_actor, Qt::LeftButton);
    QVERIFY(_actor->hasFocus());
    // The click gives the button the focus, so what is missing here is the ring and not the focus.
    QVERIFY(!_actor->hasVisibleFocus());
    // One key press has to do both: move the focus and show the ring where it arrives. A ring that
    // needed a second Tab would fail here.
    QTest::keyClick(_actor, Qt::Key_Tab);
    QVERIFY(_next->hasFocus());
    QVERIFY(_next->hasVisibleFocus());

    // The click switches back to the pointer, so that Backtab has to bring the ring back from a
    // hidden state too.
    QTest::mouseClick(_next, Qt::LeftButton);
    QVERIFY(!_next->hasVisibleFocus());
    QTest::keyClick(_next, Qt::Key_Backtab);
    QVERIFY(_actor->hasFocus());
    QVERIFY(_actor->hasVisibleFocus());
}

void TstFocusVisibility::aPointerPressHidesTheRing()
{
    // Begins with a ring from the keyboard, since otherwise its absence after the press would
    // prove nothing.
    tabTo(_next);
    QVERIFY(_next->hasVisibleFocus());
    // A press where nothing takes the focus leaves it where it was, without its ring.
    QTest::mousePress(_window.get(), Qt::LeftButton, {}, QPoint(600, 500));
    // The point lies in the 640 x 520 window near its lower right corner, away from the left
    // aligned controls.
    QTest::mouseRelease(_window.get(), Qt::LeftButton, {}, QPoint(600, 500));
    QVERIFY(_next->hasFocus());
    QVERIFY(!_next->hasVisibleFocus());
    // Space does not move the focus, so the ring has to come back in place: a key press is enough,
    // it need not be a Tab.
    QTest::keyClick(_next, Qt::Key_Space);
    QVERIFY(_next->hasVisibleFocus());
}

void TstFocusVisibility::everyPainterFollowsTheKeyboard_data()
{
    QTest::addColumn<QString>("kind");
    // The names have to match the branches of makePainter() exactly, as it chooses the control by
    // comparing them.
    for (const char *kind : {"filled button", "outlined button", "icon button", "tonal icon button",
                             "filter chip", "checkbox", "switch", "list tile",
                             "navigation rail item", "tab bar", "segmented button"}) {
        QTest::newRow(kind) << QString::fromLatin1(kind);
    }
}

// A click on a control whose handler gives another the focus (as Qt's own hand-on does) paints
// no ring on it; coming back to it by the keyboard paints the ring whole.
void TstFocusVisibility::everyPainterFollowsTheKeyboard()
{
    QFETCH(QString, kind);
    const Painter painter = makePainter(kind, _layout);
    QWidget *target = painter.widget;
    _layout->addStretch(1);
    // The control was added to a window already shown, so it becomes visible and gets its size
    // only after events have run. Rendering earlier could give an empty image.
    QTRY_VERIFY(target->isVisible() && target->width() > 0);
    // The Tab reason is given on purpose although a mouse click leads here: the reason alone must
    // not bring out a ring. With the target as context the connection ends when the target is
    // deleted.
    connect(_actor, &Button::clicked, target, [target] { target->setFocus(Qt::TabFocusReason); });

    QTest::mouseClick(_actor, Qt::LeftButton);
    QVERIFY(target->hasFocus());
    // Zero also shows that nothing else in the control's rendering resembles the ring's colour,
    // which is what makes a count above zero after tabTo() mean a ring.
    QCOMPARE(render(painter).count(), 0);

    tabTo(target);
    QVERIFY2(render(painter).count() > 0, "no ring from the keyboard");
}

// Drawn where the control's own rectangle would cut it, the ring showed as its four corners.
void TstFocusVisibility::ringIsWholeOnEveryPainter()
{
    QFETCH(QString, kind);
    const Painter painter = makePainter(kind, _layout);
    _layout->addStretch(1);
    QTRY_VERIFY(painter.widget->isVisible() && painter.widget->width() > 0);
    tabTo(painter.widget);
    const RingPixels shown = render(painter);
    // Checked on its own first, so that a ring that is absent is reported as such and not as one
    // with missing sides.
    QVERIFY2(shown.count() > 0, "no ring from the keyboard");
    const QString missing = shown.missingSides();
    QVERIFY2(missing.isEmpty(),
             qPrintable(QStringLiteral("the ring misses its %1 side(s)").arg(missing)));
}

void TstFocusVisibility::listRingFollowsTheKeyboard()
{
    Rows rows;
    auto *list = new VirtualList;
    list->setAdapter(&rows);
    list->setFixedSize(300, 160);
    _layout->addWidget(list);
    QTRY_VERIFY(list->isVisible());
    QWidget *ring = nullptr;
    // The list draws its ring on a separate child, recognised by this property. Only direct
    // children are searched, so widgets nested inside the rows cannot be taken for it.
    for (QWidget *child : list->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->property("varnelPaintOnly").toBool()) {
            ring = child;
        }
    }
    QVERIFY(ring);
    connect(_actor, &Button::clicked, list, [list] { list->setFocus(Qt::TabFocusReason); });
    QTest::mouseClick(_actor, Qt::LeftButton);
    // The list must really hold the focus here, or a hidden ring would say nothing about the rule.
    QVERIFY(list->hasFocus());
    QVERIFY(!ring->isVisible());

    _before->setFocus(Qt::OtherFocusReason);
    // The Tab is there to make the keyboard the driver; where it lands does not matter, as the
    // next line moves the focus to the list.
    QTest::keyClick(_before, Qt::Key_Tab);
    list->setFocus(Qt::OtherFocusReason); // the keyboard drives: the program's move shows too
    QVERIFY(ring->isVisible());
    QTest::mousePress(_window.get(), Qt::LeftButton, {}, QPoint(630, 510));
    // Checked before the release, so it is the press itself that has to hide the ring.
    QVERIFY(!ring->isVisible());
    QTest::mouseRelease(_window.get(), Qt::LeftButton, {}, QPoint(630, 510));
}

void TstFocusVisibility::ringStandsOutFromTheSurfaces_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// The ring lies on the page, a card, a dialog or a tinted row, and against the line that parts
// it from a filled shape: at least 3 : 1 against each.
void TstFocusVisibility::ringStandsOutFromTheSurfaces()
{
    QFETCH(bool, dark);
    Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
    const ThemeData &t = Theme::instance().data();
    const ColorScheme &c = t.colors;
    // The colour is copied, so it has to be fetched after the brightness is set; taken earlier it
    // would be compared with the surfaces of the other theme.
    const QColor ring = Paint::focusRingColor();
    // The names are there for the failure message, which gives the surface and the ratio it
    // reached.
    const QList<std::pair<const char *, QColor>> around = {
        {"surface", c.surface},
        {"scaffold", t.scaffoldBackground},
        {"card", t.cardColor},
        {"surface container low", c.surfaceContainerLow},
        {"surface container", c.surfaceContainer},
        {"dialog (surface container high)", c.surfaceContainerHigh},
        {"surface container highest", c.surfaceContainerHighest},
        {"app bar", t.appBarBackground},
    };
    for (const auto &[name, colour] : around) {
        const double ratio = TonalPalette::contrast(ring, colour);
        QVERIFY2(ratio >= 3.0, qPrintable(QStringLiteral("%1: %2").arg(name).arg(ratio)));
    }
    Theme::instance().setBrightness(Brightness::light, false);
}

void TstFocusVisibility::ringOnAFillStandsOutFromItToo_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("fill");
    for (const bool dark : {false, true}) {
        // The test tells the two fills apart by how these names begin, so the first must go on
        // starting with "primary".
        for (const char *fill : {"primary at 14 % on a high container", "secondary container"}) {
            QTest::addRow("%s, %s", dark ? "dark" : "light", fill) << dark << QString(fill);
        }
    }
}

// A ring that lies on a control's own fill (a tinted item) stands out by 3 : 1 from that
// fill as from every surface; where the plain ring already stands out, it is the plain ring.
void TstFocusVisibility::ringOnAFillStandsOutFromItToo()
{
    QFETCH(bool, dark);
    QFETCH(QString, fill);
    Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
    // The guard puts the light theme back on every way out, including the early return of a check
    // that fails.
    const auto light =
        qScopeGuard([] { Theme::instance().setBrightness(Brightness::light, false); });
    const ColorScheme &c = Theme::instance().colors();
    const QColor under = fill.startsWith(QLatin1String("primary"))
                             ? lerpColor(c.surfaceContainerHigh, c.primary, 0.14)
                             : c.secondaryContainer;
    const QColor ring = Paint::focusRingColorOn(under);
    const double plain = TonalPalette::contrast(Paint::focusRingColor(), under);
    // The limit lies a little above the required 3.0. At a plain contrast of 3.1 the plain ring
    // must be kept; at 3.02 either the plain or an adjusted ring is accepted, as long as it passes
    // the checks below.
    if (plain >= 3.05) {
        QCOMPARE(ring, Paint::focusRingColor());
    }
    QVERIFY2(TonalPalette::contrast(ring, under) >= 3.0,
             qPrintable(ring.name() + QLatin1Char(' ') + under.name()));
    // An adjusted ring must not buy its contrast with the fill by fading into what lies around the
    // control, so it is held to the same ratio against each of these surfaces.
    for (const QColor &surface :
         {c.surface, c.surfaceContainerLowest, c.surfaceContainerLow, c.surfaceContainer,
          c.surfaceContainerHigh, c.surfaceContainerHighest}) {
        QVERIFY2(TonalPalette::contrast(ring, surface) >= 3.0,
                 qPrintable(ring.name() + QLatin1Char(' ') + surface.name()));
    }
}

// Each control with its ring, over the page, three times enlarged, light and dark.
void TstFocusVisibility::screenshotsRings()
{
    // The same names as in the table above, without the checkbox and the switch.
    const QStringList kinds = {"filled button",     "outlined button",  "icon button",
                               "tonal icon button", "filter chip",      "list tile",
                               "tab bar",           "segmented button", "navigation rail item"};
    for (const bool dark : {false, true}) {
        // Set before the controls are made, because makePainter() reads the ring's colour from the
        // theme at that moment.
        Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
        QList<QImage> shots;
        for (const QString &kind : kinds) {
            const Painter painter = makePainter(kind, _layout);
            QWidget *w = painter.widget;
            QTRY_VERIFY(w->isVisible() && w->width() > 0);
            tabTo(w);
            // Takes 6 px of the surroundings on each side. For the rail item these come from its
            // holder, whose margins of 14 and 8 are wide enough to cover them.
            shots << w->parentWidget()->grab(w->geometry().adjusted(-6, -6, 6, 6)).toImage();
            // Hidden once it is photographed, so that it drops out of the Tab order and out of the
            // layout, and tabTo() reaches the next control within its limit of steps.
            w->hide();
        }
        constexpr int kScale = 3;
        int width = 0;
        int height = 0;
        for (const QImage &shot : shots) {
            // Sizes are divided by the pixel ratio to count in widget pixels. The sheet is as wide
            // as the widest picture and as high as all of them, with 8 px after each.
            width = std::max(width, int(shot.width() / shot.devicePixelRatio()));
            height += int(shot.height() / shot.devicePixelRatio()) + 8;
        }
        QImage sheet(width * kScale, height * kScale, QImage::Format_ARGB32);
        sheet.fill(Theme::instance().data().scaffoldBackground);
        QPainter p(&sheet);
        // From here on positions are in unscaled widget pixels: a picture 100 wide placed at y 60
        // covers 300 pixels of the sheet, starting at 180.
        p.scale(kScale, kScale);
        int y = 0;
        for (const QImage &shot : shots) {
            const QSizeF size = shot.size() / shot.devicePixelRatio();
            p.drawImage(QRectF(QPointF(0, y), size), shot);
            // Advances by the same amount that was added to the height above, so the last picture
            // still ends inside the sheet.
            y += int(size.height()) + 8;
        }
        // The painter has to finish with the image before it is saved.
        p.end();
        QVERIFY(sheet.save(
            QDir(TestSupport::screenshotDir())
                .filePath(QStringLiteral("kit_focus_rings_%1.png").arg(dark ? "dark" : "light"))));
    }
    Theme::instance().setBrightness(Brightness::light, false);
}

VARNEL_TEST_MAIN(TstFocusVisibility)

} // namespace tst_focus_visibility

#include "tst_focus_visibility.moc"
