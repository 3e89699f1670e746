#include "content/FactoryPresetTable.h"
