#pragma once
// The configuration tree of the host: element kinds, subsections and lists, the global root
// e2::config() and the settings file.
#include "e2/config/elements.hpp"
#include "e2/config/settings.hpp"
#include "e2/config/tree.hpp"
