#pragma once

// The feedback the user has sent, newest first as the server lists it, and the "Send
// feedback" dialog. The shell shows it as a section (no back action); settings opens it as
// a sub-page. Only the latest of overlapping loads sets the list.

#include "core/models/support_models.h"
#include "features/feedback/feedback_requests.h"
#include "shared/settings_adaptive.h"
#include "ui/form_dialog.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class AppState;
class DropdownField;
class IconButton;
class TextField;
class TextLabel;
class QVBoxLayout;

namespace FeedbackRules {
QString statusIcon(const QString &status);
// "Idea · Planned · 4/5 · 3 Dec 2026"; the date part stays (empty) when it does not parse.
QString subtitle(const FeedbackEntry &entry);
} // namespace FeedbackRules

// "Send feedback": category, rating, subject and text. It sends through the handler it is
// given while it stays open (nothing closes it meanwhile, Cancel included), keeps what was
// typed and shows the error when that fails, and closes with true once the server took the
// feedback.
class FeedbackDialog : public FormDialog
{
    Q_OBJECT
public:
    using Submit = std::function<QCoro::Task<void>(FeedbackResult)>;
    explicit FeedbackDialog(Submit submit, QWidget *parent = nullptr);
    static const QStringList &categories();
    std::optional<FeedbackResult> result() const;

private:
    Submit _submit;
    DropdownField *_category;
    DropdownField *_rating;
    TextField *_subject;
    TextField *_message;
    Button *_submitButton;
};

class FeedbackScreen : public ThemedWidget, public SettingsAdaptive
{
    Q_OBJECT
public:
    FeedbackScreen(AppState &state, std::function<void()> onBack, bool compact,
                   QWidget *parent = nullptr);

    void setCompact(bool compact) override;
    bool isLoading() const { return _loading; }
    const std::optional<QString> &error() const { return _error; }
    const QList<FeedbackEntry> &entries() const { return _entries; }

    QCoro::Task<void> load();
    QCoro::Task<void> submit();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _render();
    QWidget *_entryCard(const FeedbackEntry &entry);
    QCoro::Task<void> _post(FeedbackResult result);
    void _placeFab();

    AppState &_state;
    std::function<void()> _onBack;
    bool _compact;
    bool _loading = true;
    std::optional<QString> _error;
    QList<FeedbackEntry> _entries;
    quint64 _loads = 0;
    QVBoxLayout *_layout;
    QWidget *_bar;
    QWidget *_body = nullptr;
    IconButton *_fab;
};
