// Time as text for narrow streams.
#include <zorfoundation/Time.h>

#include <ostream>

namespace ZOR {

std::ostream& operator<<(std::ostream& stream, Time time) {
  return stream << static_cast<double>(time.GetTicks()) / static_cast<double>(kTicksPerSecond);
}

}  // namespace ZOR
