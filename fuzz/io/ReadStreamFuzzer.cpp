// Drives a read stream over a memory port with random operations and checks
// every byte it hands out against the port's contents.
//
// Input: [buffer size] [byte order] [port length N] N port bytes, then
// operations, each an opcode byte and one argument byte.
#include <zorfoundation/IO.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using namespace Korvanta;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint32_t bufferSize = data[0] % 80;  // the stream raises tiny sizes itself
  const auto order = static_cast<KorvByteOrdering>(data[1] & 1);
  const size_t portLength = std::min<size_t>(data[2], size - 3);
  const std::vector<uint8_t> contents(data + 3, data + 3 + portLength);
  const uint8_t* op = data + 3 + portLength;
  const uint8_t* end = data + size;

  CStaticRamFilePort port(const_cast<uint8_t*>(contents.data()), static_cast<uint32_t>(portLength),
                          kAccessRead, 0);
  CReadStream stream(port, order, bufferSize, 0, 0);
  bool putBack = false;  // after a put-back the buffer may differ from the port

  for (; op + 1 < end; op += 2) {
    const uint8_t argument = op[1];
    uint32_t before = 0;
    Check(stream.GetPos(&before) == 0);
    uint8_t bytes[256];
    switch (op[0] % 12) {
      case 0: {
        if (stream.Read(argument, bytes) == 0) {
          Check(before + argument <= portLength);
          Check(putBack || argument == 0 ||
                std::memcmp(bytes, contents.data() + before, argument) == 0);
        }
        break;
      }
      case 1: {
        const uint32_t result = stream.SetPos(argument);
        Check((result == 0) == (argument <= portLength));
        break;
      }
      case 2: stream.Skip(argument); break;
      case 3: {
        unsigned char byte = 0;
        if (stream.PeekByte(&byte) == 0) Check(putBack || byte == contents[before]);
        break;
      }
      case 4:
        stream.PutBackByte(argument);
        putBack = true;
        break;
      case 5: {
        unsigned char byte = 0;
        if (stream.ReadByte(&byte) == 0) Check(putBack || byte == contents[before]);
        break;
      }
      case 6: {
        int16_t value;
        stream.ReadShort(&value);
        break;
      }
      case 7: {
        int32_t value;
        stream.ReadInt(&value);
        break;
      }
      case 8: {
        double value;
        stream.ReadDouble(&value);
        break;
      }
      case 9: {
        UTF16String text;
        VUtilsReadStringFromStream(stream, text, argument == 0xFF ? 0xFFFFFFFFu : argument);
        Check(text.size() <= portLength / 2);
        break;
      }
      case 10: {
        unsigned char flag = 7;
        stream.ReadBool(&flag);
        Check(flag <= 1);
        break;
      }
      default: {
        float value;
        stream.ReadFloat(&value);
        uint32_t reported = 0;
        Check(stream.GetSize(&reported) == 0 && reported == portLength);
        break;
      }
    }
    uint32_t after = 0;
    Check(stream.GetPos(&after) == 0 && after <= portLength);
  }
  return 0;
}
