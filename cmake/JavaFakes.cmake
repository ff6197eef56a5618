# Small Java programs the tests run as real processes, compiled at build time.
find_package(Java 11 COMPONENTS Development REQUIRED)
include(UseJava)

add_jar(tavro_fake_game ${CMAKE_SOURCE_DIR}/tests/fakes/java/FakeGame.java
        OUTPUT_DIR ${CMAKE_BINARY_DIR}/tests/java)

add_jar(tavro_fake_installer ${CMAKE_SOURCE_DIR}/tests/fakes/java/FakeInstaller.java
        ENTRY_POINT FakeInstaller
        OUTPUT_DIR ${CMAKE_BINARY_DIR}/tests/java)

add_jar(tavro_fake_server ${CMAKE_SOURCE_DIR}/tests/fakes/java/FakeServer.java
        ENTRY_POINT FakeServer
        OUTPUT_DIR ${CMAKE_BINARY_DIR}/tests/java)

# The JDK found here also runs the fake programs in tests, so they need no other Java and
# never depend on what else a machine has installed.
get_filename_component(TAVRO_TEST_JAVA_BIN ${Java_JAVAC_EXECUTABLE} REALPATH)
get_filename_component(TAVRO_TEST_JAVA_BIN ${TAVRO_TEST_JAVA_BIN} DIRECTORY)
get_filename_component(TAVRO_TEST_JAVA_HOME ${TAVRO_TEST_JAVA_BIN} DIRECTORY)
