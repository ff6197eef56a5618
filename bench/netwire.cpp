// tavro_netwire NS_A TAP_A NS_B TAP_B ONE_WAY_MS
//
// A wire with a fixed delay between two network namespaces, for kernels without the netem
// queueing discipline (bench/network.sh). It opens a TAP device in each namespace and passes
// every Ethernet frame across, each held for ONE_WAY_MS in its direction, so a TCP connection
// between the namespaces sees a round trip of twice that with its own handshakes and
// acknowledgements intact. Bandwidth is left to a tbf qdisc on each tap.
//
// Prints per direction the frames passed and dropped and how late they left against their due
// time on SIGUSR1 (counting afresh from there) and on SIGTERM or SIGINT, which end it.
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Frames of a 1500-byte MTU fit a slot; the script sets that MTU on both taps.
constexpr size_t kSlotBytes = 2048;
// 100 Mbit/s needs about 700 slots for 75 ms; the rest absorbs a link set up faster.
constexpr size_t kSlots = 16384;
// Lateness histogram: 10 µs buckets up to 100 ms, the last one holding everything later.
constexpr int64_t kBucketNs = 10'000;
constexpr size_t kBuckets = 10'001;

volatile sig_atomic_t stopping = 0;
volatile sig_atomic_t reporting = 0;

int64_t nowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

// Frames of one direction in arrival order; the delay is the same for all, so the oldest is
// always the next due and a ring of fixed slots needs no allocation per frame.
class DelayLine {
 public:
  DelayLine() : data_(kSlots * kSlotBytes, 0), len_(kSlots), due_(kSlots), late_(kBuckets) {}

  bool full() const { return count_ == kSlots; }
  bool empty() const { return count_ == 0; }
  int64_t nextDue() const { return due_[head_]; }

  // Reads one frame from `fd` into the next slot; false when nothing is waiting.
  bool readFrom(int fd, int64_t delayNs) {
    size_t slot = (head_ + count_) % kSlots;
    ssize_t n = read(fd, &data_[slot * kSlotBytes], kSlotBytes);
    if (n <= 0) return false;
    len_[slot] = static_cast<uint16_t>(n);
    due_[slot] = nowNs() + delayNs;
    ++count_;
    return true;
  }
  // Drains a frame that finds the line full, as a full link queue would drop it.
  bool dropFrom(int fd) {
    char scratch[kSlotBytes];
    if (read(fd, scratch, sizeof scratch) <= 0) return false;
    ++dropped_;
    return true;
  }
  // Writes every frame whose time has come to `fd`.
  void releaseDue(int fd, int64_t now) {
    while (count_ > 0 && due_[head_] <= now) {
      (void)!write(fd, &data_[head_ * kSlotBytes], len_[head_]);
      int64_t late = nowNs() - due_[head_];
      ++late_[std::min<size_t>(static_cast<size_t>(std::max<int64_t>(late, 0) / kBucketNs), kBuckets - 1)];
      maxLateNs_ = std::max(maxLateNs_, late);
      ++passed_;
      head_ = (head_ + 1) % kSlots;
      --count_;
    }
  }

  // Prints the figures since the last report and starts counting afresh.
  void report(const char* name) {
    auto quantileUs = [&](double q) {
      uint64_t want = static_cast<uint64_t>(q * static_cast<double>(passed_)), seen = 0;
      for (size_t i = 0; i < kBuckets; ++i)
        if ((seen += late_[i]) > want) return static_cast<double>((i + 1) * kBucketNs) / 1000;
      return 0.0;
    };
    uint64_t overMs = 0;
    for (size_t i = 1'000'000 / kBucketNs; i < kBuckets; ++i) overMs += late_[i];
    std::printf("%s frames %llu dropped %llu late_p50_us<%.0f late_p99_us<%.0f late_over_1ms %llu late_max_us %.0f\n",
                name, static_cast<unsigned long long>(passed_), static_cast<unsigned long long>(dropped_),
                quantileUs(0.5), quantileUs(0.99), static_cast<unsigned long long>(overMs),
                static_cast<double>(maxLateNs_) / 1000);
    std::fflush(stdout);
    std::fill(late_.begin(), late_.end(), 0);
    passed_ = dropped_ = 0;
    maxLateNs_ = 0;
  }

 private:
  std::vector<char> data_;
  std::vector<uint16_t> len_;
  std::vector<int64_t> due_;
  std::vector<uint64_t> late_;
  size_t head_ = 0, count_ = 0;
  uint64_t passed_ = 0, dropped_ = 0;
  int64_t maxLateNs_ = 0;
};

int openNamespace(const std::string& name) {
  for (const char* dir : {"/var/run/netns/", "/run/netns/"}) {
    int fd = open((dir + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) return fd;
  }
  return -1;
}

// Creates the tap inside the namespace and comes back; the open descriptor stays bound to the
// device where it was made.
int openTap(const std::string& ns, const std::string& name) {
  int home = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
  int target = openNamespace(ns);
  if (home < 0 || target < 0) {
    std::fprintf(stderr, "netwire: no network namespace %s\n", ns.c_str());
    return -1;
  }
  int fd = -1;
  if (setns(target, CLONE_NEWNET) == 0) {
    fd = open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ifreq ifr{};
    ifr.ifr_flags = IFF_TAP | IFF_NO_PI;
    std::strncpy(ifr.ifr_name, name.c_str(), IFNAMSIZ - 1);
    if (fd >= 0 && ioctl(fd, TUNSETIFF, &ifr) != 0) {
      std::fprintf(stderr, "netwire: tap %s in %s: %s\n", name.c_str(), ns.c_str(), std::strerror(errno));
      close(fd);
      fd = -1;
    }
    if (setns(home, CLONE_NEWNET) != 0) std::abort();
  } else {
    std::fprintf(stderr, "netwire: entering %s: %s\n", ns.c_str(), std::strerror(errno));
  }
  close(home);
  close(target);
  return fd;
}

void onSignal(int sig) { (sig == SIGUSR1 ? reporting : stopping) = 1; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: tavro_netwire NS_A TAP_A NS_B TAP_B ONE_WAY_MS\n");
    return 2;
  }
  const int64_t delayNs = static_cast<int64_t>(std::atof(argv[5]) * 1e6);
  int fds[2] = {openTap(argv[1], argv[2]), openTap(argv[3], argv[4])};
  if (fds[0] < 0 || fds[1] < 0) return 1;

  // The delay is only as exact as the wake-ups: ask for a real-time slot on the shared machine
  // and for timers without the default 50 µs slack.
  sched_param sp{};
  sp.sched_priority = 10;
  bool realtime = sched_setscheduler(0, SCHED_FIFO, &sp) == 0;
  prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);

  sigset_t blocked, waiting;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  sigaddset(&blocked, SIGINT);
  sigaddset(&blocked, SIGUSR1);
  sigprocmask(SIG_BLOCK, &blocked, &waiting);
  sigdelset(&waiting, SIGTERM);
  sigdelset(&waiting, SIGINT);
  sigdelset(&waiting, SIGUSR1);
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGUSR1, &sa, nullptr);

  std::printf("netwire ready: one-way delay %.3f ms, %s scheduling\n", static_cast<double>(delayNs) / 1e6,
              realtime ? "real-time" : "normal");
  std::fflush(stdout);

  // lines[i] carries frames read from fds[i] to fds[1 - i].
  std::vector<DelayLine> lines(2);
  pollfd pfd[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
  while (!stopping) {
    if (reporting) {
      reporting = 0;
      lines[0].report("a_to_b");
      lines[1].report("b_to_a");
    }
    int64_t now = nowNs();
    for (int i = 0; i < 2; ++i) lines[i].releaseDue(fds[1 - i], now);
    int64_t next = -1;
    for (auto& l : lines)
      if (!l.empty()) next = next < 0 ? l.nextDue() : std::min(next, l.nextDue());
    timespec wait{};
    if (next >= 0) {
      int64_t left = std::max<int64_t>(next - nowNs(), 0);
      wait.tv_sec = left / 1'000'000'000;
      wait.tv_nsec = left % 1'000'000'000;
    }
    int ready = ppoll(pfd, 2, next >= 0 ? &wait : nullptr, &waiting);
    if (ready < 0 && errno != EINTR) {
      std::perror("netwire: ppoll");
      return 1;
    }
    for (int i = 0; i < 2; ++i) {
      if (!(pfd[i].revents & POLLIN)) continue;
      // What is waiting is taken now, so each frame's clock starts as close to its arrival as
      // the wake-up allows; in batches, so a flood one way cannot hold back the other's releases.
      for (int n = 0; n < 64; ++n)
        if (!(lines[i].full() ? lines[i].dropFrom(fds[i]) : lines[i].readFrom(fds[i], delayNs))) break;
    }
  }
  lines[0].report("a_to_b");
  lines[1].report("b_to_a");
  return 0;
}
