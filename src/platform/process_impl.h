#pragma once
// What each system's child-process code provides to the shared loops of process_common.cpp.
#include <chrono>
#include <optional>
#include <string>

#include "core/error.h"
#include "platform/process.h"

namespace tavro::platform::detail {

// Waits at most about `slice` for output. Bytes when some arrived, an empty string at the
// end of the output, nothing when the slice passed first.
Result<std::optional<std::string>> readWithin(ChildProcess::Impl& impl, std::chrono::milliseconds slice);

// Waits at most about `slice` for the child to end; its exit code once it has.
std::optional<int> exitWithin(ChildProcess::Impl& impl, std::chrono::milliseconds slice);

}  // namespace tavro::platform::detail
