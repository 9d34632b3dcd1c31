#pragma once

// The strip at the top of the signed-in app while an administrator acts as another user:
// whom the app shows, which administrator and why, and the way back. The banner only
// shows texts and reports the press of its button; the shell runs the request.

#include "base/json.h"
#include "core/models/user_models.h"
#include "ui/surface.h"

#include <optional>

class Button;
class ListTile;

class ImpersonationBanner : public Surface
{
    Q_OBJECT
public:
    explicit ImpersonationBanner(QWidget *parent = nullptr);

    // "Viewing as " + the user's name (or "another user" when there is no name).
    static QString titleFor(const std::optional<UserProfile> &user);
    // "Admin: " + "admin_name" + " · " + "reason", each empty when absent.
    static QString subtitleFor(const Json::Object &impersonation);

    void setContents(const std::optional<UserProfile> &user, const Json::Object &impersonation);
    // The button shows a spinner and is disabled while the way back runs.
    void setBusy(bool busy);

    ListTile *tile() const { return _tile; }
    Button *returnButton() const { return _return; }

signals:
    void returnRequested();

private:
    void _retranslate();

    ListTile *_tile;
    Button *_return;
    std::optional<UserProfile> _user;
    Json::Object _impersonation;
};
