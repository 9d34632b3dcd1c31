#pragma once

// The new-campaign form: type, the own load or vehicle it promotes or the banner picture,
// title, destination address, budget, target countries and the dates. Create checks the
// form and the available balance; a valid campaign goes to `send`, and the dialog closes
// once the server took it. Until then it cannot be cancelled. A refused or failed request
// keeps the dialog open with what was typed.

#include "core/models/board_models.h"
#include "features/billing/billing_rules.h"
#include "ui/form_dialog.h"

#include <QDateTime>
#include <functional>

class Button;
class DropdownField;
class FileDialogs;
class TextField;
class TextLabel;
class ListTile;

class AdvertisementDialog : public FormDialog
{
    Q_OBJECT
public:
    // The card's width: its content 580 px wide inside the card's padding. Show it at most
    // this wide; a narrower window gets a narrower card.
    static int cardWidth();

    using Send = std::function<QCoro::Task<void>(Billing::CampaignDraft)>;
    // `now` is the moment the dialog opens (the start; the end is a week later).
    AdvertisementDialog(QList<FreightLoad> loads, QList<VehiclePost> vehicles,
                        qint64 availableCents, FileDialogs *files, Send send,
                        QDateTime now = QDateTime::currentDateTime(), QWidget *parent = nullptr);

    // The form as it stands.
    Billing::CampaignDraft draft() const;
    bool isSending() const { return isRunning(); }

    // The date picker's bounds and start for a date button: from now to two years on, the
    // current value kept inside them.
    QCoro::Task<void> pickDate(bool forStart);
    QCoro::Task<void> pickCreative();
    // Sets the start or end as a picked day would (local midnight), with the start's rule.
    void applyPickedDate(bool forStart, const QDate &day);

private:
    void _setType(const QString &type);
    void _refreshRows();

    QList<FreightLoad> _loads;
    QList<VehiclePost> _vehicles;
    qint64 _availableCents;
    FileDialogs *_files;
    Send _send;
    QDateTime _now;
    Billing::CampaignDraft _draft;

    DropdownField *_type;
    DropdownField *_load;
    DropdownField *_vehicle;
    TextField *_title;
    TextField *_url;
    TextField *_budget;
    TextField *_countries;
    Button *_start;
    Button *_end;
    ListTile *_creative;
    Button *_createButton;
};
