#pragma once

// The signed-in user's recent account activity as the server records it. Each opening
// asks the store to refresh the list once (without waiting); until then, and when the
// refresh fails, the store's list of an earlier visit shows.

#include "features/settings/settings_views.h"

#include <QPointer>
#include <QWidget>

class AppState;
class ScrollArea;
class QVBoxLayout;

class ActivityLogScreen : public QWidget, public SettingsAdaptive
{
    Q_OBJECT
public:
    explicit ActivityLogScreen(AppState &state, bool compact = true, QWidget *parent = nullptr);
    // The screen looks the same either way.
    void setCompact(bool) override {}
    int rowCount() const { return _rowCount; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _build();
    void _fitEmpty();

    AppState &_state;
    bool _refreshed = false;
    quint64 _revision = ~quint64(0);
    int _rowCount = 0;
    ScrollArea *_scroll;
    QVBoxLayout *_column;
    QPointer<QWidget> _empty;
};
