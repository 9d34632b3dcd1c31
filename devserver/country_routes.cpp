// The country list of the sign-in screen's phone fields, with the default country for the
// device's region.

#include "devserver/dev_routes.h"
#include "devserver/dev_server.h"

namespace json = boost::json;

namespace {

// One entry of the table below. The pointers refer to string literals, which last for the whole
// run, so rows need no copying or freeing.
struct CountryRow
{
    // Two upper-case letters. The region from the request is upper-cased before the comparison, so
    // a lower-case code here would never match.
    const char *iso2;
    const char *name;
    // With the leading plus, kept as text. It does not identify a country: Kazakhstan and Russia
    // share +7, the United States and Canada +1.
    const char *dialCode;
};

// Unsorted on purpose: the client sorts by name.
constexpr CountryRow kCountries[] = {
    {"XK", "Kosovo", "+383"},
    {"AL", "Albania", "+355"},
    {"MK", "North Macedonia", "+389"},
    {"ME", "Montenegro", "+382"},
    {"RS", "Serbia", "+381"},
    {"BA", "Bosnia and Herzegovina", "+387"},
    {"HR", "Croatia", "+385"},
    {"SI", "Slovenia", "+386"},
    {"HU", "Hungary", "+36"},
    {"AT", "Austria", "+43"},
    {"DE", "Germany", "+49"},
    {"CH", "Switzerland", "+41"},
    {"LI", "Liechtenstein", "+423"},
    {"IT", "Italy", "+39"},
    {"SM", "San Marino", "+378"},
    {"FR", "France", "+33"},
    {"MC", "Monaco", "+377"},
    {"BE", "Belgium", "+32"},
    {"NL", "Netherlands", "+31"},
    {"LU", "Luxembourg", "+352"},
    {"GB", "United Kingdom", "+44"},
    {"IE", "Ireland", "+353"},
    {"ES", "Spain", "+34"},
    {"AD", "Andorra", "+376"},
    {"PT", "Portugal", "+351"},
    {"DK", "Denmark", "+45"},
    {"NO", "Norway", "+47"},
    {"SE", "Sweden", "+46"},
    {"FI", "Finland", "+358"},
    {"IS", "Iceland", "+354"},
    {"EE", "Estonia", "+372"},
    {"LV", "Latvia", "+371"},
    {"LT", "Lithuania", "+370"},
    {"PL", "Poland", "+48"},
    {"CZ", "Czechia", "+420"},
    {"SK", "Slovakia", "+421"},
    {"RO", "Romania", "+40"},
    {"MD", "Moldova", "+373"},
    {"BG", "Bulgaria", "+359"},
    {"GR", "Greece", "+30"},
    {"CY", "Cyprus", "+357"},
    {"MT", "Malta", "+356"},
    {"TR", "Türkiye", "+90"},
    {"UA", "Ukraine", "+380"},
    {"BY", "Belarus", "+375"},
    {"GE", "Georgia", "+995"},
    {"AM", "Armenia", "+374"},
    {"AZ", "Azerbaijan", "+994"},
    {"KZ", "Kazakhstan", "+7"},
    {"RU", "Russia", "+7"},
    {"US", "United States", "+1"},
    {"CA", "Canada", "+1"},
    {"MX", "Mexico", "+52"},
    {"BR", "Brazil", "+55"},
    {"AR", "Argentina", "+54"},
    {"CL", "Chile", "+56"},
    {"MA", "Morocco", "+212"},
    {"DZ", "Algeria", "+213"},
    {"TN", "Tunisia", "+216"},
    {"EG", "Egypt", "+20"},
    {"ZA", "South Africa", "+27"},
    {"NG", "Nigeria", "+234"},
    {"KE", "Kenya", "+254"},
    {"IL", "Israel", "+972"},
    {"JO", "Jordan", "+962"},
    {"LB", "Lebanon", "+961"},
    {"SA", "Saudi Arabia", "+966"},
    {"AE", "United Arab Emirates", "+971"},
    {"QA", "Qatar", "+974"},
    {"IR", "Iran", "+98"},
    {"IQ", "Iraq", "+964"},
    {"IN", "India", "+91"},
    {"PK", "Pakistan", "+92"},
    {"CN", "China", "+86"},
    {"HK", "Hong Kong", "+852"},
    {"JP", "Japan", "+81"},
    {"KR", "South Korea", "+82"},
    {"SG", "Singapore", "+65"},
    {"TH", "Thailand", "+66"},
    {"VN", "Vietnam", "+84"},
    {"ID", "Indonesia", "+62"},
    {"MY", "Malaysia", "+60"},
    {"PH", "Philippines", "+63"},
    {"AU", "Australia", "+61"},
    {"NZ", "New Zealand", "+64"},
};

// Where the device's region is not listed.
constexpr const char *kDefaultIso2 = "XK";

} // namespace

// Registers one GET route whose handler depends on nothing but the query and the constant table.
// It does not read r.userId, as the sign-in screen asks before there is a user.
void registerCountryRoutes(DevServer &server)
{
    server.route(
        QStringLiteral("GET"), QStringLiteral("/api/locations/countries"),
        [](DevRequest &r) {
            // A missing, padded or lower-case region needs no special case: " de " becomes "DE",
            // and a blank one becomes empty.
            const QString region =
                r.queryValue(QStringLiteral("device_region")).trimmed().toUpper();
            json::array data;
            // Starts as the fallback and is replaced when a row matches, so an unlisted region
            // such as "ZZ" still gets "XK".
            QString chosen = QString::fromLatin1(kDefaultIso2);
            // A single pass both builds the list and looks for the region. It must not stop at the
            // match, or the countries after it would be missing from the reply.
            for (const CountryRow &row : kCountries) {
                json::object country;
                country["iso2"] = row.iso2;
                country["name"] = row.name;
                country["dial_code"] = row.dialCode;
                data.push_back(std::move(country));
                // A region is compared as a whole code, so "DEU" or "de-DE" does not match "DE"
                // and leaves the fallback in place.
                if (!region.isEmpty() && region == QLatin1String(row.iso2)) {
                    chosen = region;
                }
            }
            json::object answer;
            answer["data"] = std::move(data);
            // This code is one of those in the list, so the client can find the matching row by
            // iso2.
            answer["default_country_iso2"] = DevData::str(chosen);
            return DevReply::json(answer);
        },
        false);
}
