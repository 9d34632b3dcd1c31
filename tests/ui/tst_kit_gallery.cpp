// Renders every kit component in the light and the dark theme to PNG files, so the look
// can be checked by eye, and checks that no label is cut. Nothing here compares pixels.

#include "l10n/localization_scope.h"
#include "support/animations.h"
#include "support/test_support.h"
#include "ui/avatar.h"
#include "ui/badge.h"
#include "ui/button.h"
#include "ui/card.h"
#include "ui/checkbox.h"
#include "ui/chip.h"
#include "ui/circular_progress.h"
#include "ui/date_picker_dialog.h"
#include "ui/dialog_card.h"
#include "ui/divider.h"
#include "ui/dropdown_field.h"
#include "ui/fonts.h"
#include "ui/form_dialog.h"
#include "ui/icon.h"
#include "ui/icon_button.h"
#include "ui/kit.h"
#include "ui/linear_progress.h"
#include "ui/list_tile.h"
#include "ui/overlay_host.h"
#include "ui/popup_menu.h"
#include "ui/radio_group.h"
#include "ui/segmented_button.h"
#include "ui/slider.h"
#include "ui/surface.h"
#include "ui/switch.h"
#include "ui/tab_bar.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/time_picker_dialog.h"
#include "ui/tooltip.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QGridLayout>
#include <QLineEdit>
#include <QScopeGuard>

namespace tst_kit_gallery {

namespace {

// Puts the widgets side by side in a new parentless container. Adding them to the layout reparents
// them to the container, so the caller only has to place the result somewhere that owns it. The
// list is read once, from left to right, and an empty list gives a container holding only the
// stretch.
QWidget *row(std::initializer_list<QWidget *> widgets, int spacing = 12)
{
    auto *w = new QWidget;
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    for (QWidget *child : widgets) {
        l->addWidget(child);
    }
    // The trailing stretch takes the spare width, so the children stay at their preferred size on
    // the left instead of being pulled across the window. That is why sliders and linear bars
    // below set a minimum width of their own.
    l->addStretch(1);
    return w;
}

QWidget *heading(const QString &text)
{
    auto *label = new TextLabel(text, TextRole::titleMedium, ColorRole::onSurface);
    return label;
}

// Nothing ends the busy state again, so the button still has it when the picture is taken.
Button *busyButton(Button::Kind kind)
{
    auto *b = new Button(QStringLiteral("Saving"), kind);
    b->setBusy(true);
    return b;
}

Button *disabledButton(Button::Kind kind)
{
    auto *b = new Button(QStringLiteral("Disabled"), kind);
    b->setEnabled(false);
    return b;
}

Button *iconButton(const QString &text, Button::Kind kind, const QString &icon)
{
    auto *b = new Button(text, kind);
    b->setIcon(icon);
    return b;
}

} // namespace

// Each data row is one picture. screenshots() sets theme and language, then takes one of two ways:
// the four page sections build a widget that _shoot() puts in a window, while the other names go
// to _overlay(), which builds its own page and opens something above it. Since the class with
// Q_OBJECT lives in a .cpp file, the moc output has to be included at the end of this file or the
// meta object would be missing at link time.
class TstKitGallery : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this once before the first data row. If the check fails here, the test
    // functions are not run at all, so no pictures are made with missing icon glyphs.
    void initTestCase()
    {
        Kit::initialise();
        QVERIFY(Fonts::iconsAvailable());
    }
    void screenshots_data();
    void screenshots();

private:
    // These four builders return a new widget without a parent. The window in _shoot() becomes its
    // owner, so a builder's result must be handed on and not kept.
    QWidget *_buttons();
    QWidget *_inputs();
    QWidget *_selection();
    QWidget *_display();
    void _shoot(QWidget *content, const QString &name, bool dark, QSize size);
    void _overlay(const QString &name, bool dark);

    // Set by screenshots() before either picture helper runs, since both append it to the file
    // name. It is empty for English and, for example, "_de" for German, which keeps the translated
    // pictures from overwriting the English ones.
    QString _suffix; // the language of a row that is not in English
};

// Gives 28 rows: 12 sections in two themes make 24, and the two pickers in two further languages
// add 4. A row can be run alone by its tag, such as "buttons dark" or "date_picker light de".
void TstKitGallery::screenshots_data()
{
    // The values streamed into each row must keep this order and these types, and screenshots()
    // fetches them by the same names. A mismatch shows up only when the test runs, not when it
    // compiles.
    QTest::addColumn<QString>("section");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("language");
    // A section added here also needs a branch in screenshots() or _overlay(). A name that neither
    // knows ends in the last else of _overlay() and yields the full-height sheet under the new
    // name.
    for (const char *section :
         {"buttons", "inputs", "selection", "display", "dialog", "form_dialog", "date_picker",
          "time_picker", "menus", "dropdown", "bottom_sheet", "full_sheet"}) {
        for (bool dark : {false, true}) {
            // The null QString at the end of the row stands for English: screenshots() turns an
            // empty language into "en" and leaves the file name without a suffix.
            QTest::newRow(qPrintable(
                QStringLiteral("%1 %2").arg(QLatin1String(section), dark ? "dark" : "light")))
                << QString::fromLatin1(section) << dark << QString();
        }
    }
    // The kit's own texts, month and weekday names in the other two languages.
    for (const char *section : {"date_picker", "time_picker"}) {
        // Light theme only, because the colours are already covered by the English rows and these
        // are about text.
        for (const char *language : {"de", "sq"}) {
            QTest::newRow(qPrintable(
                QStringLiteral("%1 light %2").arg(QLatin1String(section), QLatin1String(language))))
                << QString::fromLatin1(section) << false << QString::fromLatin1(language);
        }
    }
}

void TstKitGallery::screenshots()
{
    QFETCH(QString, section);
    QFETCH(bool, dark);
    QFETCH(QString, language);
    // Theme and localization are shared by the whole process, so both are set before any widget is
    // built and the constructors already see the right values. The brightness is not put back
    // afterwards; each row sets its own.
    Theme::instance().setBrightness(dark ? Brightness::dark : Brightness::light, false);
    LocalizationScope::instance().setLanguage(language.isEmpty() ? QStringLiteral("en") : language);
    // Puts English back on every way out, including the early return for overlays. The guard must
    // have a name: an unnamed temporary would be destroyed at the end of its statement and reset
    // the language before the picture is built.
    const auto english =
        qScopeGuard([] { LocalizationScope::instance().setLanguage(QStringLiteral("en")); });
    _suffix = language.isEmpty() ? QString() : QLatin1Char('_') + language;
    QWidget *content = nullptr;
    QSize size(900, 700);
    if (section == QLatin1String("buttons")) {
        content = _buttons();
    } else if (section == QLatin1String("inputs")) {
        content = _inputs();
        // The input page is taller than the others: seven rows of fields, one of them with
        // multi-line editors, get 820 pixels instead of 700.
        size = QSize(900, 820);
    } else if (section == QLatin1String("selection")) {
        content = _selection();
    } else if (section == QLatin1String("display")) {
        content = _display();
    } else {
        // Whatever is not a page section is treated as an overlay, which needs a live window to
        // open in and so cannot be returned as a content widget.
        _overlay(section, dark);
        return;
    }
    _shoot(content, section, dark, size);
}

// Takes over content: adding it to the layout makes it a child of the window on the stack, so it
// is deleted when this function returns, also after a failed check. A failed QVERIFY leaves only
// this function, not the caller, which is harmless as long as screenshots() does nothing after the
// call.
void TstKitGallery::_shoot(QWidget *content, const QString &name, bool dark, QSize size)
{
    Surface window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(content);
    // Keeps the content at the top at its own height instead of spreading its rows over the
    // window.
    layout->addStretch(1);
    window.resize(size);
    window.show();
    // Keyboard focus takes effect only in the active window, so this has to come before the
    // focused field is looked up below.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Only _inputs() names a field "focused". On the other pages the search returns null and the
    // step is skipped.
    if (auto *focused = window.findChild<TextField *>(QStringLiteral("focused"))) {
        focused->focusEditor();
    }
    // What showing posted is delivered, then the animations settle (label float, switches).
    QCoreApplication::sendPostedEvents();
    // Polls until the check holds and fails after Qt's default timeout of five seconds. Without
    // the delivery of posted events just before, the first poll could find nothing moving yet and
    // the picture would catch a half-finished state.
    QTRY_VERIFY(TestSupport::animationsSettled(&window));
    // With section "date_picker", the light theme and German this gives
    // kit_date_picker_light_de.png; an English row gives, for example, kit_buttons_dark.png.
    VARNEL_SCREENSHOT(
        window, QStringLiteral("kit_%1_%2%3.png").arg(name, dark ? "dark" : "light", _suffix));
}

// Builds the same page for each overlay, shows it, and only then opens the overlay chosen by name.
// The anchor, the help button and the first dropdown are created up front because the "menus" and
// "dropdown" branches open from them; in the other pictures they are just the background.
void TstKitGallery::_overlay(const QString &name, bool dark)
{
    Surface window;
    window.resize(800, 640);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(
        new TextLabel(QStringLiteral("Page content behind the overlay"), TextRole::headlineSmall));
    auto *anchor = new Button(QStringLiteral("Actions"), Button::Kind::outlined);
    auto *dropdown = new DropdownField(QStringLiteral("Equipment"));
    dropdown->setOptions({{QStringLiteral("reefer"), QStringLiteral("Reefer")},
                          {QStringLiteral("tautliner"), QStringLiteral("Tautliner")},
                          {QStringLiteral("box"), QStringLiteral("Box trailer")}});
    dropdown->setNoValueLabel(QStringLiteral("Any equipment"));
    // The value is the option's id, not its label, so the field has to look up "Tautliner" to show
    // it.
    dropdown->setValue(QStringLiteral("tautliner"));
    dropdown->setMaximumWidth(320);
    auto *unknown = new DropdownField(QStringLiteral("Currency"));
    unknown->setOptions({{QStringLiteral("EUR"), QStringLiteral("Euro")}});
    // CHF is on purpose not among the options, which hold only EUR. The picture shows what the
    // field does with a value it has no label for.
    unknown->setValue(QStringLiteral("CHF"));
    unknown->setMaximumWidth(320);
    // Neither options nor a value: the bare state of a dropdown.
    auto *empty = new DropdownField(QStringLiteral("Sort"));
    empty->setMaximumWidth(320);
    auto *help = new IconButton(QStringLiteral("help_outline"));
    // The tags are part of the test. If the tooltip read its text as rich text, they would vanish
    // and the first word would turn bold.
    help->setToolTip(QStringLiteral("<b>Tooltips</b> are plain text"));
    layout->addWidget(row({anchor, help}));
    layout->addWidget(dropdown);
    layout->addWidget(unknown);
    layout->addWidget(empty);
    layout->addStretch(1);
    window.show();
    QApplication::setActiveWindow(&window);
    // The window must be on screen before anything is opened over it, as popups and sheets are
    // placed relative to a window that has its real size and position.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Used by the dialog and sheet branches. The menu, the tooltip and the dropdown list are
    // opened by their own classes instead.
    OverlayHost *host = OverlayHost::of(&window);

    if (name == QLatin1String("dialog")) {
        auto *card = new DialogCard(QStringLiteral("Delete chat?"));
        card->setIcon(QStringLiteral("delete"));
        card->setMessage(QStringLiteral("The chat and its messages are removed for you. The other "
                                        "company keeps its copy."));
        card->addCancelAction(QStringLiteral("Cancel"));
        card->addAction(QStringLiteral("Delete"), Button::Kind::filled, true)->setDestructive(true);
        host->showDialog(card);
        // Shown together with the dialog so that one picture has both and their stacking can be
        // judged. The long duration leaves the snack bar up while the animations settle.
        host->showSnackBar(QStringLiteral("Chat archived"), QStringLiteral("Undo"), {}, 60000);
    } else if (name == QLatin1String("form_dialog")) {
        // A refused request: the form keeps what was typed and says why under the fields.
        auto *form = new FormDialog(QStringLiteral("Rename team"));
        auto *field = new TextField(QStringLiteral("Team name"));
        field->setText(QStringLiteral("Night dispatch"));
        form->setBody(field);
        form->addCancelAction(QStringLiteral("Cancel"));
        form->addSubmitAction(QStringLiteral("Save"), Button::Kind::filled, true, {});
        // The refused state is set up by hand: nothing is submitted, and the error is in place
        // before the dialog opens.
        form->showError(QStringLiteral("A team of this name already exists."));
        host->showDialog(form, true, 448);
    } else if (name == QLatin1String("date_picker")) {
        // A fixed day instead of the current date keeps the picker's arguments the same on every
        // run. They come out as 15 May 2024, 14 June 2024 and 14 August 2025.
        const QDate today(2024, 6, 14);
        auto *picker = new DatePickerDialog(today.addDays(-30), today, today.addMonths(14));
        host->showDialog(picker);
    } else if (name == QLatin1String("time_picker")) {
        auto *picker = new TimePickerDialog(QTime(14, 35));
        // 14:35 lies inside the range of 8:00 to 20:30, so the picker opens on a permitted time
        // while hours outside the range are there to be looked at.
        picker->setRange(QTime(8, 0), QTime(20, 30));
        host->showDialog(picker);
    } else if (name == QLatin1String("menus")) {
        auto *menu = new PopupMenu;
        menu->addItem(QStringLiteral("pin"), QStringLiteral("Pin chat"),
                      QStringLiteral("push_pin"));
        menu->addItem(QStringLiteral("mute"), QStringLiteral("Mute notifications"),
                      QStringLiteral("notifications_off"));
        menu->addDivider();
        menu->addItem(QStringLiteral("report"), QStringLiteral("Report"), QStringLiteral("flag"),
                      false);
        // The destructive flag is a field of the item, so this entry is built by hand. The list is
        // read back, extended and handed over whole, so that the entries added above stay in it.
        PopupMenu::Item del;
        del.id = QStringLiteral("delete");
        del.label = QStringLiteral("Delete chat");
        del.icon = QStringLiteral("delete");
        del.destructive = true;
        QList<PopupMenu::Item> items = menu->items();
        items << del;
        menu->setItems(items);
        menu->setMinimumMenuWidth(200);
        menu->popup(anchor);
        // Opened directly, since no mouse hovers over the button here. The text is read back from
        // the button, so it is the string set above.
        Tooltip::showText(help, help->toolTip());
    } else if (name == QLatin1String("dropdown")) {
        dropdown->openMenu();
    } else if (name == QLatin1String("bottom_sheet")) {
        auto *sheet = new QWidget;
        auto *sl = new QVBoxLayout(sheet);
        sl->setContentsMargins(0, 0, 0, 16);
        sl->addWidget(new ListTile(QStringLiteral("Post a load"),
                                   QStringLiteral("Freight that needs a truck")));
        sl->addWidget(new ListTile(QStringLiteral("Post a vehicle"),
                                   QStringLiteral("A free truck looking for freight")));
        // The casts rely on the layout holding nothing but the two tiles, in the order they were
        // added. A widget put before them, or a spacer or nested layout in between, would shift
        // the indexes and make the cast wrong.
        static_cast<ListTile *>(sl->itemAt(0)->widget())
            ->setLeadingIcon(QStringLiteral("inventory_2"));
        static_cast<ListTile *>(sl->itemAt(1)->widget())
            ->setLeadingIcon(QStringLiteral("local_shipping"));
        host->showBottomSheet(sheet);
    } else {
        auto *sheet = new QWidget;
        auto *sl = new QVBoxLayout(sheet);
        sl->setContentsMargins(16, 12, 16, 16);
        auto *close = new IconButton(QStringLiteral("close"));
        auto *title = new TextLabel(QStringLiteral("Company team"), TextRole::titleLarge);
        title->setAlignment(Qt::AlignCenter);
        auto *header = new QHBoxLayout;
        header->addWidget(close);
        // The stretch factor gives the title all the width the two buttons leave, and its centre
        // alignment then works within that space.
        header->addWidget(title, 1);
        header->addWidget(new Button(QStringLiteral("Invite"), Button::Kind::tonal));
        sl->addLayout(header);
        auto *field = new TextField(QStringLiteral("Phone number"));
        sl->addWidget(field);
        // Pushes the header and the field to the top of the sheet.
        sl->addStretch(1);
        host->showFullHeightSheet(sheet, 640);
    }
    QCoreApplication::sendPostedEvents();
    QTRY_VERIFY(TestSupport::animationsSettled(&window));
    VARNEL_SCREENSHOT(
        window, QStringLiteral("kit_%1_%2%3.png").arg(name, dark ? "dark" : "light", _suffix));
}

// Shows kinds against states: a line per button kind and, below, a group per icon button kind, so
// that a difference between kinds stands out when looking down or along the lines. The widgets are
// connected to nothing; they only hold the state to be drawn.
QWidget *TstKitGallery::_buttons()
{
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->setSpacing(14);
    using K = Button::Kind;
    l->addWidget(heading(QStringLiteral("Buttons")));
    // Five kinds with four states each, 20 buttons: plain, with an icon, disabled and busy.
    for (K kind : {K::filled, K::tonal, K::outlined, K::text, K::elevated}) {
        l->addWidget(row({new Button(QStringLiteral("Publish"), kind),
                          iconButton(QStringLiteral("Add load"), kind, QStringLiteral("add")),
                          disabledButton(kind), busyButton(kind)}));
    }
    auto *destructive = new Button(QStringLiteral("Delete"), K::filled);
    destructive->setDestructive(true);
    destructive->setIcon(QStringLiteral("delete"));
    auto *dense = new Button(QStringLiteral("Dense"), K::tonal);
    dense->setDense(true);
    l->addWidget(row({destructive, dense}));

    l->addWidget(heading(QStringLiteral("Icon buttons")));
    using IK = IconButton::Kind;
    QList<QWidget *> icons;
    // Laid out by hand instead of with row(), because the four kinds share one line and need a
    // wider gap after each group of four.
    auto *iconsRow = new QWidget;
    auto *il = new QHBoxLayout(iconsRow);
    il->setContentsMargins(0, 0, 0, 0);
    for (IK kind : {IK::standard, IK::filled, IK::tonal, IK::outlined}) {
        auto *normal = new IconButton(QStringLiteral("favorite_border"), kind);
        auto *toggled = new IconButton(QStringLiteral("favorite_border"), kind);
        // Only the selected button gets a second icon. The unselected one keeps the outline heart,
        // so the pair shows both sides of a toggle.
        toggled->setSelectedIcon(QStringLiteral("favorite"));
        toggled->setCheckable(true);
        toggled->setSelected(true);
        auto *unselected = new IconButton(QStringLiteral("favorite_border"), kind);
        unselected->setCheckable(true);
        auto *disabled = new IconButton(QStringLiteral("settings"), kind);
        disabled->setEnabled(false);
        // The drawing order differs from the order of creation: unselected comes before selected,
        // so each group reads normal, off, on, disabled.
        for (QWidget *b : {static_cast<QWidget *>(normal), static_cast<QWidget *>(unselected),
                           static_cast<QWidget *>(toggled), static_cast<QWidget *>(disabled)}) {
            il->addWidget(b);
        }
        il->addSpacing(16);
    }
    il->addStretch(1);
    l->addWidget(iconsRow);
    auto *small = new IconButton(QStringLiteral("search"), IK::tonal);
    small->setButtonSize(IconButton::Size::small);
    auto *large = new IconButton(QStringLiteral("search"), IK::filled);
    large->setButtonSize(IconButton::Size::large);
    auto *busy = new IconButton(QStringLiteral("refresh"), IK::tonal);
    busy->setBusy(true);
    // The second button has no size set, which puts the default between small and large for
    // comparison.
    l->addWidget(row({small, new IconButton(QStringLiteral("search"), IK::tonal), large, busy}));

    l->addWidget(heading(QStringLiteral("Segmented button")));
    auto *seg = new SegmentedButton;
    seg->setSegments(
        {{QStringLiteral("loads"), QStringLiteral("Loads"), QStringLiteral("inventory_2")},
         {QStringLiteral("vehicles"), QStringLiteral("Vehicles"),
          QStringLiteral("local_shipping")}});
    seg->setValue(QStringLiteral("loads"));
    auto *seg3 = new SegmentedButton;
    // Two segments are selected below, which calls for multi-select, so the mode is switched on
    // before the selection is made.
    seg3->setMultiSelect(true);
    seg3->setSegments({{QStringLiteral("d"), QStringLiteral("Day"), {}},
                       {QStringLiteral("w"), QStringLiteral("Week"), {}},
                       {QStringLiteral("m"), QStringLiteral("Month"), {}, false}});
    // The selection names segments by id: "d" and "w" mark Day and Week and leave Month out.
    seg3->setSelection({QStringLiteral("d"), QStringLiteral("w")});
    l->addWidget(row({seg, seg3}));

    l->addWidget(heading(QStringLiteral("Chips")));
    auto *assist = new Chip(QStringLiteral("Call"), Chip::Kind::assist);
    assist->setIcon(QStringLiteral("call"));
    auto *filterOn = new Chip(QStringLiteral("Unread"), Chip::Kind::filter);
    filterOn->setSelected(true);
    auto *filterOff = new Chip(QStringLiteral("Favourites"), Chip::Kind::filter);
    auto *choiceOn = new Chip(QStringLiteral("All"), Chip::Kind::choice);
    choiceOn->setSelected(true);
    auto *choiceOff = new Chip(QStringLiteral("Ads"), Chip::Kind::choice);
    auto *input = new Chip(QStringLiteral("Berlin"), Chip::Kind::input);
    auto *disabledChip = new Chip(QStringLiteral("Archived"), Chip::Kind::filter);
    disabledChip->setEnabled(false);
    l->addWidget(row({assist, filterOn, filterOff, choiceOn, choiceOff, input, disabledChip}, 8));
    return w;
}

// Fills a grid of two columns with one text field state per cell. Error and helper texts are set
// directly, and no validation runs, so each field shows exactly the state given to it here.
QWidget *TstKitGallery::_inputs()
{
    auto *w = new QWidget;
    auto *grid = new QGridLayout(w);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(16);
    int r = 0;
    // Puts a pair into the next grid row. The counter is captured by reference and moves on with
    // each call, so the order of the calls is the order on screen: the first pair lands in row 0
    // and the password pair, added fourth, in row 3.
    auto add = [&](QWidget *a, QWidget *b) {
        grid->addWidget(a, r, 0);
        grid->addWidget(b, r, 1);
        ++r;
    };
    auto *empty = new TextField(QStringLiteral("Origin city"));
    auto *filled = new TextField(QStringLiteral("Company name"));
    filled->setText(QStringLiteral("Varnel Logistics GmbH"));
    add(empty, filled);

    auto *focused = new TextField(QStringLiteral("Search"));
    // _shoot() finds the field by this object name and gives it the focus once the window is
    // active. Renaming it here alone would silently give a picture without a focused field.
    focused->setObjectName(QStringLiteral("focused"));
    focused->setHint(QStringLiteral("Search city, company, reference"));
    focused->setPrefixIcon(QStringLiteral("search"));
    auto *weight = new TextField(QStringLiteral("Weight"));
    weight->setText(QStringLiteral("24000"));
    weight->setSuffixText(QStringLiteral("kg"));
    weight->setHelperText(QStringLiteral("Gross weight of the load"));
    add(focused, weight);

    auto *phone = new TextField(QStringLiteral("Phone number"));
    // The country code is a prefix and not part of the text, so the field's value is only the
    // number after it.
    phone->setPrefixText(QStringLiteral("+49"));
    phone->setText(QStringLiteral("1512 3456789"));
    auto *error = new TextField(QStringLiteral("Rate"));
    error->setText(QStringLiteral("12,x"));
    error->setErrorText(QStringLiteral("Enter a number"));
    error->setSuffixIcon(QStringLiteral("euro"));
    add(phone, error);

    auto *password = new TextField(QStringLiteral("Password"));
    password->setObscured(true, true);
    password->setText(QStringLiteral("secret-password"));
    auto *limited = new TextField(QStringLiteral("Subject"));
    // The text below has 24 characters, well under the limit of 40, so nothing of it is dropped.
    limited->setMaxLength(40);
    limited->setText(QStringLiteral("Reefer needed for Friday"));
    add(password, limited);

    auto *multi = new TextField(QStringLiteral("Message"));
    // Three lines of text lie between the bounds 1 and 4, so this field can grow to fit them.
    multi->setMultiLine(1, 4);
    multi->setText(QStringLiteral("First line\nSecond line\nThird line"));
    auto *multiLong = new TextField(QStringLiteral("Notes"));
    // Six lines against an upper bound of 3: the counterpart to the field beside it, with more
    // text than the editor may grow to show.
    multiLong->setMultiLine(2, 3);
    multiLong->setText(QStringLiteral("1\n2\n3\n4\n5\n6"));
    add(multi, multiLong);

    auto *filledVariant = new TextField(QStringLiteral("Filled variant"));
    filledVariant->setVariant(TextField::Variant::filled);
    filledVariant->setText(QStringLiteral("Hamburg"));
    auto *filledEmpty = new TextField(QStringLiteral("Filled, empty"));
    filledEmpty->setVariant(TextField::Variant::filled);
    // An error on a field without text, so the label's resting place and the error colour appear
    // together in the filled variant.
    filledEmpty->setErrorText(QStringLiteral("Required"));
    add(filledVariant, filledEmpty);

    auto *disabled = new TextField(QStringLiteral("Disabled"));
    disabled->setText(QStringLiteral("Read only value"));
    disabled->setEnabled(false);
    auto *noLabel = new TextField;
    noLabel->setHint(QStringLiteral("Hint without a label"));
    add(disabled, noLabel);
    return w;
}

// Collects the controls that hold a choice or a position. As in _buttons(), the states are set by
// code and no input is simulated; _shoot() waits for the resulting animations before it takes the
// picture.
QWidget *TstKitGallery::_selection()
{
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->setSpacing(14);
    l->addWidget(heading(QStringLiteral("Switch, checkbox, radio")));
    auto *on = new Switch;
    on->setChecked(true);
    auto *off = new Switch;
    auto *icons = new Switch;
    icons->setThumbIcons(true);
    icons->setChecked(true);
    auto *disabledOn = new Switch;
    disabledOn->setChecked(true);
    disabledOn->setEnabled(false);
    auto *disabledOff = new Switch;
    disabledOff->setEnabled(false);
    l->addWidget(row({on, off, icons, disabledOn, disabledOff}));
    auto *checked = new Checkbox(QStringLiteral("Stay logged in on this device"));
    checked->setChecked(true);
    auto *unchecked = new Checkbox(QStringLiteral("Urgent only"));
    auto *errorBox = new Checkbox(QStringLiteral("Accept terms"));
    errorBox->setError(true);
    auto *disabledBox = new Checkbox(QStringLiteral("Disabled"));
    disabledBox->setChecked(true);
    disabledBox->setEnabled(false);
    l->addWidget(row({checked, unchecked, errorBox, disabledBox}));
    auto *radio = new RadioGroup;
    radio->setOptions({{QStringLiteral("system"), QStringLiteral("Automatic")},
                       {QStringLiteral("light"), QStringLiteral("Light")},
                       {QStringLiteral("dark"), QStringLiteral("Dark")},
                       {QStringLiteral("off"), QStringLiteral("Unavailable"), false}});
    // Selects by id, so "light" marks the option labelled Light. It is unrelated to the theme the
    // page is drawn in.
    radio->setValue(QStringLiteral("light"));
    auto *radioRow = new RadioGroup;
    radioRow->setOrientation(Qt::Horizontal);
    radioRow->setOptions({{QStringLiteral("a"), QStringLiteral("Everyone")},
                          {QStringLiteral("b"), QStringLiteral("Contacts")},
                          {QStringLiteral("c"), QStringLiteral("Nobody")}});
    radioRow->setValue(QStringLiteral("c"));
    l->addWidget(row({radio, radioRow}));
    l->addWidget(heading(QStringLiteral("Slider")));
    auto *slider = new Slider;
    // The range does not start at zero, so the thumb position has to be worked out from the
    // minimum: (100 - 90) / 35 puts it at about 29 percent of the track.
    slider->setRange(90, 125);
    slider->setValue(100);
    slider->setMinimumWidth(300);
    auto *stepped = new Slider;
    stepped->setRange(0, 10);
    // Ten divisions over a range of 10 make steps of 1, so the value 7 falls exactly on a step, at
    // 70 percent of the track.
    stepped->setDivisions(10);
    stepped->setValue(7);
    stepped->setMinimumWidth(300);
    l->addWidget(row({slider, stepped}));
    l->addWidget(heading(QStringLiteral("Progress")));
    // This spinner and linearBusy below get no value, so they show the state a progress widget has
    // before its first one. The other two are given fractions: 0.65 is 65 percent.
    auto *spinner = new CircularProgress(28, 2.4);
    auto *determinate = new CircularProgress(40, 4);
    determinate->setValue(0.65);
    determinate->setTrackVisible(true);
    auto *linear = new LinearProgress;
    linear->setValue(0.4);
    linear->setMinimumWidth(240);
    auto *linearBusy = new LinearProgress;
    linearBusy->setMinimumWidth(240);
    l->addWidget(row({spinner, determinate, linear, linearBusy}, 24));
    l->addWidget(heading(QStringLiteral("Tabs")));
    auto *tabs = new TabBar;
    tabs->setTabs({{QStringLiteral("Overview"), {}},
                   {QStringLiteral("Statistics"), {}},
                   {QStringLiteral("Users"), {}},
                   {QStringLiteral("Companies"), {}}});
    // Indexes count from zero, so this selects Statistics. The tabs are set first because the
    // index refers to them.
    tabs->setCurrentIndex(1);
    l->addWidget(tabs);
    auto *iconTabs = new TabBar;
    iconTabs->setTabs({{QStringLiteral("Loads"), QStringLiteral("inventory_2")},
                       {QStringLiteral("Vehicles"), QStringLiteral("local_shipping")},
                       {QStringLiteral("Chats"), QStringLiteral("chat")}});
    l->addWidget(iconTabs);
    auto *scrollTabs = new TabBar;
    scrollTabs->setScrollable(true);
    QList<TabBar::Tab> many;
    for (const char *t : {"Overview", "Statistics", "Notification deliveries", "System health",
                          "Users", "Companies", "Verification documents", "Reports", "Payments",
                          "Plans", "Advertisements", "Support", "Feedback", "Audit log"}) {
        many.append({QString::fromLatin1(t), {}});
    }
    scrollTabs->setTabs(many);
    // Index 11 of the 14 tabs is Support. It lies near the end of a bar too long for the window,
    // so the picture shows whether the current tab is brought into view.
    scrollTabs->setCurrentIndex(11);
    l->addWidget(scrollTabs);
    return w;
}

QWidget *TstKitGallery::_display()
{
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->setSpacing(14);
    l->addWidget(heading(QStringLiteral("Badges and avatars")));
    auto *inbox = new IconButton(QStringLiteral("notifications"));
    // The counts differ in width: three digits here, one on the chat button and two on the
    // standalone badge, which sits just below a hundred.
    Badge::attach(inbox)->setCount(120);
    auto *chats = new IconButton(QStringLiteral("chat"));
    Badge::attach(chats)->setCount(7);
    auto *dot = new IconButton(QStringLiteral("mail"));
    Badge::attach(dot)->setDot(true);
    auto *initials = new Avatar(20);
    initials->setInitials(QStringLiteral("VL"));
    // Given as alpha, red, green, blue in hex: an opaque colour of 15, 95, 76. Background and
    // foreground are fixed here, so this avatar should look the same in both themes.
    initials->setBackground(QColor(0xFF0F5F4C));
    initials->setForeground(Qt::white);
    auto *themed = new Avatar(28);
    // No colours are set, so this avatar shows its defaults. The capitals with dots reach higher
    // than plain ones and reveal initials that sit too high or are clipped.
    themed->setInitials(QStringLiteral("ÄÖ"));
    auto *iconAvatar = new Avatar(20);
    iconAvatar->setIcon(QStringLiteral("person"));
    // The picture is 80 by 60, not square, so the avatar has to crop or scale it. A plain fill is
    // enough to see whether any edge stays uncovered.
    QPixmap picture(80, 60);
    picture.fill(QColor(0xFFC67521));
    auto *pictureAvatar = new Avatar(24);
    pictureAvatar->setImage(picture);
    auto *standalone = new Badge;
    standalone->setCount(99);
    l->addWidget(
        row({inbox, chats, dot, standalone, initials, themed, iconAvatar, pictureAvatar}, 16));

    l->addWidget(heading(QStringLiteral("List tiles and dividers")));
    auto *list = new Card;
    auto *ll = new QVBoxLayout(list);
    ll->setContentsMargins(0, 4, 0, 4);
    // Without spacing the dividers touch the tiles, as lines between rows should; the small margin
    // above and below only keeps the tiles off the card's edge.
    ll->setSpacing(0);
    auto *t1 =
        new ListTile(QStringLiteral("Notifications"), QStringLiteral("Alerts outside the app"));
    t1->setLeadingIcon(QStringLiteral("notifications"));
    t1->setTrailing(new Switch);
    auto *t2 = new ListTile(
        QStringLiteral("A very long company name that must be cut with an ellipsis at the end"),
        QStringLiteral("Selected tile with a subtitle that is also far too long to fit here"));
    auto *av = new Avatar(20);
    av->setInitials(QStringLiteral("TK"));
    t2->setLeading(av);
    t2->setProperty("varnelElidesOnPurpose", true); // not a cut label for the screenshot check
    t2->setSelected(true);
    auto *t3 = new ListTile(QStringLiteral("Log out"));
    t3->setLeadingIcon(QStringLiteral("logout"));
    t3->setTrailing(new Icon(QStringLiteral("chevron_right")));
    ll->addWidget(t1);
    ll->addWidget(new Divider);
    ll->addWidget(t2);
    auto *indented = new Divider;
    indented->setIndent(72);
    ll->addWidget(indented);
    ll->addWidget(t3);
    // The limit holds the card narrower than the window and so makes the long texts of the
    // selected tile run out of room.
    list->setMaximumWidth(520);
    l->addWidget(list);

    l->addWidget(heading(QStringLiteral("Cards")));
    // Builds a card with a title and a muted line. The tags in the body text are deliberate: they
    // must appear as typed, which shows that the label does not read markup.
    auto makeCard = [](Card::Kind kind, const QString &title) {
        auto *card = new Card(kind);
        auto *cl = new QVBoxLayout(card);
        cl->setContentsMargins(16, 16, 16, 16);
        cl->addWidget(new TextLabel(title, TextRole::titleMedium));
        auto *body = new TextLabel(QStringLiteral("Milano · <b>not bold</b>"), TextRole::bodyMedium,
                                   ColorRole::mutedText);
        cl->addWidget(body);
        // One fixed size lets the three kinds be compared directly. Together they take 3 * 260 + 2
        // * 16 = 812 pixels, which fits into the 852 left between the window's side margins.
        card->setFixedSize(260, 96);
        return card;
    };
    // Created ahead of the row because it still has to be made clickable; the other two need no
    // further setup.
    auto *clickable = makeCard(Card::Kind::elevated, QStringLiteral("Elevated"));
    clickable->setClickable(true);
    l->addWidget(row({makeCard(Card::Kind::outlined, QStringLiteral("Outlined")),
                      makeCard(Card::Kind::filled, QStringLiteral("Filled")), clickable},
                     16));

    l->addWidget(heading(QStringLiteral("Type scale")));
    for (TextRole role : {TextRole::headlineSmall, TextRole::titleLarge, TextRole::bodyLarge,
                          TextRole::labelSmall}) {
        // The emoji are usually not in a text font, so this line shows font fallback in four text
        // roles. The flag is made of two code points and breaks into letters if they are not
        // joined.
        l->addWidget(new TextLabel(QStringLiteral("Varnel freight exchange 🚚 🇩🇪"), role));
    }
    return w;
}

VARNEL_TEST_MAIN(TstKitGallery)

} // namespace tst_kit_gallery

#include "tst_kit_gallery.moc"
