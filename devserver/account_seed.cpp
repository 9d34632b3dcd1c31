// The demo's verification documents, in each review state, put into the company records
// of the users they belong to.

#include "devserver/dev_routes.h"
#include "devserver/dev_server.h"

namespace json = boost::json;

void applySeededDocuments(DevServer &server)
{
    json::value *seeded = server.data().if_contains("seeded_company_documents");
    if (!seeded || !seeded->is_array()) {
        return;
    }
    for (const json::value &entry : seeded->get_array()) {
        const json::object &e = entry.as_object();
        const std::optional<qint64> companyId = DevData::integer(e, "company_id");
        for (json::value &u : server.collection("users")) {
            json::value *company = u.as_object().if_contains("company");
            if (company && company->is_object() &&
                DevData::integer(company->get_object(), "id") == companyId) {
                company->get_object()["documents"] = e.at("documents");
            }
        }
    }
    server.data().erase("seeded_company_documents");
}
