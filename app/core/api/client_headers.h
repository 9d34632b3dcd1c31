#pragma once

class QNetworkRequest;

// Qt fills in the desktop's locale and a browser's name when a request carries neither: the
// app asks for no language in particular and names itself.
void setClientHeaders(QNetworkRequest &request);
