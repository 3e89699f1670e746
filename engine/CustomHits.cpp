#include "engine/CustomHits.h"
