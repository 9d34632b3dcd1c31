#pragma once

#include "messaging/standard_value.h"

#include <QString>

// A method name and its one argument.
struct MethodCall
{
    QString method;
    StandardValue arguments;
};
