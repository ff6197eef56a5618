# Small Java programs the tests run as real processes, compiled at build time.
find_package(Java 11 COMPONENTS Development REQUIRED)
include(UseJava)

add_jar(tavro_fake_game ${CMAKE_SOURCE_DIR}/tests/fakes/java/FakeGame.java
        OUTPUT_DIR ${CMAKE_BINARY_DIR}/tests/java)

add_jar(tavro_fake_installer ${CMAKE_SOURCE_DIR}/tests/fakes/java/FakeInstaller.java
        ENTRY_POINT FakeInstaller
        OUTPUT_DIR ${CMAKE_BINARY_DIR}/tests/java)
