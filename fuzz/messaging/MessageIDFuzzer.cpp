// Message-type names are arbitrary text from plug-ins: hash any bytes, check
// that the hash composes over a split of the text, and claim identifiers in
// the process-wide table.
#include <zorfoundation/Messaging.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// hash(prefix + suffix) == hash(prefix) * 5^|suffix| + hash(suffix), modulo 2^32.
ZOR::MessageID Compose(ZOR::MessageID prefix, const std::string& suffix) {
  ZOR::MessageID scale = 1;
  for (size_t i = 0; i < suffix.size(); ++i) scale *= 5u;
  return prefix * scale + ZOR::HashMessageTypeNameToMessageID(suffix.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static unsigned inputs = 0;
  if (++inputs % 4096 == 0) ZOR::ClearMessageIDMap();  // keep the table small

  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string name = bytes.substr(0, bytes.find('\0'));  // what a C string sees
  const ZOR::MessageID id = ZOR::HashMessageTypeNameToMessageID(bytes.c_str());

  const size_t split = size == 0 ? 0 : data[0] % (name.size() + 1);
  const std::string prefix = name.substr(0, split);
  if (Compose(ZOR::HashMessageTypeNameToMessageID(prefix.c_str()), name.substr(split)) != id) {
    std::abort();
  }

  const bool first = ZOR::IsUniqueMessageID(id, bytes.c_str());
  if (!ZOR::IsUniqueMessageID(id, name.c_str()) && first) std::abort();  // the same name again
  return 0;
}
