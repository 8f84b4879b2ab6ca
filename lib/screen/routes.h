#pragma once

#include "widgets/routeNames.h"

// Links every screen reached by a route name into the navigator. Called once at start-up.
void registerScreens();
