#include "engine/Dynamics.h"
