// What a crash of the host would leave of the images a run wrote, made from
// the volume write log kept with bytes (StartVolumeWriteLog(true)). A host
// that crashes keeps every write an image's flush (fdatasync) put on its
// disk, and of the writes made since, any: the page cache writes each
// 4096-byte block back whole, at any moment, so each block holds what the
// writes made of it up to some point, and blocks are independent of each
// other. A stop of the process (SIGKILL, a full host disk) is the case where
// every block holds all the writes made before the stop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/fat/volume_file.h"
#include "tests/support/stashfix_names.h"

// How each block written since an image's last flush is chosen.
enum class CrashKind {
  ProcessStop,  // every write up to the cut (each block holds them all)
  HostCrash,    // each block a random number of its writes since the flush, in order
};

// The blocks of AtomicWriteBytes of each image the log writes (by the
// record's Path) that hold writes made before record number cut (0 to
// log.size()), as a stop of kind just before that record leaves them: each
// starts as before has it (the image's bytes before the log began; an image
// that is not there starts as zeros, as a new diskette of a box does). An
// image with no write before the cut has no blocks.
using StoppedBlocks = std::map<std::string, std::map<std::uint64_t, std::string>>;
StoppedBlocks BlocksAfterStop(const std::map<std::string, std::string>& before,
                              const std::vector<VolumeWriteRecord>& log, std::size_t cut,
                              CrashKind kind, std::mt19937& random);
// The image whose bytes are base with blocks (of BlocksAfterStop) in place.
std::string ImageWithBlocks(std::string base, const std::map<std::uint64_t, std::string>& blocks);
// Writes blocks into the image file at path, which holds the base they
// were made from.
void WriteBlocksInto(const std::string& path, const std::map<std::uint64_t, std::string>& blocks);

// count numbers of the log's records (every one, for a shorter log), in
// order, to stop before: the end, those just before and just after each
// flush (up to half of them), and the others spread evenly.
std::vector<std::size_t> CutsWorthTrying(const std::vector<VolumeWriteRecord>& log,
                                         std::size_t count);
