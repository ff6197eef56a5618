// What this machine answers to the operating-system rules of version files.
#include "game/rules.h"

#ifndef _WIN32
#include <sys/utsname.h>
#endif

namespace tavro {
namespace {

#ifndef _WIN32
// Version files name systems and architectures their own way, not uname's.
OsFacts readHostFacts() {
  struct utsname u {};
  if (uname(&u) != 0) return {"linux", "x86_64", "", ":"};
  std::string sys = u.sysname, machine = u.machine;
  OsFacts f;
  f.name = sys == "Darwin" ? "osx" : "linux";
  if (machine == "x86_64" || machine == "amd64")
    f.arch = "x86_64";
  else if (machine == "i386" || machine == "i486" || machine == "i586" || machine == "i686")
    f.arch = "x86";
  else if (machine == "aarch64" || machine == "arm64")
    f.arch = "arm64";
  else
    f.arch = machine;
  f.version = u.release;
  f.classpathSeparator = ":";
  return f;
}
#endif

}  // namespace

OsFacts hostOsFacts() {
#ifdef _WIN32
  static const OsFacts facts = windowsOsFacts();
#else
  static const OsFacts facts = readHostFacts();
#endif
  return facts;
}

}  // namespace tavro
