// The floor that the whole program is measured against: a minimal reader of
// a bare FAT12/16/32 volume, the bench's own, that does only what the answer
// needs. It reads the boot sector, then the first FAT in large sequential
// reads, then each directory cluster once with one pread, and applies the
// program's rules while it parses:
//   - the first level is every root directory without an extension, of any
//     attribute byte, but not the volume label (a root file without an
//     extension is passed over, as the program passes it over);
//   - below it, a directory is mapped when its name has no extension and
//     its attribute byte is exactly 0x10, breadth first within each
//     first-level branch;
//   - a mapped directory other than the root requires backup when it
//     directly holds a file (neither hidden, system, directory nor label)
//     whose attribute byte is exactly 0x20.
//
//   bench_floor_reader IMAGE
//
// Prints one line: "directories N requiring-backup M files F
// directory-bytes D fat-bytes T", N not counting the root, F the files of the
// root and the mapped directories, D and T the bytes read of directories and
// of the FAT. Exit status 0, or 1 with a message for an image it cannot read.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::uint8_t HiddenBit = 0x02;
constexpr std::uint8_t SystemBit = 0x04;
constexpr std::uint8_t LabelBit = 0x08;
constexpr std::uint8_t DirectoryBit = 0x10;
constexpr std::uint8_t MappedDirectory = 0x10;  // exactly
constexpr std::uint8_t ChangedFile = 0x20;      // exactly
constexpr std::uint32_t EntryBytes = 32;
constexpr std::size_t FatReadBytes = 1 << 20;
// DOS holds at most 65536 entries in a directory.
constexpr std::uint64_t LargestDirectoryBytes = 65536ULL * EntryBytes;

std::uint32_t Load16(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8;
}

std::uint32_t Load32(const std::uint8_t* at) {
  return Load16(at) | Load16(at + 2) << 16;
}

[[noreturn]] void Fail(const std::string& why) {
  throw std::runtime_error(why);
}

struct Volume {
  int Descriptor = -1;
  int FatBits = 0;
  std::uint32_t ClusterBytes = 0;
  std::uint32_t ClusterCount = 0;  // data clusters 2 to ClusterCount + 1
  std::uint64_t FatOffset = 0;
  std::uint64_t FatBytes = 0;
  std::uint64_t RootOffset = 0;  // the fixed root of FAT12/16
  std::uint32_t RootEntries = 0;
  std::uint64_t DataOffset = 0;
  std::uint32_t RootCluster = 0;  // FAT32
  std::vector<std::uint8_t> Fat;
  std::uint64_t DirectoryBytesRead = 0;
  std::uint64_t FatBytesRead = 0;
};

void ReadExactly(const Volume& volume, std::uint64_t offset, std::size_t count,
                 std::uint8_t* into) {
  while (count > 0) {
    const ssize_t got = pread(volume.Descriptor, into, count, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      Fail(std::string("read failed: ") + std::strerror(errno));
    if (got == 0)
      Fail("the image ends inside the volume");
    into += got;
    count -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
}

bool IsPowerOfTwo(std::uint32_t value) {
  return value != 0 && (value & (value - 1)) == 0;
}

void OpenVolume(Volume& volume) {
  std::array<std::uint8_t, 512> boot{};
  ReadExactly(volume, 0, boot.size(), boot.data());
  if (boot[510] != 0x55 || boot[511] != 0xAA)
    Fail("no boot sector signature: not a bare FAT volume");
  const std::uint32_t sectorBytes = Load16(&boot[0x0B]);
  const std::uint32_t sectorsPerCluster = boot[0x0D];
  const std::uint32_t reserved = Load16(&boot[0x0E]);
  const std::uint32_t fatCount = boot[0x10];
  volume.RootEntries = Load16(&boot[0x11]);
  std::uint32_t totalSectors = Load16(&boot[0x13]);
  if (totalSectors == 0)
    totalSectors = Load32(&boot[0x20]);
  std::uint32_t fatSectors = Load16(&boot[0x16]);
  if (fatSectors == 0) {
    fatSectors = Load32(&boot[0x24]);
    volume.RootCluster = Load32(&boot[0x2C]);
  }
  if (sectorBytes < 512 || sectorBytes > 4096 || !IsPowerOfTwo(sectorBytes) ||
      !IsPowerOfTwo(sectorsPerCluster) || reserved == 0 || fatCount == 0 || fatSectors == 0) {
    Fail("the boot sector's parameter block is not one of a FAT volume");
  }
  const std::uint64_t rootSectors =
      (std::uint64_t{volume.RootEntries} * EntryBytes + sectorBytes - 1) / sectorBytes;
  const std::uint64_t metaSectors = reserved + std::uint64_t{fatCount} * fatSectors + rootSectors;
  if (metaSectors >= totalSectors)
    Fail("the FATs fill the volume");
  const std::uint64_t clusters = (totalSectors - metaSectors) / sectorsPerCluster;
  volume.FatBits = clusters < 4085 ? 12 : clusters < 65525 ? 16 : 32;
  volume.ClusterCount = static_cast<std::uint32_t>(clusters);
  volume.ClusterBytes = sectorBytes * sectorsPerCluster;
  volume.FatOffset = std::uint64_t{reserved} * sectorBytes;
  volume.FatBytes = std::uint64_t{fatSectors} * sectorBytes;
  volume.RootOffset = volume.FatOffset + fatCount * volume.FatBytes;
  volume.DataOffset = volume.RootOffset + rootSectors * sectorBytes;
  if ((volume.FatBits == 32) != (volume.RootEntries == 0))
    Fail("the root directory does not fit the FAT type");
  if ((clusters + 2) * static_cast<std::uint64_t>(volume.FatBits) > volume.FatBytes * 8)
    Fail("the FAT is too small for the clusters");
  if (volume.FatBits == 32 &&
      (volume.RootCluster < 2 || volume.RootCluster - 2 >= volume.ClusterCount)) {
    Fail("the root cluster is out of range");
  }
}

void ReadFat(Volume& volume) {
  // Only the entries of the clusters there are: the rest of the FAT's last sector is not needed.
  const std::uint64_t needed = std::min(
      volume.FatBytes, ((std::uint64_t{volume.ClusterCount} + 2) * volume.FatBits + 7) / 8);
  // Two bytes over, so that the FAT12 pair of the last cluster can be loaded whole.
  volume.Fat.assign(static_cast<std::size_t>(needed) + 2, 0);
  volume.FatBytesRead = needed;
  for (std::size_t at = 0; at < needed; at += FatReadBytes) {
    const std::size_t count = std::min<std::size_t>(FatReadBytes, needed - at);
    ReadExactly(volume, volume.FatOffset + at, count, volume.Fat.data() + at);
  }
}

// The FAT entry of a data cluster: the next cluster, or an end or bad mark.
std::uint32_t NextCluster(const Volume& volume, std::uint32_t cluster) {
  const std::uint8_t* fat = volume.Fat.data();
  switch (volume.FatBits) {
    case 12: {
      const std::uint32_t pair = Load16(fat + cluster + cluster / 2);
      return (cluster & 1) != 0 ? pair >> 4 : pair & 0xFFF;
    }
    case 16:
      return Load16(fat + std::size_t{cluster} * 2);
    default:
      return Load32(fat + std::size_t{cluster} * 4) & 0x0FFFFFFF;
  }
}

bool IsDataCluster(const Volume& volume, std::uint32_t cluster) {
  return cluster >= 2 && cluster - 2 < volume.ClusterCount;
}

bool IsEndOfChain(const Volume& volume, std::uint32_t entry) {
  const std::uint32_t firstEndMark = volume.FatBits == 12   ? 0xFF8
                                     : volume.FatBits == 16 ? 0xFFF8
                                                            : 0x0FFFFFF8;
  return entry >= firstEndMark;
}

// What parsing one directory gave.
struct Parsed {
  std::vector<std::uint32_t> Subdirectories;  // first clusters, in disk order
  bool RequiresBackup = false;
  std::uint64_t Files = 0;
};

// The root gives the first level; every other directory the level below it.
enum class Level { Root, Branch };

// Parses one cluster's worth of entries; false once the end mark is met.
bool ParseEntries(const Volume& volume, const std::uint8_t* bytes, std::size_t count, Level level,
                  Parsed& parsed) {
  for (std::size_t at = 0; at + EntryBytes <= count; at += EntryBytes) {
    const std::uint8_t* entry = bytes + at;
    if (entry[0] == 0x00)
      return false;
    const std::uint8_t attributes = entry[11];
    if (entry[0] == 0xE5 || (attributes & 0x3F) == 0x0F || entry[0] == '.')
      continue;  // deleted, a piece of a long name, "." or ".."
    if ((attributes & LabelBit) != 0)
      continue;
    const bool noExtension = entry[8] == ' ' && entry[9] == ' ' && entry[10] == ' ';
    std::uint32_t cluster = Load16(entry + 26);
    if (volume.FatBits == 32)
      cluster |= Load16(entry + 20) << 16;
    if ((attributes & DirectoryBit) == 0)
      ++parsed.Files;
    if (level == Level::Root) {
      if (!noExtension)
        continue;
      if ((attributes & DirectoryBit) == 0)
        continue;  // a file without an extension: the program passes it over
      parsed.Subdirectories.push_back(cluster);
      continue;
    }
    if (noExtension && attributes == MappedDirectory)
      parsed.Subdirectories.push_back(cluster);
    if (attributes == ChangedFile)
      parsed.RequiresBackup = true;
  }
  return true;
}

// Reads the directory whose chain starts at cluster (0: the fixed root),
// each cluster with one pread, and parses it.
Parsed ReadDirectory(Volume& volume, std::uint32_t cluster, Level level,
                     std::vector<std::uint8_t>& buffer) {
  Parsed parsed;
  if (cluster == 0 && level == Level::Root) {
    buffer.resize(std::size_t{volume.RootEntries} * EntryBytes);
    ReadExactly(volume, volume.RootOffset, buffer.size(), buffer.data());
    volume.DirectoryBytesRead += buffer.size();
    ParseEntries(volume, buffer.data(), buffer.size(), level, parsed);
    return parsed;
  }
  buffer.resize(volume.ClusterBytes);
  for (std::uint64_t bytes = 0;; bytes += volume.ClusterBytes) {
    if (!IsDataCluster(volume, cluster))
      Fail("a directory's cluster number is out of range");
    if (bytes >= LargestDirectoryBytes)
      Fail("a directory's chain is longer than any directory can be");
    ReadExactly(volume, volume.DataOffset + std::uint64_t{cluster - 2} * volume.ClusterBytes,
                buffer.size(), buffer.data());
    volume.DirectoryBytesRead += buffer.size();
    if (!ParseEntries(volume, buffer.data(), buffer.size(), level, parsed))
      return parsed;
    const std::uint32_t next = NextCluster(volume, cluster);
    if (IsEndOfChain(volume, next))
      return parsed;
    cluster = next;
  }
}

struct Answer {
  std::uint64_t Directories = 0;
  std::uint64_t RequiringBackup = 0;
  std::uint64_t Files = 0;
};

Answer Walk(Volume& volume) {
  std::vector<std::uint8_t> buffer;
  // Every directory is reached through one entry; a second one is a cross-link.
  std::vector<bool> reached(std::size_t{volume.ClusterCount} + 2, false);
  const auto reach = [&volume, &reached](std::uint32_t cluster) {
    if (!IsDataCluster(volume, cluster) || reached[cluster])
      Fail("a directory is reached twice or has no cluster: the volume is damaged");
    reached[cluster] = true;
  };
  Answer answer;
  const std::uint32_t rootKey = volume.FatBits == 32 ? volume.RootCluster : 0;
  if (rootKey != 0)
    reached[rootKey] = true;
  const Parsed root = ReadDirectory(volume, rootKey, Level::Root, buffer);
  answer.Files += root.Files;
  // The order of the branches changes no count; each is walked breadth first.
  std::vector<std::uint32_t> queue;
  for (const std::uint32_t head : root.Subdirectories) {
    reach(head);
    queue.assign(1, head);
    for (std::size_t next = 0; next < queue.size(); ++next) {
      const Parsed parsed = ReadDirectory(volume, queue[next], Level::Branch, buffer);
      ++answer.Directories;
      answer.Files += parsed.Files;
      if (parsed.RequiresBackup)
        ++answer.RequiringBackup;
      for (const std::uint32_t sub : parsed.Subdirectories) {
        reach(sub);
        queue.push_back(sub);
      }
    }
  }
  return answer;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_floor_reader IMAGE\n");
    return 2;
  }
  Volume volume;
  try {
    volume.Descriptor = open(argv[1], O_RDONLY);
    if (volume.Descriptor < 0)
      Fail(std::strerror(errno));
    OpenVolume(volume);
    ReadFat(volume);
    const Answer answer = Walk(volume);
    std::printf(
        "directories %llu requiring-backup %llu files %llu directory-bytes %llu fat-bytes %llu\n",
        static_cast<unsigned long long>(answer.Directories),
        static_cast<unsigned long long>(answer.RequiringBackup),
        static_cast<unsigned long long>(answer.Files),
        static_cast<unsigned long long>(volume.DirectoryBytesRead),
        static_cast<unsigned long long>(volume.FatBytesRead));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_floor_reader: %s: %s\n", argv[1], error.what());
    return 1;
  }
  return 0;
}
