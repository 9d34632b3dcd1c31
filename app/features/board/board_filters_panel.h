#pragma once

// The board's filter panel: the text filters, the equipment and sort drop-downs, and for
// loads the urgent-only chip, "Save filter" with its dialog, the saved-filters menu and
// Clear. Every change goes into the shared BoardState; the panel follows its values.

#include "features/board/board_filter.h"
#include "ui/card.h"

#include <QCoro/QCoroTask>
#include <QVariant>
#include <optional>

class BoardState;
class Button;
class Chip;
class DropdownField;
class Switch;
class TextField;

class BoardFiltersPanel : public Card
{
    Q_OBJECT
public:
    BoardFiltersPanel(BoardState &state, BoardMode mode, QWidget *parent = nullptr);

    // The saved-filter actions, as the panel's controls run them.
    QCoro::Task<void> saveLoadFilter();
    void handleSavedFilterAction(const QString &menuValue);
    QCoro::Task<void> deleteSavedLoadFilter(SavedLoadFilter filter);
    void clear();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    void _sync();
    void _syncSaved();
    void _retranslate();
    void _fitLabels();
    void _edit(QString BoardFilterValues::*field, const QString &text);
    QCoro::Task<void> _openSavedMenu();

    BoardState &_state;
    BoardMode _mode;
    TextField *_origin;
    TextField *_destination;
    DropdownField *_equipment;
    TextField *_date;
    TextField *_weight = nullptr;
    TextField *_rate = nullptr;
    TextField *_capacity = nullptr;
    DropdownField *_sort;
    Chip *_urgent = nullptr;
    Button *_save = nullptr;
    Chip *_saved = nullptr;
    Button *_clear;
    quint64 _savedRevision = ~quint64(0);
    bool _saving = false;
};

// The "Save load filter" dialog's content: the name and the push switch. Its answer is a
// QVariantMap with "name" (trimmed, never empty) and "pushEnabled".
class SaveFilterDialog : public QWidget
{
    Q_OBJECT
public:
    explicit SaveFilterDialog(const QString &name, QWidget *parent = nullptr);
    TextField *nameField() const { return _name; }
    Switch *pushSwitch() const { return _push; }

private:
    TextField *_name;
    Switch *_push;
};
