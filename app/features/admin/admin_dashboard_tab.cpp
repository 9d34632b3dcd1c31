/*
 * Loads a dashboard from several paths and shows the replies as one page. load() starts one
 * request for each path, collects the replies in order, lets _setup.build turn them into a widget
 * and swaps that into the scroll area; a failed request or build shows an error instead. Since
 * load() can resume after the tab is gone or a newer load has begun, it checks both before it
 * touches the page. The free functions make the parts of such a page: metric cards in a grid and
 * section headings.
 */
#include "features/admin/admin_dashboard_tab.h"

#include "base/errors.h"
#include "features/admin/admin_requests.h"
#include "ui/card.h"
#include "ui/icon.h"
#include "ui/icon_button.h"
#include "ui/scroll_area.h"
#include "ui/surface.h"
#include "ui/text_label.h"

#include <QApplication>
#include <QBoxLayout>
#include <QPointer>
#include <QScrollBar>
#include <vector>

// The constructor does not call load(); the first load has to be started from outside, later ones
// come from the retry and refresh buttons.
AdminDashboardTab::AdminDashboardTab(ApiClient &api, AdminDashboardSetup setup, QWidget *parent)
    : QWidget(parent), _api(api), _setup(std::move(setup)), _page(new AdminLoadablePage),
      _scroll(new ScrollArea)
{
    setObjectName(_setup.name);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _page->setContent(_scroll);
    layout->addWidget(_page);
    connect(_page, &AdminLoadablePage::retryRequested, this, [this] { load(); });
}

QCoro::Task<void> AdminDashboardTab::load()
{
    QPointer<AdminDashboardTab> self(this);
    // Figures on screen stay until the new ones replace them.
    const quint64 ticket = _page->state() == AdminLoadablePage::State::content
                               ? _page->beginQuietLoad()
                               : _page->beginLoad();
    // The tasks are all created before the first is awaited, so the requests run side by side and
    // the wait is about that of the slowest.
    std::vector<QCoro::Task<Json::Object>> requests;
    for (const QString &path : _setup.paths) {
        requests.push_back(AdminRequests::fetchPage(_api, path));
    }
    // Awaiting in the order of _setup.paths keeps the data in that order too, whichever reply
    // arrives first, so build() can go by position. After a failure the list is incomplete and is
    // not used.
    QList<Json::Object> data;
    QString failure;
    for (QCoro::Task<Json::Object> &request : requests) {
        try {
            const Json::Object reply = co_await std::move(request);
            if (failure.isEmpty()) {
                data.append(Admin::dataObject(reply));
            }
        } catch (...) {
            // The others are still awaited, so none is left running unobserved.
            if (failure.isEmpty()) {
                failure = errorText(std::current_exception());
            }
        }
        // The tab can be destroyed during any of the waits. The locals live on in the coroutine,
        // but members such as _page may not be touched any more.
        if (!self) {
            co_return;
        }
    }
    // A ticket that is no longer the latest means a newer load now owns the page, so these replies
    // are dropped.
    if (!self || !_page->isLatest(ticket)) {
        co_return;
    }
    QWidget *content = nullptr;
    if (failure.isEmpty()) {
        try {
            // The content is built before the page is changed, so an exception here ends in the
            // error state with _data still that of the last success.
            content = _setup.build(data);
        } catch (...) {
            failure = errorText(std::current_exception());
        }
    }
    if (!failure.isEmpty()) {
        _page->showError(failure);
        co_return;
    }
    _data = data;
    auto *column = new QWidget;
    auto *v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 16);
    v->setSpacing(0);
    auto *bar = new QHBoxLayout;
    bar->addStretch(1);
    auto *refresh = new IconButton(QStringLiteral("refresh"));
    refresh->setObjectName(_setup.name + QStringLiteral("-refresh"));
    refresh->setToolTip(QStringLiteral("Refresh"));
    connect(refresh, &IconButton::clicked, this, [this] { load(); });
    bar->addWidget(refresh);
    v->addLayout(bar);
    v->addWidget(content);
    v->addStretch(1);
    // The new figures take the place of the old ones: the scroll position and the focused
    // control (found again by its name) stay.
    const int scrolled = _scroll->verticalScrollBar()->value();
    // The old column is only detached here, because the focused control is still to be looked up
    // in it.
    QWidget *old = _scroll->takeWidget();
    QString focusedName;
    if (QWidget *focused = QApplication::focusWidget();
        old && focused && old->isAncestorOf(focused)) {
        focusedName = focused->objectName();
    }
    _scroll->setContent(column);
    _page->showContent();
    if (scrolled > 0) {
        // The scroll bar clamps its value to its range, so the new column must have its full size
        // before the old position is set.
        column->adjustSize();
        _scroll->verticalScrollBar()->setValue(scrolled);
    }
    if (!focusedName.isEmpty()) {
        // A control without a name, or whose name the new column lacks, loses the focus. The
        // refresh button has the same name in every load and is found again.
        if (auto *again = column->findChild<QWidget *>(focusedName)) {
            again->setFocus(Qt::OtherFocusReason);
        }
    }
    if (old) {
        old->hide();
        // The click that led to this load may have come from the old column's own refresh button,
        // so the deletion is left to the event loop.
        old->deleteLater();
    }
}

// A ready text wins over the value; a missing or null value reads as "0".
QString metricValueText(const AdminMetric &metric)
{
    if (!metric.text.isEmpty()) {
        return metric.text;
    }
    if (!metric.value || metric.value->is_null()) {
        return QStringLiteral("0");
    }
    return Json::textFormOf(*metric.value);
}

// An urgent metric stands out only above zero: 3 is highlighted, 0 is not. The number decides even
// where the card shows a text.
bool metricHighlighted(const AdminMetric &metric)
{
    return metric.urgent && Admin::number(metric.value) > 0;
}

namespace {

// Takes its figures once, in the constructor; new figures need new cards.
class MetricCard : public Card
{
public:
    explicit MetricCard(const AdminMetric &metric) : Card(Kind::outlined)
    {
        setObjectName(QStringLiteral("admin-metric"));
        auto *h = new QHBoxLayout(this);
        h->setContentsMargins(14, 14, 14, 14);
        h->setSpacing(12);
        const bool hot = metricHighlighted(metric);
        auto *circle = new Surface(hot ? ColorRole::errorContainer : ColorRole::secondaryContainer);
        circle->setRadius(20);
        circle->setFixedSize(40, 40);
        auto *icon =
            new Icon(metric.icon, 22,
                     hot ? ColorRole::onErrorContainer : ColorRole::onSecondaryContainer, circle);
        // Centres the 22 pixel icon in the 40 pixel circle: (40 - 22) / 2 = 9.
        icon->setGeometry(9, 9, 22, 22);
        h->addWidget(circle, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *value = new TextLabel(metricValueText(metric), TextRole::titleLarge);
        value->setObjectName(QStringLiteral("admin-metric-value"));
        value->setWeight(QFont::Black);
        value->setElided(true);
        auto *label = new TextLabel(metric.label, TextRole::bodySmall, ColorRole::mutedText);
        label->setObjectName(QStringLiteral("admin-metric-label"));
        label->setWordWrap(true);
        texts->addWidget(value);
        texts->addWidget(label);
        h->addLayout(texts, 1);
        setProperty("highlighted", hot);
    }
};

} // namespace

// The grid is returned without a parent, so the caller must put it into a layout or own it; the
// same holds for makeSectionHeading().
QWidget *makeMetricGrid(const QList<AdminMetric> &metrics)
{
    auto *grid = new QWidget;
    grid->setObjectName(QStringLiteral("admin-metric-grid"));
    auto *layout = new AdminGridLayout(&AdminGridLayout::metricColumns, grid);
    for (const AdminMetric &m : metrics) {
        layout->addWidget(new MetricCard(m));
    }
    return grid;
}

QWidget *makeSectionHeading(const QString &text)
{
    auto *label = new TextLabel(text, TextRole::titleMedium);
    label->setWeight(QFont::Bold);
    label->setContentsMargins(0, 18, 0, 8);
    return label;
}

#include "moc_admin_dashboard_tab.cpp"
