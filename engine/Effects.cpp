#include "engine/Effects.h"
