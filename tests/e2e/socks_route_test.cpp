// The real program through a SOCKS 5 server of our own that the test scripts
// byte by byte: a grant that reports an IPv6 bound address, a server that
// accepts and never says a word, one that resets in the middle of the
// handshake; and the checks made before anything is sent (a bad --socks URL,
// control bytes in the settings file's [socks] section).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <thread>

#include "router_fixture.h"

namespace {

constexpr char kLoginFailed[] = "ログインできませんでした";
constexpr auto kPeerDeadline = std::chrono::seconds(30);

// One connection's worth of a SOCKS 5 server, served on a thread of the test.
class ScriptedSocks5 {
 public:
  enum class Script {
    GrantWithIpv6BoundAddress,  // then relays to the destination asked for
    Silent,                     // accepts and reads, never answers
    ResetAfterGreeting,         // reads the greeting, then resets
  };

  ScriptedSocks5(const std::string& address, Script script) : script_(script) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at = Address(address, 0);
    socklen_t length = sizeof at;
    if (::pipe2(wake_, O_CLOEXEC) != 0 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
      return;
    }
    port_ = ntohs(at.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~ScriptedSocks5() {
    if (thread_.joinable()) {
      (void)!::write(wake_[1], "x", 1);
      thread_.join();
    }
    for (const int fd : {listener_, wake_[0], wake_[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }
  ScriptedSocks5(const ScriptedSocks5&) = delete;
  ScriptedSocks5& operator=(const ScriptedSocks5&) = delete;

  int Port() const { return port_; }
  int Grants() const { return grants_; }

 private:
  static sockaddr_in Address(const std::string& address, int port) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &at.sin_addr);
    return at;
  }

  // Until `fd` is readable (true), or the test ends or the deadline passes.
  bool Readable(int fd) const {
    pollfd fds[] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    const int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(kPeerDeadline).count());
    return ::poll(fds, 2, ms) > 0 && fds[1].revents == 0 && fds[0].revents != 0;
  }

  bool ReadExactly(int fd, std::string& into, std::size_t count) const {
    into.clear();
    while (into.size() < count) {
      char block[256];
      if (!Readable(fd)) return false;
      const ssize_t n = ::recv(fd, block, std::min(sizeof block, count - into.size()), 0);
      if (n <= 0) return false;
      into.append(block, static_cast<std::size_t>(n));
    }
    return true;
  }

  // One connection after the other, until the test ends.
  void Serve() {
    while (Readable(listener_)) {
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      ServeOne(client);
      ::close(client);
    }
  }

  void ServeOne(int client) {
    std::string bytes;
    switch (script_) {
      case Script::GrantWithIpv6BoundAddress:
        GrantAndRelay(client);
        break;
      case Script::Silent:
        while (Readable(client)) {
          char block[64];
          if (::recv(client, block, sizeof block, 0) <= 0) break;
        }
        break;
      case Script::ResetAfterGreeting:
        if (ReadExactly(client, bytes, 3)) {
          const linger reset{1, 0};
          ::setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        }
        break;
    }
  }

  void GrantAndRelay(int client) {
    //  greeting 05 01 00 -> 05 00; request 05 01 00 03 L host port
    std::string bytes;
    if (!ReadExactly(client, bytes, 3) || bytes != std::string("\x05\x01\x00", 3)) return;
    if (::send(client, "\x05\x00", 2, MSG_NOSIGNAL) != 2) return;
    if (!ReadExactly(client, bytes, 5) || bytes[3] != 3) return;
    const auto hostLength = static_cast<unsigned char>(bytes[4]);
    if (!ReadExactly(client, bytes, hostLength + 2u)) return;
    const std::string host = bytes.substr(0, hostLength);
    const int port = static_cast<unsigned char>(bytes[hostLength]) * 256 +
                     static_cast<unsigned char>(bytes[hostLength + 1]);
    const int router = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in to = Address(host, port);
    if (::connect(router, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
      ::close(router);
      return;
    }
    // 05 00 00 04, bound address 2001:db8::1 port 1080.
    std::string grant("\x05\x00\x00\x04\x20\x01\x0d\xb8", 8);
    grant += std::string(11, '\0') + "\x01" + "\x04\x38";
    if (grant.size() == 22) ++grants_;
    if (::send(client, grant.data(), grant.size(), MSG_NOSIGNAL) != 22) return;
    Relay(client, router);
    ::close(router);
  }

  void Relay(int a, int b) const {
    for (;;) {
      pollfd fds[] = {{a, POLLIN, 0}, {b, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (::poll(fds, 3, 30000) <= 0 || fds[2].revents != 0) return;
      for (int i = 0; i < 2; ++i) {
        if (fds[i].revents == 0) continue;
        char block[4096];
        const ssize_t n = ::recv(fds[i].fd, block, sizeof block, 0);
        if (n <= 0 ||
            ::send(fds[1 - i].fd, block, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) {
          return;
        }
      }
    }
  }

  Script script_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<int> grants_{0};
  std::thread thread_;
};

std::string Url(const std::string& address, int port) {
  return "socks5://" + address + ":" + std::to_string(port);
}

void ExpectLoginFailure(const e2e::CycleRun& run, const std::string& reason) {
  EXPECT_EQ(run.result.exitCode, 1) << run.result.err;
  EXPECT_NE(run.result.err.find(std::string(kLoginFailed) + "\n" + reason + "\n"),
            std::string::npos)
      << run.result.err;
}

TEST(SocksRoute, GrantWithAnIpv6BoundAddressPrintsTheRoutersAnswer) {
  e2e::RouterFixture router("127.0.0.144", 0);
  ASSERT_TRUE(router.Ready());
  const auto direct = router.Run({"-h", "-cd", "SHOW"});
  ASSERT_EQ(direct.result.exitCode, 0) << direct.result.err;
  ASSERT_NE(direct.result.out, "");

  ScriptedSocks5 proxy("127.0.0.144", ScriptedSocks5::Script::GrantWithIpv6BoundAddress);
  ASSERT_NE(proxy.Port(), 0);
  // socks5h (the proxy resolves the name) is what socks5 does anyway.
  for (const char* scheme : {"socks5", "socks5h"}) {
    const std::string url = std::string(scheme) + "://127.0.0.144:" + std::to_string(proxy.Port());
    const auto proxied = router.Run({"-h", "-cd", "SHOW", "--socks", url});
    EXPECT_EQ(proxied.result.exitCode, 0) << url << proxied.result.err;
    EXPECT_EQ(proxied.result.out, direct.result.out) << url;
    EXPECT_EQ(proxied.result.err, "") << url;
  }
  EXPECT_EQ(proxy.Grants(), 2);
}

// A proxy that fails the handshake: the log-in error with its reason, and no
// later than the connection's four ticks (not the whole cycle's sixteen).
struct FailingProxyCase {
  const char* name;
  const char* address;
  ScriptedSocks5::Script script;
  const char* reason;
  double seconds;
};

class FailingProxyTest : public ::testing::TestWithParam<FailingProxyCase> {};

TEST_P(FailingProxyTest, EndsTheConnectionWaitWithTheReason) {
  const FailingProxyCase& c = GetParam();
  e2e::RouterFixture router(c.address, 0);
  ASSERT_TRUE(router.Ready());
  ScriptedSocks5 proxy(c.address, c.script);
  const auto run = router.Run({"-h", "-cd", "SHOW", "--socks", Url(c.address, proxy.Port())});
  ExpectLoginFailure(run, c.reason);
  EXPECT_LT(run.seconds, c.seconds);
}

INSTANTIATE_TEST_SUITE_P(
    Proxies, FailingProxyTest,
    ::testing::Values(FailingProxyCase{"Silent", "127.0.0.145", ScriptedSocks5::Script::Silent,
                                       "SOCKS server did not answer", 8.0},
                      // At once, not after the connection's ticks.
                      FailingProxyCase{"ResetInTheHandshake", "127.0.0.146",
                                       ScriptedSocks5::Script::ResetAfterGreeting,
                                       "connection closed by the SOCKS server", 3.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SocksRoute, UnsafeOrBadSettingsAreRefusedBeforeAnythingIsSent) {
  e2e::ProgramSandbox sandbox;
  sandbox.WriteFile("vantrel_p.cfg", "");
  // Nothing listens at the proxy's address: whatever tried to reach it would
  // say "Connection refused" instead.
  sandbox.WriteFile("vantrel.Ini",
                    "[main]\r\nrt=0\r\nip=127.0.0.147\r\n[socks]\r\nserver=127.0.0.147\r\n"
                    "port=1\r\nuser=a\x01"
                    "b\r\npassword=pw\r\n");
  ExpectLoginFailure(e2e::TimedRun(sandbox, {"-h", "-cd", "SHOW"}),
                     "the SOCKS user holds a NUL or another control byte");

  const struct {
    const char* url;
    const char* message;
  } bad[] = {
      {"socks5://alice:s3cret@127.0.0.147/path",
       "--socks socks5://alice:***@127.0.0.147/path: a SOCKS URL has no path"},
      {"socks4a://a%00evil.example@127.0.0.147",
       "--socks socks4a://a%00evil.example@127.0.0.147: the SOCKS user holds a NUL or another "
       "control byte"},
      {"socks5://127.0.0.147%4", "--socks socks5://127.0.0.147%4: bad %-escape in the proxy host"},
      {"socks5://ルーター:99999", "--socks socks5://ルーター:99999: the port must be a number"},
  };
  for (const auto& c : bad) {
    const auto run = e2e::TimedRun(sandbox, {"-h", "-cd", "SHOW", "--socks", c.url});
    EXPECT_EQ(run.result.exitCode, 2) << c.url;
    EXPECT_NE(run.result.err.find(c.message), std::string::npos) << run.result.err;
    EXPECT_EQ(run.result.err.find("s3cret"), std::string::npos) << run.result.err;
  }
}

}  // namespace
