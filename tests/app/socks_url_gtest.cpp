// The proxy settings: --socks URLs, good and bad, and the [socks] section.
#include <gtest/gtest.h>

#include <ostream>

#include "../support/temp_folder.h"
#include "app/socks_url.h"

namespace {

struct UrlCase {
  const char* name;
  const char* url;
  // server|port|level|user|password|authenticate, or "" when refused
  const char* route;
};

void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.url; }

std::string Describe(const telnet::SocksRoute& r) {
  return r.server + "|" + r.port + "|" + r.level + "|" + r.usercode + "|" + r.password + "|" +
         (r.authenticate ? "auth" : "none");
}

class SocksUrlTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(SocksUrlTest, ParsesOrNamesTheProblem) {
  std::string problem;
  const auto route = app::ParseSocksUrl(GetParam().url, problem);
  if (*GetParam().route == '\0') {
    EXPECT_FALSE(route);
    const std::string shown = app::UrlWithoutPassword(GetParam().url);
    EXPECT_EQ(problem.rfind("--socks " + shown + ": ", 0), 0u) << problem;
    return;
  }
  ASSERT_TRUE(route) << problem;
  EXPECT_EQ(Describe(*route), GetParam().route);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, SocksUrlTest,
    ::testing::Values(
        UrlCase{"HostOnly", "socks5://gw", "gw|1080|5|||none"},
        UrlCase{"SchemeInCapitalsWithPortAndSlash", "SOCKS5://gw:1081/", "gw|1081|5|||none"},
        UrlCase{"EscapedCredentials", "socks5://al%40x:p%3Aw@10.0.0.1:9",
                "10.0.0.1|9|5|al@x|p:w|auth"},
        // The last '@' ends the credentials.
        UrlCase{"AtSignInThePassword", "socks5://al:p@ss@gw", "gw|1080|5|al|p@ss|auth"},
        UrlCase{"UserWithoutPassword", "socks5://al@gw", "gw|1080|5|al||auth"},
        UrlCase{"Socks4User", "socks4://me@gw", "gw|1080|4|me||none"},
        UrlCase{"Socks4A", "socks4a://gw:1", "gw|1|4A|||none"},
        UrlCase{"Socks4WithPassword", "socks4://u:p@gw", ""},
        UrlCase{"Socks4AWithPassword", "socks4a://u:p@gw", ""},
        UrlCase{"UnknownLevel", "socks6://gw", ""}, UrlCase{"NoScheme", "gw:1080", ""},
        UrlCase{"NoHost", "socks5://", ""}, UrlCase{"PortZero", "socks5://gw:0", ""},
        UrlCase{"EmptyPort", "socks5://gw:", ""}, UrlCase{"PortTooLarge", "socks5://gw:65536", ""},
        UrlCase{"Path", "socks5://gw/path", ""},
        UrlCase{"BracketedAddress", "socks5://[::1]:1080", ""},
        UrlCase{"ShortEscape", "socks5://u%4@gw", ""}),
    [](const ::testing::TestParamInfo<UrlCase>& info) { return std::string(info.param.name); });

TEST(SocksOptionTest, LastOneCountsAndAMissingUrlIsAProblem) {
  EXPECT_FALSE(app::FindSocksOption({"-h", "-c", "SHOW"}).route);
  const auto option =
      app::FindSocksOption({"--socks", "socks4://a", "-h", "--socks", "socks5://b:2"});
  ASSERT_TRUE(option.route);
  EXPECT_EQ(Describe(*option.route), "b|2|5|||none");
  EXPECT_FALSE(app::FindSocksOption({"-h", "--socks"}).problem.empty());
}

TEST(SocksSectionTest, DefaultsAndCredentials) {
  support::TempFolder folder;
  const std::string ini = folder.File("vantrel.Ini");
  EXPECT_EQ(Describe(app::ReadSocksSection(ini)), "|1080|5|||none") << "no file: no proxy";
  support::WriteWholeFile(ini, "[main]\r\nip=1.2.3.4\r\n[socks]\r\nserver=gw\r\nuser=al\r\n");
  EXPECT_EQ(Describe(app::ReadSocksSection(ini)), "gw|1080|5|al||auth");
}

}  // namespace
