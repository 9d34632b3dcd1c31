#include "features/posts/post_vehicle_dialog.h"

#include "core/app_state.h"
#include "core/errors.h"
#include "features/posts/city_autocomplete.h"
#include "features/posts/post_date_field.h"
#include "features/posts/posting_denied_dialog.h"
#include "l10n/localization_scope.h"
#include "ui/date_picker_dialog.h"
#include "ui/dropdown_field.h"
#include "ui/flow_layout.h"
#include "ui/overlay_host.h"
#include "ui/text_field.h"

#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcPostVehicle, "varnel.posts.vehicle")

namespace {

const AppLocalizations &texts()
{
    return LocalizationScope::instance().localizations();
}

QCoro::Task<void> logFailure(QCoro::Task<void> task, QString what)
{
    try {
        co_await std::move(task);
    } catch (...) {
        qCDebug(lcPostVehicle).noquote() << what << errorText(std::current_exception());
    }
}

} // namespace

PostVehicleDialog::PostVehicleDialog(AppState &state, std::optional<VehiclePost> vehicle,
                                     std::function<void()> onOpenBilling, QWidget *parent)
    : DialogCard(vehicle ? texts().editVehicle() : texts().postVehicle(), parent), _state(state),
      _vehicle(std::move(vehicle)), _onOpenBilling(std::move(onOpenBilling))
{
    setObjectName(QStringLiteral("postVehicleDialog"));
    _buildFields();
    Button *cancel = addCancelAction(texts().cancel());
    cancel->setObjectName(QStringLiteral("cancel"));
    _publishButton = addButton(_vehicle ? texts().saveChanges() : texts().publishVehicle());
    _publishButton->setObjectName(QStringLiteral("publish"));
    connect(_publishButton, &Button::clicked, this, [this] { _publish(); });
    connect(&_state, &AppState::changed, this, &PostVehicleDialog::_syncEquipmentOptions);
    if (_vehicle) {
        _form = VehicleForm::restore(&*_vehicle, Json::Object(), _state.equipmentTypes());
    }
    _writeFields();
}

PostVehicleDialog::~PostVehicleDialog() = default;

void PostVehicleDialog::setClock(KitClock *clock)
{
    _autosaveTimer.setClock(clock);
    _currentCity->setClock(clock);
    _destination->setClock(clock);
}

QSize PostVehicleDialog::sizeHint() const
{
    const int w = kContentWidth + 48;
    return {w, heightForWidth(w)};
}

void PostVehicleDialog::_buildFields()
{
    const AppLocalizations &l10n = texts();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("postVehicleFields"));
    auto *flow = new FlowLayout(content, 10, 10);
    flow->setContentsMargins(0, 4, 0, 4);

    _truckType = new DropdownField(l10n.truckType());
    _truckType->setObjectName(QStringLiteral("truckType"));
    _truckType->setFixedWidth(kFieldWidth);
    _currentCity = new CityAutocomplete(_state, l10n.currentCity());
    _currentCity->setObjectName(QStringLiteral("currentCity"));
    _destination = new CityAutocomplete(_state, l10n.destinationPreference());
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
    }
    setBody(content);
    _syncEquipmentOptions();

    connect(_capacity, &TextField::textEdited, this, [this] {
        if (_capacity->hasError()) {
            PostForms::setFieldError(_capacity, {});
        }
        _userChanged();
    });
    connect(_currentCity, &CityAutocomplete::cityTextEdited, this, [this] {
        // A city must be picked from the list again once its text changed.
        _form.currentChoice.reset();
        _form.editedCurrentIdStands = false;
        _userChanged();
    });
    connect(_destination, &CityAutocomplete::cityTextEdited, this, [this] {
        _form.destinationChoice.reset();
        _form.editedDestinationIdStands = false;
        _userChanged();
    });
    connect(_currentCity, &CityAutocomplete::citySelected, this,
            [this](const LocationOption &city) {
                _form.currentChoice = city;
                _form.currentCity = city.name;
                _userChanged();
            });
    connect(_destination, &CityAutocomplete::citySelected, this,
            [this](const LocationOption &city) {
                _form.destinationChoice = city;
                _form.destinationPreference = city.name;
                _userChanged();
            });
    connect(_availableDate, &PostDateField::pickRequested, this,
            [this] { _pickVehicleDate(&_form.availableDate, _availableDate); });
    connect(_expiry, &PostDateField::pickRequested, this,
            [this] { _pickVehicleDate(&_form.expiryDate, _expiry); });
    connect(_truckType, &DropdownField::valueChanged, this, [this](const QString &value) {
        _form.equipment.reset();
        for (const EquipmentOption &option : _state.equipmentTypes()) {
            if (QString::number(option.id) == value) {
                _form.equipment = option;
                break;
            }
        }
        _userChanged();
    });
}

void PostVehicleDialog::_syncEquipmentOptions()
{
    if (_equipmentRevision == _state.equipmentTypesRevision()) {
        return;
    }
    _equipmentRevision = _state.equipmentTypesRevision();
    QList<DropdownField::Option> options;
    for (const EquipmentOption &option : _state.equipmentTypes()) {
        options.append({QString::number(option.id), option.name, {}});
    }
    _truckType->setOptions(options);
    _writeEquipment();
}

void PostVehicleDialog::_writeEquipment()
{
    const std::optional<qint64> id =
        VehicleForm::equipmentTypeId(_form, _vehicle ? &*_vehicle : nullptr);
    QString shown;
    for (const EquipmentOption &option : _state.equipmentTypes()) {
        if (id && option.id == *id) {
            shown = QString::number(option.id);
        }
    }
    _truckType->setValue(shown);
}

void PostVehicleDialog::_writeFields()
{
    if (!_capacity) {
        return;
    }
    _writing = true;
    _writeEquipment();
    _currentCity->setText(_form.currentCity);
    _destination->setText(_form.destinationPreference);
    _capacity->setText(_form.capacity);
    _availableDate->setLabelText(PostForms::dateLabel(_form.availableDate));
    _expiry->setLabelText(PostForms::dateLabel(_form.expiryDate));
    _writing = false;
}

void PostVehicleDialog::_readTexts()
{
    _form.currentCity = _currentCity->text();
    _form.destinationPreference = _destination->text();
    _form.capacity = _capacity->text();
}

void PostVehicleDialog::_userChanged()
{
    if (_writing) {
        return;
    }
    _readTexts();
    _userEdited = true;
    if (OverlayEntry *entry = OverlayEntry::of(this)) {
        entry->setDismissible(false);
    }
    _scheduleAutosave();
}

QCoro::Task<void> PostVehicleDialog::restore()
{
    if (_vehicle) {
        _restored = true;
        co_return;
    }
    QPointer<PostVehicleDialog> self(this);
    QCoro::Task<std::optional<Json::Object>> request = _state.loadDraft(QStringLiteral("vehicle"));
    std::optional<Json::Object> draft;
    try {
        draft = co_await std::move(request);
    } catch (...) {
        qCDebug(lcPostVehicle).noquote()
            << "Unable to read the vehicle draft:" << errorText(std::current_exception());
    }
    // What the user typed meanwhile is kept over a draft that came late.
    if (!self) {
        co_return;
    }
    _restored = true;
    if (_userEdited || !draft || draft->empty()) {
        co_return;
    }
    _form = VehicleForm::restore(nullptr, *draft, _state.equipmentTypes());
    _writeFields();
    _scheduleAutosave();
}

void PostVehicleDialog::_scheduleAutosave()
{
    if (_vehicle || _autosavePaused) {
        return;
    }
    _autosaveTimer.start(kAutosaveMs, [this] { _saveDraftNow(); });
}

void PostVehicleDialog::_pauseAutosave()
{
    _autosavePaused = true;
    _autosaveTimer.stop();
}

void PostVehicleDialog::_saveDraftNow()
{
    _autosaveTimer.stop();
    _readTexts();
    logFailure(_state.saveDraft(QStringLiteral("vehicle"), VehicleForm::draftPayload(_form)),
               QStringLiteral("Unable to save the vehicle draft:"));
}

void PostVehicleDialog::flushPendingDraft()
{
    if (_autosaveTimer.isActive()) {
        _saveDraftNow();
    }
}

void PostVehicleDialog::_clearDraftFields()
{
    _form = VehicleFormValues();
    _writeFields();
}

void PostVehicleDialog::_error(const QString &message)
{
    OverlayHost::of(this)->showSnackBar(message);
}

QCoro::Task<void> PostVehicleDialog::_pickVehicleDate(QDate *value, PostDateField *field)
{
    QPointer<PostVehicleDialog> self(this);
    const QDate today = QDate::currentDate();
    const QDate last(today.year() + 5, 1, 1);
    DatePickerTexts dateTexts;
    dateTexts.cancel = texts().cancel();
    // An older post's day before today opens on today, the first day offered.
    QCoro::Task<std::optional<QDate>> pick =
        DatePickerDialog::pick(this, value->isValid() ? *value : today, today, last, dateTexts);
    const std::optional<QDate> date = co_await std::move(pick);
    if (!self || !date) {
        co_return;
    }
    *value = *date;
    field->setLabelText(PostForms::dateLabel(*date));
    _userChanged();
}

QCoro::Task<void> PostVehicleDialog::_sendForm(Json::Object body)
{
    if (_vehicle) {
        return _state.updateVehicle(_vehicle->id, std::move(body));
    }
    return _state.createVehicle(std::move(body));
}

QCoro::Task<void> PostVehicleDialog::_publish()
{
    if (!_publishButton->isEnabled()) {
        co_return;
    }
    const AppLocalizations &l10n = texts();
    _readTexts();
    const VehiclePost *edited = _vehicle ? &*_vehicle : nullptr;
    if (!VehicleForm::equipmentTypeId(_form, edited)) {
        _error(l10n.selectTruckType());
        co_return;
    }
    if (!VehicleForm::currentCityId(_form, edited)) {
        _error(l10n.selectCurrentCityFromList());
        co_return;
    }
    if (!_form.availableDate.isValid() || !_form.expiryDate.isValid()) {
        _error(l10n.chooseAvailabilityAndExpiryDates());
        co_return;
    }
    if (PostForms::isBadNumber(_capacity->text())) {
        PostForms::setFieldError(_capacity, l10n.enterNumberWithPoint());
        co_return;
    }

    QPointer<PostVehicleDialog> self(this);
    QPointer<QWidget> window = this->window();
    const Json::Object body = VehicleForm::requestBody(_form, edited);
    const bool creating = !_vehicle;
    if (creating) {
        _pauseAutosave();
    }
    _publishButton->setBusy(true);
    std::exception_ptr failure;
    std::exception_ptr refreshFailure;
    try {
        QCoro::Task<void> request = _sendForm(body);
        co_await std::move(request);
    } catch (const RefreshAfterActionError &error) {
        refreshFailure = error.cause;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    _publishButton->setBusy(false);
    if (!failure) {
        if (creating) {
            _clearDraftFields();
        }
        const QString refreshText = refreshFailure ? errorText(refreshFailure) : QString();
        close();
        if (refreshFailure) {
            qCDebug(lcPostVehicle).noquote()
                << "The refresh after publishing failed:" << refreshText;
            if (window) {
                OverlayHost::of(window)->showSnackBar(refreshText);
            }
        }
        co_return;
    }
    std::optional<QString> refusal;
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &error) {
        refusal = error.message;
    } catch (...) {
        const QString text = errorText(std::current_exception());
        qCDebug(lcPostVehicle).noquote() << "Unable to publish the vehicle:" << text;
        _error(text);
    }
    bool openBilling = false;
    if (refusal) {
        QCoro::Task<bool> denied = PostingDeniedDialog::show(this, *refusal, bool(_onOpenBilling));
        openBilling = co_await std::move(denied);
        if (!self) {
            co_return;
        }
    }
    if (openBilling) {
        const std::function<void()> onOpenBilling = _onOpenBilling;
        close();
        if (onOpenBilling) {
            onOpenBilling();
        }
        co_return;
    }
    _autosavePaused = false;
}

QCoro::Task<void> showPostVehicleDialog(QWidget *context, AppState &state,
                                        std::optional<VehiclePost> vehicle,
                                        std::function<void()> onOpenBilling)
{
    auto *dialog = new PostVehicleDialog(state, std::move(vehicle), std::move(onOpenBilling));
    OverlayEntry *entry =
        OverlayHost::of(context)->showDialog(dialog, true, PostVehicleDialog::kContentWidth + 48);
    QPointer<PostVehicleDialog> watched(dialog);
    QObject::connect(entry, &OverlayEntry::closed, dialog, [watched] {
        if (watched) {
            watched->flushPendingDraft();
        }
    });
    dialog->restore();
    QCoro::Task<QVariant> result = entry->result();
    co_await std::move(result);
}
