// zorfoundation — umbrella header: every public family at once.
#pragma once

#include <zorfoundation/Foundation.h>
#include <zorfoundation/CoreLibrary.h>
#include <zorfoundation/Text.h>
#include <zorfoundation/Time.h>
#include <zorfoundation/Messaging.h>
#include <zorfoundation/IO.h>
#include <zorfoundation/Writers.h>
#include <zorfoundation/MediaFileInfo.h>
#include <zorfoundation/Files.h>
#include <zorfoundation/FolderCache.h>

// The zorfoundation layer: the same capabilities for a C++20 program, with
// std::filesystem paths, UTF-8 text and standard errors.
#include <zorfoundation/app/Errors.h>
#include <zorfoundation/app/Paths.h>
#include <zorfoundation/app/Timecode.h>
#include <zorfoundation/app/FolderScan.h>
#include <zorfoundation/app/Listeners.h>
