#pragma once

// Each area of the API registers its routes from its own file.

class DevServer;

void registerAccountRoutes(DevServer &server);
