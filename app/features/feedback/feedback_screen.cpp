/*
 * Lists the user's feedback and sends new entries. The screen's content follows from _loading,
 * _error and _entries: load() sets them around its request, and _render() replaces the whole body
 * to match. submit() opens the dialog, whose submit action posts through _post(), and reloads the
 * list after a positive answer. Since the screen can be closed during any wait, load() and
 * submit() check that it still exists before they touch it again.
 */
#include "features/feedback/feedback_screen.h"

#include "base/english_dates.h"
#include "base/errors.h"
#include "base/tasks.h"
#include "core/state/app_state.h"
#include "features/support/support_rules.h"
#include "l10n/app_localizations.h"
#include "shared/collapsing_mobile_header.h"
#include "ui/button.h"
#include "ui/circular_progress.h"
#include "ui/control.h"
#include "ui/corner_placement.h"
#include "ui/dropdown_field.h"
#include "ui/floating_nav_bar.h"
#include "ui/icon.h"
#include "ui/icon_button.h"
#include "ui/kit_accessibility.h"
#include "ui/overlay_host.h"
#include "ui/paint.h"
#include "ui/scroll_area.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QBoxLayout>
#include <QDateTime>
#include <QLocale>
#include <QPainter>
#include <QPointer>

Q_LOGGING_CATEGORY(lcFeedback, "varnel.feedback")

namespace {

QCoro::Task<void> screenClosed()
{
    throw VarnelError(QStringLiteral("The feedback screen is closed."));
    // Never reached, but it makes the function a coroutine: the error is then kept in the task and
    // thrown to whoever awaits it, not at the call itself.
    co_return;
}

class Bar : public ThemedWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), theme().color(ColorRole::appBarBackground));
    }
};

// An entry: the summary row opens and closes the message below it.
class EntryCard : public ThemedWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(theme().color(ColorRole::divider), 1));
        p.setBrush(colors().surface);
        // A one-pixel pen is centred on its path, so the path is moved in by half a pixel. On a
        // card 200 wide it runs from 0.5 to 199.5 and the line fills the outermost pixels exactly.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

// The summary row of an entry, which opens and closes its message.
class FeedbackEntrySummary : public Control
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        static constexpr double radius = 12; // the card's
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        // No state layer under the ring, where it would stand out by less than 3 : 1.
        if (hasVisibleFocus()) {
            // The ring lies 3 pixels inside the card, so its radius shrinks by the same amount,
            // from 12 to 9, and its corners stay concentric with the card's.
            Paint::focusRing(p, box.adjusted(3, 3, -3, -3), radius - 3);
        } else {
            Paint::stateLayer(p, Paint::roundedRect(box, radius), colors().onSurface,
                              stateOpacity());
        }
    }
};

} // namespace

namespace FeedbackRules {

// The codes are matched exactly, including case. An empty or unknown status falls through to the
// general feedback icon.
QString statusIcon(const QString &status)
{
    if (status == QLatin1String("planned")) {
        return QStringLiteral("event_available");
    }
    if (status == QLatin1String("resolved")) {
        return QStringLiteral("check_circle_outline");
    }
    if (status == QLatin1String("dismissed")) {
        return QStringLiteral("cancel");
    }
    if (status == QLatin1String("reviewing")) {
        return QStringLiteral("visibility");
    }
    return QStringLiteral("feedback");
}

QString subtitle(const FeedbackEntry &entry)
{
    QStringList parts{codeAsTitle(entry.category), codeAsTitle(entry.status)};
    // The rating is optional: 4 adds "4/5", while an entry without one has no such part at all.
    if (entry.rating) {
        parts.append(QString::number(*entry.rating) + QStringLiteral("/5"));
    }
    QDateTime t = QDateTime::fromString(entry.createdAt, Qt::ISODateWithMs);
    // When the text does not parse as a date with a time, it is read as a plain date and stands
    // for the start of that day in local time.
    if (!t.isValid()) {
        t = QDate::fromString(entry.createdAt, Qt::ISODate).startOfDay();
    }
    // Converting to local time can change the day: 23:30 UTC is 01:30 on the next day for a user
    // two hours ahead.
    parts.append(
        t.isValid() ? EnglishDates::locale().toString(t.toLocalTime(), QStringLiteral("d MMM yyyy"))
                    : QString());
    return parts.join(QStringLiteral(" \u00B7 "));
}

} // namespace FeedbackRules

// --- The dialog ---

const QStringList &FeedbackDialog::categories()
{
    // These are the codes that go to the server; the dropdown shows them through codeAsTitle. The
    // list is built once, so the returned reference stays valid.
    static const QStringList values{QStringLiteral("idea"), QStringLiteral("bug"),
                                    QStringLiteral("experience"), QStringLiteral("other")};
    return values;
}

// Collects the four values of a FeedbackResult and hands them to `submit`, whose task does the
// sending. Category and rating start with a choice, so only the subject and the text can be
// missing.
FeedbackDialog::FeedbackDialog(Submit submit, QWidget *parent)
    : FormDialog(QStringLiteral("Send feedback"), parent), _submit(std::move(submit))
{
    setObjectName(QStringLiteral("feedback-dialog"));
    auto *body = new QWidget;
    body->setMinimumWidth(460);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(12);
    _category = new DropdownField(QStringLiteral("Category"));
    _category->setObjectName(QStringLiteral("feedback-dialog-category"));
    QList<DropdownField::Option> categoryOptions;
    for (const QString &c : categories()) {
        categoryOptions.append({c, codeAsTitle(c), {}});
    }
    _category->setOptions(categoryOptions);
    _category->setValue(QStringLiteral("experience"));
    _rating = new DropdownField(QStringLiteral("Rating"));
    _rating->setObjectName(QStringLiteral("feedback-dialog-rating"));
    QList<DropdownField::Option> ratings;
    // The option values are "1" to "5" under labels such as "4 / 5"; result() turns the chosen
    // value back into a number.
    for (int i = 1; i <= 5; ++i) {
        ratings.append({QString::number(i), QStringLiteral("%1 / 5").arg(i), {}});
    }
    _rating->setOptions(ratings);
    _rating->setValue(QStringLiteral("5"));
    _subject = new TextField(QStringLiteral("Subject"));
    _subject->setObjectName(QStringLiteral("feedback-dialog-subject"));
    _message = new TextField(QStringLiteral("Feedback"));
    _message->setObjectName(QStringLiteral("feedback-dialog-message"));
    _message->setMultiLine(5, 8);
    column->addWidget(_category);
    column->addWidget(_rating);
    column->addWidget(_subject);
    column->addWidget(_message);
    setBody(body);
    errorLabel()->setObjectName(QStringLiteral("feedback-dialog-error"));
    setSnackOnFailure(false);
    connect(_subject, &TextField::textChanged, this, &FormDialog::markChanged);
    connect(_message, &TextField::textChanged, this, &FormDialog::markChanged);
    watch(_category);
    watch(_rating);
    addCancelAction(QStringLiteral("Cancel"));
    // Without a subject and a text the button does nothing.
    setCheck([this]() -> std::optional<QString> {
        // An empty string refuses the submission without a message to show, whereas nullopt lets
        // it go ahead. A dialog made without a submit function is refused in the same way.
        if (!result() || !_submit) {
            return QString();
        }
        return std::nullopt;
    });
    // Dereferencing result() relies on the check above having passed, since it is empty when the
    // subject or the text is.
    _submitButton = addSubmitAction(QStringLiteral("Submit"), Button::Kind::filled, true,
                                    [this] { return _submit(*result()); });
    _submitButton->setObjectName(QStringLiteral("feedback-dialog-submit"));
}

// Fields that hold only spaces count as empty. The trimmed texts are the ones sent, so "  Slow
// list " goes out as "Slow list".
std::optional<FeedbackResult> FeedbackDialog::result() const
{
    const QString subject = _subject->text().trimmed();
    const QString message = _message->text().trimmed();
    if (subject.isEmpty() || message.isEmpty()) {
        return std::nullopt;
    }
    return FeedbackResult{_category->value(), _rating->value().toInt(), subject, message};
}

// --- The screen ---

FeedbackScreen::FeedbackScreen(AppState &state, std::function<void()> onBack, bool compact,
                               QWidget *parent)
    : ThemedWidget(parent), _state(state), _onBack(std::move(onBack)), _compact(compact)
{
    // Both the app bar and the round button are built whatever the form, and _compact decides
    // which one shows. That lets setCompact() switch between them without building either again.
    setObjectName(QStringLiteral("feedback-screen"));
    const AppLocalizations &l10n = AppLocalizations::current();
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    auto *bar = new Bar;
    bar->setObjectName(QStringLiteral("feedback-app-bar"));
    bar->setFixedHeight(64);
    auto *row = new QHBoxLayout(bar);
    // The back button brings its own padding, so the bar starts at 8 with it; without it the title
    // starts at 20.
    row->setContentsMargins(_onBack ? 8 : 20, 0, 16, 0);
    row->setSpacing(8);
    if (_onBack) {
        auto *back = new IconButton(QStringLiteral("arrow_back"));
        back->setObjectName(QStringLiteral("feedback-back"));
        back->setToolTip(l10n.back());
        connect(back, &IconButton::clicked, this, [this] {
            if (_onBack) {
                _onBack();
            }
        });
        row->addWidget(back);
    }
    auto *title = new TextLabel(l10n.feedback(), TextRole::titleLarge);
    title->setObjectName(QStringLiteral("feedback-title"));
    row->addWidget(title, 1);
    auto *refresh = new IconButton(QStringLiteral("refresh"));
    refresh->setObjectName(QStringLiteral("feedback-refresh"));
    refresh->setToolTip(l10n.refresh());
    connect(refresh, &IconButton::clicked, this,
            [this] { runDetached(load(), QStringLiteral("Feedback"), lcFeedback()); });
    row->addWidget(refresh);
    auto *send = new Button(l10n.sendFeedback(), Button::Kind::filled);
    send->setObjectName(QStringLiteral("feedback-send"));
    send->setIcon(QStringLiteral("add"));
    connect(send, &Button::clicked, this,
            [this] { runDetached(submit(), QStringLiteral("Feedback"), lcFeedback()); });
    row->addWidget(send);
    _bar = bar;
    _layout->addWidget(bar);
    // A direct child of the screen, outside the layout, so that it can float over the list;
    // _placeFab() positions it.
    _fab = new IconButton(QStringLiteral("add"), IconButton::Kind::filled, this);
    _fab->setObjectName(QStringLiteral("feedback-fab"));
    _fab->setButtonSize(IconButton::Size::large);
    _fab->setToolTip(l10n.sendFeedback());
    connect(_fab, &IconButton::clicked, this,
            [this] { runDetached(submit(), QStringLiteral("Feedback"), lcFeedback()); });
    _bar->setVisible(!_compact);
    _fab->setVisible(_compact);
    // Comes after the bar and the round button exist, because rendering appends the body below the
    // bar and places the button.
    _render();
    runDetached(load(), QStringLiteral("Feedback"), lcFeedback());
}

// The body is rebuilt because its margins and the Retry button depend on the form. The cards are
// new as well, so an entry that was unfolded is folded again.
void FeedbackScreen::setCompact(bool compact)
{
    if (compact == _compact) {
        return;
    }
    _compact = compact;
    _bar->setVisible(!_compact);
    _fab->setVisible(_compact);
    _render();
}

void FeedbackScreen::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    _placeFab();
}

void FeedbackScreen::_placeFab()
{
    // In the compact form the button is kept above the floating navigation bar by that bar's
    // clearance instead of 16.
    placeInCorner(_fab, size(), 16, _compact ? FloatingNavBar::clearance() : 16);
}

QCoro::Task<void> FeedbackScreen::load()
{
    // Each load takes the next number. If a refresh starts load 2 while load 1 is waiting, the
    // answer to load 1 finds _loads at 2 and is dropped, and the spinner stays until load 2
    // answers.
    const quint64 ticket = ++_loads;
    _loading = true;
    _error.reset();
    _render();
    QCoro::Task<QList<FeedbackEntry>> request = FeedbackRequests::entries(_state.api());
    const Outcome<QList<FeedbackEntry>> loaded = co_await attempt(this, std::move(request));
    // Only the latest of overlapping loads sets the list.
    if (loaded.gone() || ticket != _loads) {
        co_return;
    }
    _loading = false;
    if (!loaded) {
        // The earlier entries are kept on failure, but _render() puts the error before them, so
        // they stay out of sight until a load succeeds.
        _error = loaded.error();
    } else {
        _entries = *loaded;
    }
    _render();
}

void FeedbackScreen::_render()
{
    // The old body is deleted later, not at once, because the call may come from its own Retry
    // button, which must survive its click handler. Hiding it takes it out of view and out of the
    // layout's space until then.
    if (_body) {
        _body->hide();
        _body->deleteLater();
        _body = nullptr;
    }
    QWidget *body = nullptr;
    // Loading comes before an error, and an error before the list. A reload therefore shows the
    // spinner in place of entries that were already there.
    if (_loading || _error || _entries.isEmpty()) {
        body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(24, 24, 24, 24);
        column->addStretch(1);
        if (_loading) {
            auto *spinner = new CircularProgress(40, 4);
            spinner->setObjectName(QStringLiteral("feedback-loading"));
            column->addWidget(spinner, 0, Qt::AlignCenter);
        } else {
            auto *text = new TextLabel(
                _error ? *_error : QStringLiteral("No feedback submitted yet."),
                TextRole::bodyLarge, _error ? ColorRole::error : ColorRole::mutedText);
            text->setObjectName(_error ? QStringLiteral("feedback-error")
                                       : QStringLiteral("feedback-empty"));
            text->setAlignment(Qt::AlignCenter);
            text->setWordWrap(true);
            column->addWidget(text);
            // The compact page has no app bar with its Refresh: the error offers the retry.
            if (_error && _compact) {
                auto *retry = new Button(QStringLiteral("Retry"), Button::Kind::filled);
                retry->setObjectName(QStringLiteral("feedback-retry"));
                retry->setIcon(QStringLiteral("refresh"));
                connect(retry, &Button::clicked, this,
                        [this] { runDetached(load(), QStringLiteral("Feedback"), lcFeedback()); });
                column->addSpacing(12);
                column->addWidget(retry, 0, Qt::AlignCenter);
            }
        }
        column->addStretch(1);
    } else {
        auto *scroll = new ScrollArea;
        scroll->setObjectName(QStringLiteral("feedback-list"));
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        const int top =
            _compact ? CollapsingMobileHeader::compactContentTopPaddingFor(this) + 12 : 16;
        // The compact form has no app bar and lies under floating bars, so the padding goes inside
        // the scrolled content: the first card starts below the header and the last can be
        // scrolled clear of the navigation bar.
        column->setContentsMargins(16, top, 16, _compact ? FloatingNavBar::clearance() + 8 : 16);
        column->setSpacing(10);
        for (const FeedbackEntry &e : std::as_const(_entries)) {
            column->addWidget(_entryCard(e));
        }
        // Takes up the spare height, so a few cards stay at the top instead of spreading out.
        column->addStretch(1);
        scroll->setContent(content);
        body = scroll;
    }
    _body = body;
    _layout->addWidget(body, 1);
    _placeFab();
}

// Returns a card without a parent; it is owned once the caller adds it to a layout.
QWidget *FeedbackScreen::_entryCard(const FeedbackEntry &entry)
{
    auto *card = new EntryCard;
    card->setObjectName(QStringLiteral("feedback-entry-%1").arg(entry.id));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *summary = new FeedbackEntrySummary;
    summary->setObjectName(QStringLiteral("feedback-entry-summary"));
    auto *row = new QHBoxLayout(summary);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(16);
    auto *icon = new Icon(FeedbackRules::statusIcon(entry.status), 24, ColorRole::primary);
    icon->setObjectName(QStringLiteral("feedback-entry-icon"));
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *subject = new TextLabel(entry.subject, TextRole::bodyLarge);
    subject->setObjectName(QStringLiteral("feedback-entry-subject"));
    subject->setWeight(QFont::Black);
    subject->setWordWrap(true);
    auto *subtitle = new TextLabel(FeedbackRules::subtitle(entry), TextRole::bodyMedium,
                                   ColorRole::onSurfaceVariant);
    subtitle->setObjectName(QStringLiteral("feedback-entry-subtitle"));
    subtitle->setWordWrap(true);
    texts->addWidget(subject);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    auto *chevron = new Icon(QStringLiteral("expand_more"), 24, ColorRole::onSurfaceVariant);
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    column->addWidget(summary);
    auto *message = new TextLabel(entry.message, TextRole::bodyMedium);
    message->setObjectName(QStringLiteral("feedback-entry-message"));
    message->setWordWrap(true);
    message->setContentsMargins(16, 0, 16, 16);
    message->hide();
    column->addWidget(message);
    summary->setProperty("expanded", false);
    // The card is the context object, and the captured widgets are its children, so the connection
    // ends together with them.
    connect(summary, &Control::clicked, card, [summary, message, chevron] {
        // isHidden() tells whether the message itself was hidden. isVisible() would also be false
        // whenever a parent is not shown.
        const bool unfold = message->isHidden();
        message->setVisible(unfold);
        chevron->setName(unfold ? QStringLiteral("expand_less") : QStringLiteral("expand_more"));
        // The property is updated before the notice goes out, so whoever reads it in response
        // finds the new state.
        summary->setProperty("expanded", unfold);
        KitAccessibility::expandedChanged(summary);
    });
    return card;
}

// The client is fetched before the wait and no member is touched after it, so the request does not
// need the screen once it is under way.
QCoro::Task<void> FeedbackScreen::_post(FeedbackResult result)
{
    QCoro::Task<void> request = FeedbackRequests::send(_state.api(), std::move(result));
    co_await std::move(request);
}

QCoro::Task<void> FeedbackScreen::submit()
{
    QPointer<FeedbackScreen> self(this);
    auto *dialog = new FeedbackDialog([self](FeedbackResult result) {
        // The dialog may call this after the screen has been destroyed. The returned task then
        // fails with an error, which the dialog receives like any other failed submission.
        if (!self) {
            return screenClosed();
        }
        return self->_post(std::move(result));
    });
    QCoro::Task<QVariant> answering = dialog->exec(this, 560);
    const QVariant answer = co_await std::move(answering);
    // A dialog closed without a true answer changes nothing: no reload and no message.
    if (!self || !answer.toBool()) {
        co_return;
    }
    // The reload is awaited first, so the message appears over the finished list. It confirms the
    // sending alone, because load() shows a failure of its own in the body.
    QCoro::Task<void> reload = load();
    co_await std::move(reload);
    // Checked again because the screen may also have been closed during the reload.
    if (self) {
        OverlayHost::of(this)->showSnackBar(QStringLiteral("Feedback submitted."), {}, {}, 4000);
    }
}

#include "moc_feedback_screen.cpp"
