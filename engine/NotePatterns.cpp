#include "engine/NotePatterns.h"
