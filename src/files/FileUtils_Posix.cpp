// The file system's operating-system part: every call to the file system made
// by src/files goes through this unit, and from here through the system-call
// table of src/foundation/os.
//
// Sections:
//   1. Path resolution and file operations
//   2. Specifications, folders, listings, temporary names, modules, services
#include "foundation/os/SystemCalls.h"

// ==== 1. Path resolution and file operations =================================



// ==== 2. Specifications, folders, listings, temporary names, modules ========
