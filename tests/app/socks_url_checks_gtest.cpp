// What the proxy settings refuse before anything is sent, and how a --socks
// URL given in UTF-8 reaches the proxy in Shift-JIS: control bytes in any
// field, escapes, characters judged whole, and messages that never show the
// password.
#include <gtest/gtest.h>

#include "../support/temp_folder.h"
#include "app/command_line.h"
#include "app/socks_url.h"

namespace {

struct CheckCase {
  const char* name;
  const char* url;  // UTF-8, as typed
  // On success the route's fields (Shift-JIS bytes) as
  // server|port|level|user|password; on refusal the problem after "URL: ".
  std::string outcome;
  bool accepted;
};

std::string Fields(const telnet::SocksRoute& r) {
  return r.server + "|" + r.port + "|" + r.level + "|" + r.usercode + "|" + r.password;
}

class SocksUrlCheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(SocksUrlCheckTest, AcceptsOrRefuses) {
  const CheckCase& c = GetParam();
  std::string problem;
  const auto route = app::ParseSocksUrl(c.url, problem);
  if (c.accepted) {
    ASSERT_TRUE(route) << problem;
    EXPECT_EQ(Fields(*route), c.outcome);
    return;
  }
  EXPECT_FALSE(route);
  const std::size_t colon = problem.rfind(": ");
  ASSERT_NE(colon, std::string::npos) << problem;
  EXPECT_EQ(problem.substr(colon + 2), c.outcome) << problem;
}

const CheckCase kChecks[] = {
    // A NUL would end the SOCKS 4A user field early and make the rest the host.
    {"NulInUser", "socks4a://a%00evil.example@127.0.0.1",
     "the SOCKS user holds a NUL or another control byte", false},
    {"UnitSeparatorInUser", "socks5://u%1F@gw",
     "the SOCKS user holds a NUL or another control byte", false},
    {"LineFeedInPassword", "socks5://u:p%0Aw@gw",
     "the SOCKS password holds a NUL or another control byte", false},
    {"ControlByteInHost", "socks5://g%01w",
     "the SOCKS proxy host holds a NUL or another control byte", false},
    {"BlankIsNoControlByte", "socks5://u%20x:p%7Fq@gw", "gw|1080|5|u x|p\x7Fq", true},
    // Escapes in the host are decoded like the others, and a bad one is the URL's fault.
    {"CutEscapeInHost", "socks5://a%4", "bad %-escape in the proxy host", false},
    {"NonHexEscapeInHost", "socks5://a%zz:1080", "bad %-escape in the proxy host", false},
    {"EscapedHost", "socks5://g%77:7", "gw|7|5||", true},
    {"EscapedBracketInHost", "socks5://%5Bgw%5D", "no usable proxy host name", false},
    // Non-ASCII text is sent in Shift-JIS; the trail byte 0x5B of "ー" is
    // part of its character, not a '['.
    {"ShiftJisHost", "socks5://ルーター:1081", "\x83\x8B\x81\x5B\x83\x5E\x81\x5B|1081|5||", true},
    {"ShiftJisUserAndPassword", "socks5://アリス:ー@gw",
     "gw|1080|5|\x83\x41\x83\x8A\x83\x58|\x81\x5B", true},
    {"EscapesAreBytesAsTheyAre", "socks5://%82%A0@gw", "gw|1080|5|\x82\xA0|", true},
    {"NoShiftJisForTheHost", "socks5://\xF0\x9F\x98\x80.example",
     "the proxy host has a character that Shift-JIS cannot hold", false},
    {"NoShiftJisForThePassword", "socks5://u:\xF0\x9F\x98\x80@gw",
     "the password has a character that Shift-JIS cannot hold", false},
    {"QuestionMarkIsKept", "socks5://u:a%3F@gw", "gw|1080|5|u|a?", true},
    // The proxy always resolves the router's name at SOCKS 5.
    {"Socks5h", "socks5h://gw:1", "gw|1|5||", true},
};

INSTANTIATE_TEST_SUITE_P(Urls, SocksUrlCheckTest, ::testing::ValuesIn(kChecks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SocksUrlMessageTest, ShowsTheUrlWithoutItsPasswordAndInUtf8) {
  const struct {
    const char* url;
    const char* shown;
  } cases[] = {
      {"socks5://alice:secret@127.0.0.1:1080/x", "socks5://alice:***@127.0.0.1:1080/x"},
      {"socks5://al:p@ss@h", "socks5://al:***@h"},
      {"alice:secret@h", "alice:***@h"},
      {"socks5://alice@h:1080", "socks5://alice@h:1080"},
      {"socks5://h:1080", "socks5://h:1080"},
  };
  for (const auto& c : cases) EXPECT_EQ(app::UrlWithoutPassword(c.url), c.shown) << c.url;

  std::string problem;
  EXPECT_FALSE(app::ParseSocksUrl("socks4://bob:hunter2@gw", problem));
  EXPECT_EQ(problem, "--socks socks4://bob:***@gw: SOCKS 4 takes a user code only, no password");
  EXPECT_FALSE(app::ParseSocksUrl("socks5://ルーター:0", problem));
  EXPECT_EQ(problem, "--socks socks5://ルーター:0: the port must be a number from 1 to 65535");
}

TEST(SocksCommandLineTest, IsReadInUtf8AndRefusedBeforeAnythingStarts) {
  const app::CommandLine bad =
      app::ParseCommandLine({"-h", "--socks", "socks5://alice:s3cret@gw/x", "-cd", "SHOW"});
  EXPECT_EQ(bad.error, "--socks socks5://alice:***@gw/x: a SOCKS URL has no path");

  const app::CommandLine good =
      app::ParseCommandLine({"-h", "--socks", "socks5://アリス:pw@ルーター", "-cd", "SHOW"});
  EXPECT_EQ(good.error, "");
  ASSERT_TRUE(good.runSettings.socks);
  EXPECT_EQ(Fields(*good.runSettings.socks),
            "\x83\x8B\x81\x5B\x83\x5E\x81\x5B|1080|5|\x83\x41\x83\x8A\x83\x58|pw");
  EXPECT_FALSE(app::ParseCommandLine({"-h"}).runSettings.socks);
}

// The section's values are taken as written (no escapes): a raw control byte
// in the file is refused the same way, field by field.
TEST(SocksSectionCheckTest, ControlBytesInTheFileAreNamed) {
  support::TempFolder folder;
  const std::string ini = folder.File("vantrel.Ini");
  const struct {
    const char* lines;
    const char* problem;
  } cases[] = {
      {"server=gw\r\nuser=al\x1B[31m\r\npassword=pw\r\n",
       "the SOCKS user holds a NUL or another control byte"},
      {"server=gw\r\nuser=al\r\npassword=p\x01w\r\n",
       "the SOCKS password holds a NUL or another control byte"},
      {"server=g\x7w\r\n", "the SOCKS proxy host holds a NUL or another control byte"},
      {"server=gw\r\nuser=al ice\r\npassword=p w\r\n", ""},
  };
  for (const auto& c : cases) {
    support::WriteWholeFile(ini, std::string("[socks]\r\n") + c.lines);
    EXPECT_EQ(app::SocksRouteProblem(app::ReadSocksSection(ini)), c.problem) << c.lines;
  }
  telnet::SocksRoute withNul;
  withNul.server = "gw";
  withNul.usercode = std::string("a\0b", 3);
  EXPECT_EQ(app::SocksRouteProblem(withNul), "the SOCKS user holds a NUL or another control byte");
}

}  // namespace
