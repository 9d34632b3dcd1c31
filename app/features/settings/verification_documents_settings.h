#pragma once

// The settings sub-page of the company's verification documents: the company line, one
// panel per document (newest first) with its review and expiry chips, preview and
// resubmit, and the upload control (the app bar's button, or a floating button on narrow
// windows). While an upload runs, every upload and resubmit control is disabled.

#include "core/models/user_models.h"
#include "features/settings/settings_views.h"

#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class AppState;
class Button;
class IconButton;
class QVBoxLayout;
class ScrollArea;

// One document: its state icon, type and version, file and review lines, preview and
// (when allowed) resubmit, and the review and expiry chips.
class VerificationDocumentPanel : public SoftPanel
{
    Q_OBJECT
public:
    VerificationDocumentPanel(const CompanyDocument &document, std::function<void()> onPreview,
                              std::function<void()> onResubmit, QWidget *parent = nullptr);
    // Null when the document cannot be resubmitted.
    Button *resubmitButton() const { return _resubmit; }

private:
    Button *_resubmit = nullptr;
};

class VerificationDocumentsSettings : public QWidget, public SettingsAdaptive
{
    Q_OBJECT
public:
    VerificationDocumentsSettings(AppState &state, std::function<void()> onBack, bool compact,
                                  QWidget *parent = nullptr);
    void setCompact(bool compact) override;
    bool isUploading() const { return _uploading; }
    bool isCompact() const { return _compact; }

    void _uploadDocument(std::optional<CompanyDocument> replaces = std::nullopt);
    void _showDocument(const CompanyDocument &document);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // What the list shows; the page is built again only when it differs.
    struct ShownKey
    {
        QString language;
        std::optional<QStringList> company;
        QList<CompanyDocument> documents;
        bool operator==(const ShownKey &) const = default;
    };
    ShownKey _shownKey() const;
    void _render();
    void _setUploading(bool uploading);
    void _placeFab();

    AppState &_state;
    std::function<void()> _onBack;
    bool _compact;
    bool _uploading = false;
    QVBoxLayout *_layout;
    SubpageAppBar *_bar;
    Button *_barUpload;
    IconButton *_fab;
    QWidget *_body = nullptr;
    ShownKey _shown;
};
