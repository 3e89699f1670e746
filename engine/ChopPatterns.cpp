#include "engine/ChopPatterns.h"
