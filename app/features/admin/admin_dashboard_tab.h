#pragma once

// A read-only console tab of figures: it GETs its paths together when first shown, takes
// each reply's "data" object (or the whole reply when there is none), and builds its content
// from them; the content scrolls. Any failure (of either request, or of the reply's shape;
// build() may throw a TypeError for malformed data) shows only the error button, whose
// label is the failure's text and which loads again. The refresh button at the top loads
// again too. Only the latest load's answer is applied. While figures are shown, a load
// keeps them until the new ones replace them, at the same scroll position.
//
//   AdminDashboardSetup setup;
//   setup.name = "admin-overview";
//   setup.paths = {"/admin/overview", "/admin/tasks"};
//   setup.build = [](const QList<Json::Object> &data) { return buildOverview(data[0], data[1]); };
//   auto *tab = new AdminDashboardTab(state.api(), setup);
//
// The views the dashboards share are here too: the metric card and grid, the status badge.

#include "core/api/api_client.h"
#include "features/admin/admin_page.h"

#include <QCoro/QCoroTask>
#include <functional>

class ScrollArea;
class IconButton;

struct AdminDashboardSetup
{
    QString name;
    QStringList paths;
    std::function<QWidget *(const QList<Json::Object> &data)> build;
};

class AdminDashboardTab : public QWidget
{
    Q_OBJECT
public:
    AdminDashboardTab(ApiClient &api, AdminDashboardSetup setup, QWidget *parent = nullptr);
    QCoro::Task<void> load();
    AdminLoadablePage *page() const { return _page; }
    const QList<Json::Object> &data() const { return _data; }

private:
    ApiClient &_api;
    AdminDashboardSetup _setup;
    AdminLoadablePage *_page;
    ScrollArea *_scroll;
    QList<Json::Object> _data;
};

struct AdminMetric
{
    QString label;
    const Json::Value *value = nullptr; // none reads 0
    QString icon;
    bool urgent = false;
    QString text; // shown instead of the value when set (money)
};
// The card's value text: the value's text form, "0" when missing or null.
QString metricValueText(const AdminMetric &metric);
// Highlighted: urgent and a number above 0.
bool metricHighlighted(const AdminMetric &metric);
QWidget *makeMetricGrid(const QList<AdminMetric> &metrics);
QWidget *makeSectionHeading(const QString &text);
