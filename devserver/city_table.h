#pragma once

// The stand-in server's table of European cities (seed/cities.json): id, name and country
// ({"id", "name"}) of a few hundred places, read once. The city lookup searches it besides
// the cities a seed brings.

#include <boost/json/array.hpp>

const boost::json::array &cityTable();
