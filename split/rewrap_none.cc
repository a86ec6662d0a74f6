// A build without libavformat: raw DV only.
#include "split/rewrap.h"

namespace split {

bool CanRewrap() { return false; }

void Rewrap(Container, const RewrapInput&, const RewrapMetadata&, check::os::FileHandle) {
  throw RewrapError("программа собрана без libavformat: доступен только --to dv");
}

}  // namespace split
