// DOS names for host names: a table of host folders (their names in byte
// order) and the DOS name each name gets, with clashes, case-only twins,
// long names, more dots, characters DOS does not allow and names that are
// not code page 437 or not UTF-8.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/core/codepage.h"
#include "platform/host/dos_aliases.h"
#include "tests/support/stashfix_names.h"

namespace {

struct NamedFolder {
  const char* What;
  // Host name and the DOS name it must get (UTF-8 for reading, as DIR
  // would show it through code page 437), in the order of the host names' bytes.
  std::vector<std::pair<std::string, std::string>> Names;
};

const std::vector<NamedFolder> Folders = {
    {"a valid upper-case name is itself; a lower-case one is shown upper-cased",
     {{"COMMAND.COM", "COMMAND.COM"},
      {"Makefile", "MAKEFILE"},
      {"a.b", "A.B"},
      {"notes.txt", "NOTES.TXT"},
      {"x", "X"}}},
    {"case-only twins: the upper-case one keeps its name, the others get aliases in order",
     {{"README.TXT", "README.TXT"},
      {"Readme.txt", "README~1.TXT"},
      {"readme.txt", "README~2.TXT"}}},
    {"twins without an upper-case one: the first in byte order is upper-cased",
     {{"Notes", "NOTES"}, {"notes", "NOTES~1"}}},
    {"long names, more dots, a dot-file, a name of dots and a trailing dot",
     {{"....", "_~1"},
      {".profile", "PROFIL~1"},
      {"Long File Name.document", "LONGFI~1.DOC"},
      {"NAME", "NAME"},
      {"archive.tar.gz", "ARCHIV~1.GZ"},
      {"name.", "NAME~1"},
      {"x.y.z", "XY~1.Z"}}},
    {"characters DOS does not allow are replaced, blanks dropped",
     {{"a b.c d", "AB~1.CD"},
      {"a+b=c.txt", "A_B_C~1.TXT"},
      {"semi;colon", "SEMI_C~1"},
      {"tab\tname", "TAB_NA~1"},
      {"x[1]", "X_1_~1"}}},
    {"code page 437 letters are kept (and not upper-cased, as DOS does not)",
     {{"CAFÉ.TXT", "CAFÉ.TXT"}, {"café.txt", "CAFé.TXT"}, {"Ω.txt", "Ω.TXT"}}},
    {"names that are not code page 437 or not UTF-8 are aliased, never garbled",
     {{"bad\xff.txt", "BAD_~1.TXT"},
      {std::string("over\xc0\xafx"), "OVER__~1"},
      {"\xe6\x97\xa5\xe6\x9c\xac.txt", "__~1.TXT"},
      {"\xf0\x9f\x98\x80.txt", "_~1.TXT"}}},
    {"a name that looks like an alias keeps it; numbers past 9 shorten the basis",
     {{"VERYLO~3.TXT", "VERYLO~3.TXT"},
      {"verylongname01.txt", "VERYLO~1.TXT"},
      {"verylongname02.txt", "VERYLO~2.TXT"},
      {"verylongname03.txt", "VERYLO~4.TXT"},
      {"verylongname04.txt", "VERYLO~5.TXT"},
      {"verylongname05.txt", "VERYLO~6.TXT"},
      {"verylongname06.txt", "VERYLO~7.TXT"},
      {"verylongname07.txt", "VERYLO~8.TXT"},
      {"verylongname08.txt", "VERYLO~9.TXT"},
      {"verylongname09.txt", "VERYL~10.TXT"},
      {"verylongname10.txt", "VERYL~11.TXT"}}},
};

std::string Shown(const std::optional<PaddedName>& name) {
  return name ? Cp437ToUtf8(DisplayNameOf(*name)) : "(none)";
}

TEST(DosAliases, EachHostNameGetsItsDosName) {
  for (const NamedFolder& folder : Folders) {
    SCOPED_TRACE(folder.What);
    std::vector<std::string> hostNames;
    for (const auto& [host, dos] : folder.Names)
      hostNames.push_back(host);
    ASSERT_TRUE(std::is_sorted(hostNames.begin(), hostNames.end())) << "the table's own order";
    DosNameSet taken;
    const std::vector<std::optional<PaddedName>> names = AssignDosNames(hostNames, taken);
    ASSERT_EQ(names.size(), hostNames.size());
    std::set<std::string> distinct;
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(Shown(names[i]), folder.Names[i].second) << "host name " << hostNames[i];
      distinct.insert(Shown(names[i]));
      EXPECT_TRUE(names[i] && taken.Holds(*names[i])) << "the name is marked taken";
    }
    EXPECT_EQ(distinct.size(), names.size()) << "two host names share a DOS name";
  }
}

// An alias is a name made for a host name: not the name itself, nor the
// name upper-cased.
TEST(DosAliases, WhichNamesAreAliases) {
  const struct {
    const char* Host;
    const char* Dos;
    bool Alias;
  } cases[] = {
      {"README.TXT", "README.TXT", false},
      {"readme.txt", "README.TXT", false},
      {"readme.txt", "README~1.TXT", true},  // the twin of a README.TXT
      {"Long File Name.document", "LONGFI~1.DOC", true},
      {"LONGFI~1.DOC", "LONGFI~1.DOC", false},  // a host name that looks like one
      {".profile", "PROFIL~1", true},
      {"caf\xc3\xa9.txt", "CAF\x82.TXT", false},  // cp437 has é; ASCII upper-cased
      {"a\xe2\x82\xac.txt", "A_~1.TXT", true},    // cp437 lacks the euro sign
  };
  for (const auto& name : cases) {
    SCOPED_TRACE(std::string(name.Host) + " as " + name.Dos);
    EXPECT_EQ(IsAliasOf(PaddedFormOf(name.Dos), name.Host), name.Alias);
  }
}

// Names given later (a directory read again, a file made meanwhile) never
// take a name in use, whatever its case.
TEST(DosAliases, NamesInUseAreNeverGivenAgain) {
  DosNameSet taken;
  taken.Add(PaddedFormOf("README.TXT"));
  taken.Add(PaddedFormOf("README~1.TXT"));
  taken.Add(PaddedFormOf("LETTER.DOC"));
  const auto names = AssignDosNames({"LETTER.DOC", "Readme.txt", "readme.txt"}, taken);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(Shown(names[0]), "LETTER~1.DOC");
  EXPECT_EQ(Shown(names[1]), "README~2.TXT");
  EXPECT_EQ(Shown(names[2]), "README~3.TXT");
  taken.Remove(PaddedFormOf("readme~1.txt"));
  EXPECT_EQ(Shown(AssignDosNames({"readme.txt"}, taken)[0]), "README~1.TXT")
      << "a name given up is free again";
}

TEST(DosAliases, HostNamesInCodePage437) {
  const struct {
    std::string Host;
    std::optional<std::string> Cp437;
  } cases[] = {
      {"PLAIN.TXT", "PLAIN.TXT"},     {"CAF\xc3\x89", "CAF\x90"},  // É
      {"\xe2\x96\x91", "\xb0"},                                    // the light shade, a cp437 glyph
      {"\xe6\x97\xa5", std::nullopt},                              // not in cp437
      {"A\xff", std::nullopt},                                     // not UTF-8
      {"\xc0\x81", std::nullopt},                                  // an overlong form
      {"\xed\xa0\x80", std::nullopt},                              // a surrogate
      {"\xc3", std::nullopt},                                      // cut short
  };
  for (const auto& test : cases)
    EXPECT_EQ(Cp437OfHostName(test.Host), test.Cp437) << test.Host;
  EXPECT_EQ(HostNameOfDosName(PaddedFormOf("CAF\x90.TXT")), "CAF\xc3\x89.TXT");
}

}  // namespace
