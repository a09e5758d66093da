#include "tests/support/fat_test_images.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

const std::vector<FatTestImage>& FatTestImages() {
  static const std::vector<FatTestImage> images{
      {"fat_floppy", 0, 0, "FLOPPY"},        {"fat_16", 0, 0, "SIXTEEN"},
      {"fat_32", 0, 0, "THIRTYTW.O"},        {"fat_disk", 0, 4096 * 512, "PARTED"},
      {"fat_disk", 2, 4096 * 512, "PARTED"},
  };
  return images;
}

std::string CommandOutput(const std::string& command) {
  std::string output = ScratchFolder() + "/output";
  int status = std::system(("MTOOLS_SKIP_CHECK=1 " + command + " >'" + output + "'").c_str());
  EXPECT_EQ(status, 0) << command;
  return FileBytes(output);
}

namespace {

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  return text;
}

// Attribute bytes by mtools path ("::/Long Name Folder/x.txt"), from the
// letters mattrib prints: A archive, S system, H hidden, R read-only.
std::map<std::string, std::uint8_t> MattribBytes(const std::string& mtoolsImage) {
  std::map<std::string, std::uint8_t> bytes;
  // mattrib lists a tree of directories alone too, but then ends with status
  // 1 and "File "::/" not found", as if the root were missing: only that
  // failure is let through.
  const std::string output = ScratchFolder() + "/mattrib";
  const std::string errors = output + "-errors";
  const int status = std::system(("MTOOLS_SKIP_CHECK=1 mattrib -i '" + mtoolsImage + "' -/ ::/ >'" +
                                  output + "' 2>'" + errors + "'")
                                     .c_str());
  EXPECT_TRUE(status == 0 || FileBytes(errors) == "mattrib: File \"::/\" not found\n")
      << "mattrib -i '" << mtoolsImage << "' -/ ::/: " << FileBytes(errors);
  std::istringstream lines(FileBytes(output));
  std::string line;
  while (std::getline(lines, line)) {
    std::size_t path = line.find("::/");
    if (path == std::string::npos)
      continue;
    std::uint8_t attributes = 0;
    for (char letter : line.substr(0, path)) {
      if (letter == 'A')
        attributes |= 0x20;
      if (letter == 'S')
        attributes |= 0x04;
      if (letter == 'H')
        attributes |= 0x02;
      if (letter == 'R')
        attributes |= 0x01;
    }
    bytes[line.substr(path)] = attributes;
  }
  return bytes;
}

}  // namespace

std::map<std::string, std::vector<MtoolsEntry>> MtoolsListing(const FatTestImage& image) {
  std::string mtoolsImage = FixtureImage(image.Fixture);
  if (image.Offset != 0)
    mtoolsImage += "@@" + std::to_string(image.Offset);
  return MtoolsListingOf(mtoolsImage);
}

std::map<std::string, std::vector<MtoolsEntry>> MtoolsListingOf(const std::string& mtoolsImage) {
  std::map<std::string, std::uint8_t> attributes = MattribBytes(mtoolsImage);
  // mdir names directories by their long names; the DOS path of each comes
  // from its parent's listing, which mdir prints first.
  std::map<std::string, std::string> dosPathOf{{"::/", "C:\\"}};
  std::map<std::string, std::vector<MtoolsEntry>> listing;
  std::istringstream lines(CommandOutput("mdir -i '" + mtoolsImage + "' -/ -a ::/"));
  static const std::regex entryLine(
      R"(^(.{8}) (.{3}) +(<DIR>|[0-9]+) +(\S+) +([0-9]+:[0-9]{2}) ?(?: (.*))?$)");
  std::string line;
  std::string mtoolsDirectory;
  std::vector<MtoolsEntry>* entries = nullptr;
  while (std::getline(lines, line)) {
    if (line.rfind("Directory for ", 0) == 0) {
      mtoolsDirectory = line.substr(14);
      EXPECT_TRUE(dosPathOf.count(mtoolsDirectory)) << line;
      entries = &listing[dosPathOf[mtoolsDirectory]];
      continue;
    }
    std::smatch match;
    if (entries == nullptr || !std::regex_match(line, match, entryLine))
      continue;
    std::string base = Trimmed(match[1]);
    std::string extension = Trimmed(match[2]);
    if (base == "." || base == "..")
      continue;
    MtoolsEntry entry;
    entry.ShortName = extension.empty() ? base : base + "." + extension;
    std::string longName = match[6].matched ? Trimmed(match[6]) : "";
    std::string mtoolsPath = mtoolsDirectory + (mtoolsDirectory == "::/" ? "" : "/") +
                             (longName.empty() ? entry.ShortName : longName);
    EXPECT_TRUE(attributes.count(mtoolsPath)) << "mattrib does not list " << mtoolsPath;
    entry.Attributes = attributes[mtoolsPath];
    entry.LongName = longName;
    entry.MtoolsPath = mtoolsPath;
    entry.Date = match[4];
    entry.Time = match[5];
    if (match[3] != "<DIR>")
      entry.Size = static_cast<std::uint32_t>(std::stoul(match[3]));
    if (match[3] == "<DIR>") {
      entry.Attributes |= 0x10;
      std::string parent = dosPathOf[mtoolsDirectory];
      dosPathOf[mtoolsPath] = parent + (parent.back() == '\\' ? "" : "\\") + entry.ShortName;
    }
    entries->push_back(entry);
  }
  return listing;
}
