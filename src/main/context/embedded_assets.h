#pragma once

#include "main/context/assets.h"

namespace quorvane {

// The web build, as the build embedded it in the executable.
AssetStoreRecord embedded_web_assets();

}  // namespace quorvane
