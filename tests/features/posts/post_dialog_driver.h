/*
 * Every helper acts on real widgets and then spins the event loop until the expected state appears
 * or 5000 ms run out. Those that can fail report it as false or null, so the calling test decides
 * what a failure means. Pickers and menus are looked up as descendants of the window passed in,
 * which must therefore be the one that hosts them.
 */
#pragma once

// Drives the post dialogs through their widgets for the tests: typing, choosing a city from
// the lookup, picking dates and times in the kit's pickers, choosing from a drop-down.

#include "features/posts/city_autocomplete.h"
#include "features/posts/post_date_field.h"
#include "ui/date_picker_dialog.h"
#include "ui/dropdown_field.h"
#include "ui/icon_button.h"
#include "ui/kit_clock.h"
#include "ui/overlay_host.h"
#include "ui/popup_menu.h"
#include "ui/snack_bar.h"
#include "ui/text_field.h"
#include "ui/time_picker_dialog.h"

#include <QLineEdit>
#include <QTest>

namespace PostDialogDriver {

inline void type(TextField *field, const QString &text)
{
    field->focusEditor();
    QTest::keyClicks(field->lineEdit(), text);
}

// Types the text, lets the lookup run and chooses the suggestion with that name.
inline bool chooseCity(CityAutocomplete *field, ManualKitClock &clock, const QString &text,
                       const QString &name)
{
    // Selecting first makes the typed text replace an earlier city instead of adding to it.
    field->textField()->lineEdit()->selectAll();
    type(field->textField(), text);
    // The lookup waits on the debounce, so the field has to run on this same manual clock.
    clock.advance(AutocompleteField::kDebounceMs);
    int index = -1;
    QTRY_LOOP_IMPL_PUBLIC(
        [&] {
            const QList<AutocompleteSuggestion> found = field->suggestions();
            for (int i = 0; i < found.size(); ++i) {
                if (found.at(i).title == name) {
                    // Without a break, the last of several suggestions with the same title is
                    // chosen.
                    index = i;
                }
            }
            return index >= 0 && !field->isLoading();
        }(),
        5000);
    if (index < 0) {
        return false;
    }
    field->choose(index);
    return true;
}

template <class Picker> Picker *openPicker(QWidget *window)
{
    Picker *picker = nullptr;
    QTRY_LOOP_IMPL_PUBLIC((picker = window->findChild<Picker *>()) != nullptr, 5000);
    return picker;
}

inline bool pickDate(QWidget *window, PostDateField *field, const QDate &date)
{
    field->pickButton()->click();
    auto *picker = openPicker<DatePickerDialog>(window);
    if (!picker || !picker->setSelectedDate(date)) {
        return false;
    }
    picker->accept();
    // The closed picker has to be gone before the next search of the window could find it again.
    QTRY_LOOP_IMPL_PUBLIC(!window->findChild<DatePickerDialog *>(), 5000);
    return true;
}

inline bool pickDateTime(QWidget *window, PostDateField *field, const QDate &date,
                         const QTime &time)
{
    if (!pickDate(window, field, date)) {
        return false;
    }
    // Accepting the date is what brings up the time picker, so the date always comes first.
    auto *picker = openPicker<TimePickerDialog>(window);
    if (!picker) {
        return false;
    }
    picker->setSelectedTime(time);
    picker->accept();
    QTRY_LOOP_IMPL_PUBLIC(!window->findChild<TimePickerDialog *>(), 5000);
    return true;
}

inline bool chooseOption(QWidget *window, DropdownField *field, const QString &value)
{
    field->openMenu();
    PopupMenu *menu = nullptr;
    QTRY_LOOP_IMPL_PUBLIC((menu = window->findChild<PopupMenu *>()) != nullptr, 5000);
    return menu && menu->trigger(value);
}

inline QString snackText(QWidget *window)
{
    SnackBar *snack = OverlayHost::of(window)->currentSnackBar();
    // The empty string for no snack bar lets a test poll this until the text appears.
    return snack ? snack->text() : QString();
}

} // namespace PostDialogDriver
