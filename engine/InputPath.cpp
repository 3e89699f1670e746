#include "engine/InputPath.h"
