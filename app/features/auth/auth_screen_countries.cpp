// The sign-in screen's country list: its load with the fallbacks, the default country,
// the dial code put into empty phone fields, the country that follows a typed number and
// the picker.

#include "features/auth/auth_screen.h"

#include "core/state/app_state.h"
#include "features/auth/auth_requests.h"
#include "features/auth/country_picker_panel.h"
#include "ui/overlay_host.h"
#include "ui/text_field.h"

#include <QApplication>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>

// The category itself is defined in auth_screen.cpp; this makes it usable here.
Q_DECLARE_LOGGING_CATEGORY(lcAuth)

QCoro::Task<void> AuthScreen::_loadCountries()
{
    // The screen can be destroyed during the request, so no member is used after the wait until
    // this pointer has been tested.
    QPointer<AuthScreen> self(this);
    const std::optional<QString> region = DialCountries::systemDeviceRegion();
    DialCountries::ServerList loaded;
    bool failed = false;
    try {
        QCoro::Task<DialCountries::ServerList> request =
            AuthRequests::countries(_state.api(), region);
        loaded = co_await std::move(request);
    } catch (const std::exception &e) {
        qCDebug(lcAuth) << "Country list not loaded:" << e.what();
        // Only noted here, so that the test of `self` below covers success and failure alike.
        failed = true;
    }
    if (!self) {
        co_return;
    }
    if (failed) {
        // The built-in list stays; the device region's country among it is preselected.
        std::optional<DialCountry> choice = _selectedCountry;
        // A country that is already selected wins over the device's region.
        if (!choice && region) {
            choice = DialCountries::forIso2(_countries, *region);
        }
        if (choice) {
            _selectCountryAndApply(choice);
        }
        co_return;
    }
    // An empty list counts as no answer: the countries and the selection stay as they are.
    if (loaded.countries.isEmpty()) {
        co_return;
    }
    // The current selection comes first, then the server's default, then the device's region, each
    // looked up in the new list. If the selected country is missing there and the default is
    // present, the default is chosen.
    std::optional<DialCountry> choice;
    if (_selectedCountry) {
        choice = DialCountries::forIso2(loaded.countries, _selectedCountry->iso2);
    }
    if (!choice && loaded.defaultIso2) {
        choice = DialCountries::forIso2(loaded.countries, *loaded.defaultIso2);
    }
    if (!choice && region) {
        choice = DialCountries::forIso2(loaded.countries, *region);
    }
    _countries = loaded.countries;
    _selectCountryAndApply(choice);
    // Runs after the new list is in place, because detection searches `_countries`. A number
    // already typed thus has the last word over the choice above.
    _syncCountryFromPhone(_registerMode ? PhoneField::registration : PhoneField::login);
    _rebuild();
}

// Updates both phone fields and passes the choice as the previous country too, unlike
// `_selectCountry()`, which passes the one it replaces. An empty choice clears the selection.
void AuthScreen::_selectCountryAndApply(const std::optional<DialCountry> &choice)
{
    _selectedCountry = choice;
    _countryName = choice ? choice->name : QString();
    _applyDialCode(PhoneField::login, choice, choice);
    _applyDialCode(PhoneField::registration, choice, choice);
    _rebuild();
}

const QString &AuthScreen::_phoneText(PhoneField field) const
{
    return field == PhoneField::login ? _loginPhone : _registerPhone;
}

void AuthScreen::_applyDialCode(PhoneField field, const std::optional<DialCountry> &next,
                                const std::optional<DialCountry> &previous)
{
    // No value means that the field keeps its text.
    if (const auto text = DialCountries::applyDialCode(_phoneText(field), next, previous)) {
        _setPhoneText(field, *text);
    }
}

void AuthScreen::_setPhoneText(PhoneField field, const QString &text)
{
    // The field's own change signal comes back while this runs: it must not be taken for
    // typing, or writing a dial code would select a country by itself.
    _settingPhoneText = true;
    (field == PhoneField::login ? _loginPhone : _registerPhone) = text;
    TextField *widget = field == PhoneField::login ? _loginPhoneField : _registerPhoneField;
    // There is no field while the QR card shows; the text is then kept in the member alone.
    if (widget) {
        widget->setText(text);
        // Puts the cursor at the end, so typing continues after the dial code.
        widget->lineEdit()->setCursorPosition(int(text.size()));
    }
    _settingPhoneText = false;
}

void AuthScreen::_handlePhoneEdited(PhoneField field, const QString &text)
{
    if (_settingPhoneText) {
        return;
    }
    (field == PhoneField::login ? _loginPhone : _registerPhone) = text;
    _syncCountryFromPhone(field);
}

// A match selects its country, and a country code without a match clears the selection. A number
// without a country code and without a match leaves it alone. The phone text is never changed
// here, so typing is not disturbed.
void AuthScreen::_syncCountryFromPhone(PhoneField field)
{
    if (_settingPhoneText) {
        return;
    }
    const QString &phone = _phoneText(field);
    const std::optional<DialCountry> match =
        DialCountries::detectFromPhone(_countries, phone, _selectedCountry);
    bool changed = false;
    if (match) {
        if (!_selectedCountry || match->iso2 != _selectedCountry->iso2) {
            _selectedCountry = match;
            _countryName = match->name;
            changed = true;
        }
    } else if (DialCountries::phoneHasCountryCode(phone) && _selectedCountry) {
        _selectedCountry.reset();
        _countryName.clear();
        changed = true;
    }
    // Further digits that lead to the same country cause no rebuild.
    if (changed) {
        _rebuild();
    }
}

QCoro::Task<void> AuthScreen::_showCountryPicker(PhoneField field)
{
    if (QWidget *focused = QApplication::focusWidget()) {
        focused->clearFocus();
    }
    QWidget *frame = window();
    auto *panel = new CountryPickerPanel(_countries, _selectedCountry);
    OverlayHost *host = OverlayHost::of(this);
    // A window 560 pixels wide gets the dialog, one of 559 the bottom sheet.
    OverlayEntry *entry = frame->width() >= kPickerDialogMinWidth ? host->showDialog(panel)
                                                                  : host->showBottomSheet(panel);
    QPointer<AuthScreen> self(this);
    QCoro::Task<QVariant> waiting = entry->result();
    const QVariant answer = co_await std::move(waiting);
    // A picker closed without a country changes nothing.
    if (!self || !answer.canConvert<DialCountry>()) {
        co_return;
    }
    _selectCountry(answer.value<DialCountry>(), field);
}

void AuthScreen::_selectCountry(const DialCountry &country, PhoneField field)
{
    // Saved before the selection is overwritten, because the dial code step needs both the old and
    // the new country. Only the field the picker was opened for gets new text.
    const std::optional<DialCountry> previous = _selectedCountry;
    _selectedCountry = country;
    _countryName = country.name;
    _applyDialCode(field, country, previous);
    _rebuild();
}
