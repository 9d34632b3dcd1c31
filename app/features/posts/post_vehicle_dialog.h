#pragma once

// The form that announces a free vehicle or edits one of the company's vehicle posts. Like
// the load form, a new post keeps a draft and a refusal opens the posting-denied dialog.

#include "core/models/board_models.h"
#include "features/posts/post_form_dialog.h"
#include "features/posts/post_forms.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class AppState;
class CityAutocomplete;
class DropdownField;
class PostDateField;
class TextField;

class PostVehicleDialog : public PostFormDialog
{
    Q_OBJECT
public:
    static constexpr int kContentWidth = 520;
    static constexpr int kFieldWidth = 240;

    PostVehicleDialog(AppState &state, std::optional<VehiclePost> vehicle,
                      std::function<void()> onOpenBilling, QWidget *parent = nullptr);
    ~PostVehicleDialog() override;

    void setClock(KitClock *clock) override;
    const VehicleFormValues &form() const { return _form; }

    QSize sizeHint() const override;

protected:
    void readTexts() override;
    void writeFields() override;
    void applyDraft(const Json::Object &draft) override;
    Json::Object draftPayload() const override;
    void clearForm() override;
    void setEquipment(std::optional<EquipmentOption> equipment) override;
    std::optional<qint64> shownEquipmentId() const override;
    bool checkForm() override;
    Json::Object requestBody() const override;
    QCoro::Task<void> sendForm(Json::Object body) override;

private:
    void _buildFields();
    QCoro::Task<void> _pickVehicleDate(QDate *value, PostDateField *field);
    const VehiclePost *_edited() const { return _vehicle ? &*_vehicle : nullptr; }

    std::optional<VehiclePost> _vehicle;
    VehicleFormValues _form;

    DropdownField *_truckType = nullptr;
    CityAutocomplete *_currentCity = nullptr;
    CityAutocomplete *_destination = nullptr;
    TextField *_capacity = nullptr;
    PostDateField *_availableDate = nullptr;
    PostDateField *_expiry = nullptr;
};

QCoro::Task<void> showPostVehicleDialog(QWidget *context, AppState &state,
                                        std::optional<VehiclePost> vehicle = std::nullopt,
                                        std::function<void()> onOpenBilling = {});
