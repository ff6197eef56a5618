import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * Stands in for a loader installer in install tests, run as
 * "java -jar installer.jar --installClient <game folder>" (or "--installServer <server folder>",
 * which creates every file the jar's entry "fake-server-files.txt" lists, one relative path a
 * line, in place of a version file). It prints a few lines, then follows
 * the entry "fake-installer.txt" of its own jar (default "install"):
 *   install  - write versions/<id>/<id>.json for the id of the jar's version.json
 *   fail     - exit with code 3 without writing anything
 *   nothing  - exit 0 without writing anything
 *   wait     - keep running until killed
 * It also records the folder it was started in as "installer-workdir.txt" in the game folder.
 */
public class FakeInstaller {
  public static void main(String[] args) throws IOException, InterruptedException {
    boolean server = args.length == 2 && args[0].equals("--installServer");
    if (args.length != 2 || !(server || args[0].equals("--installClient"))) {
      System.err.println("usage: --installClient|--installServer <dir>");
      System.exit(2);
    }
    Path mcDir = Path.of(args[1]);
    for (int i = 1; i <= 20; i++) System.out.println("installer line " + i);
    Files.writeString(mcDir.resolve("installer-workdir.txt"), Path.of("").toAbsolutePath().toString());
    String what = resource("fake-installer.txt");
    what = what == null ? "install" : what.trim();
    if (what.equals("fail")) {
      System.err.println("processor failed");
      System.exit(3);
    }
    if (what.equals("nothing")) return;
    if (what.equals("wait")) for (;;) Thread.sleep(1000);
    if (server) {
      String files = resource("fake-server-files.txt");
      for (String rel : (files == null ? "" : files).split("\n")) {
        if (rel.isBlank()) continue;
        Path file = mcDir.resolve(rel.trim());
        Files.createDirectories(file.getParent());
        Files.writeString(file, "made by the installer\n");
      }
      System.out.println("server installed");
      return;
    }
    String version = resource("version.json");
    Matcher m = Pattern.compile("\"id\"\\s*:\\s*\"([^\"]+)\"").matcher(version == null ? "" : version);
    if (!m.find()) {
      System.err.println("no version id");
      System.exit(4);
    }
    String id = m.group(1);
    Path dir = mcDir.resolve("versions").resolve(id);
    Files.createDirectories(dir);
    Files.writeString(dir.resolve(id + ".json"), version);
    System.out.println("installed " + id);
  }

  private static String resource(String name) throws IOException {
    try (InputStream in = FakeInstaller.class.getResourceAsStream("/" + name)) {
      return in == null ? null : new String(in.readAllBytes(), StandardCharsets.UTF_8);
    }
  }
}
