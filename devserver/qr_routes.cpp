#include "devserver/dev_routes.h"
#include "devserver/dev_server.h"

// The QR sign-in sessions.
void registerQrRoutes(DevServer &) {}
