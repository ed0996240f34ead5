// The records that nearly every part reads, declared in state.h: defined
// here, below every part, so that no part reaches up to the one that owns
// a record (each record says which part writes it).
#include "state.h"

ModuleLifeRecord ModuleLife;
LibraryRecord Library;
PlacementRecord Placement;
InteractionRecord Interaction;

bool OnWindowThread() { return GetCurrentThreadId() == ModuleLife.WindowThread; }
