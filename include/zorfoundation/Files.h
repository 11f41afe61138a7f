// zorfoundation — file system over UTF-16 paths.
#pragma once

#include <zorfoundation/Foundation.h>

// ---- Path text -------------------------------------------------------------

// ---- File operations --------------------------------------------------------

// ---- File specifications -----------------------------------------------------

// ---- Folders and listings ------------------------------------------------------

// ---- Temporary files, automatic names, special folders --------------------------

// ---- Dynamic libraries and resources ---------------------------------------------

// ---- System time, GUIDs, waitable objects ------------------------------------------
