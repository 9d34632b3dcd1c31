#pragma once

// The company's public profile: the hero with the cover and company pictures, the name and
// the verification badges; twelve company fields in three sections; and the verification
// documents with upload, resubmission and preview. The shell shows it with its own app bar
// and save action; the narrow settings screen shows it compact, under its own header, with
// a floating save button.

#include "base/json.h"
#include "core/models/user_models.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QWidget>
#include <optional>

class AppState;
class Button;
class FlowLayout;
class IconButton;
class QVBoxLayout;
class ScrollArea;
class TextField;
class TextLabel;
class ProfileHero;

class ProfileScreen : public QWidget
{
    Q_OBJECT
public:
    ProfileScreen(AppState &state, bool compact, QWidget *parent = nullptr);
    ~ProfileScreen() override;

    bool isCompact() const { return _compact; }
    bool isSaving() const { return _saving; }
    bool isUploading() const { return _uploading; }
    std::optional<qint64> loadedCompanyId() const { return _loadedCompanyId; }
    // The field sent under that key ("company_name", "fleet_size", ...).
    TextField *field(const QString &key) const { return _fields.value(key); }

    // The save body from the fields; none (with the field errors shown) when a whole-number
    // field holds something else.
    std::optional<Json::Object> _saveBody();
    QCoro::Task<void> _save();
    QCoro::Task<void> _uploadCoverPicture();
    QCoro::Task<void> _uploadProfilePicture();
    void _uploadDocument(std::optional<CompanyDocument> replaces = std::nullopt);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Picture
    {
        QString title;
        double ratio;
        int width;
        int height;
        QString field;
        bool cover;
        QString done;
    };
    QCoro::Task<void> _uploadPicture(Picture picture);
    void _loadCompany();
    void _render();
    void _renderDocuments();
    void _setSaving(bool saving);
    void _setUploading(bool uploading);
    void _fitFields();
    void _placeSave();
    void _snack(const QString &text);
    QWidget *_section(const QString &title, const QList<QWidget *> &children);
    TextField *_makeField(const QString &key, const QString &label, const QString &icon, int width,
                          int lines = 1);

    AppState &_state;
    bool _compact;
    QVBoxLayout *_formColumn = nullptr;
    std::optional<qint64> _loadedCompanyId;
    bool _saving = false;
    bool _uploading = false;
    QHash<QString, TextField *> _fields;
    QHash<TextField *, int> _widths;
    QWidget *_bar = nullptr;
    Button *_saveButton = nullptr;
    Button *_compactSave = nullptr;
    ScrollArea *_scroll = nullptr;
    QWidget *_form = nullptr;
    TextLabel *_noCompany = nullptr;
    ProfileHero *_hero = nullptr;
    FlowLayout *_documents = nullptr;
    std::optional<std::pair<QString, QList<CompanyDocument>>> _shownDocuments;
    Button *_uploadButton = nullptr;
};
