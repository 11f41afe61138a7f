// zorfoundation — broadcasters, listeners, named stations and message identifiers.
#pragma once

#include <zorfoundation/Foundation.h>
