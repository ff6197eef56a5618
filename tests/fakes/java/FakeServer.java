import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;

/**
 * Stands in for a Minecraft server in process tests, started in its working folder as
 * "java -Xmx.. -Xms.. -jar server.jar nogui" (or with the argument "bedrock" for a Bedrock
 * console). It prints a few start-up lines and the real start-up summary, then reads
 * commands on standard input:
 *   join NAME / leave NAME - print the server's own join or leave line
 *   say TEXT               - print "[Server] TEXT"
 *   spam N                 - print N numbered lines as fast as it can
 *   crash                  - exit with code 1 at once
 *   stop                   - print "Stopping the server" and exit 0 (see fake-server.txt)
 *   save-off / save-on     - print the answers of the real server
 *   save-all flush         - after 200 ms writes "flushed" to world/flushed.txt (when world/
 *                            exists), then prints "Saved the game"
 *   save hold / save query / save resume - the answers of a Bedrock server
 * Every command is echoed to "commands.txt" in the working folder. The file "fake-server.txt"
 * there may hold "ignore-stop" (keep running after "stop"), "stop-code N" (exit N on stop) or
 * "wait-done" (print the start-up summary only on the command "done") or "crash-on-start" (exit
 * with code 1 before the summary).
 */
public class FakeServer {
  public static void main(String[] args) throws Exception {
    boolean bedrock = args.length > 0 && args[0].equals("bedrock");
    Path mode = Path.of("fake-server.txt");
    String how = Files.exists(mode) ? Files.readString(mode).trim() : "";
    Path commands = Path.of("commands.txt");
    var out = new java.io.PrintStream(new java.io.FileOutputStream(java.io.FileDescriptor.out), false, StandardCharsets.UTF_8);
    out.println("[12:00:00] [Server thread/INFO]: Starting minecraft server version 1.21.4");
    out.println("[12:00:00] [Server thread/INFO]: Preparing level \"world\"");
    String done = bedrock ? "[2026-12-17 12:00:01:000 INFO] Server started."
                          : "[12:00:01] [Server thread/INFO]: Done (1.234s)! For help, type \"help\"";
    if (how.equals("crash-on-start")) {
      out.println("[12:00:01] [Server thread/ERROR]: Encountered an unexpected exception");
      out.flush();
      System.exit(1);
    }
    if (!how.equals("wait-done")) out.println(done);
    out.flush();
    BufferedReader in = new BufferedReader(new InputStreamReader(System.in, StandardCharsets.UTF_8));
    String line;
    while ((line = in.readLine()) != null) {
      Files.writeString(commands, line + "\n", StandardCharsets.UTF_8,
          java.nio.file.StandardOpenOption.CREATE, java.nio.file.StandardOpenOption.APPEND);
      String[] w = line.split(" ", 2);
      String arg = w.length > 1 ? w[1] : "";
      switch (w[0]) {
        case "join":
          out.println(bedrock ? "[2026-12-17 12:00:02:000 INFO] Player connected: " + arg + ", xuid: 2535400000000001"
                              : "[12:00:02] [Server thread/INFO]: " + arg + " joined the game");
          break;
        case "leave":
          out.println(bedrock ? "[2026-12-17 12:00:03:000 INFO] Player disconnected: " + arg + ", xuid: 2535400000000001"
                              : "[12:00:03] [Server thread/INFO]: " + arg + " left the game");
          break;
        case "done":
          // The moment of printing on the monotonic clock, for benchmarks on the same machine;
          // a StringBuilder, as the first string concatenation of a JVM takes tens of ms.
          out.println(new StringBuilder(done).append(" t=").append(System.nanoTime()));
          break;
        case "say":
          out.println("[12:00:04] [Server thread/INFO]: [Server] " + arg);
          break;
        case "spam":
          int n = Integer.parseInt(arg.trim());
          for (int i = 0; i < n; i++) out.println("[12:00:05] [Server thread/INFO]: spam line " + i);
          break;
        case "save-off":
          out.println("[12:00:08] [Server thread/INFO]: Automatic saving is now disabled");
          break;
        case "save-on":
          out.println("[12:00:08] [Server thread/INFO]: Automatic saving is now enabled");
          break;
        case "save-all":
          out.println("[12:00:08] [Server thread/INFO]: Saving the game (this may take a moment!)");
          out.flush();
          Thread.sleep(200);
          if (Files.isDirectory(Path.of("world"))) Files.writeString(Path.of("world", "flushed.txt"), "flushed");
          out.println("[12:00:09] [Server thread/INFO]: Saved the game");
          break;
        case "save":
          if (arg.equals("hold")) out.println("[2026-12-17 12:00:08:000 INFO] Saving...");
          if (arg.equals("query")) {
            out.println("[2026-12-17 12:00:08:000 INFO] Data saved. Files are now ready to be copied.");
            out.println("Bedrock level/db/CURRENT:16, Bedrock level/level.dat:100");
          }
          if (arg.equals("resume")) out.println("[2026-12-17 12:00:09:000 INFO] Changes to the level are resumed.");
          break;
        case "crash":
          out.flush();
          System.exit(1);
          break;
        case "stop":
          out.println("[12:00:06] [Server thread/INFO]: Stopping the server");
          out.flush();
          if (how.equals("ignore-stop")) break;
          System.exit(how.startsWith("stop-code ") ? Integer.parseInt(how.substring(10)) : 0);
          break;
        default:
          out.println("[12:00:07] [Server thread/INFO]: Unknown or incomplete command: " + line);
      }
      out.flush();
    }
  }
}
