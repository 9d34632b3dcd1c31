#pragma once

// The pieces every console tab is made of.
//
// AdminLoadablePage: a page in one of four states — loading (a centred spinner), error (the
// failure's text, with or without a retry control), empty (a centred text) and content (the
// widget it was given). Loads take a ticket from beginLoad() (or beginQuietLoad(), which
// keeps what is shown) and apply their answer only while isLatest(ticket): when loads
// overlap (a filter change while a search runs, an action's reload during a Refresh), only
// the latest one's answer is shown.
//
//   auto *page = new AdminLoadablePage(list);
//   const quint64 ticket = page->beginLoad();     // shows the spinner
//   ... co_await the request ...
//   if (!self || !page->isLatest(ticket)) co_return;
//   rows.isEmpty() ? page->showEmpty("No users") : page->showContent();
//
// AdminGridLayout: rows of equal cells, 10 px apart, the number of columns chosen from the
// width (the metric grids: 4 from 900 px, 2 from 560 px, else 1).
//
// Dialogs, each configured per use and awaited:
//   askAdminReason(context, config, send): one text field, sent by `send` while the dialog
//     stays open (a throw keeps it open with the error; false: nothing to send, it closes);
//     the answer that was sent, or none.
//   askAdminChoice(context, title, entries): a list of choices (disabled ones greyed); the
//     chosen id, or empty when dismissed.
//   showAdminSnack(context, text): the console's snack bar (4 s).

#include "features/admin/admin_rules.h"
#include "ui/dropdown_field.h"

#include <QCoro/QCoroTask>
#include <QLayout>
#include <QWidget>
#include <functional>
#include <optional>

class Button;
class CircularProgress;
class QStackedLayout;
class TextLabel;

class AdminLoadablePage : public QWidget
{
    Q_OBJECT
public:
    enum class State { loading, error, empty, content };
    // How an error shows: a filled button labelled with the error text (pressing it retries),
    // the text in red with a "Retry" button under it, or the text alone.
    enum class ErrorStyle { retryButton, textAndRetry, textOnly };

    explicit AdminLoadablePage(QWidget *content = nullptr, QWidget *parent = nullptr);
    void setContent(QWidget *content);
    QWidget *content() const { return _content; }
    void setErrorStyle(ErrorStyle style);

    quint64 beginLoad();
    // A load that refreshes what is shown: the rows (or the empty text) stay until its
    // answer replaces them.
    quint64 beginQuietLoad() { return ++_latest; }
    // Rows or the empty text are shown (not the spinner or an error).
    bool showsResult() const { return _state == State::content || _state == State::empty; }
    bool isLatest(quint64 ticket) const { return ticket == _latest; }
    bool isLoading() const { return _state == State::loading; }

    void showLoading();
    void showError(const QString &text);
    void showEmpty(const QString &text);
    void showContent();
    State state() const { return _state; }
    QString errorText() const { return _error; }
    QString emptyText() const;

signals:
    void retryRequested();
    // Each switch to a state, also to the one already shown.
    void stateChanged(AdminLoadablePage::State state);

private:
    void _show(State state);

    QStackedLayout *_stack;
    QWidget *_spinnerPage;
    QWidget *_errorPage;
    TextLabel *_errorLabel;
    Button *_errorButton;
    Button *_retryButton;
    QWidget *_emptyPage;
    TextLabel *_emptyLabel;
    QWidget *_content = nullptr;
    State _state = State::loading;
    ErrorStyle _style = ErrorStyle::retryButton;
    QString _error;
    quint64 _latest = 0;
};

class AdminGridLayout : public QLayout
{
public:
    explicit AdminGridLayout(std::function<int(int width)> columnsFor, QWidget *parent = nullptr,
                             int spacing = 10);
    ~AdminGridLayout() override;
    // The console's rules.
    static int metricColumns(int width);
    static int cardColumns(int width);
    static int taskColumns(int width);

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(_items.size()); }
    QLayoutItem *itemAt(int index) const override { return _items.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;
    int columnsFor(int width) const { return std::max(1, _columnsFor(width)); }

private:
    int _doLayout(const QRect &rect, bool apply) const;
    std::function<int(int)> _columnsFor;
    QList<QLayoutItem *> _items;
    int _gap;
};

struct AdminReasonConfig
{
    QString title;
    QString label;
    QString confirmLabel = QStringLiteral("Confirm");
    QString cancelLabel = QStringLiteral("Cancel");
    int minLines = 3;
    int maxLines = 6;
    int width = 440;
    // Confirm is enabled only while the trimmed text has at least this many characters.
    int minimumLength = 0;
    // A drop-down above the text (the ban's duration): label, options, initial value.
    QString choiceLabel;
    QList<std::pair<QString, QString>> choices; // value, label
    QString initialChoice;
};
struct AdminReasonAnswer
{
    QString text;   // trimmed
    QString choice; // the drop-down's value, when it has one
};
// Sends the answer; false when there is nothing to send (the dialog just closes).
using AdminReasonSend = std::function<QCoro::Task<bool>(AdminReasonAnswer answer)>;
QCoro::Task<std::optional<AdminReasonAnswer>>
askAdminReason(QWidget *context, AdminReasonConfig config, AdminReasonSend send);
QCoro::Task<QString> askAdminChoice(QWidget *context, QString title,
                                    QList<Admin::MenuEntry> entries);
// Opens a popup menu of entries under anchor; the chosen id or empty.
QCoro::Task<QString> openAdminMenu(QWidget *anchor, QList<Admin::MenuEntry> entries);
void showAdminSnack(QWidget *context, const QString &text);
// Drop-down options for codes, each shown humanised.
QList<DropdownField::Option> humanizedOptions(const QStringList &codes);
