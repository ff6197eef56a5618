#pragma once
// Full nlohmann JSON, for .cpp files only.
#include <nlohmann/json.hpp>

#include "core/json.h"
