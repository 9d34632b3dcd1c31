/*
 * Builds the filter controls for one mode and keeps them in step with the shared BoardState. An
 * edit copies the state's values, changes one field and hands the copy to setValues(); the
 * valuesChanged signal then brings the result back through _sync(), which is also how a change
 * made elsewhere reaches the controls. The saved-filters chip follows the store instead, by a
 * revision number. The menu, save and delete actions are coroutines that can resume after the
 * panel is gone, so they hold guarded pointers to what they touch afterwards.
 */
#include "features/board/board_filters_panel.h"

#include "base/errors.h"
#include "base/tasks.h"
#include "core/state/app_state.h"
#include "features/board/board_state.h"
#include "l10n/localization_scope.h"
#include "ui/button.h"
#include "ui/chip.h"
#include "ui/dialog_card.h"
#include "ui/dropdown_field.h"
#include "ui/flow_layout.h"
#include "ui/form_dialog.h"
#include "ui/overlay_host.h"
#include "ui/popup_menu.h"
#include "ui/switch.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace {

// The width a filter field keeps at least; it grows where its label needs more.
constexpr const char *kLeastWidth = "varnelLeastWidth";

// The width is stored as a property as well as set, because _fitLabels() later overwrites the
// fixed width and needs the original minimum to come back to.
TextField *textField(const QString &objectName, int width)
{
    auto *field = new TextField;
    field->setObjectName(objectName);
    field->setDense(true);
    field->setProperty(kLeastWidth, width);
    field->setFixedWidth(width);
    return field;
}

// Accepts null, since a panel lacks the fields of the other mode. Skipping equal text matters
// while typing: the edit comes back through valuesChanged and _sync(), and the field being typed
// in must not be written again.
void setIfDifferent(TextField *field, const QString &text)
{
    if (field && field->text() != text) {
        field->setText(text);
    }
}

// Falls back to the "newest" label for any key not tested here. The vehicles panel replaces two of
// these labels in _retranslate().
QString sortLabel(const QString &key)
{
    const AppLocalizations &t = AppLocalizations::current();
    if (key == QLatin1String("highest_rate")) {
        return t.highestRate();
    }
    if (key == QLatin1String("lowest_rate")) {
        return t.lowestRate();
    }
    if (key == QLatin1String("distance")) {
        return t.distance();
    }
    return t.newest();
}

} // namespace

BoardFiltersPanel::BoardFiltersPanel(BoardState &state, BoardMode mode, QWidget *parent)
    : Card(Kind::outlined, parent), _state(state), _mode(mode)
{
    setObjectName(QStringLiteral("boardFilters"));
    auto *flow = new FlowLayout(this, 10, 10);
    flow->setContentsMargins(14, 14, 14, 14);
    const bool loads = mode == BoardMode::loads;
    _origin = textField(QStringLiteral("filterOrigin"), 170);
    _destination = textField(QStringLiteral("filterDestination"), 170);
    _equipment = new DropdownField;
    _equipment->setObjectName(QStringLiteral("filterEquipment"));
    _equipment->setWidthToFit(175);
    QList<DropdownField::Option> equipment;
    for (const QString &type : BoardRules::equipmentTypes()) {
        DropdownField::Option option;
        option.value = type;
        option.label = type;
        equipment.append(option);
    }
    _equipment->setOptions(equipment);
    _date = textField(QStringLiteral("filterDate"), 155);
    flow->addWidget(_origin);
    flow->addWidget(_destination);
    flow->addWidget(_equipment);
    flow->addWidget(_date);
    // The fields of the other mode stay null. _sync(), _retranslate() and _fitLabels() test the
    // pointers before use, so a control added for one mode needs the same test there.
    if (loads) {
        _weight = textField(QStringLiteral("filterWeight"), 135);
        _rate = textField(QStringLiteral("filterRate"), 135);
        flow->addWidget(_weight);
        flow->addWidget(_rate);
    } else {
        _capacity = textField(QStringLiteral("filterCapacity"), 145);
        flow->addWidget(_capacity);
    }
    _sort = new DropdownField;
    _sort->setObjectName(QStringLiteral("filterSort"));
    // 160 px, or wider when an option's text needs it (German, Albanian, larger text).
    _sort->setWidthToFit(160);
    flow->addWidget(_sort);
    if (loads) {
        _urgent = new Chip(QString(), Chip::Kind::filter);
        _urgent->setObjectName(QStringLiteral("filterUrgent"));
        _urgent->setIcon(QStringLiteral("priority_high"));
        flow->addWidget(_urgent);
        _save = new Button(QString(), Button::Kind::tonal);
        _save->setObjectName(QStringLiteral("saveFilterButton"));
        _save->setIcon(QStringLiteral("bookmark"));
        flow->addWidget(_save);
        _saved = new Chip(QString(), Chip::Kind::assist);
        _saved->setObjectName(QStringLiteral("savedFiltersMenu"));
        _saved->setIcon(QStringLiteral("bookmarks"));
        flow->addWidget(_saved);
        connect(_urgent, &Chip::toggled, this, [this](bool on) {
            BoardFilterValues next = _state.values();
            next.urgentOnly = on;
            _state.setValues(next);
        });
        // The returned task is dropped here. A QCoro task runs on without its handle, so the save
        // continues after the click handler returns.
        connect(_save, &Control::clicked, this, [this] { saveLoadFilter(); });
        connect(_saved, &Control::clicked, this, [this] { _openSavedMenu(); });
    }
    _clear = new Button(QString(), Button::Kind::outlined);
    _clear->setObjectName(QStringLiteral("clearFiltersButton"));
    _clear->setIcon(QStringLiteral("close"));
    flow->addWidget(_clear);
    connect(_clear, &Control::clicked, this, &BoardFiltersPanel::clear);

    // Wires one text field to one member of the values. The null test lets the calls below name
    // the fields of both modes, whichever of them this panel has.
    const auto edits = [this](TextField *field, QString BoardFilterValues::*member) {
        if (field) {
            connect(field, &TextField::textEdited, this,
                    [this, member](const QString &text) { _edit(member, text); });
        }
    };
    edits(_origin, &BoardFilterValues::origin);
    edits(_destination, &BoardFilterValues::destination);
    edits(_date, &BoardFilterValues::date);
    edits(_weight, &BoardFilterValues::weight);
    edits(_rate, &BoardFilterValues::rate);
    edits(_capacity, &BoardFilterValues::capacity);
    connect(_equipment, &DropdownField::valueChanged, this, [this](const QString &value) {
        BoardFilterValues next = _state.values();
        next.equipment = value;
        _state.setValues(next);
    });
    connect(_sort, &DropdownField::valueChanged, this, [this](const QString &value) {
        BoardFilterValues next = _state.values();
        // The state's sort is kept non-empty from here: an empty choice is stored as "newest", the
        // same value that clear() sets.
        next.sort = value.isEmpty() ? QStringLiteral("newest") : value;
        _state.setValues(next);
    });
    connect(&_state, &BoardState::valuesChanged, this, &BoardFiltersPanel::_sync);
    connect(&_state.store(), &AppState::changed, this, &BoardFiltersPanel::_syncSaved);
    connect(&LocalizationScope::instance(), &LocalizationScope::changed, this,
            &BoardFiltersPanel::_retranslate);
    connect(&Theme::instance(), &Theme::metricsChanged, this, &BoardFiltersPanel::_fitLabels);
    // Comes last because it writes to the controls created above. It also does the first _sync()
    // and _syncSaved(), so a new panel starts with the state's current values.
    _retranslate();
}

void BoardFiltersPanel::_fitLabels()
{
    // A resting label is drawn in the field's text font: the field is at least that wide, so
    // no label is cut (German, Albanian, a larger text size).
    for (TextField *field : {_origin, _destination, _date, _weight, _rate, _capacity}) {
        if (field) {
            // Takes the larger of the stored minimum and the label's need. With a minimum of 170,
            // a label needing 190 gives 190, and a later label needing 120 brings the field back
            // to 170 instead of leaving it wide.
            field->setFixedWidth(
                std::max(field->property(kLeastWidth).toInt(), field->widthToShow(field->label())));
        }
    }
}

// The controls wrap, so the height depends on the width given; the flow layout knows how many rows
// that makes.
int BoardFiltersPanel::heightForWidth(int width) const
{
    return layout()->heightForWidth(width);
}

// Sets texts first, then measures them, then fills in values: _fitLabels() reads the labels just
// set, and _sync() selects among the sort options just rebuilt. Running it again after a language
// change leaves the filter values alone.
void BoardFiltersPanel::_retranslate()
{
    const AppLocalizations &t = AppLocalizations::current();
    const bool loads = _mode == BoardMode::loads;
    _origin->setLabel(loads ? t.origin() : t.currentCity());
    _destination->setLabel(loads ? t.destination() : t.destinationPreference());
    _equipment->setLabel(loads ? t.equipment() : t.truckType());
    _date->setLabel(loads ? t.pickupAfter() : t.availableAfter());
    if (_weight) {
        // _weight and _rate are created together, so one test covers both. The same holds below
        // for _urgent, _save and _saved.
        _weight->setLabel(t.maxKg());
        _rate->setLabel(t.minRate());
    }
    if (_capacity) {
        _capacity->setLabel(t.minKg());
    }
    _sort->setLabel(t.sort());
    QList<DropdownField::Option> sorts;
    for (const QString &key : BoardRules::sortKeys(_mode)) {
        DropdownField::Option option;
        option.value = key;
        // Two keys read differently for vehicles: "lowest_rate" is shown as available soon and
        // "distance" as city. Only the label changes; the key stored in the values is the same in
        // both modes.
        option.label = key == QLatin1String("lowest_rate") && !loads ? t.availableSoon()
                       : key == QLatin1String("distance") && !loads  ? t.city()
                                                                     : sortLabel(key);
        sorts.append(option);
    }
    _sort->setOptions(sorts);
    if (_urgent) {
        _urgent->setLabel(t.urgentOnly());
        _save->setText(t.saveFilter());
        _saved->setToolTip(t.savedLoadFilters());
    }
    _clear->setText(t.clear());
    _fitLabels();
    // Resets the remembered revision to the largest quint64, the value it starts with. Otherwise
    // _syncSaved() would see an unchanged revision and leave the chip's count in the previous
    // language.
    _savedRevision = ~quint64(0);
    _sync();
    _syncSaved();
}

void BoardFiltersPanel::_edit(QString BoardFilterValues::*field, const QString &text)
{
    BoardFilterValues next = _state.values();
    next.*field = text;
    _state.setValues(next);
}

void BoardFiltersPanel::_sync()
{
    const BoardFilterValues &v = _state.values();
    setIfDifferent(_origin, v.origin);
    setIfDifferent(_destination, v.destination);
    setIfDifferent(_date, v.date);
    setIfDifferent(_weight, v.weight);
    setIfDifferent(_rate, v.rate);
    setIfDifferent(_capacity, v.capacity);
    // An equipment that is none of the five filters by that value but shows no choice.
    _equipment->setValue(BoardRules::equipmentTypes().contains(v.equipment) ? v.equipment
                                                                            : QString());
    // A sort key this mode does not offer is shown as "newest", while the shared values keep the
    // key for the other mode.
    _sort->setValue(BoardRules::shownSort(_mode, v.sort));
    if (_urgent) {
        _urgent->setSelected(v.urgentOnly);
        // Depends on _saving as well as on the values, so code that changes _saving has to call
        // _sync() afterwards for the button to follow.
        _save->setEnabled(!_saving && SavedFilterRules::anyLoadFilter(v));
    }
}

void BoardFiltersPanel::_syncSaved()
{
    // The store's changed signal also fires for unrelated updates, so the revision decides whether
    // there is work to do. A vehicles panel has no chip and returns here each time.
    if (!_saved || _savedRevision == _state.store().savedLoadFiltersRevision()) {
        return;
    }
    _savedRevision = _state.store().savedLoadFiltersRevision();
    const qsizetype count = _state.store().savedLoadFilters().size();
    _saved->setLabel(AppLocalizations::current().savedCount(count));
    _saved->setEnabled(count > 0);
}

// Resets the filters of both modes, not just the visible ones: clearing on the loads panel also
// empties the vehicles' capacity. The search text is the one value kept. A single setValues() call
// means at most one valuesChanged, so listeners do not see a half-cleared set.
void BoardFiltersPanel::clear()
{
    BoardFilterValues next = _state.values();
    next.origin.clear();
    next.destination.clear();
    next.date.clear();
    next.weight.clear();
    next.rate.clear();
    next.capacity.clear();
    next.equipment.clear();
    next.sort = QStringLiteral("newest");
    next.urgentOnly = false;
    _state.setValues(next);
}

QCoro::Task<void> BoardFiltersPanel::_openSavedMenu()
{
    QPointer<BoardFiltersPanel> self(this);
    const AppLocalizations &t = AppLocalizations::current();
    auto *menu = new PopupMenu;
    menu->setObjectName(QStringLiteral("savedFiltersPopup"));
    menu->setMinimumMenuWidth(260);
    // Each saved filter gives two entries that carry its id in their value, for example "apply:7"
    // and "delete:7", which parseMenuValue() takes apart again.
    for (const SavedLoadFilter &filter : _state.store().savedLoadFilters()) {
        const QString id = QString::number(filter.id);
        menu->addTwoLineItem(QStringLiteral("apply:") + id, filter.name,
                             filter.pushEnabled ? t.pushAlertsOn() : t.pushAlertsOff(),
                             QStringLiteral("tune"));
        menu->addItem(QStringLiteral("delete:") + id, t.delete_() + QLatin1Char(' ') + filter.name,
                      QStringLiteral("delete"));
    }
    QCoro::Task<QString> chosen = menu->exec(_saved);
    const QString value = co_await std::move(chosen);
    // The panel may have been destroyed while the menu was open, so self is tested before any
    // member is used. An empty answer means there is nothing to run.
    if (self && !value.isEmpty()) {
        handleSavedFilterAction(value);
    }
}

// Looks the id up in the store's present list instead of relying on what the menu showed. A
// malformed value, or an id that has left the list since, does nothing.
void BoardFiltersPanel::handleSavedFilterAction(const QString &menuValue)
{
    const auto parsed = SavedFilterRules::parseMenuValue(menuValue);
    if (!parsed) {
        return;
    }
    for (const SavedLoadFilter &filter : _state.store().savedLoadFilters()) {
        if (filter.id != parsed->second) {
            continue;
        }
        if (parsed->first == QLatin1String("apply")) {
            // Saved filters hold load filters only, so applying one also switches the board to
            // loads. The values are set first, so listeners to the mode change already find the
            // new filters.
            _state.setValues(SavedFilterRules::applied(_state.values(), filter.filters));
            _state.setMode(BoardMode::loads);
        } else if (parsed->first == QLatin1String("delete")) {
            deleteSavedLoadFilter(filter);
        }
        // Leaves the loop right after the action, without stepping further through a list that a
        // deletion may change.
        return;
    }
}

// Takes the filter by value: the coroutine still needs its name for the message after the request,
// when the store's own entry may have been removed.
QCoro::Task<void> BoardFiltersPanel::deleteSavedLoadFilter(SavedLoadFilter filter)
{
    // Fetched before the wait, because window() cannot be asked of a panel that has gone in the
    // meantime.
    QPointer<QWidget> window = this->window();
    QCoro::Task<void> request = _state.store().deleteSavedLoadFilter(filter.id);
    const Outcome<void> deleted = co_await attempt(this, std::move(request));
    if (deleted.gone() || !window) {
        co_return;
    }
    OverlayHost::of(window)->showSnackBar(
        deleted.failed() ? deleted.error() : filter.name + QStringLiteral(" deleted."));
}

QCoro::Task<void> BoardFiltersPanel::saveLoadFilter()
{
    // A snapshot taken when the dialog opens. The submit action sends this copy, so filters
    // changed later do not alter what is saved.
    const Json::Object filters = SavedFilterRules::currentLoadFilters(_state.values());
    if (filters.empty() || _saving) {
        co_return;
    }
    // The dialog belongs to the window and saves into the store: a rebuild of the board
    // while it is open (the window crossing the wide layout's width) loses nothing.
    QPointer<QWidget> window = this->window();
    AppState *store = &_state.store();
    const AppLocalizations &t = AppLocalizations::current();
    auto *card = new FormDialog(t.saveLoadFilter());
    card->setObjectName(QStringLiteral("saveFilterDialog"));
    auto *body = new SaveFilterDialog(SavedFilterRules::defaultFilterName(filters));
    card->setBody(body);
    card->watch(body->nameField());
    card->watch(body->pushSwitch());
    card->addCancelAction(t.cancel());
    // Trims the name just as the submit action does, so a name made of spaces counts as blank here
    // and is not sent as an empty one.
    card->setCheck([body]() -> std::optional<QString> {
        if (body->nameField()->text().trimmed().isEmpty()) {
            return QString();
        }
        return std::nullopt;
    });
    // Captures the store, not the panel, so that the request does not depend on the panel.
    // Exceptions other than the one caught leave the lambda and reach the dialog that runs it.
    Button *save = card->addSubmitAction(
        t.save(), Button::Kind::filled, true, [store, filters, body]() -> QCoro::Task<void> {
            const QString name = body->nameField()->text().trimmed();
            const bool push = body->pushSwitch()->isChecked();
            try {
                QCoro::Task<void> request = store->saveLoadFilter(filters, name, push);
                co_await std::move(request);
            } catch (const RefreshAfterActionError &) {
                // Saved; nothing else to report.
            }
        });
    save->setObjectName(QStringLiteral("saveFilterConfirm"));
    // With the panel as context, the connection ends when the panel is destroyed, even if the
    // dialog is still running. _saving is set before _sync(), which reads it to enable or disable
    // the button.
    connect(card, &FormDialog::runningChanged, this, [this](bool running) {
        _saving = running;
        _save->setBusy(running);
        _sync();
    });
    QCoro::Task<QVariant> showing = card->exec(window);
    // Runs from the event loop once the dialog has been started. The body is the timer's context,
    // so the call is dropped if the body is destroyed first.
    QTimer::singleShot(0, body, [body] { body->nameField()->focusEditor(); });
    const QVariant answer = co_await std::move(showing);
    // From here on only window and local values are used, since the panel may be gone. An answer
    // other than true ends without a message.
    if (window && answer == QVariant(true)) {
        OverlayHost::of(window)->showSnackBar(QStringLiteral("Saved load filter created."));
    }
}

// Holds only the inputs; the checks, the buttons and the request belong to the FormDialog around
// it. The name starts with the suggested text and push alerts start switched on, so confirming at
// once saves with both.
SaveFilterDialog::SaveFilterDialog(const QString &name, QWidget *parent) : QWidget(parent)
{
    const AppLocalizations &t = AppLocalizations::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    _name = new TextField(t.filterName());
    _name->setObjectName(QStringLiteral("filterNameField"));
    _name->setText(name);
    _name->setFixedWidth(360);
    column->addWidget(_name);
    auto *row = new QHBoxLayout;
    row->addWidget(new TextLabel(t.pushAlerts(), TextRole::bodyLarge), 1);
    _push = new Switch;
    _push->setObjectName(QStringLiteral("pushAlertsSwitch"));
    _push->setAccessibleName(t.pushAlerts());
    _push->setChecked(true);
    row->addWidget(_push);
    column->addLayout(row);
}

#include "moc_board_filters_panel.cpp"
