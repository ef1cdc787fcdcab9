// Not built: a core file that includes a system header besides a standard
// one. The includes check must name it.
#include <cstring>
#include <unistd.h>
