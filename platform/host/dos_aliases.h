// The DOS names of a host folder's entries. A host name (UTF-8) that is a
// valid upper-case 8.3 name in code page 437 is itself; a valid one in lower
// or mixed case is shown upper-cased while no other entry has that name; any
// other gets an 8.3 alias made from it: a basis of up to six characters,
// "~1", "~2", ... and up to three characters of extension.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/core/dos_names.h"
#include "platform/core/namespaces.h"

namespace stashfix::host {

// The host name in code page 437 when it is valid UTF-8 (no overlong forms,
// surrogates or stray bytes) and every character of it has a cp437 byte;
// nothing otherwise.
std::optional<std::string> Cp437OfHostName(std::string_view hostName);

// True when dosName is an alias made for hostName: not the host name itself,
// nor that name upper-cased ("LONGFI~1.DOC" for "Long File Name.document",
// "README~1.TXT" for "readme.txt"; "README.TXT" for "readme.txt" is no alias).
bool IsAliasOf(const PaddedName& dosName, std::string_view hostName);

// The host name a DOS name is created under: its display form ("NAME.EXT")
// in UTF-8.
std::string HostNameOfDosName(const PaddedName& name);

// The DOS names in use in one directory, upper-cased as look-ups compare them.
struct DosNameSet {
  struct NameHash {
    std::size_t operator()(const PaddedName& name) const;
  };
  std::unordered_set<PaddedName, NameHash> Names;
  bool Holds(const PaddedName& name) const;
  void Add(const PaddedName& name);
  void Remove(const PaddedName& name);
};

// DOS names for the host names of one directory, which must be given sorted
// by their bytes, so that the same names give the same aliases every time.
// None of them gets a name already in taken; each name given is added to it.
// First every host name that is its own DOS name keeps it, then the lower-
// and mixed-case valid names take their upper-case form in order, then the
// rest get aliases in order, each the lowest "~N" free for its basis. A name
// for which no alias is free (a million of one basis) gets none.
std::vector<std::optional<PaddedName>> AssignDosNames(const std::vector<std::string>& hostNames,
                                                      DosNameSet& taken);

}  // namespace stashfix::host
