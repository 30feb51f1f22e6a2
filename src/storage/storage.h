#pragma once

// The program's folders, its preferences and its device identity.
#include "storage/device_id.h"
#include "storage/locations.h"
#include "storage/settings.h"
