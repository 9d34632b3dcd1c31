#pragma once

#include "shared/shell_screen_factory.h"

// The screens of the app's sections and its posting dialogs, as the shell shows them.
ShellScreens varnelShellScreens();
