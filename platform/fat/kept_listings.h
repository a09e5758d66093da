// What a drive that is only read keeps of the directories it has read, so
// that a walk of a large tree costs memory by the directory and not by the
// entry: for each directory its subdirectories' entries (for walks down the
// tree by name), and the listings themselves while they fit in a budget,
// after that only the few read last.
// A listing that was let go is read again when it is asked for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/drive_directory.h"
#include "platform/core/namespaces.h"

namespace stashfix::fat {

// A key that no directory has: the mark of an unused place.
constexpr std::uint32_t NoDirectoryKey = 0xFFFFFFFF;
// The bytes of whole listings a drive keeps beyond the latest few, unless a
// test sets another budget (SetListingBudget).
constexpr std::size_t DefaultListingBudget = std::size_t{256} << 10;

// One subdirectory as a walk by name needs it: its name upper-cased (the
// listing has its spelling when it was stored otherwise).
struct KeptSubdirectory {
  PaddedName MatchName{};
  std::uint8_t Attributes = 0;
  std::uint32_t Key = 0;
  std::uint32_t Slot = 0;  // with RespelledSlot when the name is stored otherwise
};
constexpr std::uint32_t RespelledSlot = 0x80000000;

// What is kept of one directory once it has been read.
struct KeptDirectory {
  std::uint32_t Key = NoDirectoryKey;
  std::uint32_t FirstSubdirectory = 0;  // in KeptListings::Subdirectories, ordered by name
  std::uint32_t SubdirectoryCount = 0;
  std::uint32_t Listing = 0;  // 1 + its place in KeptListings::Whole, or 0 when not kept whole
};

// Records in blocks that never move once made, so that growing costs no copy
// of what is there and no peak of twice its size.
template <typename Record>
struct RecordBlocks {
  static constexpr std::size_t BlockRecords = 4096;
  std::vector<std::unique_ptr<std::array<Record, BlockRecords>>> Blocks;
  std::size_t Count = 0;

  Record& operator[](std::size_t index) {
    return (*Blocks[index / BlockRecords])[index % BlockRecords];
  }
  const Record& operator[](std::size_t index) const {
    return (*Blocks[index / BlockRecords])[index % BlockRecords];
  }
  void Append(const Record& record) {
    if (Count == Blocks.size() * BlockRecords)
      Blocks.push_back(std::make_unique<std::array<Record, BlockRecords>>());
    (*this)[Count++] = record;
  }
};

struct KeptListings {
  std::size_t BudgetBytes = DefaultListingBudget;
  // The directories read, in the order read, and where each one's key leads
  // (open addressing: 1 + the record's place, 0 for an empty place).
  RecordBlocks<KeptDirectory> Directories;
  std::vector<std::uint32_t> PlaceOfKey;
  // The two keys looked up last and their records' numbers: a walk asks
  // about a directory and its parent over and over.
  mutable std::array<std::uint32_t, 2> RecentKeys{NoDirectoryKey, NoDirectoryKey};
  mutable std::array<std::uint32_t, 2> RecentNumbers{};
  RecordBlocks<KeptSubdirectory> Subdirectories;
  // Listings kept whole while they fit in the budget; they stay where they
  // are until the drive goes.
  std::deque<DriveDirectory> Whole;
  std::size_t WholeBytes = 0;
  // The listings read after the budget was used, the latest few; the oldest
  // is let go for the next one.
  struct RecentListing {
    std::uint32_t Key = NoDirectoryKey;
    DriveDirectory Listing;
  };
  std::array<RecentListing, 8> Recent;
  std::size_t NextRecent = 0;
  // Counts the listings let go: a listing handed out stays at its address
  // while this stays the same.
  std::uint64_t Generation = 0;
};

// The budget of the drives opened read-only from now on: DefaultListingBudget
// unless a test has set another.
std::size_t ListingBudget();
// Test hook: sets it until it is set again (0: only the latest few listings
// are kept).
void SetListingBudget(std::size_t bytes);

// The record of the directory at key, or nullptr when it has not been read.
const KeptDirectory* FindKeptDirectory(const KeptListings& kept, std::uint32_t key);
KeptDirectory* FindKeptDirectory(KeptListings& kept, std::uint32_t key);
// The listing of the directory at key while it is kept, or nullptr; record
// is what is kept of the directory (FindKeptDirectory), or nullptr.
const DriveDirectory* FindKeptListing(const KeptListings& kept, std::uint32_t key,
                                      const KeptDirectory* record);
// A listing to read the directory at key into: the place of the oldest of
// the latest few (letting its listing go). KeepListing then keeps it.
DriveDirectory& ListingToFill(KeptListings& kept);
// Keeps the listing just read into ListingToFill for the directory at key,
// whose record is record (nullptr on the first reading, which makes it):
// whole while the budget allows, else among the latest few. Returns the
// listing as kept.
const DriveDirectory& KeepListing(KeptListings& kept, std::uint32_t key, DriveDirectory& listing,
                                  KeptDirectory* record);
// The subdirectory called name (upper-cased padded 8 + 3) of a directory
// read before, as a look-up by name in its listing finds it: nullptr when
// no entry or another one has that name.
const KeptSubdirectory* FindKeptSubdirectory(const KeptListings& kept,
                                             const KeptDirectory& directory,
                                             const PaddedName& name);

}  // namespace stashfix::fat
