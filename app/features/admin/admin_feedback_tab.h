#pragma once

// The console's feedback tab: the users' feedback, filtered by review status, each entry a
// card that unfolds to its message, with a menu that moves it to another review status.
// Built on the console's list tab (count, status filter, refresh, loading, error and empty
// states; only the latest load's answer is applied).

#include <QSet>
#include <QString>

class AdminListTab;
class AdminScreen;
class ApiClient;
class QWidget;

AdminListTab *makeFeedbackTab(AdminScreen &screen);
// The same tab on any client (tests).
AdminListTab *makeFeedbackTab(ApiClient &api);
