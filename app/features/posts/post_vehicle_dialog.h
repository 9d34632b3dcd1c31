#pragma once

// The form that announces a free vehicle or edits one of the company's vehicle posts. Like
// the load form, a new post keeps a draft and a refusal opens the posting-denied dialog.

#include "core/models/board_models.h"
#include "features/posts/post_forms.h"
#include "ui/dialog_card.h"
#include "ui/kit_clock.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class AppState;
class CityAutocomplete;
class DropdownField;
class PostDateField;
class TextField;

class PostVehicleDialog : public DialogCard
{
    Q_OBJECT
public:
    static constexpr int kContentWidth = 520;
    static constexpr int kFieldWidth = 240;
    static constexpr int kAutosaveMs = 700;

    PostVehicleDialog(AppState &state, std::optional<VehiclePost> vehicle,
                      std::function<void()> onOpenBilling, QWidget *parent = nullptr);
    ~PostVehicleDialog() override;

    void setClock(KitClock *clock);
    bool isEditing() const { return _vehicle.has_value(); }
    const VehicleFormValues &form() const { return _form; }
    bool isAutosavePaused() const { return _autosavePaused; }
    bool hasPendingAutosave() const { return _autosaveTimer.isActive(); }
    // The form has been filled (the draft read, whether it was used or not).
    bool isRestored() const { return _restored; }

    QCoro::Task<void> restore();
    void flushPendingDraft();

    QSize sizeHint() const override;

private:
    void _buildFields();
    void _syncEquipmentOptions();
    void _writeFields();
    void _writeEquipment();
    void _userChanged();
    void _scheduleAutosave();
    void _pauseAutosave();
    void _saveDraftNow();
    void _readTexts();
    void _clearDraftFields();
    QCoro::Task<void> _publish();
    QCoro::Task<void> _sendForm(Json::Object body);
    QCoro::Task<void> _pickVehicleDate(QDate *value, PostDateField *field);
    void _error(const QString &message);

    AppState &_state;
    std::optional<VehiclePost> _vehicle;
    std::function<void()> _onOpenBilling;
    VehicleFormValues _form;
    KitTimer _autosaveTimer{this};
    bool _autosavePaused = false;
    bool _userEdited = false;
    bool _writing = false;
    bool _restored = false;
    quint64 _equipmentRevision = ~0ull;

    DropdownField *_truckType = nullptr;
    CityAutocomplete *_currentCity = nullptr;
    CityAutocomplete *_destination = nullptr;
    TextField *_capacity = nullptr;
    PostDateField *_availableDate = nullptr;
    PostDateField *_expiry = nullptr;
    Button *_publishButton = nullptr;
};

QCoro::Task<void> showPostVehicleDialog(QWidget *context, AppState &state,
                                        std::optional<VehiclePost> vehicle = std::nullopt,
                                        std::function<void()> onOpenBilling = {});
