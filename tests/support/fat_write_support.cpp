#include "tests/support/fat_write_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/drives/dos_files.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

const std::vector<WriteTestVolume>& WriteTestVolumes() {
  static const std::vector<WriteTestVolume> volumes{
      {"FAT12", 12, "-F 12", 1440},
      {"FAT16", 16, "-F 16 -s 1 -r 64", 4096},
      {"FAT32", 32, "-F 32 -s 1", 34816},
  };
  return volumes;
}

int RunCommand(const std::string& command) {
  const int status =
      std::system(("export MTOOLS_SKIP_CHECK=1; { " + command + "\n} >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool FolderTakesNoFiles(const std::string& folder) {
  const std::string probe = folder + "/.probe";
  const bool written = static_cast<bool>(std::ofstream(probe));
  std::error_code ignored;
  std::filesystem::remove(probe, ignored);
  return !written;
}

std::string UnwritableFolder(const std::string& scratch) {
  const std::string folder = scratch + "/unwritable";
  std::filesystem::create_directories(folder);
  std::filesystem::permissions(
      folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // Root writes past permission bits, but not into sysfs.
  return FolderTakesNoFiles(folder) ? folder : "/sys/kernel";
}

void MakeWriteTestVolume(const WriteTestVolume& volume, const std::string& path, bool withTree) {
  std::remove(path.c_str());
  ASSERT_EQ(RunCommand("mkfs.fat -C " + volume.MkfsOptions + " -n WRITER '" + path + "' " +
                       std::to_string(volume.SizeKb)),
            0)
      << volume.Name;
  if (!withTree)
    return;
  const std::string folder = ScratchFolder();
  const auto put = [&folder](const std::string& name, const std::string& bytes) {
    std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
  };
  std::string big;
  for (int i = 0; i < 700; ++i)
    big += "old line " + std::to_string(i) + "\n";
  put("old.txt", big);
  put("small", "x");
  put("long", "a file with a long name\n");
  put("gone", "deleted by mtools\n");
  const std::string image = "'" + path + "'";
  const std::string commands[] = {
      "mmd -i " + image + " ::/OLDDIR ::/OLDDIR/INNER '::/Long Directory Name'",
      "mcopy -i " + image + " '" + folder + "/old.txt' ::/OLD.TXT",
      "mcopy -i " + image + " '" + folder + "/small' ::/OLDDIR/SMALL",
      "mcopy -i " + image + " '" + folder + "/long' '::/OLDDIR/a long file name.text'",
      "mcopy -i " + image + " '" + folder + "/small' ::/HIDDEN.SYS",
      "mcopy -i " + image + " '" + folder + "/small' ::/READONLY.DAT",
      "mcopy -i " + image + " '" + folder + "/gone' ::/GONE.DAT",
      "mdel -i " + image + " ::/GONE.DAT",
      "mattrib -i " + image + " +h +s ::/HIDDEN.SYS",
      "mattrib -i " + image + " +r ::/READONLY.DAT",
  };
  for (const std::string& command : commands)
    ASSERT_EQ(RunCommand(command), 0) << command;
}

FsckReport RunFsck(const std::string& image) {
  FsckReport report;
  const std::string output = ScratchFolder() + "/fsck.txt";
  const int status = std::system(("fsck.fat -n '" + image + "' >'" + output + "' 2>&1").c_str());
  report.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  report.Output = FileBytes(output);
  std::istringstream lines(report.Output);
  std::vector<std::string> all;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty())
      all.push_back(line);
  }
  // The first line names fsck.fat's version, the last sums the volume up.
  for (std::size_t i = 1; i + 1 < all.size(); ++i)
    report.Findings.push_back(all[i]);
  return report;
}

std::map<std::string, MtoolsItem> MtoolsTree(const std::string& image) {
  std::map<std::string, MtoolsItem> tree;
  const std::string copy = ScratchFolder();
  EXPECT_EQ(RunCommand("TZ=UTC mcopy -s -n -m -i '" + image + "' ::/ '" + copy + "/'"), 0);
  for (const auto& [directory, entries] : MtoolsListingOf(image)) {
    const std::string parent = directory.substr(2) == "\\" ? "" : directory.substr(2);
    for (const MtoolsEntry& entry : entries) {
      MtoolsItem item;
      item.Entry = entry;
      item.Directory = (entry.Attributes & 0x10) != 0;
      const std::string host = copy + "/" + entry.MtoolsPath.substr(3);
      if (!item.Directory) {
        item.Bytes = FileBytes(host);
        std::error_code error;
        const auto modified = std::filesystem::last_write_time(host, error);
        EXPECT_FALSE(error) << "mcopy did not copy " << entry.MtoolsPath;
        using namespace std::chrono;
        const auto utc = floor<seconds>(file_clock::to_sys(modified));
        const auto day = floor<days>(utc);
        const year_month_day date{day};
        const hh_mm_ss time{utc - day};
        item.Stamp = DosStamp{PackDosDate(static_cast<int>(date.year()),
                                          static_cast<int>(static_cast<unsigned>(date.month())),
                                          static_cast<int>(static_cast<unsigned>(date.day()))),
                              PackDosTime(static_cast<int>(time.hours().count()),
                                          static_cast<int>(time.minutes().count()),
                                          static_cast<int>(time.seconds().count()))};
      }
      tree[parent + "\\" + entry.ShortName] = item;
    }
  }
  return tree;
}

std::string MtoolsLabel(const std::string& image) {
  const std::string text = CommandOutput("mlabel -s -i '" + image + "' ::");
  const std::string lead = " Volume label is ";
  const std::size_t at = text.find(lead);
  if (at == std::string::npos)
    return "";
  std::string label = text.substr(at + lead.size());
  while (!label.empty() && (label.back() == '\n' || label.back() == ' '))
    label.pop_back();
  const std::size_t paren = label.find(" (abbr=");
  return paren == std::string::npos ? label : label.substr(0, paren);
}

const std::uint8_t* BytesOf(const std::string& text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

void WriteSparseImage(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  ASSERT_TRUE(file) << path;
  const std::size_t block = 4096;
  const std::string zeros(block, '\0');
  for (std::size_t at = 0; at < bytes.size(); at += block) {
    const std::size_t length = std::min(block, bytes.size() - at);
    if (bytes.compare(at, length, zeros, 0, length) == 0)
      continue;
    file.seekp(static_cast<std::streamoff>(at));
    file.write(bytes.data() + at, static_cast<std::streamsize>(length));
  }
  file.close();
  // A last block of zeros is a hole too: the size comes from resizing.
  std::filesystem::resize_file(path, bytes.size());
}

void PutDosFile(const std::string& path, const std::string& bytes) {
  const int handle = CreateFile(path);
  WriteFile(handle, BytesOf(bytes), bytes.size());
  CloseFile(handle);
}

std::string GetDosFile(const std::string& path) {
  const int handle = OpenFile(path, FileAccess::Read);
  std::string bytes;
  std::uint8_t buffer[700];
  for (std::size_t got; (got = ReadFile(handle, buffer, sizeof buffer)) > 0;)
    bytes.append(reinterpret_cast<const char*>(buffer), got);
  CloseFile(handle);
  return bytes;
}
