#include "engine/Modulation.h"
