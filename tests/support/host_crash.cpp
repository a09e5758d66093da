/*
 * Works out from a write log what a stop leaves in the blocks of each image, puts such blocks into
 * an image in memory or on disk, and picks the places in a log to stop at. BlocksAfterStop goes
 * through the log twice: first to find each image's last flush before the cut, then to split the
 * writes at block borders. Pieces sure to be kept go straight into the result, while the others
 * wait by block until a random number of them is chosen.
 */
#include "tests/support/host_crash.h"
#include "tests/support/stashfix_names.h"

#include <algorithm>
#include <fstream>
#include <set>

namespace {

constexpr std::uint64_t BlockBytes = AtomicWriteBytes;

// A write's bytes that fall in one block.
struct BlockPiece {
  std::uint64_t Offset = 0;  // in the image
  // Points into the log record's own bytes, so the log must stay unchanged while pieces are in
  // use.
  const char* Bytes = nullptr;
  std::size_t Length = 0;
};

// The block as before holds it, zeros past its end.
std::string BlockOf(const std::string* before, std::uint64_t block) {
  std::string bytes(BlockBytes, '\0');
  // With 4096-byte blocks and an image of 5000 bytes, block 1 gets the last 904 bytes and then
  // zeros; block 2 is all zeros.
  if (before != nullptr && block * BlockBytes < before->size()) {
    const std::size_t from = static_cast<std::size_t>(block * BlockBytes);
    const std::size_t length = std::min<std::size_t>(BlockBytes, before->size() - from);
    std::copy_n(before->begin() + static_cast<std::ptrdiff_t>(from), length, bytes.begin());
  }
  return bytes;
}

void PutPiece(std::map<std::uint64_t, std::string>& blocks, const std::string* before,
              const BlockPiece& piece) {
  // The first piece for a block brings in its old contents, and later pieces go over them. Pieces
  // must therefore come in log order, and each must lie within one block.
  const std::uint64_t block = piece.Offset / BlockBytes;
  auto found = blocks.find(block);
  if (found == blocks.end())
    found = blocks.emplace(block, BlockOf(before, block)).first;
  std::copy_n(piece.Bytes, piece.Length,
              found->second.begin() + static_cast<std::ptrdiff_t>(piece.Offset % BlockBytes));
}

}  // namespace

StoppedBlocks BlocksAfterStop(const std::map<std::string, std::string>& before,
                              const std::vector<VolumeWriteRecord>& log, std::size_t cut,
                              CrashKind kind, std::mt19937& random) {
  cut = std::min(cut, log.size());
  // Each image's last flush before the cut.
  std::map<std::string, std::size_t> flushed;
  // The number kept is one past the flush: a flush at record 4 stores 5, so records 0 to 4 pass
  // the test i < 5 below.
  for (std::size_t i = 0; i < cut; ++i) {
    if (log[i].Flush)
      flushed[log[i].Path] = i + 1;
  }
  StoppedBlocks stopped;
  // By image, by block: the pieces written since the image's last flush.
  std::map<std::string, std::map<std::uint64_t, std::vector<BlockPiece>>> open;
  for (std::size_t i = 0; i < cut; ++i) {
    const VolumeWriteRecord& record = log[i];
    if (record.Flush)
      continue;
    const auto found = before.find(record.Path);
    const std::string* base = found != before.end() ? &found->second : nullptr;
    std::map<std::uint64_t, std::string>& blocks = stopped[record.Path];
    // An image with no flush before the cut gets 0 here, so none of its writes count as durable.
    // Durable writes come before the others of the same image, so applying them in this loop keeps
    // the order.
    const bool durable = i < flushed[record.Path];
    for (std::size_t done = 0; done < record.Length;) {
      const std::uint64_t at = record.ImageOffset + done;
      // Cuts the write at the next block border. With 4096-byte blocks, 5000 bytes at offset 4000
      // become pieces of 96, 4096 and 808 bytes.
      const std::size_t length = static_cast<std::size_t>(
          std::min<std::uint64_t>(record.Length - done, (at / BlockBytes + 1) * BlockBytes - at));
      const BlockPiece piece{at, record.Bytes.data() + done, length};
      if (durable || kind == CrashKind::ProcessStop) {
        PutPiece(blocks, base, piece);
      } else {
        // The block is there as it was, at least.
        if (blocks.count(at / BlockBytes) == 0)
          blocks.emplace(at / BlockBytes, BlockOf(base, at / BlockBytes));
        open[record.Path][at / BlockBytes].push_back(piece);
      }
      done += length;
    }
  }
  for (auto& [path, blocks] : open) {
    const auto found = before.find(path);
    const std::string* base = found != before.end() ? &found->second : nullptr;
    // Both maps are walked in key order, so the same log and the same generator state lead to the
    // same draws.
    for (auto& [block, pieces] : blocks) {
      // None, all, or some of the block's writes, as often each.
      const int choice = std::uniform_int_distribution<int>(0, 2)(random);
      // The count runs from the oldest piece: with 2 kept of 3, the third is lost, and a later
      // write never stands without the earlier ones. The last case may also draw none or all.
      const std::size_t kept =
          choice == 0   ? 0
          : choice == 1 ? pieces.size()
                        : std::uniform_int_distribution<std::size_t>(0, pieces.size())(random);
      for (std::size_t i = 0; i < kept; ++i)
        PutPiece(stopped[path], base, pieces[i]);
    }
  }
  return stopped;
}

std::string ImageWithBlocks(std::string base, const std::map<std::uint64_t, std::string>& blocks) {
  for (const auto& [block, bytes] : blocks) {
    const std::size_t from = static_cast<std::size_t>(block * BlockBytes);
    // The image grows by whole blocks: 5000 bytes with block 1 put in become 8192.
    if (base.size() < from + bytes.size())
      base.resize(from + bytes.size(), '\0');
    std::copy(bytes.begin(), bytes.end(), base.begin() + static_cast<std::ptrdiff_t>(from));
  }
  return base;
}

void WriteBlocksInto(const std::string& path, const std::map<std::uint64_t, std::string>& blocks) {
  // Opening for both reading and writing keeps the bytes of blocks not listed; for writing alone
  // it would empty the file.
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  for (const auto& [block, bytes] : blocks) {
    file.seekp(static_cast<std::streamoff>(block * BlockBytes));
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
}

std::vector<std::size_t> CutsWorthTrying(const std::vector<VolumeWriteRecord>& log,
                                         std::size_t count) {
  // The set sorts the cuts and drops repeats, such as the place after a flush that ends the log.
  std::set<std::size_t> cuts{log.size()};
  for (std::size_t i = 0; i < log.size() && cuts.size() < count / 2; ++i) {
    if (log[i].Flush) {
      cuts.insert(i);
      cuts.insert(i + 1);
    }
  }
  // The rest spread evenly, as many as the log has records for.
  for (std::size_t spread = count - std::min(count, cuts.size());
       cuts.size() < std::min(count, log.size() + 1); ++spread) {
    // For 100 records and a spread of 4 this gives 20, 40, 60 and 80. Places already in the set
    // add nothing, so the outer loop tries again with a finer spread. Its limit of log.size() + 1,
    // the number of different cuts, lets it end for a short log.
    for (std::size_t i = 1; i <= spread && cuts.size() < count; ++i)
      cuts.insert(log.size() * i / (spread + 1));
  }
  return std::vector<std::size_t>(cuts.begin(), cuts.end());
}
