// zorfoundation — ports over files and memory, buffered byte-order-aware streams.
#pragma once

#include <zorfoundation/Foundation.h>
