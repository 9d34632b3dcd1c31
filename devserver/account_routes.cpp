#include "devserver/dev_routes.h"
#include "devserver/dev_server.h"

// The signed-in user.
void registerAccountRoutes(DevServer &server)
{
    server.route(QStringLiteral("GET"), QStringLiteral("/api/me"), [&server](DevRequest &request) {
        boost::json::object user = *server.user(*request.userId);
        user.erase("password");
        boost::json::object body;
        body["data"] = user;
        return DevReply::json(body);
    });
}
