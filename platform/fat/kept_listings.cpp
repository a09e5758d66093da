/*
 * Keeps what has been read of a volume's directories in little memory: a small lasting record for
 * each directory, and the full listings as far as a byte budget allows. A listing is read into the
 * place ListingToFill gives and handed to KeepListing, which records the directory the first time
 * and then either copies the listing for good or leaves it in that place, to be overwritten in
 * turn. Look-ups go from key to record by a hash table, from record to subdirectory by binary
 * search. Record and listing numbers start at 1, so that 0 can mean none.
 */
#include "platform/fat/kept_listings.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace stashfix::fat {

namespace {

// The open-addressing table is never fuller than half, so that a key not
// there is found missing in a probe or two.
constexpr std::size_t FirstTablePlaces = 1024;

// The mask works only when places is a power of two, which doubling from 1024 keeps true. In 1024
// places key 1 lands at 441 and key 2 at 882.
std::size_t PlaceOf(std::uint32_t key, std::size_t places) {
  // Fibonacci hashing spreads the cluster numbers of neighbouring directories.
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 32) & (places - 1);
}

// Look-ups come here too and change kept although it is const, so threads sharing one KeptListings
// need a lock even for finding.
void NoteRecentKey(const KeptListings& kept, std::uint32_t key, std::uint32_t number) {
  kept.RecentKeys[1] = kept.RecentKeys[0];
  kept.RecentNumbers[1] = kept.RecentNumbers[0];
  kept.RecentKeys[0] = key;
  kept.RecentNumbers[0] = number;
}

std::uint32_t RecordNumberOf(const KeptListings& kept, std::uint32_t key) {
  if (kept.RecentKeys[0] == key)
    return kept.RecentNumbers[0];
  if (kept.RecentKeys[1] == key) {
    const std::uint32_t number = kept.RecentNumbers[1];
    NoteRecentKey(kept, key, number);
    return number;
  }
  // Before the first record there is no table, and places - 1 would wrap round to a useless mask.
  if (kept.PlaceOfKey.empty())
    return 0;
  const std::size_t places = kept.PlaceOfKey.size();
  // Linear probing from the key's place; it ends because a table at most half full has an empty
  // place.
  for (std::size_t at = PlaceOf(key, places);; at = (at + 1) & (places - 1)) {
    const std::uint32_t number = kept.PlaceOfKey[at];
    if (number == 0)
      return 0;
    if (kept.Directories[number - 1].Key == key) {
      NoteRecentKey(kept, key, number);
      return number;
    }
  }
}

// Takes the first empty place without comparing keys, so the key must not be in the table yet and
// the table must have room.
void PlaceRecord(std::vector<std::uint32_t>& table, const KeptListings& kept,
                 std::uint32_t number) {
  const std::size_t places = table.size();
  std::size_t at = PlaceOf(kept.Directories[number - 1].Key, places);
  while (table[at] != 0)
    at = (at + 1) & (places - 1);
  table[at] = number;
}

void AddRecord(KeptListings& kept, const KeptDirectory& record) {
  kept.Directories.Append(record);
  const std::size_t count = kept.Directories.Count;
  // The 512th record still fits 1024 places; the 513th (1026 > 1024) makes a table of 2048.
  if (kept.PlaceOfKey.empty() || count * 2 > kept.PlaceOfKey.size()) {
    std::vector<std::uint32_t> table(std::max(FirstTablePlaces, kept.PlaceOfKey.size() * 2), 0);
    // Stops before the new record, which is placed below whether or not the table grew.
    for (std::uint32_t number = 1; number < count; ++number)
      PlaceRecord(table, kept, number);
    kept.PlaceOfKey = std::move(table);
  }
  PlaceRecord(kept.PlaceOfKey, kept, static_cast<std::uint32_t>(count));
  NoteRecentKey(kept, record.Key, static_cast<std::uint32_t>(count));
}

// The eleven bytes of a name as two numbers that order as the bytes do:
// the first eight, then the last three, most significant first.
std::uint64_t NameHead(const PaddedName& name) {
  std::uint64_t head = 0;
  std::memcpy(&head, name.data(), 8);
  if constexpr (std::endian::native == std::endian::little)
    head = __builtin_bswap64(head);
  return head;
}
std::uint32_t NameTail(const PaddedName& name) {
  // The casts keep bytes above 0x7F from being sign-extended; "TXT" gives 0x545854.
  return (std::uint32_t{static_cast<unsigned char>(name[8])} << 16) |
         (std::uint32_t{static_cast<unsigned char>(name[9])} << 8) |
         static_cast<unsigned char>(name[10]);
}

bool NameBefore(const PaddedName& a, const PaddedName& b) {
  const std::uint64_t headA = NameHead(a);
  const std::uint64_t headB = NameHead(b);
  return headA != headB ? headA < headB : NameTail(a) < NameTail(b);
}

// Counts elements in use, not vector capacity, so a listing and its exact copy come to the same
// number.
std::size_t ListingBytes(const DriveDirectory& listing) {
  return sizeof(DriveDirectory) + listing.Entries.size() * sizeof(DriveEntry) +
         listing.SortedByName.size() * sizeof(std::uint32_t);
}

// The record of a directory read for the first time: its subdirectories
// that a look-up by name reaches.
KeptDirectory RecordOf(KeptListings& kept, std::uint32_t key, const DriveDirectory& listing) {
  KeptDirectory record;
  record.Key = key;
  record.FirstSubdirectory = static_cast<std::uint32_t>(kept.Subdirectories.Count);
  for (const DriveEntry& entry : listing.Entries) {
    // A directory whose name an earlier entry has too is never reached by name.
    if (IsDirectoryEntry(entry) && FindDirectoryEntry(listing, entry.MatchName) == &entry) {
      // The listing may be overwritten later, so the record itself notes, as a flag in Slot, that
      // the stored name differs from the one matched.
      const bool respelled = entry.StoredName != entry.MatchName;
      kept.Subdirectories.Append(KeptSubdirectory{entry.MatchName, entry.Attributes, entry.Key,
                                                  entry.Slot | (respelled ? RespelledSlot : 0)});
      ++record.SubdirectoryCount;
    }
  }
  // In the order of their names, for look-ups; the names are distinct.
  if (record.SubdirectoryCount < 2)
    return record;
  const auto byName = [](const KeptSubdirectory& a, const KeptSubdirectory& b) {
    return NameBefore(a.MatchName, b.MatchName);
  };
  constexpr std::size_t blockRecords = RecordBlocks<KeptSubdirectory>::BlockRecords;
  // Records are contiguous in memory only inside a block. Were a block 8 records, a run of 3 from
  // number 6 would cross into the next and have to be sorted in a copy.
  if (record.FirstSubdirectory % blockRecords + record.SubdirectoryCount <= blockRecords) {
    // Within one block, where it lies.
    KeptSubdirectory* first = &kept.Subdirectories[record.FirstSubdirectory];
    std::sort(first, first + record.SubdirectoryCount, byName);
    return record;
  }
  std::vector<KeptSubdirectory> run;
  run.reserve(record.SubdirectoryCount);
  for (std::uint32_t i = 0; i < record.SubdirectoryCount; ++i)
    run.push_back(kept.Subdirectories[record.FirstSubdirectory + i]);
  std::sort(run.begin(), run.end(), byName);
  for (std::uint32_t i = 0; i < record.SubdirectoryCount; ++i)
    kept.Subdirectories[record.FirstSubdirectory + i] = run[i];
  return record;
}

// KeepListing compares with kept.BudgetBytes, so setting this does not by itself change a
// KeptListings that exists.
std::size_t Budget = DefaultListingBudget;

}  // namespace

std::size_t ListingBudget() {
  return Budget;
}

void SetListingBudget(std::size_t bytes) {
  Budget = bytes;
}

const KeptDirectory* FindKeptDirectory(const KeptListings& kept, std::uint32_t key) {
  const std::uint32_t number = RecordNumberOf(kept, key);
  return number == 0 ? nullptr : &kept.Directories[number - 1];
}

KeptDirectory* FindKeptDirectory(KeptListings& kept, std::uint32_t key) {
  const std::uint32_t number = RecordNumberOf(kept, key);
  return number == 0 ? nullptr : &kept.Directories[number - 1];
}

// Needs the directory's record to find a listing kept for good; with a null record only the recent
// places are searched.
const DriveDirectory* FindKeptListing(const KeptListings& kept, std::uint32_t key,
                                      const KeptDirectory* record) {
  if (record != nullptr && record->Listing != 0)
    return &kept.Whole[record->Listing - 1];
  for (const KeptListings::RecentListing& recent : kept.Recent) {
    if (recent.Key == key)
      return &recent.Listing;
  }
  return nullptr;
}

// Gives the place KeepListing will use next. Its old key is cleared before the caller overwrites
// it, so a read that fails halfway leaves nothing to be found, and Generation rises because
// references to the old listing no longer hold.
DriveDirectory& ListingToFill(KeptListings& kept) {
  KeptListings::RecentListing& place = kept.Recent[kept.NextRecent];
  if (place.Key != NoDirectoryKey) {
    place.Key = NoDirectoryKey;
    ++kept.Generation;
  }
  return place.Listing;
}

// The listing must be the one ListingToFill returned: when it does not fit the budget, the place
// itself is returned, not the argument. Pass known when the directory has a record, or a second
// one is added for the same key.
const DriveDirectory& KeepListing(KeptListings& kept, std::uint32_t key, DriveDirectory& listing,
                                  KeptDirectory* known) {
  if (known == nullptr) {
    AddRecord(kept, RecordOf(kept, key, listing));
    known = &kept.Directories[kept.Directories.Count - 1];
  }
  KeptDirectory& record = *known;
  // A directory that already has a lasting copy never gets a second one.
  if (record.Listing == 0 && kept.WholeBytes + ListingBytes(listing) <= kept.BudgetBytes) {
    // A copy of its exact size; the place it was read into keeps its room
    // for the next one.
    DriveDirectory& whole = kept.Whole.emplace_back();
    whole.Entries.assign(listing.Entries.begin(), listing.Entries.end());
    whole.SortedByName.assign(listing.SortedByName.begin(), listing.SortedByName.end());
    whole.NameIndexMade = listing.NameIndexMade;
    kept.WholeBytes += ListingBytes(whole);
    // The size after adding is the copy's number counted from 1. NextRecent stays put, so the
    // place just read into, still without a key, serves the next read.
    record.Listing = static_cast<std::uint32_t>(kept.Whole.size());
    return whole;
  }
  KeptListings::RecentListing& place = kept.Recent[kept.NextRecent];
  place.Key = key;
  // Going round makes the place just filled the last to be reused.
  kept.NextRecent = (kept.NextRecent + 1) % kept.Recent.size();
  return place.Listing;
}

// Finds the first name not before the one sought, by index since a run may cross blocks. With A,
// C, E at 10 to 12, C is tried at 11 (high becomes 11), then A at 10 (low becomes 11), and 11
// matches.
const KeptSubdirectory* FindKeptSubdirectory(const KeptListings& kept,
                                             const KeptDirectory& directory,
                                             const PaddedName& name) {
  std::uint32_t low = directory.FirstSubdirectory;
  const std::uint32_t end = directory.FirstSubdirectory + directory.SubdirectoryCount;
  std::uint32_t high = end;
  while (low < high) {
    const std::uint32_t middle = low + (high - low) / 2;
    if (NameBefore(kept.Subdirectories[middle].MatchName, name))
      low = middle + 1;
    else
      high = middle;
  }
  // The end is tested first, since a record there would belong to another directory or not exist.
  if (low == end || kept.Subdirectories[low].MatchName != name)
    return nullptr;
  return &kept.Subdirectories[low];
}

}  // namespace stashfix::fat
