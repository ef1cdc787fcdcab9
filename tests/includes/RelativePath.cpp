// Not built: a core file that reaches the shared half of the platform by a
// relative path, which the include path cannot refuse. The includes check
// must name it.
#include "../../frame/platform/shared/EndOfRun.h"
