// Every module named in pending_wiring.h has landed: no stand-ins are left.
#include "door/state/pending_wiring.h"
