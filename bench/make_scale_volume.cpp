// Builds one volume of the scale set that bench_scale_run measures: a bare
// FAT32 or FAT16 image written field by field (boot sector, FSInfo, both
// FATs, the directory clusters), from a seed fixed per shape, so that a shape
// gives the same bytes on every machine. Files hold 0 to 200 bytes; their
// clusters are allocated in the FAT but left as holes of the sparse image.
//
//   bench_make_scale_volume SHAPE OUT.img   writes OUT.img and prints what it holds
//   bench_make_scale_volume --list          names the shapes, one a line
//
// The trees look like real drives: a few hundred first-level directories,
// branches of uneven size several levels deep, directories named 8.3 without
// an extension, files with and without one, about a quarter of them with the
// attribute byte exactly 0x20 and a few hidden, system or read-only. Traps that
// a reader must pass over: directories below the first level that are hidden,
// system, read-only or archive-flagged or named with an extension (nothing in
// or below them is mapped), such directories in the root (mapped unless named
// with an extension), and changed files in the root (never searched).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Name11 = std::array<char, 11>;  // blank-padded 8 + 3, as stored

constexpr std::uint8_t ReadOnly = 0x01;
constexpr std::uint8_t Hidden = 0x02;
constexpr std::uint8_t System = 0x04;
constexpr std::uint8_t Label = 0x08;
constexpr std::uint8_t Directory = 0x10;
constexpr std::uint8_t Archive = 0x20;

constexpr std::uint32_t SectorBytes = 512;
constexpr std::uint32_t EntryBytes = 32;
constexpr std::uint32_t SectorsPerTrack = 63;
constexpr std::uint32_t HeadCount = 255;
constexpr std::uint32_t Fat16RootEntries = 512;
constexpr char VolumeLabel[] = "SCALESET   ";

// splitmix64: a tiny generator whose output is fixed by its seed alone, on
// every machine and compiler (the standard distributions are not).
struct Random {
  std::uint64_t State = 0;
  std::uint64_t Next() {
    std::uint64_t z = (State += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // 0 to limit - 1 (0 when limit is 0).
  std::uint32_t Below(std::uint32_t limit) {
    return limit == 0 ? 0 : static_cast<std::uint32_t>(Next() % limit);
  }
};

enum class TreeKind {
  Drive,          // a realistic tree of Directories directories
  Chain,          // Directories levels, one directory in each
  SideBySide,     // Directories directories at most two levels deep
  WideDirectory,  // one first-level directory of FilesPerDirectory files
};

struct Shape {
  const char* Name;
  int FatBits;  // 32 or 16
  TreeKind Kind;
  std::uint32_t Directories;        // on the disk, traps included, the root not counted
  std::uint32_t FilesPerDirectory;  // on average; the total is exactly Directories times this
  bool Scattered;                   // clusters picked at random over the whole volume
  std::uint64_t VolumeBytes;        // 0: sized from what it holds
};

constexpr std::uint64_t GiB = 1024ULL * 1024 * 1024;

// Every shape keeps within the listing limits the walk and the search have
// had (499 first-level directories, 1,001 names a listing for the walk,
// 2,001 files for the search), so that their counts do not depend on them:
// the side-by-side shape spreads its 2,000 directories over four heads of
// 499, and the wide directory holds no file whose attribute byte is exactly
// 0x20, so that every reader goes through all 20,000 of its files.
constexpr Shape Shapes[] = {
    {"fat32-1000x10", 32, TreeKind::Drive, 1000, 10, false, 0},
    {"fat32-8000x10", 32, TreeKind::Drive, 8000, 10, false, 0},
    {"fat32-32000x10", 32, TreeKind::Drive, 32000, 10, false, 0},
    {"fat32-100000x10", 32, TreeKind::Drive, 100000, 10, false, 0},
    {"fat32-8000x100", 32, TreeKind::Drive, 8000, 100, false, 0},
    {"fat32-32000x100", 32, TreeKind::Drive, 32000, 100, false, 0},
    {"fat32-100000x100", 32, TreeKind::Drive, 100000, 100, false, 0},
    {"chain-60", 32, TreeKind::Chain, 60, 10, false, 0},
    {"chain-250", 32, TreeKind::Chain, 250, 10, false, 0},
    {"chain-1000", 32, TreeKind::Chain, 1000, 10, false, 0},
    {"chain-2000", 32, TreeKind::Chain, 2000, 10, false, 0},
    {"side-2000", 32, TreeKind::SideBySide, 2000, 10, false, 0},
    {"wide-20000", 32, TreeKind::WideDirectory, 1, 20000, false, 0},
    {"fat16-8000x10", 16, TreeKind::Drive, 8000, 10, false, 0},
    {"fat16-32000x10", 16, TreeKind::Drive, 32000, 10, false, 0},
    {"scattered-8g", 32, TreeKind::Drive, 8000, 10, true, 8 * GiB},
};

struct PlannedDirectory {
  Name11 Name{};
  std::uint8_t Attributes = Directory;
  std::uint32_t Parent = 0;
  std::uint32_t FirstChild = 0;  // the children of a directory are consecutive
  std::uint32_t ChildCount = 0;
  std::uint32_t FileCount = 0;
  std::uint32_t Depth = 0;  // 0 for the root
  bool Mapped = true;       // what the program's walk reaches
  std::uint64_t FileSeed = 0;
  std::uint16_t Time = 0;
  std::uint16_t Date = 0;
  std::uint32_t ClusterCount = 0;  // 0 for the fixed root of FAT16
  std::size_t ClusterStart = 0;    // in Plan::Clusters: its own, then one per non-empty file
  std::uint32_t DataClusters = 0;  // files that hold data
  bool HoldsArchiveOnly = false;   // a file whose attribute byte is exactly 0x20
};

struct PlannedFile {
  Name11 Name{};
  std::uint8_t Attributes = 0;
  std::uint32_t Size = 0;
  std::uint16_t Time = 0;
  std::uint16_t Date = 0;
};

struct Plan {
  const Shape* Of = nullptr;
  std::vector<PlannedDirectory> Directories;  // 0 is the root
  std::uint32_t DataPermille = 1000;          // files that hold data, per thousand
  bool NoArchiveOnlyFiles = false;            // the wide directory: every file must be read
  std::vector<std::uint32_t> Clusters;        // in the order they were allocated
};

std::uint16_t RandomDate(Random& random) {
  const std::uint32_t year = 1988 + random.Below(12);
  const std::uint32_t month = 1 + random.Below(12);
  const std::uint32_t day = 1 + random.Below(28);
  return static_cast<std::uint16_t>((year - 1980) << 9 | month << 5 | day);
}

std::uint16_t RandomTime(Random& random) {
  const std::uint32_t hour = random.Below(24);
  const std::uint32_t minute = random.Below(60);
  const std::uint32_t halfSecond = random.Below(30);
  return static_cast<std::uint16_t>(hour << 11 | minute << 5 | halfSecond);
}

Name11 PaddedName(std::string_view name, std::string_view extension) {
  Name11 padded;
  padded.fill(' ');
  std::copy(name.begin(), name.end(), padded.begin());
  std::copy(extension.begin(), extension.end(), padded.begin() + 8);
  return padded;
}

std::string RandomLetters(Random& random, std::uint32_t length) {
  std::string text;
  for (std::uint32_t i = 0; i < length; ++i)
    text += static_cast<char>('A' + random.Below(26));
  return text;
}

// Directory names are letters only and file names end in digits, so a file
// never takes the name of a directory beside it.
constexpr std::string_view DirectoryTrapExtensions[] = {"OLD", "BAK", "SAV", "TMP"};
constexpr std::string_view FileExtensions[] = {
    "TXT", "DOC", "EXE", "COM", "DAT", "BAT", "SYS", "INI", "LOG", "C",   "H",   "OBJ",
    "WK1", "DBF", "PCX", "BAS", "PAS", "ASM", "LIB", "OVL", "HLP", "CFG", "WKS", "ZIP"};

// Adds count children below parent (consecutive indices), with names unique
// among them. trapPermille of them (below the first level only) are traps.
void AddChildren(Plan& plan, Random& random, std::uint32_t parent, std::uint32_t count,
                 std::uint32_t trapPermille, const std::set<Name11>& taken) {
  std::set<Name11> names = taken;
  const std::uint32_t first = static_cast<std::uint32_t>(plan.Directories.size());
  plan.Directories[parent].FirstChild = first;
  plan.Directories[parent].ChildCount = count;
  const PlannedDirectory above = plan.Directories[parent];
  for (std::uint32_t i = 0; i < count; ++i) {
    PlannedDirectory child;
    child.Parent = parent;
    child.Depth = above.Depth + 1;
    child.FileSeed = random.Next();
    child.Time = RandomTime(random);
    child.Date = RandomDate(random);
    std::string_view extension;
    const bool trap = random.Below(1000) < trapPermille;
    const std::uint32_t trapKind = random.Below(5);
    if (trap && trapKind == 4)
      extension = DirectoryTrapExtensions[random.Below(4)];
    if (trap && trapKind < 4) {
      constexpr std::uint8_t trapAttributes[] = {Directory | Hidden, Directory | System,
                                                 Directory | ReadOnly, Directory | Archive};
      child.Attributes = trapAttributes[trapKind];
    }
    do {
      child.Name = PaddedName(RandomLetters(random, 2 + random.Below(7)), extension);
    } while (!names.insert(child.Name).second);
    // In the root only the extension keeps a directory out of the map; below
    // it any attribute byte but exactly 0x10 does too.
    const bool passedOver = !extension.empty() || (child.Depth > 1 && trap);
    child.Mapped = above.Mapped && !passedOver;
    plan.Directories.push_back(child);
  }
}

// The files the root holds beside its directories, and the label.
struct RootFile {
  const char* Name;
  const char* Extension;
  std::uint8_t Attributes;
};
constexpr RootFile RootFiles[] = {
    {"IO", "SYS", ReadOnly | Hidden | System | Archive},
    {"MSDOS", "SYS", ReadOnly | Hidden | System | Archive},
    {"COMMAND", "COM", Archive},
    {"AUTOEXEC", "BAT", Archive},
    {"CONFIG", "SYS", Archive},
};

std::set<Name11> RootNames() {
  std::set<Name11> names;
  names.insert(PaddedName(std::string_view(VolumeLabel).substr(0, 8), ""));
  for (const RootFile& file : RootFiles)
    names.insert(PaddedName(file.Name, file.Extension));
  return names;
}

// The smallest fan-out whose fourth power reaches budget: branches some four
// levels deep below their first-level directory.
std::uint32_t FanOutFor(std::uint32_t budget) {
  std::uint32_t fanOut = 2;
  while (std::uint64_t{fanOut} * fanOut * fanOut * fanOut < budget)
    ++fanOut;
  return fanOut;
}

// Grows the branch below head breadth first until it holds budget directories.
void GrowBranch(Plan& plan, Random& random, std::uint32_t head, std::uint32_t budget) {
  const std::uint32_t fanOut = FanOutFor(budget);
  std::vector<std::uint32_t> queue{head};
  std::size_t next = 0;
  while (budget > 0) {
    const std::uint32_t node = queue[next++];
    std::uint32_t count = random.Below(2 * fanOut + 1);
    if (next == queue.size() && count == 0)
      count = 1;  // the last open directory keeps the branch growing
    count = std::min(count, budget);
    AddChildren(plan, random, node, count, 15, {});
    for (std::uint32_t i = 0; i < count; ++i)
      queue.push_back(plan.Directories[node].FirstChild + i);
    budget -= count;
  }
}

void PlanDriveTree(Plan& plan, Random& random) {
  const std::uint32_t total = plan.Of->Directories;
  const std::uint32_t firstLevel = std::clamp<std::uint32_t>(total / 5, 1, 420);
  const std::uint32_t rootTraps = total >= 1000 ? 2 : 0;
  AddChildren(plan, random, 0, firstLevel + rootTraps, 0, RootNames());
  // A few first-level directories with other attribute bytes: the first
  // level maps them all the same.
  constexpr std::uint8_t firstLevelOddities[] = {Directory | Hidden, Directory | System,
                                                 Directory | Hidden | System, Directory | ReadOnly,
                                                 Directory | Archive};
  for (std::uint32_t i = 0; i < firstLevel; i += 97)
    plan.Directories[1 + i].Attributes = firstLevelOddities[(i / 97) % 5];
  // The last two root entries are named with an extension: never mapped.
  for (std::uint32_t i = 0; i < rootTraps; ++i) {
    PlannedDirectory& trap = plan.Directories[1 + firstLevel + i];
    std::copy_n(DirectoryTrapExtensions[i].data(), 3, trap.Name.begin() + 8);
    trap.Mapped = false;
  }

  // Branches of uneven size: weights from 1 to 20 in a long-tailed spread.
  std::uint32_t remaining = total - firstLevel - rootTraps;
  const std::uint32_t trapBudget = std::min<std::uint32_t>(remaining, 12 * rootTraps);
  remaining -= trapBudget;
  std::vector<std::uint64_t> weights(firstLevel);
  std::uint64_t weightSum = 0;
  for (auto& weight : weights) {
    weight = 1000000 / (50 + random.Below(1000));
    weightSum += weight;
  }
  std::vector<std::uint32_t> budgets(firstLevel);
  std::uint32_t handedOut = 0;
  for (std::uint32_t k = 0; k < firstLevel; ++k) {
    budgets[k] = static_cast<std::uint32_t>(remaining * weights[k] / weightSum);
    handedOut += budgets[k];
  }
  for (std::uint32_t k = 0; handedOut < remaining; k = (k + 1) % firstLevel, ++handedOut)
    ++budgets[k];
  for (std::uint32_t k = 0; k < firstLevel; ++k)
    GrowBranch(plan, random, 1 + k, budgets[k]);
  for (std::uint32_t i = 0; i < rootTraps; ++i)
    GrowBranch(plan, random, 1 + firstLevel + i,
               trapBudget / rootTraps + (i == 0 ? trapBudget % rootTraps : 0));
}

void PlanChain(Plan& plan, Random& random) {
  std::uint32_t parent = 0;
  for (std::uint32_t level = 0; level < plan.Of->Directories; ++level) {
    AddChildren(plan, random, parent, 1, 0, parent == 0 ? RootNames() : std::set<Name11>{});
    parent = plan.Directories[parent].FirstChild;
  }
}

// At most 499 directories in one listing: heads in the root, the rest below them.
void PlanSideBySide(Plan& plan, Random& random) {
  const std::uint32_t total = plan.Of->Directories;
  const std::uint32_t heads = (total + 499) / 500;
  AddChildren(plan, random, 0, heads, 0, RootNames());
  const std::uint32_t below = total - heads;
  for (std::uint32_t k = 0; k < heads; ++k)
    AddChildren(plan, random, 1 + k, below / heads + (k < below % heads ? 1 : 0), 0, {});
}

// File counts around the average, in pairs that sum to twice it, so that the
// total is exact.
void CountFiles(Plan& plan, Random& random) {
  const std::uint32_t average = plan.Of->FilesPerDirectory;
  auto& directories = plan.Directories;
  if (plan.Of->Kind == TreeKind::WideDirectory) {
    directories[1].FileCount = average;
    return;
  }
  for (std::size_t i = 1; i < directories.size(); i += 2) {
    if (i + 1 == directories.size()) {
      directories[i].FileCount = average;
      break;
    }
    const std::uint32_t up = random.Below(average / 2 + 1);
    directories[i].FileCount = average + up;
    directories[i + 1].FileCount = average - up;
  }
}

Plan MakePlan(const Shape& shape) {
  Plan plan;
  plan.Of = &shape;
  std::uint64_t seed = 1469598103934665603ULL;  // FNV-1a of the shape's name
  for (const char* c = shape.Name; *c != 0; ++c)
    seed = (seed ^ static_cast<unsigned char>(*c)) * 1099511628211ULL;
  Random random{seed};
  PlannedDirectory root;
  root.Name = PaddedName("", "");
  root.FileSeed = random.Next();
  root.Time = RandomTime(random);
  root.Date = RandomDate(random);
  plan.Directories.push_back(root);
  switch (shape.Kind) {
    case TreeKind::Drive:
      PlanDriveTree(plan, random);
      break;
    case TreeKind::Chain:
      PlanChain(plan, random);
      break;
    case TreeKind::SideBySide:
      PlanSideBySide(plan, random);
      break;
    case TreeKind::WideDirectory:
      AddChildren(plan, random, 0, 1, 0, RootNames());
      plan.NoArchiveOnlyFiles = true;
      break;
  }
  CountFiles(plan, random);
  return plan;
}

// The files of one directory, made again from its seed each time they are needed.
struct FileMaker {
  Random Stream;
  std::uint32_t Count = 0;
  std::uint32_t Made = 0;
  std::uint32_t DigitCount = 3;
  std::uint32_t DataPermille = 1000;
  bool NoArchiveOnly = false;
};

FileMaker FilesOf(const Plan& plan, const PlannedDirectory& directory) {
  FileMaker maker;
  maker.Stream.State = directory.FileSeed;
  maker.Count = directory.FileCount;
  maker.DigitCount = directory.FileCount <= 1000 ? 3 : 5;
  maker.DataPermille = plan.DataPermille;
  maker.NoArchiveOnly = plan.NoArchiveOnlyFiles;
  return maker;
}

PlannedFile NextFile(FileMaker& maker) {
  Random& random = maker.Stream;
  PlannedFile file;
  char digits[8];
  std::snprintf(digits, sizeof digits, "%0*u", static_cast<int>(maker.DigitCount), maker.Made++);
  const std::string stem = RandomLetters(random, 1 + random.Below(8 - maker.DigitCount));
  const std::string_view extension =
      random.Below(10) < 8 ? FileExtensions[random.Below(std::size(FileExtensions))] : "";
  file.Name = PaddedName(stem + digits, extension);
  // A quarter changed since the last backup (exactly 0x20); a few with other
  // bits beside the archive bit, hidden, system or read-only; the rest clean.
  const std::uint32_t pick = random.Below(1000);
  file.Attributes = pick < 250   ? Archive
                    : pick < 258 ? Archive | ReadOnly
                    : pick < 262 ? Archive | Hidden
                    : pick < 266 ? Archive | System
                    : pick < 271 ? ReadOnly
                    : pick < 276 ? Hidden
                    : pick < 279 ? Hidden | System
                                 : 0;
  if (maker.NoArchiveOnly && file.Attributes == Archive)
    file.Attributes = 0;
  const bool holdsData = random.Below(1000) < maker.DataPermille;
  const std::uint32_t size = random.Below(201);
  file.Size = holdsData ? size : 0;
  file.Time = RandomTime(random);
  file.Date = RandomDate(random);
  return file;
}

std::uint32_t EntryCountOf(const PlannedDirectory& directory, std::uint32_t index) {
  const std::uint32_t fixed = index == 0 ? 1 + static_cast<std::uint32_t>(std::size(RootFiles)) : 2;
  return fixed + directory.ChildCount + directory.FileCount;
}

// The volume's layout, from its cluster count.
struct Layout {
  int FatBits = 32;
  std::uint32_t SectorsPerCluster = 8;
  std::uint32_t ClusterBytes = 4096;
  std::uint32_t ReservedSectors = 32;
  std::uint32_t RootSectors = 0;  // the fixed root of FAT16
  std::uint32_t FatSectors = 0;
  std::uint32_t TotalSectors = 0;
  std::uint32_t ClusterCount = 0;
  std::uint64_t FatOffset() const { return std::uint64_t{ReservedSectors} * SectorBytes; }
  std::uint64_t RootOffset() const { return FatOffset() + 2ULL * FatSectors * SectorBytes; }
  std::uint64_t DataOffset() const {
    return RootOffset() + std::uint64_t{RootSectors} * SectorBytes;
  }
  std::uint64_t ClusterOffset(std::uint32_t cluster) const {
    return DataOffset() + std::uint64_t{cluster - 2} * ClusterBytes;
  }
};

// A layout of totalSectors (a whole number of tracks): the FAT sized for
// every cluster that fits beside it.
Layout LayOut(int fatBits, std::uint64_t totalSectors) {
  Layout layout;
  layout.FatBits = fatBits;
  if (fatBits == 16) {
    layout.SectorsPerCluster = 4;
    layout.ReservedSectors = 4;
    layout.RootSectors = Fat16RootEntries * EntryBytes / SectorBytes;
  }
  layout.ClusterBytes = layout.SectorsPerCluster * SectorBytes;
  totalSectors = totalSectors / SectorsPerTrack * SectorsPerTrack;
  if (totalSectors > UINT32_MAX)
    throw std::runtime_error("volume too large");
  layout.TotalSectors = static_cast<std::uint32_t>(totalSectors);
  const std::uint32_t entryBytes = fatBits / 8;
  const std::uint64_t roughClusters =
      (totalSectors - layout.ReservedSectors - layout.RootSectors) / layout.SectorsPerCluster;
  layout.FatSectors = static_cast<std::uint32_t>(
      ((roughClusters + 2) * entryBytes + SectorBytes - 1) / SectorBytes);
  // The data clusters start on a 4 KiB boundary, as formatting tools place
  // them, so that no cluster straddles two pages of the page cache.
  const std::uint32_t metaSectors =
      layout.ReservedSectors + 2 * layout.FatSectors + layout.RootSectors;
  layout.ReservedSectors += (8 - metaSectors % 8) % 8;
  layout.ClusterCount = static_cast<std::uint32_t>(
      (totalSectors - layout.ReservedSectors - 2ULL * layout.FatSectors - layout.RootSectors) /
      layout.SectorsPerCluster);
  const bool typeFits = fatBits == 32 ? layout.ClusterCount >= 65525
                                      : layout.ClusterCount >= 4085 && layout.ClusterCount < 65525;
  if (!typeFits)
    throw std::runtime_error("the cluster count does not fit the FAT type");
  return layout;
}

// Counts the clusters every directory and file needs and what the program
// will find (mapped directories, directories requiring backup).
struct Census {
  std::uint64_t DirectoryClusters = 0;
  std::uint64_t Files = 0;  // in the directories; the root's own few are not counted
  std::uint64_t FilesWithData = 0;
  std::uint32_t Mapped = 0;
  std::uint32_t RequiringBackup = 0;
  std::uint32_t Deepest = 0;  // levels below the root
  std::uint32_t FirstLevel = 0;
};

Census TakeCensus(Plan& plan, std::uint32_t clusterBytes) {
  Census census;
  for (std::uint32_t i = 0; i < plan.Directories.size(); ++i) {
    PlannedDirectory& directory = plan.Directories[i];
    const std::uint64_t bytes = std::uint64_t{EntryCountOf(directory, i)} * EntryBytes;
    const bool fixedRoot = i == 0 && plan.Of->FatBits == 16;
    if (fixedRoot && EntryCountOf(directory, i) > Fat16RootEntries)
      throw std::runtime_error("the FAT16 root cannot hold the first level");
    directory.ClusterCount =
        fixedRoot ? 0 : static_cast<std::uint32_t>((bytes + clusterBytes - 1) / clusterBytes);
    FileMaker files = FilesOf(plan, directory);
    directory.DataClusters = 0;
    directory.HoldsArchiveOnly = false;
    for (std::uint32_t f = 0; f < directory.FileCount; ++f) {
      const PlannedFile file = NextFile(files);
      if (file.Size > 0)
        ++directory.DataClusters;
      if (file.Attributes == Archive)
        directory.HoldsArchiveOnly = true;
    }
    census.DirectoryClusters += directory.ClusterCount;
    census.Files += directory.FileCount;
    census.FilesWithData += directory.DataClusters;
    census.Deepest = std::max(census.Deepest, directory.Depth);
    if (directory.Depth == 1)
      ++census.FirstLevel;
    if (i != 0 && directory.Mapped) {
      ++census.Mapped;
      if (directory.HoldsArchiveOnly)
        ++census.RequiringBackup;
    }
  }
  return census;
}

// Hands out clusters in order, or at random over the whole volume.
struct ClusterAllocator {
  bool Scattered = false;
  std::uint32_t ClusterCount = 0;
  std::uint32_t NextInOrder = 2;
  std::vector<std::uint8_t> Taken;  // by cluster number, scattered only
  Random Stream{0x5CA77E8EDULL};
};

std::uint32_t AllocateCluster(ClusterAllocator& allocator) {
  if (!allocator.Scattered) {
    if (allocator.NextInOrder - 2 >= allocator.ClusterCount)
      throw std::runtime_error("the volume is full");
    return allocator.NextInOrder++;
  }
  // The volumes scattered this way are mostly free, so a free cluster comes soon.
  for (;;) {
    const std::uint32_t cluster = 2 + allocator.Stream.Below(allocator.ClusterCount);
    if (allocator.Taken[cluster] == 0) {
      allocator.Taken[cluster] = 1;
      return cluster;
    }
  }
}

// Allocates in the order a copy of the tree would write it: each directory's
// clusters, then its files', then its subdirectories depth first.
void AllocateClusters(Plan& plan, ClusterAllocator& allocator, std::uint64_t clusterCount) {
  plan.Clusters.reserve(clusterCount);
  std::vector<std::uint32_t> stack{0};
  while (!stack.empty()) {
    const std::uint32_t index = stack.back();
    stack.pop_back();
    PlannedDirectory& directory = plan.Directories[index];
    directory.ClusterStart = plan.Clusters.size();
    const std::uint32_t files = directory.DataClusters +
                                (index == 0 ? static_cast<std::uint32_t>(std::size(RootFiles)) : 0);
    for (std::uint32_t c = 0; c < directory.ClusterCount + files; ++c)
      plan.Clusters.push_back(AllocateCluster(allocator));
    for (std::uint32_t c = directory.ChildCount; c > 0; --c)
      stack.push_back(directory.FirstChild + c - 1);
  }
}

void Store16(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value & 0xFF);
  at[1] = static_cast<std::uint8_t>(value >> 8 & 0xFF);
}

void Store32(std::uint8_t* at, std::uint32_t value) {
  Store16(at, value & 0xFFFF);
  Store16(at + 2, value >> 16);
}

void StoreEntry(std::uint8_t* at, const Name11& name, std::uint8_t attributes,
                std::uint32_t cluster, std::uint32_t size, std::uint16_t time, std::uint16_t date) {
  std::memcpy(at, name.data(), name.size());
  at[11] = attributes;
  Store16(at + 14, time);  // created
  Store16(at + 16, date);
  Store16(at + 18, date);  // last access
  Store16(at + 20, cluster >> 16);
  Store16(at + 22, time);  // written
  Store16(at + 24, date);
  Store16(at + 26, cluster & 0xFFFF);
  Store32(at + 28, size);
}

struct Image {
  int Descriptor = -1;
  std::string Path;
};

void WriteAt(const Image& image, std::uint64_t offset, const std::uint8_t* bytes,
             std::size_t count) {
  while (count > 0) {
    const ssize_t written = pwrite(image.Descriptor, bytes, count, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      throw std::runtime_error(image.Path + ": " + std::strerror(errno));
    bytes += written;
    count -= static_cast<std::size_t>(written);
    offset += static_cast<std::uint64_t>(written);
  }
}

// The entries of one directory in the order it holds them: "." and ".." (or
// the label and the system files in the root), then subdirectories and files
// mixed as they were created.
std::vector<std::uint8_t> DirectoryBytes(const Plan& plan, std::uint32_t index,
                                         std::size_t byteCount) {
  const PlannedDirectory& directory = plan.Directories[index];
  std::vector<std::uint8_t> bytes(byteCount, 0);
  std::uint8_t* at = bytes.data();
  const auto clusterOfDirectory = [&plan](std::uint32_t which) -> std::uint32_t {
    // The root is cluster 0 in a ".." entry, whatever the type.
    if (which == 0)
      return 0;
    return plan.Clusters[plan.Directories[which].ClusterStart];
  };
  if (index == 0) {
    Name11 label;
    std::copy_n(VolumeLabel, 11, label.begin());
    StoreEntry(at, label, Label, 0, 0, directory.Time, directory.Date);
    at += EntryBytes;
  } else {
    StoreEntry(at, PaddedName(".", ""), Directory, clusterOfDirectory(index), 0, directory.Time,
               directory.Date);
    StoreEntry(at + EntryBytes, PaddedName("..", ""), Directory,
               clusterOfDirectory(directory.Parent), 0, directory.Time, directory.Date);
    at += 2 * EntryBytes;
  }
  std::size_t nextCluster = directory.ClusterStart + directory.ClusterCount;
  if (index == 0) {
    Random sizes{directory.FileSeed ^ 0x526F6F74ULL};
    for (const RootFile& file : RootFiles) {
      StoreEntry(at, PaddedName(file.Name, file.Extension), file.Attributes,
                 plan.Clusters[nextCluster++], 1 + sizes.Below(200), directory.Time,
                 directory.Date);
      at += EntryBytes;
    }
  }
  FileMaker files = FilesOf(plan, directory);
  Random order{directory.FileSeed ^ 0x4F72646572ULL};
  std::uint32_t childrenLeft = directory.ChildCount;
  std::uint32_t filesLeft = directory.FileCount;
  while (childrenLeft + filesLeft > 0) {
    if (order.Below(childrenLeft + filesLeft) < childrenLeft) {
      const std::uint32_t child = directory.FirstChild + directory.ChildCount - childrenLeft--;
      const PlannedDirectory& sub = plan.Directories[child];
      StoreEntry(at, sub.Name, sub.Attributes, clusterOfDirectory(child), 0, sub.Time, sub.Date);
    } else {
      --filesLeft;
      const PlannedFile file = NextFile(files);
      const std::uint32_t cluster = file.Size > 0 ? plan.Clusters[nextCluster++] : 0;
      StoreEntry(at, file.Name, file.Attributes, cluster, file.Size, file.Time, file.Date);
    }
    at += EntryBytes;
  }
  return bytes;
}

void SetFatEntry(std::vector<std::uint8_t>& fat, int fatBits, std::uint32_t cluster,
                 std::uint32_t value) {
  if (fatBits == 16)
    Store16(fat.data() + std::size_t{cluster} * 2, value);
  else
    Store32(fat.data() + std::size_t{cluster} * 4, value);
}

std::vector<std::uint8_t> MakeFat(const Plan& plan, const Layout& layout) {
  std::vector<std::uint8_t> fat(std::size_t{layout.FatSectors} * SectorBytes, 0);
  const std::uint32_t endOfChain = layout.FatBits == 16 ? 0xFFFF : 0x0FFFFFFF;
  SetFatEntry(fat, layout.FatBits, 0, layout.FatBits == 16 ? 0xFFF8 : 0x0FFFFFF8);
  SetFatEntry(fat, layout.FatBits, 1, endOfChain);
  for (std::uint32_t i = 0; i < plan.Directories.size(); ++i) {
    const PlannedDirectory& directory = plan.Directories[i];
    const std::size_t start = directory.ClusterStart;
    for (std::uint32_t c = 0; c < directory.ClusterCount; ++c) {
      const bool last = c + 1 == directory.ClusterCount;
      SetFatEntry(fat, layout.FatBits, plan.Clusters[start + c],
                  last ? endOfChain : plan.Clusters[start + c + 1]);
    }
    const std::uint32_t files =
        directory.DataClusters + (i == 0 ? static_cast<std::uint32_t>(std::size(RootFiles)) : 0);
    for (std::uint32_t f = 0; f < files; ++f)
      SetFatEntry(fat, layout.FatBits, plan.Clusters[start + directory.ClusterCount + f],
                  endOfChain);
  }
  return fat;
}

std::array<std::uint8_t, SectorBytes> BootSector(const Layout& layout, std::uint32_t rootCluster) {
  std::array<std::uint8_t, SectorBytes> boot{};
  std::uint8_t* b = boot.data();
  const bool fat32 = layout.FatBits == 32;
  b[0] = 0xEB;
  b[1] = fat32 ? 0x58 : 0x3C;
  b[2] = 0x90;
  std::memcpy(b + 3, "SCALESET", 8);
  Store16(b + 0x0B, SectorBytes);
  b[0x0D] = static_cast<std::uint8_t>(layout.SectorsPerCluster);
  Store16(b + 0x0E, layout.ReservedSectors);
  b[0x10] = 2;
  Store16(b + 0x11, fat32 ? 0 : Fat16RootEntries);
  Store16(b + 0x13, layout.TotalSectors < 65536 ? layout.TotalSectors : 0);
  b[0x15] = 0xF8;
  Store16(b + 0x16, fat32 ? 0 : layout.FatSectors);
  Store16(b + 0x18, SectorsPerTrack);
  Store16(b + 0x1A, HeadCount);
  Store32(b + 0x1C, 0);
  Store32(b + 0x20, layout.TotalSectors < 65536 ? 0 : layout.TotalSectors);
  std::uint8_t* extended = b + 0x24;
  if (fat32) {
    Store32(b + 0x24, layout.FatSectors);
    Store16(b + 0x28, 0);  // both FATs kept alike
    Store16(b + 0x2A, 0);
    Store32(b + 0x2C, rootCluster);
    Store16(b + 0x30, 1);  // FSInfo
    Store16(b + 0x32, 6);  // the boot sector's copy
    extended = b + 0x40;
  }
  extended[0] = 0x80;  // drive number
  extended[2] = 0x29;  // the serial, label and type follow
  Store32(extended + 3, 0x19991231);
  std::memcpy(extended + 7, VolumeLabel, 11);
  std::memcpy(extended + 18, fat32 ? "FAT32   " : "FAT16   ", 8);
  b[510] = 0x55;
  b[511] = 0xAA;
  return boot;
}

std::array<std::uint8_t, SectorBytes> FsInfoSector(std::uint32_t freeClusters,
                                                   std::uint32_t nextFree) {
  std::array<std::uint8_t, SectorBytes> info{};
  Store32(info.data(), 0x41615252);
  Store32(info.data() + 0x1E4, 0x61417272);
  Store32(info.data() + 0x1E8, freeClusters);
  Store32(info.data() + 0x1EC, nextFree);
  Store32(info.data() + 0x1FC, 0xAA550000);
  return info;
}

const Shape* FindShape(std::string_view name) {
  for (const Shape& shape : Shapes) {
    if (name == shape.Name)
      return &shape;
  }
  return nullptr;
}

void WriteVolume(const Shape& shape, const std::string& outPath) {
  Plan plan = MakePlan(shape);
  const std::uint32_t clusterBytes = shape.FatBits == 16 ? 2048 : 4096;
  Census census = TakeCensus(plan, clusterBytes);

  Layout layout;
  if (shape.FatBits == 16) {
    // FAT16's clusters run out before its files do: the volume takes nearly
    // every cluster FAT16 allows, and the files that hold data are as many as
    // leave a tenth of it free.
    layout = LayOut(16, 65000ULL * 4 + 4 + 2 * 256 + 32 + SectorsPerTrack);
    const std::uint64_t room =
        layout.ClusterCount * 9ULL / 10 - census.DirectoryClusters - std::size(RootFiles);
    plan.DataPermille =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(1000, room * 1000 / census.Files));
    census = TakeCensus(plan, clusterBytes);
  } else if (shape.VolumeBytes != 0) {
    layout = LayOut(32, shape.VolumeBytes / SectorBytes);
  } else {
    // A quarter of the volume left free, and never fewer clusters than FAT32 needs.
    const std::uint64_t used =
        census.DirectoryClusters + census.FilesWithData + std::size(RootFiles);
    const std::uint64_t clusters = std::max<std::uint64_t>(70000, used * 4 / 3);
    layout = LayOut(
        32, clusters * 8 + 32 + 2 * ((clusters + 2) * 4 / SectorBytes + 1) + SectorsPerTrack);
  }

  ClusterAllocator allocator;
  allocator.Scattered = shape.Scattered;
  allocator.ClusterCount = layout.ClusterCount;
  if (shape.Scattered)
    allocator.Taken.assign(std::size_t{layout.ClusterCount} + 2, 0);
  AllocateClusters(plan, allocator,
                   census.DirectoryClusters + census.FilesWithData + std::size(RootFiles));
  const std::uint32_t used = static_cast<std::uint32_t>(plan.Clusters.size());
  const std::uint32_t rootCluster =
      shape.FatBits == 32 ? plan.Clusters[plan.Directories[0].ClusterStart] : 0;

  const std::string partPath = outPath + ".part";
  Image image{open(partPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), partPath};
  if (image.Descriptor < 0)
    throw std::runtime_error(partPath + ": " + std::strerror(errno));
  const std::uint64_t imageBytes = std::uint64_t{layout.TotalSectors} * SectorBytes;
  if (ftruncate(image.Descriptor, static_cast<off_t>(imageBytes)) != 0)
    throw std::runtime_error(partPath + ": " + std::strerror(errno));

  const std::vector<std::uint8_t> fat = MakeFat(plan, layout);
  std::uint32_t nextFree = 0xFFFFFFFF;
  for (std::uint32_t cluster = 2; cluster < layout.ClusterCount + 2; ++cluster) {
    const std::uint32_t entry = shape.FatBits == 16
                                    ? fat[cluster * 2u] | fat[cluster * 2u + 1] << 8
                                    : fat[cluster * 4u] | fat[cluster * 4u + 1] << 8 |
                                          fat[cluster * 4u + 2] << 16 | fat[cluster * 4u + 3] << 24;
    if (entry == 0) {
      nextFree = cluster;
      break;
    }
  }
  const auto boot = BootSector(layout, rootCluster);
  WriteAt(image, 0, boot.data(), boot.size());
  if (shape.FatBits == 32) {
    const auto info = FsInfoSector(layout.ClusterCount - used, nextFree);
    WriteAt(image, SectorBytes, info.data(), info.size());
    WriteAt(image, 6 * SectorBytes, boot.data(), boot.size());
    WriteAt(image, 7 * SectorBytes, info.data(), info.size());
  }
  WriteAt(image, layout.FatOffset(), fat.data(), fat.size());
  WriteAt(image, layout.FatOffset() + fat.size(), fat.data(), fat.size());

  for (std::uint32_t i = 0; i < plan.Directories.size(); ++i) {
    const PlannedDirectory& directory = plan.Directories[i];
    if (directory.ClusterCount == 0) {
      const auto bytes = DirectoryBytes(plan, i, std::size_t{Fat16RootEntries} * EntryBytes);
      WriteAt(image, layout.RootOffset(), bytes.data(), bytes.size());
      continue;
    }
    const auto bytes = DirectoryBytes(plan, i, std::size_t{directory.ClusterCount} * clusterBytes);
    // Runs of consecutive clusters in one write each.
    std::uint32_t runStart = 0;
    for (std::uint32_t c = 1; c <= directory.ClusterCount; ++c) {
      const std::size_t at = directory.ClusterStart;
      if (c < directory.ClusterCount && plan.Clusters[at + c] == plan.Clusters[at + c - 1] + 1)
        continue;
      WriteAt(image, layout.ClusterOffset(plan.Clusters[at + runStart]),
              bytes.data() + std::size_t{runStart} * clusterBytes,
              std::size_t{c - runStart} * clusterBytes);
      runStart = c;
    }
  }
  if (close(image.Descriptor) != 0)
    throw std::runtime_error(partPath + ": " + std::strerror(errno));
  if (std::rename(partPath.c_str(), outPath.c_str()) != 0)
    throw std::runtime_error(outPath + ": " + std::strerror(errno));

  std::printf(
      "%s: FAT%d, %u-byte clusters, %u clusters (%u in use), FAT %.1f MiB, image %.1f MiB\n"
      "%zu directories (%u in the root, %u levels deep), %llu files (%llu holding data);\n"
      "the walk maps %u directories, %u of them requiring backup\n",
      outPath.c_str(), layout.FatBits, layout.ClusterBytes, layout.ClusterCount, used,
      static_cast<double>(fat.size()) / (1024.0 * 1024.0),
      static_cast<double>(imageBytes) / (1024.0 * 1024.0), plan.Directories.size() - 1,
      census.FirstLevel, census.Deepest, static_cast<unsigned long long>(census.Files),
      static_cast<unsigned long long>(census.FilesWithData), census.Mapped, census.RequiringBackup);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--list") {
    for (const Shape& shape : Shapes)
      std::printf("%s\n", shape.Name);
    return 0;
  }
  const Shape* shape = argc == 3 ? FindShape(argv[1]) : nullptr;
  if (shape == nullptr) {
    std::fprintf(stderr,
                 "usage: bench_make_scale_volume SHAPE OUT.img  (--list names the shapes)\n");
    return 2;
  }
  try {
    WriteVolume(*shape, argv[2]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_make_scale_volume: %s\n", error.what());
    return 1;
  }
  return 0;
}
