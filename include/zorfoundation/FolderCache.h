// zorfoundation — the persistent folder metadata cache.
#pragma once

#include <zorfoundation/Foundation.h>
