#include "engine/Lanes.h"
