#include "features/posts/post_load_dialog.h"

#include "core/app_state.h"
#include "core/errors.h"
#include "features/posts/city_autocomplete.h"
#include "features/posts/post_date_field.h"
#include "features/posts/posting_denied_dialog.h"
#include "l10n/localization_scope.h"
#include "ui/checkbox.h"
#include "ui/date_picker_dialog.h"
#include "ui/dropdown_field.h"
#include "ui/flow_layout.h"
#include "ui/overlay_host.h"
#include "ui/text_field.h"
#include "ui/time_picker_dialog.h"

#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcPostLoad, "varnel.posts.load")

namespace {

const AppLocalizations &texts()
{
    return LocalizationScope::instance().localizations();
}

TextField *formField(const QString &label, const QString &name, int width)
{
    auto *field = new TextField(label);
    field->setObjectName(name);
    field->setFixedWidth(width);
    return field;
}

// Work nobody waits for; its failure goes to the debug log.
QCoro::Task<void> logFailure(QCoro::Task<void> task, QString what)
{
    try {
        co_await std::move(task);
    } catch (...) {
        qCDebug(lcPostLoad).noquote() << what << errorText(std::current_exception());
    }
}

void numeric(TextField *field)
{
    field->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
}

} // namespace

PostLoadDialog::PostLoadDialog(AppState &state, std::optional<FreightLoad> load,
                               std::function<void()> onOpenBilling, QWidget *parent)
    : DialogCard(load ? texts().editLoad() : texts().postLoad(), parent), _state(state),
      _load(std::move(load)), _onOpenBilling(std::move(onOpenBilling))
{
    setObjectName(QStringLiteral("postLoadDialog"));
    _buildFields();
    Button *cancel = addCancelAction(texts().cancel());
    cancel->setObjectName(QStringLiteral("cancel"));
    _publishButton = addButton(_load ? texts().saveChanges() : texts().publishLoad());
    _publishButton->setObjectName(QStringLiteral("publish"));
    connect(_publishButton, &Button::clicked, this, [this] { _publish(); });
    connect(&_state, &AppState::changed, this, &PostLoadDialog::_syncEquipmentOptions);
    if (_load) {
        _form = LoadForm::fromLoad(*_load);
    }
    _writeFields();
}

PostLoadDialog::~PostLoadDialog() = default;

void PostLoadDialog::setClock(KitClock *clock)
{
    _clock = clock;
    _autosaveTimer.setClock(clock);
    _originCity->setClock(clock);
    _destinationCity->setClock(clock);
}

QSize PostLoadDialog::sizeHint() const
{
    // The content's width plus the card's padding.
    const int w = kContentWidth + 48;
    return {w, heightForWidth(w)};
}

void PostLoadDialog::_buildFields()
{
    const AppLocalizations &l10n = texts();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("postLoadFields"));
    auto *flow = new FlowLayout(content, 10, 10);
    flow->setContentsMargins(0, 4, 0, 4);

    _reference = formField(l10n.reference(), QStringLiteral("reference"), kFieldWidth);
    _originCity = new CityAutocomplete(_state, l10n.originCity());
    _originCity->setObjectName(QStringLiteral("originCity"));
    _originCountry = formField(l10n.originCountry(), QStringLiteral("originCountry"), kFieldWidth);
    _originCountry->setReadOnly(true);
    _destinationCity = new CityAutocomplete(_state, l10n.destinationCity());
    _destinationCity->setObjectName(QStringLiteral("destinationCity"));
    _destinationCountry =
        formField(l10n.destinationCountry(), QStringLiteral("destinationCountry"), kFieldWidth);
    _destinationCountry->setReadOnly(true);
    _pickup =
        new PostDateField(l10n.pickupDateAndTime() + QStringLiteral(" *"), l10n.pickDateAndTime());
    _pickup->setObjectName(QStringLiteral("pickup"));
    _delivery = new PostDateField(l10n.deliveryDateAndTime(), l10n.pickDateAndTime());
    _delivery->setObjectName(QStringLiteral("delivery"));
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

    for (QWidget *w : std::initializer_list<QWidget *>{
             _reference, _originCity, _originCountry, _destinationCity, _destinationCountry,
             _pickup, _delivery, _expiry, _equipment, _weight, _loadingMeters, _rate, _notes,
             _urgent}) {
        flow->addWidget(w);
    }
    setBody(content);
    _syncEquipmentOptions();

    // Every change of the user to a value the draft holds schedules its save.
    for (TextField *field : {_reference, _weight, _loadingMeters, _rate, _notes}) {
        connect(field, &TextField::textEdited, this, [this, field] {
            if (field->hasError()) {
                PostForms::setFieldError(field, {});
            }
            _userChanged();
        });
    }
    connect(_originCity, &CityAutocomplete::cityTextEdited, this, [this] {
        // A city must be picked from the list again once its text changed.
        _form.originChoice.reset();
        _form.editedOriginIdStands = false;
        _userChanged();
    });
    connect(_destinationCity, &CityAutocomplete::cityTextEdited, this, [this] {
        _form.destinationChoice.reset();
        _form.editedDestinationIdStands = false;
        _userChanged();
    });
    connect(_originCity, &CityAutocomplete::citySelected, this, [this](const LocationOption &city) {
        _form.originChoice = city;
        _form.originCity = city.name;
        _form.originCountry = city.countryName;
        _originCountry->setText(city.countryName);
        _userChanged();
    });
    connect(_destinationCity, &CityAutocomplete::citySelected, this,
            [this](const LocationOption &city) {
                _form.destinationChoice = city;
                _form.destinationCity = city.name;
                _form.destinationCountry = city.countryName;
                _destinationCountry->setText(city.countryName);
                _userChanged();
            });
    connect(_pickup, &PostDateField::pickRequested, this,
            [this] { _pickDateTime(&_form.pickup, _pickup); });
    connect(_delivery, &PostDateField::pickRequested, this,
            [this] { _pickDateTime(&_form.delivery, _delivery); });
    connect(_expiry, &PostDateField::pickRequested, this,
            [this] { _pickDateTime(&_form.expiry, _expiry); });
    connect(_delivery, &PostDateField::clearRequested, this, [this] {
        _form.delivery = {};
        _delivery->setLabelText({});
        _userChanged();
    });
    connect(_equipment, &DropdownField::valueChanged, this, [this](const QString &value) {
        _form.equipment.reset();
        for (const EquipmentOption &option : _state.equipmentTypes()) {
            if (QString::number(option.id) == value) {
                _form.equipment = option;
                break;
            }
        }
        _userChanged();
    });
    connect(_urgent, &Checkbox::toggled, this, [this](bool checked) {
        _form.urgent = checked;
        _userChanged();
    });
}

void PostLoadDialog::_syncEquipmentOptions()
{
    if (_equipmentRevision == _state.equipmentTypesRevision()) {
        return;
    }
    _equipmentRevision = _state.equipmentTypesRevision();
    QList<DropdownField::Option> options;
    for (const EquipmentOption &option : _state.equipmentTypes()) {
        options.append({QString::number(option.id), option.name, {}});
    }
    _equipment->setOptions(options);
    _writeEquipment();
}

void PostLoadDialog::_writeEquipment()
{
    // Only a type the store lists is shown; the edited load's own id still goes out.
    const std::optional<qint64> equipmentId =
        LoadForm::equipmentTypeId(_form, _load ? &*_load : nullptr);
    QString shown;
    for (const EquipmentOption &option : _state.equipmentTypes()) {
        if (equipmentId && option.id == *equipmentId) {
            shown = QString::number(option.id);
        }
    }
    _equipment->setValue(shown);
}

void PostLoadDialog::_writeFields()
{
    if (!_reference) {
        return;
    }
    _writing = true;
    _reference->setText(_form.reference);
    _originCity->setText(_form.originCity);
    _originCountry->setText(_form.originCountry);
    _destinationCity->setText(_form.destinationCity);
    _destinationCountry->setText(_form.destinationCountry);
    _pickup->setLabelText(PostForms::dateTimeLabel(_form.pickup));
    _delivery->setLabelText(PostForms::dateTimeLabel(_form.delivery));
    _expiry->setLabelText(PostForms::dateTimeLabel(_form.expiry));
    _writeEquipment();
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
    _writing = false;
}

void PostLoadDialog::_readTexts()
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

void PostLoadDialog::_userChanged()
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

QCoro::Task<void> PostLoadDialog::restore()
{
    if (_load) {
        _restored = true;
        co_return;
    }
    QPointer<PostLoadDialog> self(this);
    QCoro::Task<std::optional<Json::Object>> request = _state.loadDraft(QStringLiteral("load"));
    std::optional<Json::Object> draft;
    try {
        draft = co_await std::move(request);
    } catch (...) {
        qCDebug(lcPostLoad).noquote()
            << "Unable to read the load draft:" << errorText(std::current_exception());
    }
    // What the user typed meanwhile is kept over a draft that came late.
    if (!self) {
        co_return;
    }
    _restored = true;
    if (!draft || draft->empty() || _userEdited) {
        co_return;
    }
    _form = LoadForm::fromDraft(*draft, _state.equipmentTypes());
    _writeFields();
    _scheduleAutosave();
}

void PostLoadDialog::_scheduleAutosave()
{
    if (_load || _autosavePaused) {
        return;
    }
    _autosaveTimer.start(kAutosaveMs, [this] { _saveDraftNow(); });
}

void PostLoadDialog::_pauseAutosave()
{
    _autosavePaused = true;
    _autosaveTimer.stop();
}

void PostLoadDialog::_saveDraftNow()
{
    _autosaveTimer.stop();
    _readTexts();
    logFailure(_state.saveDraft(QStringLiteral("load"), LoadForm::draftPayload(_form)),
               QStringLiteral("Unable to save the load draft:"));
}

QCoro::Task<void> PostLoadDialog::_sendForm(Json::Object body)
{
    if (_load) {
        return _state.updateLoad(_load->id, std::move(body));
    }
    return _state.createLoad(std::move(body));
}

void PostLoadDialog::flushPendingDraft()
{
    // A save still waiting is written now, so the last changes are in the draft.
    if (_autosaveTimer.isActive()) {
        _saveDraftNow();
    }
}

void PostLoadDialog::_clearDraftFields()
{
    _form = LoadFormValues();
    _writeFields();
}

QCoro::Task<void> PostLoadDialog::_pickDateTime(PostDateTime *value, PostDateField *field)
{
    QPointer<PostLoadDialog> self(this);
    const QDate today = QDate::currentDate();
    const QDate first(today.year() - 1, 1, 1);
    const QDate last(today.year() + 5, 1, 1);
    const QDate initialDate = value->date.isValid() ? value->date : today;
    DatePickerTexts dateTexts;
    dateTexts.cancel = texts().cancel();
    // The picker keeps an initial day outside the range within it.
    QCoro::Task<std::optional<QDate>> pickDate =
        DatePickerDialog::pick(this, initialDate, first, last, dateTexts);
    const std::optional<QDate> date = co_await std::move(pickDate);
    if (!self || !date) {
        co_return;
    }
    const QTime initialTime = value->time.isValid() ? value->time : QTime(8, 0);
    TimePickerTexts timeTexts;
    timeTexts.cancel = texts().cancel();
    QCoro::Task<std::optional<QTime>> pickTime =
        TimePickerDialog::pick(this, initialTime, QTime(), QTime(), timeTexts);
    const std::optional<QTime> time = co_await std::move(pickTime);
    if (!self || !time) {
        co_return;
    }
    *value = {*date, QTime(time->hour(), time->minute())};
    field->setLabelText(PostForms::dateTimeLabel(*value));
    _userChanged();
}

QCoro::Task<void> PostLoadDialog::_publish()
{
    if (!_publishButton->isEnabled()) {
        co_return;
    }
    const AppLocalizations &l10n = texts();
    _readTexts();
    const FreightLoad *edited = _load ? &*_load : nullptr;
    QString check;
    if (!_form.pickup.isSet()) {
        check = l10n.choosePickupDateAndTime();
    } else if (!_form.expiry.isSet()) {
        check = l10n.chooseWhenLoadExpires();
    } else if (!LoadForm::originCityId(_form, edited) ||
               !LoadForm::destinationCityId(_form, edited)) {
        check = l10n.selectOriginAndDestinationFromList();
    } else if (!LoadForm::equipmentTypeId(_form, edited)) {
        check = l10n.selectEquipmentType();
    }
    if (!check.isEmpty()) {
        OverlayHost::of(this)->showSnackBar(check);
        co_return;
    }
    // A number that does not read is refused at its field rather than sent as 0 or null.
    bool badNumber = false;
    for (TextField *field : {_weight, _loadingMeters, _rate}) {
        if (PostForms::isBadNumber(field->text())) {
            PostForms::setFieldError(field, l10n.enterNumberWithPoint());
            badNumber = true;
        }
    }
    if (badNumber) {
        co_return;
    }

    QPointer<PostLoadDialog> self(this);
    QPointer<QWidget> window = this->window();
    const Json::Object body = LoadForm::requestBody(_form, edited);
    const bool creating = !_load;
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
        // The server took the load; only the refresh after it failed.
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
            qCDebug(lcPostLoad).noquote() << "The refresh after publishing failed:" << refreshText;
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
        // Not a refusal (no connection, an unreadable answer): the form stays as typed.
        const QString text = errorText(std::current_exception());
        qCDebug(lcPostLoad).noquote() << "Unable to publish the load:" << text;
        OverlayHost::of(this)->showSnackBar(text);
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

QCoro::Task<void> showPostLoadDialog(QWidget *context, AppState &state,
                                     std::optional<FreightLoad> load,
                                     std::function<void()> onOpenBilling)
{
    auto *dialog = new PostLoadDialog(state, std::move(load), std::move(onOpenBilling));
    OverlayEntry *entry =
        OverlayHost::of(context)->showDialog(dialog, true, PostLoadDialog::kContentWidth + 48);
    QPointer<PostLoadDialog> watched(dialog);
    QObject::connect(entry, &OverlayEntry::closed, dialog, [watched] {
        if (watched) {
            watched->flushPendingDraft();
        }
    });
    dialog->restore();
    QCoro::Task<QVariant> result = entry->result();
    co_await std::move(result);
}
