#include "tiling/worker_thread.h"

#include <string>

#include "picture/error.h"

namespace tilvex {

void FailThreadStart(const std::system_error& error) {
  Fail(std::string("Cannot start a thread: ") + error.what());
}

}  // namespace tilvex
