/*
 * Runs the form that offers a vehicle, new or edited. Picks go from their handlers straight into
 * _form, while the two city texts and the capacity are copied there by readTexts, which must run
 * before a draft or request body is built. The VehicleForm functions turn _form into those objects
 * and supply the edited post's ids where nothing was chosen. applyDraft and clearForm replace
 * _form, and writeFields brings the widgets in line with it.
 */
#include "features/posts/post_vehicle_dialog.h"

#include "core/state/app_state.h"
#include "features/posts/city_autocomplete.h"
#include "features/posts/post_date_field.h"
#include "l10n/localization_scope.h"
#include "ui/date_picker_dialog.h"
#include "ui/dropdown_field.h"
#include "ui/flow_layout.h"
#include "ui/text_field.h"

#include <QLineEdit>
#include <QPointer>

PostVehicleDialog::PostVehicleDialog(AppState &state, std::optional<VehiclePost> vehicle,
                                     std::function<void()> onOpenBilling, QWidget *parent)
    : PostFormDialog(vehicle ? AppLocalizations::current().editVehicle()
                             : AppLocalizations::current().postVehicle(),
                     state, vehicle.has_value(), QStringLiteral("vehicle"),
                     std::move(onOpenBilling), parent),
      _vehicle(std::move(vehicle))
{
    setObjectName(QStringLiteral("postVehicleDialog"));
    _buildFields();
    addFormActions(_vehicle ? AppLocalizations::current().saveChanges()
                            : AppLocalizations::current().publishVehicle());
    if (_vehicle) {
        // The draft passed is empty, so values missing from the post stay unset instead of being
        // filled from a draft. The equipment is looked up among the types the state holds now.
        _form = VehicleForm::restore(&*_vehicle, Json::Object(), state.equipmentTypes());
    }
    // The fields must already exist, because writeFields dereferences them.
    writeForm();
}

PostVehicleDialog::~PostVehicleDialog() = default;

// The city fields exist only after _buildFields, so this needs a constructed dialog.
void PostVehicleDialog::setClock(KitClock *clock)
{
    PostFormDialog::setClock(clock);
    _currentCity->setClock(clock);
    _destination->setClock(clock);
}

// The content's 720 plus 48 of padding gives 768; the height follows from how the fields wrap at
// that width.
QSize PostVehicleDialog::sizeHint() const
{
    const int w = kContentWidth + 48;
    return {w, heightForWidth(w)};
}

// Builds, lays out and connects the six fields. A handler that receives a picked value stores it
// in _form before userChanged, so that the draft saved afterwards contains it.
void PostVehicleDialog::_buildFields()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("postVehicleFields"));
    auto *flow = new FlowLayout(content, 10, 10);
    flow->setContentsMargins(0, 4, 0, 4);

    _truckType = new DropdownField(l10n.truckType());
    _truckType->setObjectName(QStringLiteral("truckType"));
    _truckType->setFixedWidth(kFieldWidth);
    _currentCity = new CityAutocomplete(state(), l10n.currentCity());
    _currentCity->setObjectName(QStringLiteral("currentCity"));
    _destination = new CityAutocomplete(state(), l10n.destinationPreference());
    _destination->setObjectName(QStringLiteral("destinationPreference"));
    _capacity = new TextField(l10n.capacityKg());
    _capacity->setObjectName(QStringLiteral("capacity"));
    _capacity->setFixedWidth(kFieldWidth);
    _capacity->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    _availableDate = new PostDateField(l10n.availableDate(), l10n.chooseDate());
    _availableDate->setObjectName(QStringLiteral("availableDate"));
    _availableDate->setFixedWidth(kFieldWidth);
    _expiry = new PostDateField(l10n.postExpires(), l10n.chooseDate());
    _expiry->setObjectName(QStringLiteral("expiry"));
    _expiry->setFixedWidth(kFieldWidth);
    for (QWidget *w : std::initializer_list<QWidget *>{_truckType, _currentCity, _destination,
                                                       _capacity, _availableDate, _expiry}) {
        flow->addWidget(w);
        // The boxes of a row line up when a message under one of them takes two lines.
        flow->setAlignment(w, Qt::AlignTop);
    }
    setBody(content);

    connect(_capacity, &TextField::textEdited, this, [this] {
        if (_capacity->hasError()) {
            PostForms::setFieldError(_capacity, {});
        }
        userChanged();
    });
    connect(_currentCity, &CityAutocomplete::cityTextEdited, this, [this] {
        // A city must be picked from the list again once its text changed.
        _form.currentChoice.reset();
        // Without this the edited post's old city id would go on standing in for the text typed
        // over it.
        _form.editedCurrentIdStands = false;
        userChanged();
    });
    connect(_destination, &CityAutocomplete::cityTextEdited, this, [this] {
        _form.destinationChoice.reset();
        _form.editedDestinationIdStands = false;
        userChanged();
    });
    // The name is stored with the choice, so _form holds a matching pair even before readTexts
    // runs.
    connect(_currentCity, &CityAutocomplete::citySelected, this,
            [this](const LocationOption &city) {
                _form.currentChoice = city;
                _form.currentCity = city.name;
                userChanged();
            });
    connect(_destination, &CityAutocomplete::citySelected, this,
            [this](const LocationOption &city) {
                _form.destinationChoice = city;
                _form.destinationPreference = city.name;
                userChanged();
            });
    // The picker runs on after its task is dropped, as QCoro tasks start at once. It writes
    // through a pointer into _form, which lives as long as the dialog.
    connect(_availableDate, &PostDateField::pickRequested, this,
            [this] { _pickVehicleDate(&_form.availableDate, _availableDate); });
    connect(_expiry, &PostDateField::pickRequested, this,
            [this] { _pickVehicleDate(&_form.expiryDate, _expiry); });
    bindEquipmentField(_truckType);
}

void PostVehicleDialog::setEquipment(std::optional<EquipmentOption> equipment)
{
    _form.equipment = std::move(equipment);
}

// Falls back to the edited post's equipment while the form has none, by the same lookup checkForm
// uses.
std::optional<qint64> PostVehicleDialog::shownEquipmentId() const
{
    return VehicleForm::equipmentTypeId(_form, _edited());
}

// Shows the whole of _form; an unset date is passed through dateLabel like any other.
void PostVehicleDialog::writeFields()
{
    writeEquipment();
    _currentCity->setText(_form.currentCity);
    _destination->setText(_form.destinationPreference);
    _capacity->setText(_form.capacity);
    _availableDate->setLabelText(PostForms::dateLabel(_form.availableDate));
    _expiry->setLabelText(PostForms::dateLabel(_form.expiryDate));
}

// Dates and equipment are not read here, since their handlers have already put them in _form.
void PostVehicleDialog::readTexts()
{
    _form.currentCity = _currentCity->text();
    _form.destinationPreference = _destination->text();
    _form.capacity = _capacity->text();
}

// With no post passed, the values come from the draft alone; whatever the form held before is
// dropped.
void PostVehicleDialog::applyDraft(const Json::Object &draft)
{
    _form = VehicleForm::restore(nullptr, draft, state().equipmentTypes());
}

Json::Object PostVehicleDialog::draftPayload() const
{
    return VehicleForm::draftPayload(_form);
}

// Also sets both id flags back to true. The widgets change only when writeFields runs.
void PostVehicleDialog::clearForm()
{
    _form = VehicleFormValues();
}

Json::Object PostVehicleDialog::requestBody() const
{
    return VehicleForm::requestBody(_form, _edited());
}

// Stores one picked day and shows it. A cancelled picker leaves both the value and its label as
// they were.
QCoro::Task<void> PostVehicleDialog::_pickVehicleDate(QDate *value, PostDateField *field)
{
    // Tells after the wait whether the dialog still exists; value and field belong to it and must
    // not be touched if it is gone.
    QPointer<PostVehicleDialog> self(this);
    const QDate today = QDate::currentDate();
    // Days are offered from today to 1 January five years ahead: on 5 March 2027 up to 1 January
    // 2032. Unlike the load form, no past day can be picked.
    const QDate last(today.year() + 5, 1, 1);
    DatePickerTexts dateTexts;
    dateTexts.cancel = AppLocalizations::current().cancel();
    // An older post's day before today opens on today, the first day offered.
    QCoro::Task<std::optional<QDate>> pick =
        DatePickerDialog::pick(this, value->isValid() ? *value : today, today, last, dateTexts);
    const std::optional<QDate> date = co_await std::move(pick);
    if (!self || !date) {
        co_return;
    }
    *value = *date;
    field->setLabelText(PostForms::dateLabel(*date));
    userChanged();
}

// Returns the state's own task without waiting here. An edited post is updated under its id,
// otherwise a new one is created.
QCoro::Task<void> PostVehicleDialog::sendForm(Json::Object body)
{
    if (_vehicle) {
        return state().updateVehicle(_vehicle->id, std::move(body));
    }
    return state().createVehicle(std::move(body));
}

// Stops at the first problem, so one message shows at a time. The destination is not checked, as
// it is only a preference and may be left open.
bool PostVehicleDialog::checkForm()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    const VehiclePost *edited = _edited();
    if (!VehicleForm::equipmentTypeId(_form, edited)) {
        showError(l10n.selectTruckType());
        return false;
    }
    // Typing over the city drops its id, so a name that was not picked from the list is refused
    // here.
    if (!VehicleForm::currentCityId(_form, edited)) {
        showError(l10n.selectCurrentCityFromList());
        return false;
    }
    // Both dates must be set; their order is not compared.
    if (!_form.availableDate.isValid() || !_form.expiryDate.isValid()) {
        showError(l10n.chooseAvailabilityAndExpiryDates());
        return false;
    }
    // Blank text passes, so the capacity may be left out. The error goes to the field itself, and
    // the next edit clears it.
    if (PostForms::isBadNumber(_capacity->text())) {
        PostForms::setFieldError(_capacity, l10n.enterNumberWithPoint());
        return false;
    }
    return true;
}

// The dialog is created during the call, before the task is awaited, and uses state by reference,
// so state has to outlive it.
QCoro::Task<void> showPostVehicleDialog(QWidget *context, AppState &state,
                                        std::optional<VehiclePost> vehicle,
                                        std::function<void()> onOpenBilling)
{
    auto *dialog = new PostVehicleDialog(state, std::move(vehicle), std::move(onOpenBilling));
    return showPostFormDialog(context, dialog, PostVehicleDialog::kContentWidth);
}

#include "moc_post_vehicle_dialog.cpp"
