// The real program reaching the router simulator through real SOCKS proxies on
// loopback, started here: a small SOCKS 5 server (without and with user name
// and password) and an SSH server's dynamic forwarding (SOCKS 4, 4A and 5)
// through a private sshd with a throw-away key. Each run must print what the
// direct run prints; a proxy that refuses or turns the credentials down ends
// the cycle at once with the log-in error and the proxy's reason.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "router_fixture.h"

namespace {

constexpr char kLoginFailed[] = "ログインできませんでした";
constexpr char kMicrosocks[] = "/usr/bin/microsocks";
constexpr char kSshd[] = "/usr/sbin/sshd";

// A helper program for the length of a test; ended with SIGTERM.
class Helper {
 public:
  explicit Helper(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Helper() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;

 private:
  pid_t pid_ = -1;
};

// Whether something accepts connections at address:port within the deadline.
bool Listening(const std::string& address, int port) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < end) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    ::close(fd);
    if (up) return true;
    ::poll(nullptr, 0, 20);
  }
  return false;
}

void ExpectSameAnswer(const e2e::CycleRun& direct, const e2e::CycleRun& proxied) {
  EXPECT_EQ(proxied.result.exitCode, 0) << proxied.result.err;
  EXPECT_EQ(proxied.result.out, direct.result.out);
  EXPECT_EQ(proxied.result.err, "");
}

void ExpectProxyFailure(const e2e::CycleRun& run, const std::string& reason) {
  EXPECT_EQ(run.result.exitCode, 1);
  EXPECT_NE(run.result.err.find(std::string(kLoginFailed) + "\n" + reason), std::string::npos)
      << run.result.err;
  // At once, not after the connection's four ticks.
  EXPECT_LT(run.seconds, 3.0);
}

TEST(SocksProxy, SmallSocks5ServerWithAndWithoutCredentials) {
  ASSERT_TRUE(std::filesystem::exists(kMicrosocks)) << "install it with scripts/install-deps.sh";
  e2e::RouterFixture router("127.0.0.140", 0);
  ASSERT_TRUE(router.Ready());
  Helper open({kMicrosocks, "-i", "127.0.0.140", "-p", "1080"});
  Helper guarded({kMicrosocks, "-i", "127.0.0.140", "-p", "1081", "-u", "alice", "-P", "s3cret"});
  ASSERT_TRUE(Listening("127.0.0.140", 1080) && Listening("127.0.0.140", 1081));

  const auto direct = router.Run({"-h", "-cd", "SHOW"});
  ASSERT_EQ(direct.result.exitCode, 0) << direct.result.err;
  ExpectSameAnswer(direct, router.Run({"-h", "-cd", "SHOW", "--socks",
                                       "socks5://127.0.0.140"
                                       ":1080"}));
  ExpectSameAnswer(direct, router.Run({"-h", "-cd", "SHOW", "--socks",
                                       "socks5://alice:s3cret@127.0.0.140:1081"}));
  ExpectProxyFailure(
      router.Run({"-h", "-cd", "SHOW", "--socks", "socks5://alice:wrong@127.0.0.140:1081"}),
      "socks authentication failed");
  // The router saw the three good runs and nothing of the refused one.
  ASSERT_TRUE(router.Simulator().wait_for_line("session 3 closed"));
  const auto lines = router.Simulator().lines();
  EXPECT_EQ(
      std::count_if(lines.begin(), lines.end(),
                    [](const std::string& l) { return l.find(" open ") != std::string::npos; }),
      3);
}

// A proxy that relays piece by piece, or a router that leaves its system's
// coalescing on ("login: " and the terminal-type request in two small
// writes), holds a small piece back until we have acknowledged the one
// before. Every read is acknowledged at once, directly and through a proxy
// (the system's switch for it is set again after each read).
TEST(SocksProxy, EveryReadIsAcknowledgedAtOnce) {
  ASSERT_TRUE(std::filesystem::exists(kMicrosocks)) << "install it with scripts/install-deps.sh";
  e2e::RouterFixture router("127.0.0.148", 0, {"--coalesce"});
  ASSERT_TRUE(router.Ready());
  Helper proxy({kMicrosocks, "-i", "127.0.0.148", "-p", "1080"});
  ASSERT_TRUE(Listening("127.0.0.148", 1080));
  for (const bool proxied : {false, true}) {
    SCOPED_TRACE(proxied ? "through the proxy" : "direct");
    e2e::RunOptions options;
    const std::string trace = router.Sandbox().PathOf("trace").string();
    options.wrapper = {"/usr/bin/strace",           "-f", "-qq", "-e",
                       "trace=setsockopt,recvfrom", "-o", trace};
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    options.environment["ASAN_OPTIONS"] =
        std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
    std::vector<std::string> arguments{"-h", "-cd", "SHOW"};
    if (proxied) arguments.insert(arguments.end(), {"--socks", "socks5://127.0.0.148:1080"});
    const e2e::RunResult result = router.Sandbox().Run(arguments, options);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::optional<std::string> calls = router.Sandbox().ReadFile("trace");
    ASSERT_TRUE(calls.has_value());
    int reads = 0;
    int quickAcks = 0;
    int readsNotAcknowledged = 0;
    bool acknowledged = true;
    std::istringstream lines(*calls);
    for (std::string line; std::getline(lines, line);) {
      if (line.find("TCP_QUICKACK") != std::string::npos) {
        ++quickAcks;
        acknowledged = true;
      }
      // Reads that took bytes: the proxy's replies and the router's lines.
      if (line.find("recvfrom(") != std::string::npos && line.find(" = -1") == std::string::npos &&
          line.find(" = 0") == std::string::npos && line.find("MSG_PEEK") == std::string::npos) {
        ++reads;
        if (!acknowledged) ++readsNotAcknowledged;
        acknowledged = false;
      }
    }
    if (!acknowledged) ++readsNotAcknowledged;
    EXPECT_GE(reads, proxied ? 5 : 3);
    // One when the connection starts, one after each read, before the next.
    EXPECT_EQ(readsNotAcknowledged, 0) << *calls;
    EXPECT_EQ(quickAcks, reads + 1) << *calls;
  }
}

TEST(SocksProxy, SshDynamicForwardingAtEveryLevel) {
  ASSERT_TRUE(std::filesystem::exists(kSshd)) << "install it with scripts/install-deps.sh";
  e2e::RouterFixture router("127.0.0.141", 0);
  ASSERT_TRUE(router.Ready());
  e2e::ProgramSandbox& box = router.Sandbox();
  const std::string dir = box.PathOf("").string();
  ASSERT_EQ(std::system(("ssh-keygen -q -t ed25519 -N '' -f " + dir + "host_key && " +
                         "ssh-keygen -q -t ed25519 -N '' -f " + dir + "client_key && " + "cp " +
                         dir + "client_key.pub " + dir + "authorized_keys")
                            .c_str()),
            0);
  box.WriteFile("sshd_config", "ListenAddress 127.0.0.141\nPort 2222\nHostKey " + dir +
                                   "host_key\nAuthorizedKeysFile " + dir +
                                   "authorized_keys\nPidFile none\nStrictModes no\nUsePAM no\n"
                                   "PasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                                   "PermitRootLogin yes\nAllowTcpForwarding yes\n");
  std::error_code ignored;
  std::filesystem::create_directories("/run/sshd", ignored);  // the server's own empty folder
  Helper sshd({kSshd, "-D", "-e", "-f", dir + "sshd_config"});
  ASSERT_TRUE(Listening("127.0.0.141", 2222));
  const passwd* user = ::getpwuid(::getuid());
  ASSERT_NE(user, nullptr);
  Helper tunnel({"ssh",
                 "-F",
                 "/dev/null",
                 "-N",
                 "-D",
                 "127.0.0.141:1080",
                 "-i",
                 dir + "client_key",
                 "-o",
                 "StrictHostKeyChecking=no",
                 "-o",
                 "UserKnownHostsFile=/dev/null",
                 "-o",
                 "BatchMode=yes",
                 "-o",
                 "ExitOnForwardFailure=yes",
                 "-o",
                 "LogLevel=ERROR",
                 "-p",
                 "2222",
                 std::string(user->pw_name) + "@127.0.0.141"});
  ASSERT_TRUE(Listening("127.0.0.141", 1080));

  const auto direct = router.Run({"-h", "-cd", "SHOW"});
  ASSERT_EQ(direct.result.exitCode, 0) << direct.result.err;
  for (const char* url : {"socks4://127.0.0.141:1080", "socks4a://me@127.0.0.141:1080",
                          "socks5://127.0.0.141:1080"}) {
    SCOPED_TRACE(url);
    ExpectSameAnswer(direct, router.Run({"-h", "-cd", "SHOW", "--socks", url}));
  }
  // The same through the settings file.
  box.WriteFile(
      "vantrel.Ini",
      "[main]\r\nrt=0\r\nip=127.0.0.141\r\n[socks]\r\nserver=127.0.0.141\r\nlevel=4a\r\n");
  ExpectSameAnswer(direct, router.Run({"-h", "-cd", "SHOW"}));
}

TEST(SocksProxy, RefusingProxyEndsTheCycleAtOnceAndBadUrlsEndTheProgram) {
  e2e::ProgramSandbox sandbox;
  sandbox.WriteFile("vantrel_p.cfg", "");
  // Nothing listens there.
  sandbox.WriteFile("vantrel.Ini",
                    "[main]\r\nrt=0\r\nip=127.0.0.142\r\n[socks]\r\nserver="
                    "127.0.0.142\r\nport=1\r\n");
  ExpectProxyFailure(e2e::TimedRun(sandbox, {"-h", "-cd", "SHOW"}), "Connection refused");
  ExpectProxyFailure(
      e2e::TimedRun(sandbox, {"-h", "-cd", "SHOW", "--socks", "socks4://999.1.1.1:1"}),
      "connect: SocketResolveHost: '999.1.1.1' Invalid IP address.");

  // The URL as given, but never its password.
  const std::pair<const char*, const char*> urls[] = {
      {"http://127.0.0.1", "http://127.0.0.1"},
      {"socks5://127.0.0.1:99999", "socks5://127.0.0.1:99999"},
      {"socks4://u:p@h", "socks4://u:***@h"}};
  for (const auto& [url, shown] : urls) {
    const auto run = e2e::TimedRun(sandbox, {"-cd", "SHOW", "--socks", url});
    EXPECT_EQ(run.result.exitCode, 2) << url;
    EXPECT_NE(run.result.err.find(std::string("--socks ") + shown), std::string::npos)
        << run.result.err;
  }
}

TEST(SocksProxy, SettingsSectionSurvivesAClose) {
  e2e::ProgramSandbox sandbox;
  sandbox.WriteFile("vantrel_p.cfg", "item a\r\nSHOW\r\nend\r\n");
  const std::string original =
      "[main]\r\nrt=0\r\nip=127.0.0.143\r\nsingle=0\r\n"
      "[pos]\r\ntop=50\r\nleft=60\r\nheight=400\r\nwidth=700\r\np_width=150\r\n"
      "[socks]\r\nserver = gw.example\r\nport=1080\r\nlevel=5\r\nuser=al ice\r\npassword=\r\n";
  sandbox.WriteFile("vantrel.Ini", original);
  const auto result = sandbox.RunAndClose({});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(sandbox.ReadFile("vantrel.Ini"), original);
}

}  // namespace
