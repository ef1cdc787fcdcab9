// Not built: a core file that names a header of the shared half of the
// platform, found because its include path holds that folder. The includes
// check must name it.
#include "GatherBuffer.h"
