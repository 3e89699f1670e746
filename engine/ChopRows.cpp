#include "engine/ChopRows.h"
