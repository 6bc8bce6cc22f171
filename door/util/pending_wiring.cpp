// Every module named in pending_wiring.h has landed: no stand-ins are left.
#include "door/util/pending_wiring.h"
