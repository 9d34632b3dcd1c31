#include "devserver/dev_routes.h"
#include "devserver/dev_server.h"

// The company profile and its uploads, device sessions and the activity log.
void registerCompanyRoutes(DevServer &)
{
}
