#pragma once

// The console's routes are for staff only: a request of a user whose type is not "admin" (or
// of nobody) is answered 403 "This action is unauthorized." before its handler runs. The
// console's generated data is made before the first staff handler runs.

#include <QString>
#include <functional>

class DevServer;
struct DevRequest;
struct DevReply;

namespace AdminRoutes {

using StaffHandler = std::function<DevReply(DevServer &, DevRequest &)>;

void staffRoute(DevServer &server, const QString &method, const QString &pattern,
                StaffHandler handler);

} // namespace AdminRoutes
