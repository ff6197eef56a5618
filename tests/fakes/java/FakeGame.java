import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;

/**
 * Stands in for the game in launch tests. It prints its arguments, then follows the
 * instruction in "fake-game.txt" of its working folder:
 *   exit N    - exit with code N
 *   wait      - keep running until killed
 *   bigline   - print one 5 MiB line, then keep printing short lines until killed
 */
public class FakeGame {
  public static void main(String[] args) throws IOException, InterruptedException {
    System.out.println("fake game started with " + String.join(" ", args));
    System.out.flush();
    String what = "exit 0";
    Path instruction = Path.of("fake-game.txt");
    if (Files.exists(instruction)) what = Files.readString(instruction).trim();
    if (what.startsWith("exit ")) {
      System.err.println("exiting with " + what.substring(5));
      System.exit(Integer.parseInt(what.substring(5).trim()));
    }
    if (what.equals("bigline")) {
      StringBuilder big = new StringBuilder(5 << 20);
      for (int i = 0; i < (5 << 20); i++) big.append('x');
      System.out.println(big);
      for (int i = 0; ; i++) {
        System.out.println("tick " + i);
        Thread.sleep(5);
      }
    }
    for (;;) Thread.sleep(1000);
  }
}
