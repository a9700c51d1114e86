/*
 * Pairs the capacity kind with its German message, leaving the rest empty.
 */
#include "text/CapacityFailure.h"

Failure CapacityFailure() { return {FailureKind::Capacity, "Text überschreitet Memo-Kapazität", {}, {}, {}}; }
