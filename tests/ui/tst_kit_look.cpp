// Looks of the kit that a new user noticed, checked on rendered pixels: password dots,
// squeezed texts, the filled field's value under its label, menus on the dark page,
// tonal against elevated buttons, tooltips over overlays.

#include "support/animations.h"
#include "support/test_support.h"
#include "ui/button.h"
#include "ui/card.h"
#include "ui/dialog_card.h"
#include "ui/dropdown_field.h"
#include "ui/icon_button.h"
#include "ui/kit.h"
#include "ui/overlay_host.h"
#include "ui/popup_menu.h"
#include "ui/surface.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/tooltip.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainter>

namespace tst_kit_look {

namespace {

// Sums the differences of the three colour channels, from 0 for equal colours to 765 for black
// against white. Alpha is ignored. The thresholds in the tests are on this scale, so 24 means
// about 8 per channel.
int distance(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
}

// The box of the pixels in `area` that differ clearly from `background`.
QRect inkBox(const QImage &image, const QRect &area, const QColor &background)
{
    // Starts as a null rectangle, which united() ignores, so the first matching pixel sets the
    // box. If nothing matches, the result is empty with height 0, and callers check for that.
    QRect box;
    // QRect's bottom() and right() are the last row and column inside it, hence <=. The area must
    // lie within the image, as pixelColor() has no valid answer outside it.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // The high threshold drops the faint edges of smoothed glyphs. On white, a grey of 215
            // gives exactly 120 and is left out, while 214 gives 123 and counts.
            if (distance(image.pixelColor(x, y), background) > 120) {
                box = box.united(QRect(x, y, 1, 1));
            }
        }
    }
    return box;
}

QString shotPath(const QString &name)
{
    return QDir(TestSupport::screenshotDir()).filePath(name);
}

} // namespace

// Each test places widgets in a fresh window, grabs it or a single widget into an image and
// compares colours or the extent of drawn pixels. Positions in widget coordinates are used
// directly as image pixels, so the sampling relies on a device pixel ratio of 1.
class TstKitLook : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Kit::initialise(); }
    void init();
    void cleanup();

    void passwordDotsAreTheFieldsOwn();
    void squeezedTextIsElidedNotCut_data();
    void squeezedTextIsElidedNotCut();
    void valueStartsUnderTheLabel_data();
    void valueStartsUnderTheLabel();
    void darkMenusStandApartFromThePage_data();
    void darkMenusStandApartFromThePage();
    void tonalAndElevatedButtonsDiffer_data();
    void tonalAndElevatedButtonsDiffer();
    void noTooltipOverAnOpenOverlay();
    void render_data();
    void render();

private:
    std::unique_ptr<Surface> _window;
};

void TstKitLook::init()
{
    Theme::instance().setBrightness(Brightness::light, false);
    _window = std::make_unique<Surface>();
    _window->resize(700, 500);
    _window->show();
    // Being exposed is enough here, since the tests render and measure but do not depend on the
    // window having the keyboard focus.
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
}

void TstKitLook::cleanup()
{
    _window.reset();
    // Several tests switch the shared theme to dark. It is set back after the window is gone, so
    // no widget has to restyle itself for it.
    Theme::instance().setBrightness(Brightness::light, false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TstKitLook::passwordDotsAreTheFieldsOwn()
{
    auto *field = new TextField(QStringLiteral("Password"), _window.get());
    field->setObscured(true, true);
    field->setText(QStringLiteral("secret-password"));
    field->setGeometry(20, 20, 360, field->sizeHint().height());
    field->show();
    QCoreApplication::processEvents();
    QLineEdit *edit = field->lineEdit();
    const QImage shot = field->grab().toImage();
    // The search area is the line edit's geometry within the field, which leaves out the label and
    // the frame, and the theme's fill colour serves as background. The box spans all dots, so only
    // its height says something about a single one.
    const QRect dots = inkBox(shot, edit->geometry(), Theme::instance().data().inputFill);
    QVERIFY(!dots.isEmpty());
    // The bullet of the field's own font at its size: as high as that glyph, and no taller
    // than the font's small letters (a fallback font's large circle was).
    QImage reference(60, 60, QImage::Format_ARGB32);
    // The bullet is drawn black on white and measured with the same inkBox() threshold as the
    // field, which makes the two heights comparable.
    reference.fill(Qt::white);
    {
        // The inner block ends the painter before the image is read.
        QPainter p(&reference);
        p.setFont(edit->font());
        p.setPen(Qt::black);
        // 0x2022 is the Unicode bullet character, drawn here in the font that the line edit uses.
        p.drawText(QRect(0, 0, 60, 60), Qt::AlignCenter, QString(QChar(0x2022)));
    }
    const int bullet = inkBox(reference, reference.rect(), Qt::white).height();
    // One pixel of difference is allowed, because smoothing can fall differently depending on
    // where the glyph sits.
    QVERIFY2(std::abs(dots.height() - bullet) <= 1,
             qPrintable(QStringLiteral("%1 vs %2").arg(dots.height()).arg(bullet)));
    QVERIFY(dots.height() <= QFontMetricsF(edit->font()).xHeight());
    QVERIFY(field->grab().save(shotPath(QStringLiteral("kit_password_field.png"))));
}

void TstKitLook::squeezedTextIsElidedNotCut_data()
{
    QTest::addColumn<int>("kind");
    // The card kinds differ in how they are drawn, and the label must behave the same in all of
    // them.
    QTest::newRow("outlined card") << int(Card::Kind::outlined);
    QTest::newRow("filled card") << int(Card::Kind::filled);
    QTest::newRow("elevated card") << int(Card::Kind::elevated);
}

void TstKitLook::squeezedTextIsElidedNotCut()
{
    QFETCH(int, kind);
    auto *card = new Card(Card::Kind(kind), _window.get());
    auto *layout = new QVBoxLayout(card);
    // With 16 px on each side, a card 220 px wide leaves 188 px for the label, too little for this
    // text. At 600 px it leaves 568.
    layout->setContentsMargins(16, 16, 16, 16);
    const QString text = QStringLiteral("Hamburg → Milano · 24 t · reefer with tail lift");
    auto *label = new TextLabel(text, TextRole::bodyMedium, ColorRole::onSurface);
    layout->addWidget(label);
    card->setGeometry(20, 20, 220, 60);
    card->show();
    QCoreApplication::processEvents();
    // Confirms that the text really is too wide, without which the ellipsis check would prove
    // nothing.
    QVERIFY(label->width() < QFontMetricsF(label->font()).horizontalAdvance(text));
    // 0x2026 is the ellipsis character. Only the shown text is shortened; fullText() must keep the
    // original so that it can come back when there is room.
    QVERIFY(label->shownText().endsWith(QChar(0x2026)));
    QCOMPARE(label->fullText(), text);
    // No letter reaches the label's right edge: the last column stays clear.
    const QImage shot = label->grab().toImage();
    // The top left pixel stands for the background, so the text must not touch that corner.
    const QColor bg = shot.pixelColor(0, 0);
    const QRect ink = inkBox(shot, shot.rect(), bg);
    QVERIFY(!ink.isEmpty());
    // right() is the last inked column. In a label 188 px wide the last column is 187, so ink may
    // reach 186 at most.
    QVERIFY2(ink.right() < shot.width() - 1, qPrintable(QString::number(ink.right())));
    // With room the text shows whole.
    card->setGeometry(20, 20, 600, 60);
    QCoreApplication::processEvents();
    // The label has to work out its text again on every resize, growing as well as shrinking.
    QCOMPARE(label->shownText(), text);
}

void TstKitLook::valueStartsUnderTheLabel_data()
{
    QTest::addColumn<int>("variant");
    QTest::addColumn<QString>("prefixIcon");
    // The icon row matters because an icon moves the text to the right, and label and value have
    // to move together.
    QTest::newRow("filled") << int(TextField::Variant::filled) << QString();
    QTest::newRow("filled with icon") << int(TextField::Variant::filled) << "search";
    QTest::newRow("outlined") << int(TextField::Variant::outlined) << QString();
}

void TstKitLook::valueStartsUnderTheLabel()
{
    QFETCH(int, variant);
    QFETCH(QString, prefixIcon);
    auto *field = new TextField(QStringLiteral("Hamburg"), _window.get());
    field->setVariant(TextField::Variant(variant));
    field->setPrefixIcon(prefixIcon);
    field->setText(QStringLiteral("Hamburg"));
    field->setGeometry(20, 20, 360, field->sizeHint().height());
    field->show();
    // Measuring during the animation would catch the label somewhere between its resting place and
    // its final one.
    QTRY_VERIFY(TestSupport::animationsSettled(field)); // the label floats
    const QImage shot = field->grab().toImage();
    // Sampled 30 px from the right edge at mid height, beyond the end of the short value, so it
    // gives the plain fill colour.
    const QColor fill = shot.pixelColor(shot.width() - 30, field->boxRect().center().y());
    const QRect box = field->boxRect();
    // With an icon the search starts at column 12 + 24 + 2 = 38, without one at column 2. This
    // keeps the icon and the box's left edge from being taken for the first letter.
    const int iconRight = prefixIcon.isEmpty() ? 0 : 12 + 24;
    const int labelBottom = field->lineEdit()->geometry().top() - 1;
    // Looks for the label in the strip above the line edit. The strip is cut to the image because
    // inkBox() must not read outside it.
    const QRect labelInk =
        inkBox(shot, QRect(iconRight + 2, 0, 200, labelBottom).intersected(shot.rect()), fill);
    // The strip starts at the top of the line edit and stops short of the box's lower edge, so
    // that a line drawn there is not counted. With a top of 24 and a bottom of 55 it covers rows
    // 24 to 52.
    const QRect valueInk = inkBox(shot,
                                  QRect(iconRight + 2, field->lineEdit()->geometry().top(), 200,
                                        box.bottom() - 2 - field->lineEdit()->geometry().top()),
                                  fill);
    // An empty box reports a left of 0, so two empty results would agree with each other and pass
    // the comparison below.
    QVERIFY(!labelInk.isEmpty());
    QVERIFY(!valueInk.isEmpty());
    // Same first letter in both: its stem starts in the same column (the small label's
    // side bearing is at most a pixel narrower).
    QVERIFY2(
        std::abs(labelInk.left() - valueInk.left()) <= 1,
        qPrintable(QStringLiteral("label %1, value %2").arg(labelInk.left()).arg(valueInk.left())));
}

void TstKitLook::darkMenusStandApartFromThePage_data()
{
    QTest::addColumn<bool>("dropdown");
    QTest::newRow("menu") << false;
    QTest::newRow("dropdown") << true;
}

void TstKitLook::darkMenusStandApartFromThePage()
{
    QFETCH(bool, dropdown);
    Theme::instance().setBrightness(Brightness::dark, false);
    // The field is created for both rows, but only the dropdown row opens it. In the other row it
    // is just part of the page.
    auto *anchor = new DropdownField(QStringLiteral("Equipment"), _window.get());
    anchor->setOptions({{QStringLiteral("reefer"), QStringLiteral("Reefer")},
                        {QStringLiteral("box"), QStringLiteral("Box trailer")}});
    anchor->setGeometry(20, 20, 300, anchor->sizeHint().height());
    anchor->show();
    PopupMenu *menu = nullptr;
    // The field builds its own menu, which is then found in the window's tree. The plain menu is
    // built here and opened at a fixed point instead.
    if (dropdown) {
        anchor->openMenu();
        menu = _window->findChild<PopupMenu *>();
    } else {
        menu = new PopupMenu;
        menu->addItem(QStringLiteral("pin"), QStringLiteral("Pin chat"));
        menu->addItem(QStringLiteral("mute"), QStringLiteral("Mute"));
        menu->popupAt(_window.get(), QPoint(200, 200));
    }
    QVERIFY(menu);
    // What opening posted (layout requests, the show) is delivered; the menu does not animate.
    QTRY_VERIFY(menu->isVisible());
    QCoreApplication::sendPostedEvents();
    const QImage shot = _window->grab().toImage();
    // Saved before the colour checks, so the picture is there to look at when one of them fails.
    QVERIFY(shot.save(shotPath(dropdown ? QStringLiteral("kit_dark_dropdown_open.png")
                                        : QStringLiteral("kit_dark_menu_open.png"))));
    const QRect m(menu->mapTo(_window.get(), QPoint()), menu->size());
    // Taken 10 px in from the window's lower right corner, which the open menu must not cover.
    const QColor page = shot.pixelColor(_window->width() - 10, _window->height() - 10);
    // The surface, sampled in the last row's empty right part.
    const QColor surface = shot.pixelColor(m.right() - 12, m.bottom() - 16);
    // Dark colours lie close together, so the limit is low: 24 is reached with 8 steps in each
    // channel.
    QVERIFY2(distance(surface, page) >= 24,
             qPrintable(QStringLiteral("%1 %2").arg(surface.name(), page.name())));
    // An outline runs along the edge, lighter than both.
    const QColor outline = Theme::instance().colors().outlineVariant;
    bool found = false;
    // Walks inwards from the right edge at mid height, for at most 12 columns, and stops at the
    // first one close to the outline colour. The outline therefore need not sit in the outermost
    // column, and smoothing may alter it slightly.
    for (int x = m.right(); x > m.right() - 12 && !found; --x) {
        found = distance(shot.pixelColor(x, m.center().y()), outline) < 40;
    }
    QVERIFY(found);
}

void TstKitLook::tonalAndElevatedButtonsDiffer_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TstKitLook::tonalAndElevatedButtonsDiffer()
{
    QFETCH(bool, dark);
    Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
    auto *tonal = new Button(QStringLiteral("Publish"), Button::Kind::tonal, _window.get());
    auto *elevated = new Button(QStringLiteral("Publish"), Button::Kind::elevated, _window.get());
    // Fixed geometry makes the sample points below valid. (32, 40) and (32, 100) are 12 px in from
    // each button's left edge at mid height, left of the centred text, and (400, 400) is bare
    // page.
    tonal->setGeometry(20, 20, 120, 40);
    elevated->setGeometry(20, 80, 120, 40);
    tonal->show();
    elevated->show();
    QCoreApplication::processEvents();
    const QImage shot = _window->grab().toImage();
    const QColor page = shot.pixelColor(400, 400);
    const QColor tonalFill = shot.pixelColor(32, 40);
    const QColor elevatedFill = shot.pixelColor(32, 100);
    // The two kinds must differ clearly from each other, while the elevated one only has to stand
    // off the page, hence the lower limit of 18 below.
    QVERIFY2(distance(tonalFill, elevatedFill) >= 40,
             qPrintable(tonalFill.name() + QLatin1Char(' ') + elevatedFill.name()));
    QVERIFY2(distance(elevatedFill, page) >= 18,
             qPrintable(elevatedFill.name() + QLatin1Char(' ') + page.name()));
    // The crop holds both buttons, which end at x = 140 and y = 120.
    QVERIFY(shot.copy(0, 0, 200, 140)
                .save(shotPath(
                    QStringLiteral("kit_tonal_elevated_%1.png").arg(dark ? "dark" : "light"))));
}

void TstKitLook::noTooltipOverAnOpenOverlay()
{
    auto *under =
        new IconButton(QStringLiteral("help_outline"), IconButton::Kind::standard, _window.get());
    under->setToolTip(QStringLiteral("Help"));
    under->move(300, 20);
    under->show();
    auto *content = new QWidget;
    content->setFixedSize(300, 200);
    // This button belongs to the dialog's content, whereas the one above is on the page that the
    // dialog covers. That difference decides which tooltip may show.
    auto *inside = new IconButton(QStringLiteral("close"), IconButton::Kind::standard, content);
    inside->setToolTip(QStringLiteral("Close"));
    OverlayEntry *entry = OverlayHost::of(_window.get())->showDialog(content);
    // The request is made directly, so it is the tooltip code that has to refuse it and not the
    // scrim keeping the mouse away.
    Tooltip::showText(under, under->toolTip());
    QVERIFY(!Tooltip::current());
    Tooltip::showText(inside, inside->toolTip());
    QVERIFY(Tooltip::current());
    entry->close();
    // The same request that was refused before must work again once the overlay is closed.
    Tooltip::showText(under, under->toolTip());
    QVERIFY(Tooltip::current());
    // The tooltip is put away so that it does not stay up after the test.
    Tooltip::hideText();
}

void TstKitLook::render_data()
{
    QTest::addColumn<QString>("scene");
    QTest::addColumn<bool>("dark");
    // Three scenes in two themes give six rows and six pictures.
    for (const char *scene : {"long_menu", "tall_dialog", "fields"}) {
        for (bool dark : {false, true}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(scene, dark ? "dark" : "light")))
                << QString::fromLatin1(scene) << dark;
        }
    }
}

// Renders what these fixes change, to look at: kit_look_<scene>_<light|dark>.png.
void TstKitLook::render()
{
    QFETCH(QString, scene);
    QFETCH(bool, dark);
    Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
    _window->resize(800, 560);
    // The heading and the button are common to all scenes. They give the overlays some page
    // content to lie over.
    auto *layout = new QVBoxLayout(_window.get());
    layout->setContentsMargins(24, 24, 24, 24);
    auto *heading =
        new TextLabel(QStringLiteral("Page content behind the overlay"), TextRole::headlineSmall);
    layout->addWidget(heading);
    auto *anchor = new Button(QStringLiteral("Actions"), Button::Kind::outlined);
    // Left alignment keeps the button at its natural width; otherwise the column would stretch it
    // across the window.
    layout->addWidget(anchor, 0, Qt::AlignLeft);
    if (scene == QLatin1String("fields")) {
        auto *password = new TextField(QStringLiteral("Password"));
        password->setObscured(true, true);
        password->setText(QStringLiteral("secret-password"));
        auto *filled = new TextField(QStringLiteral("Origin city"));
        filled->setVariant(TextField::Variant::filled);
        filled->setText(QStringLiteral("Hamburg"));
        auto *prefixed = new TextField(QStringLiteral("Search"));
        prefixed->setVariant(TextField::Variant::filled);
        prefixed->setPrefixIcon(QStringLiteral("search"));
        prefixed->setText(QStringLiteral("Milano"));
        for (TextField *f : {password, filled, prefixed}) {
            f->setMaximumWidth(360);
            layout->addWidget(f);
        }
        auto *card = new Card(Card::Kind::outlined);
        auto *cl = new QVBoxLayout(card);
        cl->setContentsMargins(16, 16, 16, 16);
        cl->addWidget(new TextLabel(QStringLiteral("Reefer from Hamburg"), TextRole::titleMedium));
        cl->addWidget(new TextLabel(QStringLiteral("Hamburg → Milano · 24 t · tail lift, ADR"),
                                    TextRole::bodyMedium, ColorRole::mutedText));
        // The fixed width less the two margins of 16 px leaves 208 px for each text, which puts
        // the longer one under pressure.
        card->setFixedSize(240, 90);
        layout->addWidget(card);
        auto *tonal = new Button(QStringLiteral("Tonal"), Button::Kind::tonal);
        auto *elevated = new Button(QStringLiteral("Elevated"), Button::Kind::elevated);
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(tonal);
        buttons->addWidget(elevated);
        buttons->addStretch(1);
        layout->addLayout(buttons);
        layout->addStretch(1);
        QTRY_VERIFY(TestSupport::animationsSettled(_window.get())); // the labels float
    } else if (scene == QLatin1String("long_menu")) {
        layout->addStretch(1);
        // Lays out the page first, so that the button is in its final place when the menu is
        // positioned against it.
        QCoreApplication::processEvents();
        auto *menu = new PopupMenu;
        // Every fourth item has an icon, from item0 to item28, so the picture shows rows with and
        // without one side by side.
        for (int i = 0; i < 30; ++i) {
            menu->addItem(QStringLiteral("item%1").arg(i), QStringLiteral("Menu item %1").arg(i),
                          i % 4 == 0 ? QStringLiteral("push_pin") : QString());
        }
        menu->popup(anchor);
        // Twelve presses from an unhighlighted menu bring the highlight to item11, so the picture
        // also shows a highlighted row.
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(menu, Qt::Key_Down);
        }
    } else {
        // Reached for tall_dialog, and for any scene name that the branches above do not know.
        layout->addStretch(1);
        auto *card = new DialogCard(QStringLiteral("Terms of carriage"));
        QStringList lines;
        for (int i = 1; i <= 30; ++i) {
            lines << QStringLiteral("%1. The carrier confirms the load as described.").arg(i);
        }
        card->setMessage(lines.join(QLatin1Char('\n')));
        card->addCancelAction(QStringLiteral("Cancel"));
        card->addAction(QStringLiteral("Accept"), Button::Kind::filled, true);
        OverlayHost::of(_window.get())->showDialog(card);
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    // Only the saving is checked. The pictures are not compared with anything, so a change in
    // looks does not fail this test.
    QVERIFY(_window->grab().save(
        shotPath(QStringLiteral("kit_look_%1_%2.png").arg(scene, dark ? "dark" : "light"))));
}

VARNEL_TEST_MAIN(TstKitLook)

} // namespace tst_kit_look

#include "tst_kit_look.moc"
