// The one message of a text area that takes no more, for the text area that
// refuses the text and for whoever tells of it.
#pragma once

#include "system/Failure.h"

Failure CapacityFailure();
