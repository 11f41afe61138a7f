// What the layer's writers reach inside an OutputFile: the descriptor that
// takes the bytes, written at offsets through a 64-bit port.
#pragma once

#include <zorfoundation/app/OutputFile.h>
#include <zorfoundation/IO.h>

namespace zorfoundation::detail {

struct OutputAccess {
  static int Descriptor(const OutputFile& out) { return out.descriptor_; }
};

// A 64-bit port over the descriptor of an open OutputFile, which stays the
// OutputFile's own: closing the port closes nothing. Writes and reads go
// through the system-call table at the offsets given.
Korvanta::PortExHandle OutputPort(const OutputFile& out);

}  // namespace zorfoundation::detail
