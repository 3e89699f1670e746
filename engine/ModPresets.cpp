#include "engine/ModPresets.h"
