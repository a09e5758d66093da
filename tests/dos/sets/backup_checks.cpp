/*
 * Takes backup diskettes and FAT images apart at fixed byte offsets, so that tests can compare
 * what was written with what was meant. SetDiskettesOf walks the images of a folder, copies their
 * CONTROL and BACKUP files out with mtools and has ParseControl read the former. FilesOfSet and
 * WholeFilesOfSet then cut the data by those records and join the pieces in the order of the
 * vector they are given. For source images, FileEntryAt finds directory entries, and
 * OnlyArchiveBitsCleared hands their offsets to ArchiveBitsClearedAmong, which holds them against
 * the list from ChangedOffsets.
 */
#include "tests/dos/sets/backup_checks.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "tests/support/fat_test_images.h"
#include "tests/support/fat_write_support.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

// The cast keeps a byte such as 0xFF at 255 where char is signed. Reading past the end throws
// std::out_of_range, which Word and Long pass on.
unsigned Byte(const std::string& bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes.at(at));
}
// Low byte first: the bytes 34 12 give 0x1234.
unsigned Word(const std::string& bytes, std::size_t at) {
  return Byte(bytes, at) | (Byte(bytes, at + 1) << 8);
}
unsigned Long(const std::string& bytes, std::size_t at) {
  return Word(bytes, at) | (Word(bytes, at + 2) << 16);
}

namespace {

// Cuts the field at its first NUL. A field filled to the end has none; find then gives npos and
// the whole field is kept, as with the twelve characters of "FILENAME.EXT".
std::string Text(const std::string& bytes, std::size_t at, std::size_t length) {
  const std::string field = bytes.substr(at, length);
  return field.substr(0, field.find('\0'));
}

}  // namespace

ControlFile ParseControl(const std::string& bytes) {
  ControlFile control;
  // The header takes 0x8B = 139 bytes, its last one the mark at 0x8A. With fewer, the reads below
  // would run past the end.
  if (bytes.size() < 139) {
    control.Problem = "shorter than the header";
    return control;
  }
  control.HeaderLength = Byte(bytes, 0x00);
  control.Signature = bytes.substr(0x01, 8);
  control.Sequence = Byte(bytes, 0x09);
  control.ReservedZero =
      std::all_of(bytes.begin() + 0x0A, bytes.begin() + 0x8A, [](char c) { return c == '\0'; });
  control.LastMark = Byte(bytes, 0x8A);
  // Offsets of blocks already visited. A link back to one of them ends the parse instead of going
  // round forever.
  std::set<std::size_t> seen;
  // A file of exactly 139 bytes is a header without blocks: starting at the end mark 0xFFFFFFFF
  // skips the loop, and the file still counts as read.
  std::size_t at = bytes.size() > 139 ? 0x8B : 0xFFFFFFFF;
  while (at != 0xFFFFFFFF) {
    // The fixed part of a block, 70 bytes, has to fit before any of it is read; its last field,
    // the link, fills 0x42 to 0x45.
    if (at + 70 > bytes.size() || !seen.insert(at).second) {
      control.Problem = "a block link leads to " + std::to_string(at);
      return control;
    }
    ControlBlock block;
    block.At = at;
    block.Length = Byte(bytes, at);
    block.Path = Text(bytes, at + 0x01, 63);
    block.FileCount = Word(bytes, at + 0x40);
    block.Next = Long(bytes, at + 0x42);
    // Records start after the length the block states, not after a fixed 70, so a wrong length
    // shows up in what is read from them.
    std::size_t record = at + block.Length;
    for (unsigned i = 0; i < block.FileCount; ++i) {
      // The first test guards the second, which reads the record's own length byte at that offset.
      if (record >= bytes.size() || record + Byte(bytes, record) > bytes.size()) {
        // Blocks finished before this one stay in the result, but this one is dropped and Read
        // stays false. Callers that need the whole file must look at Read.
        control.Problem = "a record past the end at " + std::to_string(record);
        return control;
      }
      ControlRecord file;
      file.At = record;
      file.Length = Byte(bytes, record);
      file.Name = Text(bytes, record + 0x01, 12);
      file.Flags = Byte(bytes, record + 0x0D);
      file.FileSize = Long(bytes, record + 0x0E);
      file.Part = Word(bytes, record + 0x12);
      file.Offset = Long(bytes, record + 0x14);
      file.PartLength = Long(bytes, record + 0x18);
      file.Attributes = Word(bytes, record + 0x1C);
      file.Time = Word(bytes, record + 0x1E);
      file.Date = Word(bytes, record + 0x20);
      block.Records.push_back(file);
      // A length of 0 would leave the next record at the same offset, so the step is then one
      // byte.
      record += file.Length == 0 ? 1 : file.Length;
    }
    control.Blocks.push_back(block);
    at = block.Next;
  }
  // Reached once the links have ended at 0xFFFFFFFF, so Read vouches for the whole chain.
  control.Read = true;
  return control;
}

std::string DisketteFile(const std::string& image, const std::string& name) {
  // The copy keeps the file's own name, so one of the same name from another image replaces it; -n
  // lets mcopy overwrite without asking. The bytes are therefore read back at once.
  const std::string out = ScratchFolder() + "/" + name;
  EXPECT_EQ(RunCommand("mcopy -n -i '" + image + "' '::/" + name + "' '" + out + "'"), 0)
      << name << " of " << image;
  return FileBytes(out);
}

unsigned DisketteAttributes(const std::string& image, const std::string& name) {
  for (const auto& [directory, entries] : MtoolsListingOf(image)) {
    // Skips the two characters before the path; a lone backslash after them is the root.
    if (directory.substr(2) != "\\")
      continue;
    for (const MtoolsEntry& entry : entries) {
      if (entry.ShortName == name)
        return entry.Attributes;
    }
  }
  ADD_FAILURE() << name << " is not in the root of " << image;
  // No attribute byte can have this value, since a byte ends at 0xFF.
  return 0xFFFF;
}

std::vector<SetDisketteImage> SetDiskettesOf(const std::string& folder) {
  std::vector<SetDisketteImage> diskettes;
  // Images are numbered from DISK0001.IMG without gaps; the first missing number ends the search.
  // An image without a CONTROL file is passed over, and the count goes on.
  for (int number = 1;; ++number) {
    char name[32];
    std::snprintf(name, sizeof name, "/DISK%04d.IMG", number);
    const std::string image = folder + name;
    if (!std::filesystem::exists(image))
      break;
    // An image that is not formatted lists nothing.
    const std::string listing =
        CommandOutput("sh -c \"mdir -b -i '" + image + "' :: 2>/dev/null || true\"");
    const std::size_t at = listing.find("CONTROL.");
    if (at == std::string::npos)
      continue;
    SetDisketteImage diskette;
    diskette.Image = image;
    // The three digits after the eight characters of "CONTROL.": "CONTROL.012" gives 12. This
    // number comes from the file name, while Control.Sequence comes from the header byte, so a
    // test can compare the two.
    diskette.Sequence = std::stoi(listing.substr(at + 8, 3));
    char sequence[8];
    std::snprintf(sequence, sizeof sequence, "%03d", diskette.Sequence);
    diskette.Control = ParseControl(DisketteFile(image, std::string("CONTROL.") + sequence));
    diskette.Data = DisketteFile(image, std::string("BACKUP.") + sequence);
    diskettes.push_back(diskette);
  }
  return diskettes;
}

std::map<std::string, std::string> FilesOfSet(const std::vector<SetDisketteImage>& diskettes) {
  std::map<std::string, std::string> files;
  for (const SetDisketteImage& diskette : diskettes) {
    for (const ControlBlock& block : diskette.Control.Blocks) {
      for (const ControlRecord& record : block.Records) {
        // The root's block has an empty path, and its files then go without a leading backslash.
        const std::string path = block.Path.empty() ? record.Name : block.Path + "\\" + record.Name;
        if (record.Offset + record.PartLength > diskette.Data.size()) {
          ADD_FAILURE() << path << " part " << record.Part << " lies past the end of BACKUP."
                        << diskette.Sequence;
          continue;
        }
        // An empty file adds no bytes but still gets its entry, because operator[] creates it.
        // Part numbers and flags are not looked at here; WholeFilesOfSet does that.
        files[path] += diskette.Data.substr(record.Offset, record.PartLength);
      }
    }
  }
  return files;
}

std::map<std::string, std::string> WholeFilesOfSet(const std::vector<SetDisketteImage>& diskettes) {
  // What is known of one file so far. NextPart is the part number that must come next, and Broken,
  // once set, is not taken back.
  struct Parts {
    std::string Bytes;
    unsigned NextPart = 1;
    unsigned FileSize = 0;
    bool Ended = false;
    bool Broken = false;
  };
  std::map<std::string, Parts> seen;
  for (const SetDisketteImage& diskette : diskettes) {
    for (const ControlBlock& block : diskette.Control.Blocks) {
      for (const ControlRecord& record : block.Records) {
        const std::string path = block.Path.empty() ? record.Name : block.Path + "\\" + record.Name;
        Parts& parts = seen[path];
        const bool last = (record.Flags & 0x01) != 0;
        const bool backedUp = (record.Flags & 0x02) != 0;
        // Parts 1, 2 with the last mark on 2 pass; 1, 3 or anything after the marked part breaks
        // the file. The size is compared from the second part on, as before that FileSize still
        // holds its initial 0.
        if (parts.Ended || record.Part != parts.NextPart || !backedUp ||
            (parts.NextPart > 1 && record.FileSize != parts.FileSize) ||
            record.Offset + record.PartLength > diskette.Data.size()) {
          parts.Broken = true;
          continue;
        }
        parts.Bytes += diskette.Data.substr(record.Offset, record.PartLength);
        parts.FileSize = record.FileSize;
        ++parts.NextPart;
        parts.Ended = last;
      }
    }
  }
  std::map<std::string, std::string> whole;
  for (const auto& [path, parts] : seen) {
    // A file of 100000 bytes in parts of 30000 and 70000 is whole; without the part marked last it
    // is left out.
    if (parts.Ended && !parts.Broken && parts.Bytes.size() == parts.FileSize)
      whole[path] = parts.Bytes;
  }
  return whole;
}

std::vector<std::size_t> ChangedOffsets(const std::string& before, const std::string& after) {
  std::vector<std::size_t> changed;
  // Runs to the longer of the two, so bytes that one side lacks count as changed: "ab" against
  // "abcd" gives 2 and 3. The offsets come out ascending.
  for (std::size_t at = 0; at < std::max(before.size(), after.size()); ++at) {
    if (at >= before.size() || at >= after.size() || before[at] != after[at])
      changed.push_back(at);
  }
  return changed;
}

std::string PaddedNameOf(const std::string& name) {
  const std::size_t dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  // resize pads a short part and cuts a long one, so the result has 11 characters: "A.TXT" becomes
  // "A", seven blanks, "TXT".
  base.resize(8, ' ');
  extension.resize(3, ' ');
  return base + extension;
}

std::size_t FileEntryAt(const std::string& image, const std::string& bytes,
                        const std::string& path) {
  const unsigned sectorBytes = Word(bytes, 0x0B);
  const unsigned clusterSectors = Byte(bytes, 0x0D);
  const unsigned reserved = Word(bytes, 0x0E);
  const unsigned fats = Byte(bytes, 0x10);
  const unsigned rootEntries = Word(bytes, 0x11);
  const unsigned fatSectors = Word(bytes, 0x16);
  // With 1 reserved sector, 2 FATs of 9 sectors and 512-byte sectors the root starts at 19 * 512 =
  // 9728; 224 entries of 32 bytes then put the data area at 16896.
  const std::size_t rootStart = std::size_t{reserved + fats * fatSectors} * sectorBytes;
  const std::size_t dataStart = rootStart + std::size_t{rootEntries} * 32;
  const std::size_t clusterBytes = std::size_t{clusterSectors} * sectorBytes;
  const std::size_t slash = path.rfind('\\');
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash);
  const std::string name = PaddedNameOf(slash == std::string::npos ? path : path.substr(slash + 1));
  // The regions of the directory: [start, end) offsets.
  std::vector<std::pair<std::size_t, std::size_t>> regions;
  if (directory.empty()) {
    regions.emplace_back(rootStart, dataStart);
  } else {
    std::string mtoolsPath = directory;
    std::replace(mtoolsPath.begin(), mtoolsPath.end(), '\\', '/');
    const std::string chain = CommandOutput("mshowfat -i '" + image + "' '::/" + mtoolsPath + "'");
    // Takes the cluster ranges out of the angle brackets, either "<5-7>" or a single "<9>".
    for (std::size_t at = chain.find('<'); at != std::string::npos; at = chain.find('<', at + 1)) {
      const std::size_t close = chain.find('>', at);
      const std::string range = chain.substr(at + 1, close - at - 1);
      const std::size_t dash = range.find('-');
      const unsigned first = static_cast<unsigned>(std::stoul(range.substr(0, dash)));
      const unsigned last = dash == std::string::npos
                                ? first
                                : static_cast<unsigned>(std::stoul(range.substr(dash + 1)));
      // The data area begins with cluster 2. For <5-7> the region runs from 3 clusters into it up
      // to 6, the end being exclusive while the range's last cluster is included.
      regions.emplace_back(dataStart + (first - 2) * clusterBytes,
                           dataStart + (last - 1) * clusterBytes);
    }
  }
  std::size_t found = std::string::npos;
  int count = 0;
  for (const auto& [start, end] : regions) {
    for (std::size_t at = start; at + 32 <= end && at + 32 <= bytes.size(); at += 32) {
      // Byte 11 of an entry holds the attributes; 0x18 covers the volume label and directory bits,
      // so a label or subdirectory with the same 11 characters is not taken for the file.
      if (bytes.compare(at, 11, name) == 0 && (Byte(bytes, at + 11) & 0x18) == 0) {
        found = at;
        ++count;
      }
    }
  }
  if (count != 1) {
    ADD_FAILURE() << count << " entries for " << path;
    return std::string::npos;
  }
  return found;
}

::testing::AssertionResult ArchiveBitsClearedAmong(
    const std::string& before, const std::string& after,
    const std::map<std::string, std::size_t>& entries, std::set<std::string>& cleared) {
  // Turned round to go from the offset of an attribute byte to its path, so that a changed offset
  // can be looked up directly.
  std::map<std::size_t, std::string> byAttribute;
  for (const auto& [path, entry] : entries)
    byAttribute[entry + 11] = path;
  cleared.clear();
  for (const std::size_t at : ChangedOffsets(before, after)) {
    const auto found = byAttribute.find(at);
    if (found == byAttribute.end()) {
      return ::testing::AssertionFailure() << "byte " << at << " changed from " << Byte(before, at)
                                           << " to " << (at < after.size() ? Byte(after, at) : 0u);
    }
    // The bit must have been set before, and nothing else may differ: 0x21 to 0x01 passes, 0x21 to
    // 0x00 does not.
    if ((Byte(before, at) & 0x20) == 0 || Byte(after, at) != (Byte(before, at) & ~0x20u)) {
      return ::testing::AssertionFailure()
             << "the attribute byte of " << found->second << " went from " << Byte(before, at)
             << " to " << Byte(after, at);
    }
    cleared.insert(found->second);
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult OnlyArchiveBitsCleared(const std::string& image,
                                                  const std::string& before,
                                                  const std::string& after,
                                                  const std::vector<std::string>& paths) {
  std::map<std::string, std::size_t> entries;
  for (const std::string& path : paths) {
    // The entry is looked up in before, but for a subdirectory the clusters come from mshowfat,
    // which reads the image as it stands at this call.
    const std::size_t entry = FileEntryAt(image, before, path);
    if (entry == std::string::npos)
      return ::testing::AssertionFailure() << path << " not found";
    entries[path] = entry;
  }
  std::set<std::string> cleared;
  const ::testing::AssertionResult result =
      ArchiveBitsClearedAmong(before, after, entries, cleared);
  if (!result)
    return result;
  // The check above accepts an entry that did not change at all, so a file whose bit stayed as it
  // was is caught here.
  for (const std::string& path : paths) {
    if (cleared.count(path) == 0)
      return ::testing::AssertionFailure() << "the archive bit of " << path << " is not cleared";
  }
  return ::testing::AssertionSuccess();
}
