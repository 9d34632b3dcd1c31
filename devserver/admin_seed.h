#pragma once

// The console's data in the stand-in server: a few hundred generated members and companies
// beside the seed's users, reports with evidence, audit entries, verification documents with
// real picture and PDF bytes, thirty days of statistics and the API documentation text. Made
// once, from a fixed PRNG seed, the first time a console route is asked.

#include <QByteArray>
#include <QString>
#include <boost/json.hpp>

class DevServer;

namespace AdminSeed {

inline constexpr int kGeneratedUsers = 300;
inline constexpr int kGeneratedCompanies = 200;

// Creates the console's collections when they are missing.
void ensure(DevServer &server);
// The bytes of a verification document, generated on demand (PNG or PDF by its type).
QByteArray documentBytes(const boost::json::object &document);
// The documentation text (UTF-8).
QByteArray documentation();

} // namespace AdminSeed
