/*
 * Collects one new campaign in a form and hands it to the `_send` callback. The type, ids, dates
 * and picture are kept in `_draft` as they are chosen, while the text stays in its fields until
 * draft() joins the two. The chosen type decides which of the load, vehicle and picture rows is
 * visible, so _refreshRows() has to follow a change of type, date or picture. Create runs the
 * check first and sends a fresh draft().
 */
#include "features/billing/advertisement_dialog.h"

#include "base/money_text.h"
#include "base/tasks.h"
#include "features/billing/billing_rules.h"
#include "features/billing/billing_widgets.h"
#include "platform/file_dialogs.h"
#include "ui/button.h"
#include "ui/date_picker_dialog.h"
#include "ui/dropdown_field.h"
#include "ui/list_tile.h"
#include "ui/overlay_host.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPointer>

namespace {

// In days these are 7, 1 and 730: the default length of a campaign, the shortest gap forced after
// a moved start, and how far ahead the date picker goes.
constexpr qint64 kWeekSeconds = 604800;
constexpr qint64 kDaySeconds = 86400;
constexpr qint64 kPickerRangeSeconds = 63072000;
constexpr int kContentWidth = 580;

// Puts two widgets side by side with equal stretch: in a row 580 px wide each gets (580 - 10) / 2
// = 285 px. The row has no parent yet, so the caller must add it to a layout, which then owns it.
QHBoxLayout *halves(QWidget *left, QWidget *right)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    // Top-aligned: the two boxes line up when a message under one of them takes two lines.
    row->addWidget(left, 1, Qt::AlignTop);
    row->addWidget(right, 1, Qt::AlignTop);
    return row;
}

} // namespace

// Builds the rows from top to bottom. Initial values are set before the change signals are
// connected, so filling the form does not run the handlers that mark it as changed.
AdvertisementDialog::AdvertisementDialog(QList<FreightLoad> loads, QList<VehiclePost> vehicles,
                                         qint64 availableCents, FileDialogs *files, Send send,
                                         QDateTime now, QWidget *parent)
    : FormDialog(QStringLiteral("New advertisement"), parent), _loads(std::move(loads)),
      _vehicles(std::move(vehicles)), _availableCents(availableCents), _files(files),
      _send(std::move(send)), _now(std::move(now))
{
    setObjectName(QStringLiteral("campaign-dialog"));
    _draft.startsAt = _now;
    _draft.endsAt = _now.addSecs(kWeekSeconds);

    setPreferredWidth(cardWidth());
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(10);

    auto *available =
        new TextLabel(QStringLiteral("Available balance: ") + Billing::adMoney(_availableCents),
                      TextRole::bodyLarge);
    available->setWeight(QFont::Bold);
    available->setObjectName(QStringLiteral("campaign-dialog-balance"));
    column->addWidget(available);

    _type = new DropdownField(QStringLiteral("Campaign type"));
    _type->setObjectName(QStringLiteral("campaign-dialog-type"));
    QList<DropdownField::Option> types;
    for (const QString &type : {QStringLiteral("sponsored_load"),
                                QStringLiteral("sponsored_vehicle"), QStringLiteral("banner")}) {
        types.append({type, codeAsTitle(type), {}});
    }
    _type->setOptions(types);
    // Must come before the connection below: _setType() uses `_load` and `_vehicle`, which are not
    // created yet at this point.
    _type->setValue(_draft.type);
    connect(_type, &DropdownField::valueChanged, this, [this](const QString &value) {
        _setType(value);
        markChanged();
    });
    column->addWidget(_type);

    _load = new DropdownField(QStringLiteral("Load"));
    _load->setObjectName(QStringLiteral("campaign-dialog-load"));
    QList<DropdownField::Option> loadOptions;
    for (const FreightLoad &load : std::as_const(_loads)) {
        loadOptions.append({QString::number(load.id),
                            load.referenceNumber + QStringLiteral(": ") + load.originCity +
                                QStringLiteral(" to ") + load.destinationCity,
                            {}});
    }
    _load->setOptions(loadOptions);
    connect(_load, &DropdownField::valueChanged, this, [this](const QString &value) {
        bool ok = false;
        const qint64 id = value.toLongLong(&ok);
        // The option's value is the id written as text, so it is parsed back here. A value that is
        // no whole number leaves the draft without a load.
        _draft.loadId = ok ? std::optional<qint64>(id) : std::nullopt;
        markChanged();
    });
    column->addWidget(_load);

    _vehicle = new DropdownField(QStringLiteral("Vehicle"));
    _vehicle->setObjectName(QStringLiteral("campaign-dialog-vehicle"));
    QList<DropdownField::Option> vehicleOptions;
    for (const VehiclePost &vehicle : std::as_const(_vehicles)) {
        vehicleOptions.append({QString::number(vehicle.id),
                               vehicle.truckType + QStringLiteral(": ") + vehicle.currentCity,
                               {}});
    }
    _vehicle->setOptions(vehicleOptions);
    connect(_vehicle, &DropdownField::valueChanged, this, [this](const QString &value) {
        bool ok = false;
        const qint64 id = value.toLongLong(&ok);
        _draft.vehicleId = ok ? std::optional<qint64>(id) : std::nullopt;
        markChanged();
    });
    column->addWidget(_vehicle);

    _title = new TextField(QStringLiteral("Title"));
    _title->setObjectName(QStringLiteral("campaign-dialog-title"));
    column->addWidget(_title);
    _url = new TextField(QStringLiteral("Destination URL"));
    _url->setObjectName(QStringLiteral("campaign-dialog-url"));
    column->addWidget(_url);
    _budget = new TextField(QStringLiteral("Budget (EUR)"));
    _budget->setObjectName(QStringLiteral("campaign-dialog-budget"));
    _budget->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    _budget->setText(_draft.budgetText);
    _countries = new TextField(QStringLiteral("Country codes (DE, AT, HU)"));
    _countries->setObjectName(QStringLiteral("campaign-dialog-countries"));
    column->addLayout(halves(_budget, _countries));
    for (TextField *field : {_title, _url, _budget, _countries}) {
        connect(field, &TextField::textChanged, this, [this] { markChanged(); });
    }
    connect(_budget, &TextField::textChanged, this, [this] { _budget->setErrorText({}); });

    _start = new Button(QString(), Button::Kind::outlined);
    _start->setObjectName(QStringLiteral("campaign-dialog-start"));
    _start->setIcon(QStringLiteral("calendar_month"));
    _end = new Button(QString(), Button::Kind::outlined);
    _end->setObjectName(QStringLiteral("campaign-dialog-end"));
    _end->setIcon(QStringLiteral("event_available"));
    connect(_start, &Button::clicked, this,
            [this] { runDetached(pickDate(true), QStringLiteral("Pick start"), lcBilling()); });
    connect(_end, &Button::clicked, this,
            [this] { runDetached(pickDate(false), QStringLiteral("Pick end"), lcBilling()); });
    column->addLayout(halves(_start, _end));

    _creative = new ListTile(QStringLiteral("Choose banner creative"));
    _creative->setObjectName(QStringLiteral("campaign-dialog-creative"));
    _creative->setLeadingIcon(QStringLiteral("image"));
    connect(_creative, &ListTile::clicked, this,
            [this] { runDetached(pickCreative(), QStringLiteral("Pick creative"), lcBilling()); });
    column->addWidget(_creative);
    setBody(body);

    addCancelAction(QStringLiteral("Cancel"));
    // Invalid input never reaches the server: the form keeps everything and says why.
    setCheck([this]() -> std::optional<QString> {
        const Billing::CampaignDraft form = draft();
        // The field itself is marked only when something was typed that is no amount. An empty
        // budget gets no mark here and is left to draftProblem(), which judges the whole form
        // against the balance given at opening.
        const MoneyText::Cents budget = MoneyText::fromDecimalText(form.budgetText);
        if (!budget.ok() && budget.refusal != MoneyText::Refusal::empty) {
            _budget->setErrorText(Billing::amountRefusal(budget.refusal));
        }
        const Billing::DraftProblem problem = draftProblem(form, _availableCents);
        if (problem != Billing::DraftProblem::none) {
            return Billing::draftProblemText(problem);
        }
        return std::nullopt;
    });
    // draft() is called when the dialog submits, not when the button is made, so the request
    // carries the fields as they stand then.
    _createButton = addSubmitAction(QStringLiteral("Create"), Button::Kind::filled,
                                    QStringLiteral("created"), [this] { return _send(draft()); });
    _createButton->setObjectName(QStringLiteral("campaign-dialog-create"));
    // Comes last because it touches the load, vehicle, picture and both date widgets, which must
    // all exist.
    _refreshRows();
}

int AdvertisementDialog::cardWidth()
{
    return kContentWidth + 2 * Spacing::xl;
}

// The four texts are copied out of their fields here and are not written back to `_draft`. Code
// that needs them must call this and not read `_draft`.
Billing::CampaignDraft AdvertisementDialog::draft() const
{
    Billing::CampaignDraft out = _draft;
    out.title = _title->text();
    out.destinationUrl = _url->text();
    out.budgetText = _budget->text();
    out.countriesText = _countries->text();
    return out;
}

// Switching the type drops both ids and both selections, so a load chosen first cannot be sent
// along with a vehicle campaign. A chosen picture stays in the draft and shows again when the type
// returns to banner. An empty value keeps the current type.
void AdvertisementDialog::_setType(const QString &type)
{
    if (type.isEmpty()) {
        return;
    }
    _draft.type = type;
    _draft.loadId.reset();
    _draft.vehicleId.reset();
    _load->setValue(QString());
    _vehicle->setValue(QString());
    _refreshRows();
}

// Brings the rows in line with `_draft` and changes nothing in it, so it may be called again at
// any time after construction.
void AdvertisementDialog::_refreshRows()
{
    _load->setVisible(_draft.type == QLatin1String("sponsored_load"));
    _vehicle->setVisible(_draft.type == QLatin1String("sponsored_vehicle"));
    _creative->setVisible(_draft.type == QLatin1String("banner"));
    _creative->setTitle(_draft.creative ? _draft.creative->filename
                                        : QStringLiteral("Choose banner creative"));
    _start->setText(QStringLiteral("Starts ") +
                    Billing::adDate(Billing::localDateTimeText(_draft.startsAt)));
    _end->setText(QStringLiteral("Ends ") +
                  Billing::adDate(Billing::localDateTimeText(_draft.endsAt)));
}

// A start on or after the current end pushes the end to one day later: with the end on the 8th,
// picking the 10th as start moves the end to the 11th. An earlier start leaves the end alone.
void AdvertisementDialog::applyPickedDate(bool forStart, const QDate &day)
{
    const QDateTime picked = day.startOfDay();
    if (forStart) {
        _draft.startsAt = picked;
        if (_draft.endsAt <= picked) {
            _draft.endsAt = picked.addSecs(kDaySeconds);
        }
    } else {
        _draft.endsAt = picked;
    }
    markChanged();
    _refreshRows();
}

// Waits for the picker and then applies the day. The dialog may be destroyed during the wait, so
// `self` is tested before any member is used; closing the picker without a day changes nothing.
QCoro::Task<void> AdvertisementDialog::pickDate(bool forStart)
{
    QPointer<AdvertisementDialog> self(this);
    const QDateTime now = QDateTime::currentDateTime();
    const QDate first = now.date();
    const QDate last = now.addSecs(kPickerRangeSeconds).date();
    // The current value can lie before `first`: a form left open past midnight still starts
    // yesterday, and the clamp moves the picker to today.
    const QDate current = (forStart ? _draft.startsAt : _draft.endsAt).date();
    QCoro::Task<std::optional<QDate>> picking = DatePickerDialog::pick(
        this, DatePickerDialog::clampDate(current, first, last), first, last);
    const std::optional<QDate> day = co_await std::move(picking);
    if (!self || !day) {
        co_return;
    }
    applyPickedDate(forStart, *day);
}

// Without file dialogs this does nothing. A failure to read is shown as a message, and the picture
// chosen before stays in the draft.
QCoro::Task<void> AdvertisementDialog::pickCreative()
{
    if (!_files) {
        co_return;
    }
    QCoro::Task<std::optional<PickedFile>> picking = _files->openFile(
        QStringLiteral("Choose banner creative"),
        {{QStringLiteral("Images"),
          {QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
           QStringLiteral("*.webp"), QStringLiteral("*.gif")}}});
    const Outcome<std::optional<PickedFile>> picked = co_await attempt(this, std::move(picking));
    if (picked.gone()) {
        co_return;
    }
    if (!picked) {
        OverlayHost::of(this)->showSnackBar(picked.error());
        co_return;
    }
    const std::optional<PickedFile> &file = *picked;
    // A cancelled choice and a file without content are treated alike: both leave the earlier
    // picture and its title as they were.
    if (!file || file->bytes.isEmpty()) {
        co_return;
    }
    _draft.creative = ApiUpload{QStringLiteral("creative"), file->name, file->bytes};
    markChanged();
    _refreshRows();
}

#include "moc_advertisement_dialog.cpp"
