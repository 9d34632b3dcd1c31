#pragma once

// The console's tab pages, each built by its factory from the shared pieces: dashboards
// (AdminDashboardTab), lists (AdminListTab with a setup) and the documentation page.

#include <QWidget>

class AdminScreen;
class AdminDashboardTab;
class AdminListTab;

AdminDashboardTab *makeOverviewTab(AdminScreen &screen);
AdminDashboardTab *makeStatisticsTab(AdminScreen &screen);
AdminListTab *makeUsersTab(AdminScreen &screen);
AdminListTab *makeReportsTab(AdminScreen &screen);
AdminListTab *makeAuditTab(AdminScreen &screen);
AdminListTab *makeCompaniesTab(AdminScreen &screen);
AdminListTab *makeVerificationTab(AdminScreen &screen);
QWidget *makeDocumentationTab(AdminScreen &screen);
