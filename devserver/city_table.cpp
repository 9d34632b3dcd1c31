/*
 * Reads and parses cities.json from the seed folder on the first call, then hands out the same
 * constant array for the life of the program.
 */
#include "devserver/city_table.h"
#include "devserver/seed_folder.h"

#include <QFile>
#include <boost/json/parse.hpp>
#include <stdexcept>

const boost::json::array &cityTable()
{
    // If the lambda throws, the static stays uninitialised and the next call tries again.
    static const boost::json::array table = [] {
        QFile file(seedFolder() + QStringLiteral("/cities.json"));
        if (!file.open(QIODevice::ReadOnly)) {
            throw std::runtime_error("Unable to open the city table");
        }
        const QByteArray bytes = file.readAll();
        boost::system::error_code ec;
        boost::json::value value =
            boost::json::parse(std::string_view(bytes.constData(), size_t(bytes.size())), ec);
        if (ec || !value.is_array()) {
            throw std::runtime_error("The city table is not a JSON array");
        }
        return std::move(value.get_array());
    }();
    return table;
}
