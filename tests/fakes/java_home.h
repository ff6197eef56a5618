#pragma once
// The JDK the build compiled the fake Java programs with: present wherever the tests were
// built, so tests that run Java never depend on the machine.
#include <filesystem>

namespace tavro::testing {

inline std::filesystem::path buildJavaHome() { return TAVRO_TEST_JAVA_HOME; }

}  // namespace tavro::testing
