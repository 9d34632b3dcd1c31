/*
 * Fills, checks and sends the form of a freight load. The values live in _form: handlers write
 * picked cities, dates, equipment and the urgent mark into it at once, while typed texts stay in
 * the widgets until readTexts copies them over. The LoadForm functions work out drafts, request
 * bodies and ids from _form alone, so readTexts has to run before draftPayload or requestBody for
 * the texts to be current. In the other direction applyDraft and clearForm replace _form, and
 * writeFields is what makes the widgets show it. Whether _load is set decides between editing and
 * creating.
 */
#include "features/posts/post_load_dialog.h"

#include "core/state/app_state.h"
#include "features/posts/city_autocomplete.h"
#include "features/posts/post_date_field.h"
#include "l10n/localization_scope.h"
#include "ui/checkbox.h"
#include "ui/date_picker_dialog.h"
#include "ui/dropdown_field.h"
#include "ui/flow_layout.h"
#include "ui/text_field.h"
#include "ui/time_picker_dialog.h"

#include <QLineEdit>
#include <QPointer>

namespace {

// The field is made without a parent; it gets one when _buildFields adds it to the flow layout of
// the content widget.
TextField *formField(const QString &label, const QString &name, int width)
{
    auto *field = new TextField(label);
    field->setObjectName(name);
    field->setFixedWidth(width);
    return field;
}

// The hint only suggests a keyboard to the input method and does not stop other characters from
// being typed, so checkForm still has to test the text.
void numeric(TextField *field)
{
    field->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
}

} // namespace

// The base class is initialised first and reads load for the title and the edit flag; only then is
// load moved into _load. The body therefore asks _load, not the parameter.
PostLoadDialog::PostLoadDialog(AppState &state, std::optional<FreightLoad> load,
                               std::function<void()> onOpenBilling, QWidget *parent)
    : PostFormDialog(
          load ? AppLocalizations::current().editLoad() : AppLocalizations::current().postLoad(),
          state, load.has_value(), QStringLiteral("load"), std::move(onOpenBilling), parent),
      _load(std::move(load))
{
    setObjectName(QStringLiteral("postLoadDialog"));
    _buildFields();
    addFormActions(_load ? AppLocalizations::current().saveChanges()
                         : AppLocalizations::current().publishLoad());
    // A new load keeps the default _form here; a draft can replace it later through applyDraft.
    if (_load) {
        _form = LoadForm::fromLoad(*_load);
    }
    // This comes after _buildFields because writeFields dereferences the field pointers, which are
    // null until then. It also cannot move to the base constructor, where the overrides of this
    // class are not yet reachable.
    writeForm();
}

PostLoadDialog::~PostLoadDialog() = default;

// The two city fields take the same clock as the dialog. They are dereferenced without a test, so
// the dialog must be fully constructed before this is called.
void PostLoadDialog::setClock(KitClock *clock)
{
    PostFormDialog::setClock(clock);
    _originCity->setClock(clock);
    _destinationCity->setClock(clock);
}

// The width is fixed at 720 + 48 = 768, and the height is asked for that width because the fields
// wrap into rows, whose number depends on it.
QSize PostLoadDialog::sizeHint() const
{
    // The content's width plus the card's padding.
    const int w = kContentWidth + 48;
    return {w, heightForWidth(w)};
}

// Creates the widgets, lays them out, then connects them. Text fields only report that something
// changed, since readTexts fetches their text later; the other handlers must store their value in
// _form themselves before calling userChanged, or the saved draft would miss it.
void PostLoadDialog::_buildFields()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("postLoadFields"));
    auto *flow = new FlowLayout(content, 10, 10);
    flow->setContentsMargins(0, 4, 0, 4);

    _reference = formField(l10n.reference(), QStringLiteral("reference"), kFieldWidth);
    _originCity = new CityAutocomplete(state(), l10n.originCity());
    _originCity->setObjectName(QStringLiteral("originCity"));
    _originCountry = formField(l10n.originCountry(), QStringLiteral("originCountry"), kFieldWidth);
    // The country comes from the city picked in the list, so it is shown but cannot be typed.
    _originCountry->setReadOnly(true);
    _destinationCity = new CityAutocomplete(state(), l10n.destinationCity());
    _destinationCity->setObjectName(QStringLiteral("destinationCity"));
    _destinationCountry =
        formField(l10n.destinationCountry(), QStringLiteral("destinationCountry"), kFieldWidth);
    _destinationCountry->setReadOnly(true);
    _pickup =
        new PostDateField(l10n.pickupDateAndTime() + QStringLiteral(" *"), l10n.pickDateAndTime());
    _pickup->setObjectName(QStringLiteral("pickup"));
    _delivery = new PostDateField(l10n.deliveryDateAndTime(), l10n.pickDateAndTime());
    _delivery->setObjectName(QStringLiteral("delivery"));
    // Of the three moments only the delivery can be cleared, matching checkForm, which demands the
    // pickup and the expiry (the labels with a star) but not the delivery.
    _delivery->setClearable(l10n.clear());
    _expiry = new PostDateField(l10n.postExpires() + QStringLiteral(" *"), l10n.pickDateAndTime());
    _expiry->setObjectName(QStringLiteral("expiry"));
    for (PostDateField *field : {_pickup, _delivery, _expiry}) {
        field->setFixedWidth(kFieldWidth);
    }
    _equipment = new DropdownField(l10n.equipment());
    _equipment->setObjectName(QStringLiteral("equipment"));
    _equipment->setFixedWidth(kFieldWidth);
    _weight = formField(l10n.weightKg(), QStringLiteral("weight"), kFieldWidth);
    _loadingMeters = formField(l10n.loadingMeters(), QStringLiteral("loadingMeters"), kFieldWidth);
    _rate = formField(l10n.rate(), QStringLiteral("rate"), kFieldWidth);
    for (TextField *field : {_weight, _loadingMeters, _rate}) {
        numeric(field);
    }
    _notes = formField(l10n.notes(), QStringLiteral("notes"), kFieldWidth);
    _urgent = new Checkbox(l10n.markUrgent());
    _urgent->setObjectName(QStringLiteral("urgent"));
    _urgent->setFixedWidth(kFieldWidth);

    // The order of this list is the order on screen. Its element type is spelled out because
    // braces around different pointer types deduce no common type. At 290 a field, two fit side by
    // side in 720, while three would need 870 even without gaps.
    for (QWidget *w : std::initializer_list<QWidget *>{
             _reference, _originCity, _originCountry, _destinationCity, _destinationCountry,
             _pickup, _delivery, _expiry, _equipment, _weight, _loadingMeters, _rate, _notes,
             _urgent}) {
        flow->addWidget(w);
        // The boxes of a row line up when a message under one of them takes two lines.
        if (w != _urgent) {
            flow->setAlignment(w, Qt::AlignTop);
        }
    }
    setBody(content);

    // Every change of the user to a value the draft holds schedules its save.
    for (TextField *field : {_reference, _weight, _loadingMeters, _rate, _notes}) {
        // An error is taken away at the first edit; the number is judged again only when checkForm
        // runs.
        connect(field, &TextField::textEdited, this, [this, field] {
            if (field->hasError()) {
                PostForms::setFieldError(field, {});
            }
            userChanged();
        });
    }
    connect(_originCity, &CityAutocomplete::cityTextEdited, this, [this] {
        // A city must be picked from the list again once its text changed.
        _form.originChoice.reset();
        // The choice and the flag have to go together: with the flag left true, the id of the
        // edited load's old city would still stand in for the newly typed name.
        _form.editedOriginIdStands = false;
        userChanged();
    });
    connect(_destinationCity, &CityAutocomplete::cityTextEdited, this, [this] {
        _form.destinationChoice.reset();
        _form.editedDestinationIdStands = false;
        userChanged();
    });
    // The name and country go into _form along with the choice, so the three agree at once without
    // waiting for readTexts. The country field is set here because nothing else updates it on a
    // pick.
    connect(_originCity, &CityAutocomplete::citySelected, this, [this](const LocationOption &city) {
        _form.originChoice = city;
        _form.originCity = city.name;
        _form.originCountry = city.countryName;
        _originCountry->setText(city.countryName);
        userChanged();
    });
    connect(_destinationCity, &CityAutocomplete::citySelected, this,
            [this](const LocationOption &city) {
                _form.destinationChoice = city;
                _form.destinationCity = city.name;
                _form.destinationCountry = city.countryName;
                _destinationCountry->setText(city.countryName);
                userChanged();
            });
    // The returned task is dropped on purpose of fire and forget: a QCoro task starts at once and
    // runs on without its handle. The pointer into _form stays good as long as the dialog lives,
    // since _form is assigned to in place and never moved.
    connect(_pickup, &PostDateField::pickRequested, this,
            [this] { _pickDateTime(&_form.pickup, _pickup); });
    connect(_delivery, &PostDateField::pickRequested, this,
            [this] { _pickDateTime(&_form.delivery, _delivery); });
    connect(_expiry, &PostDateField::pickRequested, this,
            [this] { _pickDateTime(&_form.expiry, _expiry); });
    // An empty PostDateTime has a null date and a null time, so isSet() is false again.
    connect(_delivery, &PostDateField::clearRequested, this, [this] {
        _form.delivery = {};
        _delivery->setLabelText({});
        userChanged();
    });
    bindEquipmentField(_equipment);
    connect(_urgent, &Checkbox::toggled, this, [this](bool checked) {
        _form.urgent = checked;
        userChanged();
    });
}

// Changes only the form; the dropdown is redrawn by writeEquipment.
void PostLoadDialog::setEquipment(std::optional<EquipmentOption> equipment)
{
    _form.equipment = std::move(equipment);
}

// Goes through the same lookup as checkForm, so the equipment of the edited load counts while the
// form has no choice of its own.
std::optional<qint64> PostLoadDialog::shownEquipmentId() const
{
    return LoadForm::equipmentTypeId(_form, _edited());
}

// Copies the whole form to the widgets, the reverse of readTexts but wider: it also covers dates,
// equipment and the urgent mark, which readTexts leaves out because their handlers keep _form
// current.
void PostLoadDialog::writeFields()
{
    _reference->setText(_form.reference);
    _originCity->setText(_form.originCity);
    _originCountry->setText(_form.originCountry);
    _destinationCity->setText(_form.destinationCity);
    _destinationCountry->setText(_form.destinationCountry);
    _pickup->setLabelText(PostForms::dateTimeLabel(_form.pickup));
    _delivery->setLabelText(PostForms::dateTimeLabel(_form.delivery));
    _expiry->setLabelText(PostForms::dateTimeLabel(_form.expiry));
    writeEquipment();
    _weight->setText(_form.weight);
    _loadingMeters->setText(_form.loadingMeters);
    _rate->setText(_form.rate);
    _notes->setText(_form.notes);
    _urgent->setChecked(_form.urgent);
    // Restored texts show from their start.
    for (TextField *field : {_reference, _originCity->textField(), _destinationCity->textField(),
                             _weight, _loadingMeters, _rate, _notes}) {
        field->lineEdit()->setCursorPosition(0);
    }
}

// Overwrites the texts in _form with what the widgets show. After _form has been replaced,
// writeFields must come first, or the old texts would be read back over the new values.
void PostLoadDialog::readTexts()
{
    _form.reference = _reference->text();
    _form.originCity = _originCity->text();
    _form.originCountry = _originCountry->text();
    _form.destinationCity = _destinationCity->text();
    _form.destinationCountry = _destinationCountry->text();
    _form.weight = _weight->text();
    _form.loadingMeters = _loadingMeters->text();
    _form.rate = _rate->text();
    _form.notes = _notes->text();
}

// Replaces every value, including those the draft lacks. The equipment is matched against the
// types the state holds at this moment.
void PostLoadDialog::applyDraft(const Json::Object &draft)
{
    _form = LoadForm::fromDraft(draft, state().equipmentTypes());
}

Json::Object PostLoadDialog::draftPayload() const
{
    return LoadForm::draftPayload(_form);
}

// A fresh value also sets both id flags back to true. The widgets keep their old content until
// writeFields runs.
void PostLoadDialog::clearForm()
{
    _form = LoadFormValues();
}

Json::Object PostLoadDialog::requestBody() const
{
    return LoadForm::requestBody(_form, _edited());
}

// Not a coroutine itself: it picks the call and hands on the task of the state, with body moved
// into the call.
QCoro::Task<void> PostLoadDialog::sendForm(Json::Object body)
{
    if (_load) {
        return state().updateLoad(_load->id, std::move(body));
    }
    return state().createLoad(std::move(body));
}

// Asks for the day and then the time, and stores them together. With nothing set yet, the pickers
// open on today and 08:00.
QCoro::Task<void> PostLoadDialog::_pickDateTime(PostDateTime *value, PostDateField *field)
{
    // The dialog may be destroyed while a picker is open. The guard is tested after each wait,
    // before this, value or field is touched again.
    QPointer<PostLoadDialog> self(this);
    const QDate today = QDate::currentDate();
    // The range runs from 1 January of last year to 1 January five years ahead: on 5 March 2027 it
    // is 1 January 2026 to 1 January 2032.
    const QDate first(today.year() - 1, 1, 1);
    const QDate last(today.year() + 5, 1, 1);
    const QDate initialDate = value->date.isValid() ? value->date : today;
    DatePickerTexts dateTexts;
    dateTexts.cancel = AppLocalizations::current().cancel();
    // The picker keeps an initial day outside the range within it.
    QCoro::Task<std::optional<QDate>> pickDate =
        DatePickerDialog::pick(this, initialDate, first, last, dateTexts);
    const std::optional<QDate> date = co_await std::move(pickDate);
    if (!self || !date) {
        co_return;
    }
    const QTime initialTime = value->time.isValid() ? value->time : QTime(8, 0);
    TimePickerTexts timeTexts;
    timeTexts.cancel = AppLocalizations::current().cancel();
    QCoro::Task<std::optional<QTime>> pickTime =
        TimePickerDialog::pick(this, initialTime, QTime(), QTime(), timeTexts);
    const std::optional<QTime> time = co_await std::move(pickTime);
    // Cancelling the time also discards the day just picked, so a value never ends up with a new
    // date and an old time. What is stored is rebuilt from hour and minute, which leaves the
    // seconds at 0.
    if (!self || !time) {
        co_return;
    }
    *value = {*date, QTime(time->hour(), time->minute())};
    field->setLabelText(PostForms::dateTimeLabel(*value));
    userChanged();
}

// Choices are checked first and only the first one missing is reported, in the dialog's error.
// Numbers are looked at once all choices are there, and then every bad one is marked at its own
// field.
bool PostLoadDialog::checkForm()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    const FreightLoad *edited = _edited();
    QString check;
    if (!_form.pickup.isSet()) {
        check = l10n.choosePickupDateAndTime();
    } else if (!_form.expiry.isSet()) {
        check = l10n.chooseWhenLoadExpires();
    } else if (!LoadForm::originCityId(_form, edited) ||
               !LoadForm::destinationCityId(_form, edited)) {
        // A typed name alone does not pass, because editing the text drops both the choice and the
        // edited load's id; the user has to pick from the list.
        check = l10n.selectOriginAndDestinationFromList();
    } else if (!LoadForm::equipmentTypeId(_form, edited)) {
        check = l10n.selectEquipmentType();
    }
    if (!check.isEmpty()) {
        showError(check);
        return false;
    }
    // A number that does not read is refused at its field rather than sent as 0 or null.
    bool badNumber = false;
    for (TextField *field : {_weight, _loadingMeters, _rate}) {
        // An empty field passes, as does 12.5; 12,5 is marked, since the comma is not read as a
        // decimal separator. The text comes straight from the widget, not from _form.
        if (PostForms::isBadNumber(field->text())) {
            PostForms::setFieldError(field, l10n.enterNumberWithPoint());
            badNumber = true;
        }
    }
    return !badNumber;
}

// This is a plain function, so the dialog is built during the call and not when the task is
// awaited. The dialog works on state by reference, so state must outlive it.
QCoro::Task<void> showPostLoadDialog(QWidget *context, AppState &state,
                                     std::optional<FreightLoad> load,
                                     std::function<void()> onOpenBilling)
{
    auto *dialog = new PostLoadDialog(state, std::move(load), std::move(onOpenBilling));
    return showPostFormDialog(context, dialog, PostLoadDialog::kContentWidth);
}

#include "moc_post_load_dialog.cpp"
