// A build without libavformat: raw DV only.
#include "platform/text/language.h"
#include "split/rewrap.h"

using check::Tr;

namespace split {

bool CanRewrap() { return false; }

void Rewrap(Container, const RewrapInput&, const RewrapMetadata&, check::os::FileHandle) {
  throw RewrapError(Tr("программа собрана без libavformat: доступен только --to dv"));
}

}  // namespace split
