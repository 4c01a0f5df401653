// One reading of an address for the download, the masking and the proposed file name: a
// table of addresses with the parts each reading gives.
#include "app/UUrl.h"

#include <gtest/gtest.h>

#include <string>

#include "app/USecrets.h"

namespace quarlen {
namespace {

TEST(Url, OneReadingForHostMaskAndName) {
  struct Case {
    const char* url;
    const char *host, *port, *user, *password, *path, *fragment;
    const char* name;    // the proposed file's base name
    const char* masked;  // as logs and messages show the address
  } cases[] = {
      // An "@" after the authority belongs to the path, query or fragment.
      {"http://127.0.0.1:8080/bob@home.csv", "127.0.0.1", "8080", "", "", "/bob@home.csv", "", "bob@home",
       "http://127.0.0.1:8080/bob@home.csv"},
      {"https://host:8443/@scope/pkg.json", "host", "8443", "", "", "/@scope/pkg.json", "", "pkg",
       "https://host:8443/@scope/pkg.json"},
      {"http://h/x?mail=a@b.example#top@x", "h", "", "", "", "/x", "top@x", "x", "http://h/x?mail=a@b.example#top@x"},
      // User information is what stands before the last "@" of the authority.
      {"https://ann:se@cret@example.org/exports/orders.csv?day=1", "example.org", "", "ann", "se@cret",
       "/exports/orders.csv", "", "orders", "https://***:***@example.org/exports/orders.csv?day=1"},
      {"http://ann%3Ab:p%2Fw%40x@h:81/d.csv", "h", "81", "ann%3Ab", "p%2Fw%40x", "/d.csv", "", "d",
       "http://***:***@h:81/d.csv"},
      {"http://reader@h/auth", "h", "", "reader", "", "/auth", "", "auth", "http://***@h/auth"},
      // The fragment is no part of the name, and its secrets are masked like the query's.
      {"https://h/report#access_token=FRAGsecret.ini", "h", "", "", "", "/report", "access_token=FRAGsecret.ini",
       "report", "https://h/report#access_token=***"},
      {"https://h/d.csv?code=c1&state=s#id_token=t", "h", "", "", "", "/d.csv", "id_token=t", "d",
       "https://h/d.csv?code=***&state=s#id_token=***"},
      // Without a path the host names the file; an IPv6 host keeps its brackets.
      {"http://user:pw@example.org:8080", "example.org", "8080", "user", "pw", "", "", "example",
       "http://***:***@example.org:8080"},
      {"http://[::1]:8080/", "[::1]", "8080", "", "", "/", "", "a", "http://[::1]:8080/"},
      // A port that is no number: the address is refused, but whatever stands before the last
      // "@" may be a password written unencoded, so it is masked and never names the file.
      {"http://alice:s3cr/t@127.0.0.1:8080/auth?email=a@b.example", "alice", "s3cr", "", "", "/t@127.0.0.1:8080/auth",
       "", "b", "http://***:***@b.example"},
      {"https://ann:s3/c#r?e@t@example.org/exports/orders.csv", "ann", "s3", "", "", "/c", "r?e@t@example.org/exports/orders.csv",
       "orders", "https://***:***@example.org/exports/orders.csv"},
      {"http://h:8o/x.csv", "h", "8o", "", "", "/x.csv", "", "x", "http://h:8o/x.csv"},
      // A path segment's parameters are no part of the name; a session id among them is masked.
      {"http://h/app/list;jsessionid=A.B?x=1", "h", "", "", "", "/app/list;jsessionid=A.B", "", "list",
       "http://h/app/list;jsessionid=***?x=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const TUrlParts parts = ParseUrl(c.url);
    EXPECT_EQ(parts.Host, c.host);
    EXPECT_EQ(parts.Port, c.port);
    EXPECT_EQ(parts.User, c.user);
    EXPECT_EQ(parts.Password, c.password);
    EXPECT_EQ(parts.Path, c.path);
    EXPECT_EQ(parts.Fragment, c.fragment);
    EXPECT_EQ(UrlFileBaseName(c.url), c.name);
    EXPECT_EQ(MaskSecrets(c.url), c.masked);
  }
  EXPECT_TRUE(ParseUrl("http://h:65535/").PortIsNumber());
  for (const char* url : {"http://h:65536/", "http://h:/", "http://alice:s3cr/t@h/", "http://[::1]x/"})
    EXPECT_FALSE(ParseUrl(url).PortIsNumber()) << url;
  // No scheme: the text is a path.
  EXPECT_EQ(UrlFileBaseName("report.v2.txt"), "report.v2");
  EXPECT_EQ(UrlFileBaseName("https://h/exports/"), "a");
  EXPECT_EQ(UrlFileBaseName("https://h/.."), "a");
}

// The program's own reading of what it cannot send: the character and its position in
// characters, the length bound, a second "@"; what the library takes stays allowed.
TEST(Url, FormProblemsNamedWithTheirPlace) {
  struct Case {
    std::string url, problem;
  } cases[] = {
      {"http://b\xC3\xBC" "cher.example/x.csv",
       "its host name holds \"\xC3\xBC\" at position 9, a character outside ASCII"},
      {"http://h/\xC3\xA4 b.csv", "it holds a space at position 11; an address holds none (a space is written %20)"},
      {"http://h/x.csv\t", "it holds the control character \\t at position 15; an address holds none"},
      {"http://h/\xC2\x9B""2J", "it holds the control character \\x9b at position 10; an address holds none"},
      {"http://h/x\x7F", "it holds the control character \\x7f at position 11; an address holds none"},
      {"http://a@b@h/", "its user information holds an \"@\" at position 9; an \"@\" in a user name or password is "
                        "written %40"},
      {"http://h/" + std::string(kMaxUrlLength - 9 + 1, 'x'), "it is 65537 characters long, more than the 65536 an "
                                                                "address may have here"},
      // Characters outside ASCII in the path and the delimiters the library sends as they are.
      {"http://h/b\xC3\xBC" "cher/{a}|^.csv?q=\"x\"#top", ""},
      {"http://ann:p%40ss@h/", ""},
      {"http://h/" + std::string(kMaxUrlLength - 9, 'x'), ""},
  };
  for (const Case& c : cases) {
    const std::string problem = UrlFormProblem(c.url);
    EXPECT_EQ(problem.substr(0, c.problem.size()), c.problem) << c.url.substr(0, 40);
    EXPECT_EQ(problem.empty(), c.problem.empty()) << c.url.substr(0, 40);
  }
}

// Two addresses of one resource compare alike however they are written; others do not.
TEST(Url, ComparableAddresses) {
  const struct {
    const char *a, *b;
    bool same;
  } cases[] = {
      {"HTTP://Host.Example/x.csv", "http://host.example/x.csv", true},
      {"http://h", "http://h/", true},
      {"http://h/./a/../x.csv", "http://h/x.csv", true},
      {"http://h/x.csv#frag", "http://h/x.csv", true},
      {"http://ann:pw@h:80/x.csv", "http://h/x.csv", true},
      {"https://h:443/x?a=%2f", "https://h/x?a=%2F", true},
      {"http://h/X.csv", "http://h/x.csv", false},
      {"http://h/x.csv?a=1", "http://h/x.csv", false},
      {"http://h:8080/x.csv", "http://h/x.csv", false},
      {"https://h/x.csv", "http://h/x.csv", false},
      {"http://h/a/x.csv", "http://h/x.csv", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ComparableUrl(c.a) == ComparableUrl(c.b), c.same) << c.a << " " << c.b;
}

}  // namespace
}  // namespace quarlen
