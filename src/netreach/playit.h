#pragma once
// The tunnel agent for households whose router cannot be opened: fetched once into the data
// folder's tools/ and started in a window of its own, where it walks the user through.
#include "core/context.h"
#include "core/error.h"

namespace tavro {
struct App;
class Task;
}  // namespace tavro

namespace tavro::netreach {

// Starts tools/playit.exe, downloading it first when it is missing (else its installer,
// which is opened). A download is kept only when it checks out: the SHA-256 digest that the
// release listing gives for it, and on Windows the publisher's signature. When nothing can
// be fetched and checked, the download page is opened instead and the task still ends well,
// with a note saying so.
Status startPlayit(App& app, const Context& ctx, Task& task);

}  // namespace tavro::netreach
