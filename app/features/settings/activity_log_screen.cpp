/*
 * Shows the store's activity list as a scrolling column of rows, or a centred notice when the list
 * is empty. The constructor makes the frame once, and _build() empties and refills the column from
 * the store. The first showing starts a refresh whose answer isn't handed to the rows: the store's
 * changed signal leads to a rebuild if activityRevision() has moved. A language change rebuilds as
 * well, since the texts are fixed when the rows are made.
 */
#include "features/settings/activity_log_screen.h"

#include "core/state/app_state.h"
#include "features/settings/preference_sections.h"
#include "features/settings/settings_rules.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "shared/collapsing_mobile_header.h"
#include "ui/divider.h"
#include "ui/scroll_area.h"
#include "ui/text_label.h"

#include <QBoxLayout>
#include <QPointer>
#include <QScreen>
#include <QTimer>

ActivityLogScreen::ActivityLogScreen(AppState &state, bool, QWidget *parent)
    : QWidget(parent), _state(state)
{
    setObjectName(QStringLiteral("activity-log-screen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new ScrollArea;
    outer->addWidget(_scroll);
    auto *content = new QWidget;
    _column = new QVBoxLayout(content);
    _column->setSpacing(0);
    _column->setContentsMargins(16, CollapsingMobileHeader::compactContentTopPaddingFor(this), 16,
                                104);
    _scroll->setContent(content);
    // The signal can come while the activity is unchanged; comparing revisions keeps the existing
    // rows in that case.
    connect(&state, &AppState::changed, this, [this] {
        if (_revision != _state.activityRevision()) {
            _build();
        }
    });
    connect(&LocalizationScope::instance(), &LocalizationScope::changed, this,
            [this] { _build(); });
    _build();
}

void ActivityLogScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _fitEmpty();
}

// _empty is a QPointer, so it turns null once the notice is deleted and later resizes do nothing
// here. In a window 800 px high the notice gets at least 280 px.
void ActivityLogScreen::_fitEmpty()
{
    // 35 % of the window the page is shown in, following its resizes.
    if (_empty) {
        const QWidget *w = window();
        _empty->setMinimumHeight(int((w ? w->height() : height()) * 0.35));
    }
}

void ActivityLogScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (_refreshed) {
        return;
    }
    // Set before the timer starts, so hiding and showing the page again doesn't ask a second time.
    _refreshed = true;
    // After the first frame, as the page opens; the answer arrives through the store.
    QPointer<ActivityLogScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) {
            runDetached(self->_state.refreshActivity(), QStringLiteral("Activity refresh"),
                        lcSettings());
        }
    });
}

void ActivityLogScreen::_build()
{
    // Remembers which state of the list the rows below stand for; the changed handler compares
    // against it.
    _revision = _state.activityRevision();
    while (QLayoutItem *item = _column->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // takeAt() gives up the layout item but doesn't delete its widget, so both are freed
            // here. The widget is hidden first because deleteLater() waits for the event loop and
            // the old row would stay visible until then.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const QList<ActivityItem> &items = _state.activity();
    _rowCount = int(items.size());
    if (items.isEmpty()) {
        auto *empty = new TextLabel(AppLocalizations::current().noRecordedActivityYet(),
                                    TextRole::bodyLarge, ColorRole::mutedText);
        empty->setObjectName(QStringLiteral("activity-empty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        _empty = empty;
        _fitEmpty();
        _column->addWidget(empty);
        _column->addStretch(1);
        return;
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        const ActivityItem &item = items.at(i);
        // Dividers stand only between rows: three items get two.
        if (i > 0) {
            _column->addWidget(new Divider);
        }
        auto *row =
            new ListTile(Settings::activityTitle(item.action), Settings::activitySubtitle(item));
        row->setObjectName(QStringLiteral("activity-row-%1").arg(i));
        row->setClickable(false);
        row->setLeadingIcon(QStringLiteral("history"));
        row->setSubtitleWrap(true);
        row->titleLabel()->setElided(false);
        row->titleLabel()->setWordWrap(true);
        // An entry without a time to show simply gets no trailing label.
        if (const std::optional<QString> time = Settings::activityTime(item.createdAt)) {
            auto *when = new TextLabel(*time, TextRole::bodySmall, ColorRole::mutedText);
            when->setObjectName(QStringLiteral("activity-time"));
            when->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            row->setTrailing(when);
        }
        _column->addWidget(row);
    }
    _column->addStretch(1);
}

#include "moc_activity_log_screen.cpp"
