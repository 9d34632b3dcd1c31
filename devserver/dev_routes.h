#pragma once

// Each area of the API registers its routes from its own file.

#include <QString>
#include <boost/json.hpp>
#include <optional>
#include <string_view>

class DevServer;
struct DevRequest;

void registerAccountRoutes(DevServer &server);
void registerSessionRoutes(DevServer &server);
void registerBroadcastRoutes(DevServer &server);

// Small helpers the route files share.
namespace DevData {

// A user record as the API shows it: without the password.
boost::json::object publicUser(const boost::json::object &user);
// The company with that id, taken from the users that belong to it.
const boost::json::object *company(DevServer &server, qint64 id);
// Text under key, or empty when absent or not text.
QString text(const boost::json::object &object, std::string_view key);
std::optional<qint64> integer(const boost::json::object &object, std::string_view key);
boost::json::string str(const QString &text);
// The current time as ISO-8601 UTC text.
QString nowIso();
// The bearer token the request was sent with.
QString bearer(const DevRequest &request);

} // namespace DevData
